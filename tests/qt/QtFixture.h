// Per test: a temporary directory with a new database, sessions logged in
// as DBA through the client library, and every engine stopped afterwards.
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "asa/VdbAsa.h"

namespace qttest {

class TDatabase {
 public:
  // A new database "test.db" in a new temporary directory.
  TDatabase();
  // Stops the engines, then the directory goes.
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  const std::string& Dir() const { return FDir; }
  const std::string& File() const { return FFile; }
  // A session on the database (or on another file), connected.
  std::unique_ptr<vdb::TAsaSession> Connect(const std::string& Database = "") const;
  // Runs statements on Session and commits.
  static void Run(vdb::TAsaSession& Session, const std::string& SQL);
  // The first value of SQL's first row on Session, as text.
  static std::string Scalar(vdb::TAsaSession& Session, const std::string& SQL);

 private:
  QTemporaryDir FTemp;
  std::string FDir;   // with a trailing "/"
  std::string FFile;
};

}  // namespace qttest

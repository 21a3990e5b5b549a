// A database in a fresh temporary directory served by its own engine, and
// sessions on it as any user, running statements as the client library does
// (auto-commit after each statement).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "dbsrv/Connection.h"

namespace vdbsrv_test {

class TSecuritySession {
 public:
  explicit TSecuritySession(std::shared_ptr<vdbsrv::Connection> c) : FConn(std::move(c)) {}
  ~TSecuritySession();

  /// Runs one statement and commits; answers 0 or the server's error code
  /// (after rolling back), with its message in LastMessage.
  int32_t Run(const std::string& Text);
  /// The first column of the single row of a query, as text ("NULL" for
  /// NULL); the error message when it fails.
  std::string Value(const std::string& Text);
  const std::string& LastMessage() const { return FMessage; }
  vdbsrv::Connection& Conn() { return *FConn; }

 private:
  std::shared_ptr<vdbsrv::Connection> FConn;
  std::string FMessage;
};

class TSecurityFixture {
 public:
  TSecurityFixture();
  ~TSecurityFixture();

  const std::string& File() const { return FFile; }
  /// A session as User, or nullptr with the error code in Code.
  std::unique_ptr<TSecuritySession> Login(const std::string& User, const std::string& Password,
                                          int32_t* Code = nullptr);
  std::unique_ptr<TSecuritySession> Dba() { return Login("DBA", "SQL"); }
  /// A plain SQLite handle on the file, beside the engine.
  sqlite3* Raw();

 private:
  std::filesystem::path FDir;
  std::string FFile, FEngine;
  sqlite3* FRaw = nullptr;
};

}  // namespace vdbsrv_test

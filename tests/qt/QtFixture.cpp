/*
 * Builds a throwaway database for one test. The constructor makes a database file in a fresh
 * temporary directory and points named mutexes at that directory. Connect logs sessions into the
 * file as DBA, and Run and Scalar execute SQL on a session the caller supplies. The destructor
 * body stops every engine the server lists, and it runs before the directory member is destroyed.
 */
#include "QtFixture.h"

#include <cstdlib>
#include <stdexcept>

#include "dbsrv/Catalog.h"
#include "dbsrv/ConnectString.h"
#include "dbsrv/Server.h"

namespace qttest {

TDatabase::TDatabase() {
  // Throwing here stops the fixture before any path is built from a directory that was not
  // created.
  if (!FTemp.isValid()) throw std::runtime_error("no temporary directory");
  FDir = FTemp.path().toStdString() + "/";
  // Named mutexes stay apart from those of tests running beside this one.
  ::setenv("VCL_MUTEX_DIR", FTemp.path().toLocal8Bit().constData(), 1);
  FFile = FDir + "test.db";
  vdbsrv::CreateDatabase(FFile, "DBA", "SQL", vdbsrv::hcMin);
}

TDatabase::~TDatabase() {
  auto& Server = vdbsrv::Server::Instance();
  // A failing stop is swallowed, so the remaining engines still get stopped and the destructor
  // never throws.
  for (const auto& E : Server.Engines()) {
    vdbsrv::ConnectParams Params;
    Params.engineName = E.name;
    try {
      Server.StopEngine(Params, nullptr);
    } catch (...) {
    }
  }
}

std::unique_ptr<vdb::TAsaSession> TDatabase::Connect(const std::string& Database) const {
  auto S = std::make_unique<vdb::TAsaSession>(nullptr);
  S->SetLibraryFile("dblib7.dll");
  S->SetServerType(vdb::stServer);
  S->SetLoginDatabase(Database.empty() ? FFile : Database);
  S->SetLoginUser("DBA");
  S->SetLoginPassword("SQL");
  S->Open();
  return S;
}

void TDatabase::Run(vdb::TAsaSession& Session, const std::string& SQL) {
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(&Session);
  Q.SetWantExceptions(true);
  Q.Execute(SQL, {});
  Session.Commit();
}

std::string TDatabase::Scalar(vdb::TAsaSession& Session, const std::string& SQL) {
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(&Session);
  Q.SetWantExceptions(true);
  // The two markers keep "no row" apart from a null first field, and both differ from an empty
  // string.
  if (!Q.OpenRead(SQL, {})) return "<no row>";
  const vcl::Variant V = Q.GetFieldValue(0);
  return vcl::VarIsNull(V) ? "<null>" : V.AsString();
}

}  // namespace qttest

// Per test: a connected session on a fresh database and statements on it,
// freed before the session. AsaConnectedTest's database is a file of the
// embedded engine; AsaSqlTest's that or one of the program's PostgreSQL
// cluster, by the test's parameter (see Backends.h): its suites write TEST_P
// and INSTANTIATE_BACKENDS(Suite).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AsaCallLog.h"
#include "AsaFixture.h"
#include "Backends.h"
#include "db/DB.Error.h"

namespace asatest {

class AsaConnectedTest : public AsaTest {
 protected:
  // On PostgreSQL makes the test's database first; skips or fails as
  // REQUIRE_POSTGRESQL does.
  void SetUp() override;
  void TearDown() override;

  virtual bool OnPostgres() const { return false; }
  // A literal of the bytes written in Hex, in the backend's SQL.
  std::string BytesLiteral(const std::string& Hex) const {
    return OnPostgres() ? "cast('\\x" + Hex + "' as bytea)" : "x'" + Hex + "'";
  }
  // A session logging in to the test database; on PostgreSQL a client
  // session through LINKS to the test's database, unless Database names a
  // file of its own.
  std::unique_ptr<vdb::TAsaSession> NewSession(const std::string& Library = "dblib7.dll",
                                               vdb::TAsaServerType Type = vdb::stServer,
                                               const std::string& Database = "");

  // A statement on Session that raises on server errors.
  vdb::TAsaSQL& NewSQL();
  // The same, logging its library calls; on Session when S is null.
  TLoggingSQL& NewLoggingSQL(vdb::TAsaSession* S = nullptr);
  // Runs a statement through the library directly and commits; fails the
  // test on an error.
  void Run(const std::string& SQL);
  // The single value of a one-row query, read through a fresh statement.
  vcl::Variant Value(const std::string& SQL);
  // The message of the framework database error Action raises ("" for
  // none).
  template <class F>
  static std::string DatabaseErrorOf(F Action) {
    try {
      Action();
    } catch (const vcl::EDatabaseError& E) {
      return E.Message();
    }
    return "";
  }
  // Runs the demo shop's script (tables, rows, procedure and function).
  void LoadDemo();
  // Stops the engine serving the test database under its connections.
  static void StopEngine(const std::string& Name = "test");

  // On PostgreSQL: the test's database, and what connects to it.
  const std::string& PgDatabase() const { return FPgDatabase; }
  std::string PgConnectString() const { return FLinks + ";DBN=" + FPgDatabase + ";UID=dba;PWD=sql"; }

  std::unique_ptr<vdb::TAsaSession> Session;
  std::vector<std::unique_ptr<vdb::TAsaSQL>> Statements;

 private:
  std::string FLinks;       // LINKS=… of the cluster, on PostgreSQL
  std::string FPgDatabase;  // the test's database in it
};

class AsaSqlTest : public AsaConnectedTest, public ::testing::WithParamInterface<pgtest::Backend> {
 protected:
  bool OnPostgres() const override { return GetParam() == pgtest::Backend::PostgreSQL; }
};

}  // namespace asatest

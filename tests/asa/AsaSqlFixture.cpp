/*
 * Builds on the per-test directory fixture and adds a session opened during SetUp. Statements
 * created through NewSQL and NewLoggingSQL are owned by the fixture and raise exceptions. There
 * are helpers that run SQL, read a value, load the demo script and stop a named engine. On the
 * PostgreSQL backend a fresh cluster database is created first, and default sessions connect to it
 * as a client instead of to the file database. TearDown destroys the statements, then the session,
 * then the base state.
 */
#include "AsaSqlFixture.h"

#include <fstream>

#include "PgServer.h"
#include "dbsrv/ConnectString.h"
#include "dbsrv/Server.h"
#include "rtl/StrUtils.h"

namespace asatest {

void AsaConnectedTest::SetUp() {
  if (OnPostgres()) {
    pgtest::PgServer* Server = nullptr;
    REQUIRE_POSTGRESQL(Server);
    FPgDatabase = Server->NewDatabase();
    ASSERT_FALSE(FPgDatabase.empty()) << "create database failed";
    const std::string Target = Server->Target(FPgDatabase);
    // Only the part of the target before ";DBN=" is kept; for "A;B;DBN=x" FLinks is "A;B". The
    // database name is set separately on each session.
    FLinks = Target.substr(0, Target.find(";DBN="));
  }
  // The base SetUp still creates the temporary directory and file database on PostgreSQL, and the
  // session is opened only after it.
  AsaTest::SetUp();
  Session = NewSession();
  Session->Open();
}

std::unique_ptr<vdb::TAsaSession> AsaConnectedTest::NewSession(const std::string& Library, vdb::TAsaServerType Type,
                                                         const std::string& Database) {
  // An explicit Database, or the file backend, goes through the base fixture. Only a
  // default-database session on PostgreSQL is pointed at the cluster.
  if (!OnPostgres() || !Database.empty()) return AsaTest::NewSession(Library, Type, Database);
  auto S = std::make_unique<vdb::TAsaSession>(nullptr);
  S->SetLibraryFile(Library);
  S->SetServerType(vdb::stClient);
  S->SetClientParams(FLinks);
  S->SetLoginDatabase(FPgDatabase);
  // The cluster's roles and passwords are case-sensitive.
  S->SetLoginUser("dba");
  S->SetLoginPassword("sql");
  return S;
}

void AsaConnectedTest::TearDown() {
  // The statements refer to Session, so they are destroyed before it; engines are stopped only
  // afterwards.
  Statements.clear();
  Session.reset();
  AsaTest::TearDown();
}

vdb::TAsaSQL& AsaConnectedTest::NewSQL() {
  Statements.push_back(std::make_unique<vdb::TAsaSQL>(nullptr));
  vdb::TAsaSQL& Q = *Statements.back();
  Q.SetSession(Session.get());
  Q.SetWantExceptions(true);
  return Q;
}

TLoggingSQL& AsaConnectedTest::NewLoggingSQL(vdb::TAsaSession* S) {
  Statements.push_back(std::make_unique<TLoggingSQL>(nullptr));
  auto& Q = static_cast<TLoggingSQL&>(*Statements.back());
  Q.SetSession(S != nullptr ? S : Session.get());
  Q.SetWantExceptions(true);
  return Q;
}

void AsaConnectedTest::Run(const std::string& SQL) {
  const int32_t Code = Exec(*Session, SQL);
  // The assertion message includes the statement and the server's error text. A commit follows, so
  // later reads on other connections see the change.
  ASSERT_EQ(0, Code) << SQL << ": " << SqlcaOf(*Session)->sqlerrmc;
  ASSERT_EQ(0, Exec(*Session, "commit"));
}

vcl::Variant AsaConnectedTest::Value(const std::string& SQL) {
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(Session.get());
  Q.SetWantExceptions(true);
  // A failed open answers Unassigned instead of reading field 0.
  if (!Q.OpenRead(SQL, {})) return vcl::Unassigned();
  return Q.GetFieldValue(0);
}

void AsaConnectedTest::LoadDemo() {
  std::ifstream In(VDB_DEMO_SQL);
  ASSERT_TRUE(In) << VDB_DEMO_SQL;
  std::string Line, Statement;
  while (std::getline(In, Line)) {
    const std::string Trimmed = vcl::Trim(Line);
    // Blank and "--" lines are skipped only between statements; inside one they are kept.
    if (Statement.empty() && (Trimmed.empty() || Trimmed.rfind("--", 0) == 0)) continue;
    Statement += Line + "\n";
    // A body's statements end in ";" too: a routine ends at its "end;".
    const bool Routine = Statement.rfind("create procedure", 0) == 0 || Statement.rfind("create function", 0) == 0;
    if (Routine ? Trimmed == "end;" : (!Trimmed.empty() && Trimmed.back() == ';')) {
      // The final ';' and anything after it are dropped, so "select 1;\n" runs as "select 1".
      Run(Statement.substr(0, Statement.find_last_of(';')));
      Statement.clear();
    }
  }
  // A trailing statement that never reached its terminator fails the load.
  ASSERT_TRUE(vcl::Trim(Statement).empty()) << Statement;
}

void AsaConnectedTest::StopEngine(const std::string& Name) {
  vdbsrv::ConnectParams P;
  P.engineName = Name;
  vdbsrv::Server::Instance().StopEngine(P, nullptr);
}

INSTANTIATE_BACKENDS(AsaSqlTest);

}  // namespace asatest

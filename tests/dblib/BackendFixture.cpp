/*
 * Builds each test's connection target for its backend. The embedded engine is reached by engine
 * name and database file. PostgreSQL gets a fresh database per test, made in SetUp. Psql later
 * cuts that database's name back out of the target after "DBN=".
 */
#include "BackendFixture.h"

#include "PgServer.h"

namespace dblibtest {

void BackendTest::SetUp() {
  DbLibTest::SetUp();
  if (!OnPostgres()) {
    target_ = "eng=" + eng + ";dbf=" + db;
    return;
  }
  pgtest::PgServer* server = nullptr;
  REQUIRE_POSTGRESQL(server);
  std::string database = server->NewDatabase();
  ASSERT_FALSE(database.empty()) << "createdb failed";
  target_ = server->Target(database);
}

void BackendTest::Psql(const std::string& sql) {
  pgtest::PgServer* server = nullptr;
  REQUIRE_POSTGRESQL(server);
  // The target holds the database's name after "DBN=", for example "…;DBN=t7" gives "t7".
  ASSERT_EQ(0, server->Psql(target_.substr(target_.find("DBN=") + 4), sql)) << sql;
}

std::string BackendTest::Login(const std::string& password) const {
  // The cluster's roles and passwords are case-sensitive: its superuser is "dba", "sql".
  const bool pg = OnPostgres();
  return std::string(pg ? "uid=dba;pwd=" : "uid=DBA;pwd=") + (password.empty() ? (pg ? "sql" : "SQL") : password);
}

}  // namespace dblibtest

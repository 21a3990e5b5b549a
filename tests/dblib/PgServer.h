// A PostgreSQL cluster of the test program's own: made with initdb in a
// temporary directory on first use, started with pg_ctl on a free port of
// 127.0.0.1 (as the postgres user when the tests run as root: the server
// refuses root), stopped and removed when the program ends.
//
// Tests of the category "PostgreSQL" call Require() first: it skips them
// when VDB_SKIP_POSTGRESQL is set (the sanitizer runs set it) and fails
// them when the cluster cannot be made.
#pragma once

#include <string>

namespace dblibtest {

class PgServer {
 public:
  // The running cluster; nullptr (and the reason in why) when it failed.
  static PgServer* Instance(std::string& why);

  int Port() const { return port_; }
  // The connection string of the superuser "dba" (password "sql") on database.
  std::string ConnectString(const std::string& database = "postgres") const;
  // The LINKS and DBN of database, without user and password.
  std::string Target(const std::string& database) const;
  // A new empty database, for one test; answers its name ("" on failure).
  std::string NewDatabase();
  // Runs sql on database with psql as the superuser, beside the engine (for
  // what the engine's own dialect would take for its statements); answers
  // psql's exit status.
  int Psql(const std::string& database, const std::string& sql) const;

  ~PgServer();

 private:
  PgServer() = default;
  bool Start(std::string& why);
  // Runs a command line as the cluster's owner; answers its exit status.
  int Run(const std::string& command) const;

  std::string bin_;   // PostgreSQL's program directory
  std::string root_;  // the temporary directory
  std::string runAs_; // prefix that runs a command as the owner, empty when not root
  int port_ = 0;
  bool started_ = false;
};

}  // namespace dblibtest

// Skips a test of the category "PostgreSQL" when it is not to run here, and
// fails it when no cluster could be made; else sets server.
#define REQUIRE_POSTGRESQL(server)                                                             \
  do {                                                                                         \
    if (std::getenv("VDB_SKIP_POSTGRESQL")) GTEST_SKIP() << "PostgreSQL: not run in this build"; \
    std::string why_;                                                                          \
    server = ::dblibtest::PgServer::Instance(why_);                                            \
    ASSERT_NE(nullptr, server) << "PostgreSQL: " << why_;                                      \
  } while (0)

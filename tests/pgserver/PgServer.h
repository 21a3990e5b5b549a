// A PostgreSQL cluster of the program's own: made with initdb in a temporary
// directory on first use, started with pg_ctl on a free port of 127.0.0.1
// (as the postgres user when run as root: the server refuses root), stopped
// and removed when the program ends. The test programs and the benchmarks
// use it.
//
// A program that dies before its end leaves its cluster running; the next
// program to make one stops and removes every such leftover first (see
// RemoveLeftovers).
//
// Tests of the category "PostgreSQL" call REQUIRE_POSTGRESQL first: it skips
// them when VDB_SKIP_POSTGRESQL is set (the sanitizer runs set it) and fails
// them when the cluster cannot be made.
#pragma once

#include <cstdlib>
#include <mutex>
#include <string>

struct pg_conn;

namespace pgtest {

class PgServer {
 public:
  // The running cluster; nullptr (and the reason in why) when it failed.
  static PgServer* Instance(std::string& why);
  // Whether PostgreSQL is not to run here (VDB_SKIP_POSTGRESQL is set).
  static bool Skipped() { return std::getenv("VDB_SKIP_POSTGRESQL") != nullptr; }

  int Port() const { return port_; }
  // The server's log (what it writes to its standard error).
  std::string LogFile() const { return root_ + "/server.log"; }
  // The connection string of the superuser "dba" (password "sql") on database.
  std::string ConnectString(const std::string& database = "postgres") const;
  // The LINKS and DBN of database, without user and password.
  std::string Target(const std::string& database) const;
  // libpq's connection string of the superuser on database.
  std::string LibpqString(const std::string& database = "postgres") const;
  // A new empty database, for one test, owned by owner (the superuser when
  // empty); answers its name ("" on failure).
  std::string NewDatabase(const std::string& owner = {});
  // Runs sql as the superuser on the database "postgres"; answers whether it succeeded.
  bool Exec(const std::string& sql);
  // Runs sql on database with psql as the superuser, beside the engine (for
  // what the engine's own dialect would take for its statements); answers
  // psql's exit status.
  int Psql(const std::string& database, const std::string& sql) const;

  // Restores a dump of pg_dump's custom format into database with
  // pg_restore as the superuser, in one transaction that stops at the first
  // error; answers "" when it succeeds, else what pg_restore printed.
  std::string Restore(const std::string& database, const std::string& file) const;

  // Stops and removes the clusters under /tmp whose owning process is gone
  // (a crashed or killed program's); answers how many. Clusters of running
  // programs, and directories without an owner record, are left alone.
  static int RemoveLeftovers(const std::string& bin);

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
  std::mutex adminLock_;
  pg_conn* admin_ = nullptr;  // makes the databases
};

}  // namespace pgtest

// Skips a test of the category "PostgreSQL" when it is not to run here, and
// fails it when no cluster could be made; else sets server.
#define REQUIRE_POSTGRESQL(server)                                                         \
  do {                                                                                     \
    if (::pgtest::PgServer::Skipped()) GTEST_SKIP() << "PostgreSQL: not run in this build"; \
    std::string why_;                                                                      \
    server = ::pgtest::PgServer::Instance(why_);                                           \
    ASSERT_NE(nullptr, server) << "PostgreSQL: " << why_;                                  \
  } while (0)

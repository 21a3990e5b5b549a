// The same test bodies against each backend: an embedded database file, or a
// database of the test's own in the test program's PostgreSQL cluster. A
// suite derives from BackendTest, writes TEST_P and instantiates itself with
// INSTANTIATE_BACKENDS(Suite); its tests are named …/Embedded and
// …/PostgreSQL, so each backend is a test of its own for ctest.
#pragma once

#include "DbLibFixture.h"

#include <string>

namespace dblibtest {

enum class Backend { Embedded, PostgreSQL };

// The test name's suffix: "Embedded" or "PostgreSQL".
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

class BackendTest : public DbLibTest, public ::testing::WithParamInterface<Backend> {
 protected:
  // Makes the test's database on PostgreSQL (the embedded one is made on
  // connect); skips or fails as REQUIRE_POSTGRESQL does.
  void SetUp() override;
  bool OnPostgres() const { return GetParam() == Backend::PostgreSQL; }
  // The user and password of the test database's administrator, with
  // password in place of the right one when given.
  std::string Login(const std::string& password = {}) const;
  // The part of a connection string that finds the test database.
  std::string Target() const { return target_; }
  // Login() and Target(): what connects to the test database.
  std::string ConnectString() const { return Login() + ";" + Target(); }

 private:
  std::string target_;
};

}  // namespace dblibtest

#define INSTANTIATE_BACKENDS(Suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(                                                            \
      , Suite, ::testing::Values(::dblibtest::Backend::Embedded, ::dblibtest::Backend::PostgreSQL), \
      ::dblibtest::BackendName)

// Skips a test (or the rest of one) on PostgreSQL, naming why by a category:
//   "embedded-only: <what>"  behaviour of the embedded engine and its files;
//   "SQLite SQL"             statements in the embedded engine's own SQL;
//   "server objects: <what>" the server's own procedures, alerts, catalog,
//                            which live in the embedded engine only so far;
//   "pending: <what>"        what the PostgreSQL store does not do yet.
#define SKIP_ON_POSTGRESQL(category) \
  if (OnPostgres()) GTEST_SKIP() << "PostgreSQL skips [" category "]"

// The same test bodies against each backend (see Backends.h): a suite
// derives from BackendTest, writes TEST_P and instantiates itself with
// INSTANTIATE_BACKENDS(Suite).
#pragma once

#include "Backends.h"
#include "PgServer.h"
#include "DbLibFixture.h"

#include <string>

namespace dblibtest {

using pgtest::Backend;
using pgtest::BackendName;
using pgtest::PgServer;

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
  // Runs sql on the test's PostgreSQL database with psql as the superuser,
  // beside the engine; fails the test when psql does.
  void Psql(const std::string& sql);

 private:
  std::string target_;
};

}  // namespace dblibtest

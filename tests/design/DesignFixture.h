// The SQL Anywhere fixture (a temporary directory with a database, engines
// stopped afterwards) with what the design-time tests add: sessions owned
// by a form or data module, statements run as a given user, and the
// directory where vdbform is built.
#pragma once

#include <string>
#include <vector>

#include "AsaFixture.h"
#include "rtl/Components.h"

namespace designtest {

class DesignTest : public asatest::AsaTest {
 protected:
  // A new database file (its DBA logs in with SQL) at Name below the
  // temporary directory, folders made as needed.
  std::string NewDatabaseAt(const std::string& Name);
  // A private-server session owned by Owner, logging in to Database.
  vdb::TAsaSession* OwnedSession(vcl::TComponent* Owner, const std::string& Database,
                                 const std::string& User = "DBA", const std::string& Password = "SQL");
  // Runs statements on a connection of its own; fails the test on an error.
  void Run(const std::string& Database, const std::string& User, const std::string& Password,
           const std::vector<std::string>& Statements);
  // The directory of the test binary, where vdbform and the client library
  // variants are built.
  static std::string BinDir();
};

}  // namespace designtest

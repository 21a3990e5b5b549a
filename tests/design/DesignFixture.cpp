/*
 * Builds the design tests' databases, sessions and statement runs on top of the SQL Anywhere
 * fixture. NewDatabaseAt makes the parent folders before it calls the base NewDatabase.
 * OwnedSession gives every session server type stServer with the given login. Run opens its own
 * unowned session, executes each statement and closes it.
 */
#include "DesignFixture.h"

#include <filesystem>
#include <memory>

namespace designtest {

namespace fs = std::filesystem;

std::string DesignTest::NewDatabaseAt(const std::string& Name) {
  fs::create_directories(fs::path(Dir + Name).parent_path());
  return NewDatabase(Name);
}

vdb::TAsaSession* DesignTest::OwnedSession(vcl::TComponent* Owner, const std::string& Database,
                                           const std::string& User, const std::string& Password) {
  auto* S = new vdb::TAsaSession(Owner);
  S->SetServerType(vdb::stServer);
  S->SetLoginDatabase(Database);
  S->SetLoginUser(User);
  S->SetLoginPassword(Password);
  return S;
}

void DesignTest::Run(const std::string& Database, const std::string& User, const std::string& Password,
                     const std::vector<std::string>& Statements) {
  // Passing nullptr as the owner leaves the session without one, so the unique_ptr deletes it.
  std::unique_ptr<vdb::TAsaSession> S(OwnedSession(nullptr, Database, User, Password));
  S->SetWantExceptions(true);
  S->Open();
  {
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(S.get());
    Q.SetWantExceptions(true);
    // With WantExceptions set, a failing statement raises instead of returning false.
    for (const std::string& Statement : Statements) EXPECT_TRUE(Q.Execute(Statement, {})) << Statement;
  }
  S->Close();
}

// Reads the /proc/self/exe link, which exists on Linux.
std::string DesignTest::BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

}  // namespace designtest

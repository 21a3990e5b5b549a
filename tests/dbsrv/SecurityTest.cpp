// Users, owners and permissions as the server checks them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "SecurityFixture.h"
#include "dbsrv/Errors.h"

using namespace vdbsrv;
using vdbsrv_test::TSecurityFixture;
using vdbsrv_test::TSecuritySession;

namespace {

// Reads the first column of the first row straight from the file, outside the server; "none" means
// the statement did not prepare or gave no row.
std::string RawValue(sqlite3* Db, const std::string& Sql) {
  sqlite3_stmt* St = nullptr;
  std::string Out = "none";
  if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &St, nullptr) == SQLITE_OK && sqlite3_step(St) == SQLITE_ROW)
    Out = sqlite3_column_type(St, 0) == SQLITE_NULL ? "NULL" : reinterpret_cast<const char*>(sqlite3_column_text(St, 0));
  sqlite3_finalize(St);
  return Out;
}

// alice owns table t (two rows) and procedure read_t; bob has RESOURCE
// authority and nothing on alice's objects; carol may only connect.
class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dba = F.Dba();
    ASSERT_TRUE(Dba);
    // All grants run as DBA, and each must succeed before anything else.
    for (const char* S : {"grant connect to alice identified by apw", "grant resource to alice",
                          "grant connect to bob identified by bpw", "grant resource to bob",
                          "grant connect to carol identified by cpw"})
      ASSERT_EQ(Dba->Run(S), 0) << S << ": " << Dba->LastMessage();
    // The logins come after the grants, since a user exists only once granted CONNECT.
    Alice = F.Login("alice", "apw");
    Bob = F.Login("bob", "bpw");
    ASSERT_TRUE(Alice && Bob);
    // Alice creates these, so she owns t, read_t and t_count, and bob has no permission on them.
    for (const char* S : {"create table t(id integer primary key, secret varchar(20))",
                          "insert into t values(1, 'one')", "insert into t values(2, 'two')",
                          "create procedure read_t() begin select count(*) from t end",
                          "create function t_count() returns integer begin return (select count(*) from t) end"})
      ASSERT_EQ(Alice->Run(S), 0) << S << ": " << Alice->LastMessage();
  }

  // F is declared before the sessions, and members are destroyed in reverse order, so the sessions
  // disconnect before the fixture stops the engine.
  TSecurityFixture F;
  std::unique_ptr<TSecuritySession> Dba, Alice, Bob;
};

TEST(SecurityLoginTest, PasswordsAreSaltedHashesAndOnlyTheRightOneOpens) {
  TSecurityFixture F;
  auto Dba = F.Dba();
  ASSERT_TRUE(Dba);
  ASSERT_EQ(Dba->Run("grant connect to alice identified by 'Secret 1'"), 0) << Dba->LastMessage();
  ASSERT_EQ(Dba->Run("grant connect to bob identified by 'Secret 1'"), 0);
  // Both users got the same password, read here from the raw file.
  std::string A = RawValue(F.Raw(), "SELECT password FROM vdbsys_user WHERE user_name = 'alice'");
  std::string B = RawValue(F.Raw(), "SELECT password FROM vdbsys_user WHERE user_name = 'bob'");
  // The stored value carries the $argon2id$ prefix, not the plain password.
  EXPECT_EQ(A.rfind("$argon2id$", 0), 0u) << A;
  EXPECT_EQ(A.find("Secret"), std::string::npos);
  EXPECT_NE(A, B) << "same password, different salt";
  // User 1, the DBA made with the database, is stored hashed as well.
  EXPECT_EQ(RawValue(F.Raw(), "SELECT password FROM vdbsys_user WHERE user_id = 1").rfind("$argon2id$", 0), 0u);

  struct Case {
    const char* User;
    const char* Password;
    int32_t Code;
  } Cases[] = {{"alice", "Secret 1", 0}, {"ALICE", "Secret 1", 0},  {"alice", "secret 1", errInvalidLogon},
               {"alice", "", errInvalidLogon}, {"nobody", "Secret 1", errInvalidLogon},
               {"SYS", "", errInvalidLogon}, {"PUBLIC", "", errInvalidLogon}};
  // User names match regardless of case, passwords only exactly; unknown users, wrong or empty
  // passwords, SYS and PUBLIC all get errInvalidLogon.
  for (const Case& C : Cases) {
    int32_t Code = -1;
    auto S = F.Login(C.User, C.Password, &Code);
    EXPECT_EQ(Code, C.Code) << C.User << "/" << C.Password;
    // A session comes back exactly when the code is 0.
    EXPECT_EQ(S != nullptr, C.Code == 0);
  }

  // A user without password (a group) cannot log in; a revoked one neither.
  ASSERT_EQ(Dba->Run("grant connect to staff"), 0);
  // staff was granted CONNECT without IDENTIFIED BY, so it has no password to log in with.
  int32_t Code = 0;
  EXPECT_FALSE(F.Login("staff", "", &Code));
  EXPECT_EQ(Code, errInvalidLogon);
  ASSERT_EQ(Dba->Run("revoke connect from bob"), 0) << Dba->LastMessage();
  EXPECT_FALSE(F.Login("bob", "Secret 1", &Code));
  EXPECT_EQ(Code, errInvalidLogon);
  // The first revoke removed bob, so a second finds no such user.
  EXPECT_EQ(Dba->Run("revoke connect from bob"), errUserNotFound);
}

TEST(SecurityLoginTest, UsersChangeOnlyTheirOwnPassword) {
  TSecurityFixture F;
  auto Dba = F.Dba();
  ASSERT_EQ(Dba->Run("grant connect to alice identified by a1"), 0);
  ASSERT_EQ(Dba->Run("grant connect to bob identified by b1"), 0);
  auto Alice = F.Login("alice", "a1");
  ASSERT_TRUE(Alice);
  // Setting one's own password needs no DBA authority, and the old password stops working at once.
  EXPECT_EQ(Alice->Run("grant connect to alice identified by a2"), 0) << Alice->LastMessage();
  EXPECT_FALSE(F.Login("alice", "a1"));
  EXPECT_TRUE(F.Login("alice", "a2"));
  // Any other grant or revoke by alice, even on herself, needs DBA authority, and the message says
  // so.
  for (const char* S : {"grant connect to bob identified by mine", "grant connect to eve identified by x",
                        "grant connect to alice", "grant dba to alice", "grant resource to alice",
                        "revoke connect from bob", "grant connect to DBA identified by x"}) {
    EXPECT_EQ(Alice->Run(S), errPermissionDenied) << S;
    EXPECT_NE(Alice->LastMessage().find("DBA authority"), std::string::npos) << Alice->LastMessage();
  }
  // The refused statements changed nothing: bob and DBA still log in as before.
  EXPECT_TRUE(F.Login("bob", "b1"));
  EXPECT_TRUE(F.Login("DBA", "SQL"));
  // Someone keeps DBA authority; SYS and PUBLIC never log in.
  EXPECT_EQ(Dba->Run("revoke dba from DBA"), errPermissionDenied);
  EXPECT_EQ(Dba->Run("grant connect to SYS identified by x"), errPermissionDenied);
  EXPECT_EQ(Dba->Run("revoke connect from DBA"), errPermissionDenied);
  // A grant to an unknown user fails rather than creating the user.
  EXPECT_EQ(Dba->Run("grant dba to nobody"), errUserNotFound);
}

TEST(SecurityLoginTest, PlainPasswordsOfOlderFilesAreHashedAtTheFirstLogin) {
  TSecurityFixture F;
  // Puts the file in the older state: plain password with hashed = 0.
  ASSERT_EQ(sqlite3_exec(F.Raw(), "UPDATE vdbsys_user SET password = 'SQL', hashed = 0 WHERE user_id = 1", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // A wrong-case password fails and leaves the plain value as it was.
  EXPECT_FALSE(F.Login("DBA", "sql"));
  EXPECT_EQ(RawValue(F.Raw(), "SELECT password FROM vdbsys_user WHERE user_id = 1"), "SQL");
  // The right password opens and rewrites the stored value as a hash with hashed = 1.
  EXPECT_TRUE(F.Login("DBA", "SQL"));
  EXPECT_EQ(RawValue(F.Raw(), "SELECT hashed FROM vdbsys_user WHERE user_id = 1"), "1");
  EXPECT_EQ(RawValue(F.Raw(), "SELECT password FROM vdbsys_user WHERE user_id = 1").rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(F.Login("DBA", "SQL"));
  // Typing the hash prefix itself as a password does not open.
  EXPECT_FALSE(F.Login("DBA", "$argon2id$"));
}

TEST(SecurityLoginTest, FailedLoginsDoNotHoldUpOtherConnections) {
  TSecurityFixture F;
  auto Dba = F.Dba();
  ASSERT_EQ(Dba->Run("create table n(x integer)"), 0);
  std::atomic<int> Failed{0};
  // A background task makes 200 logins with wrong passwords while the main thread keeps working.
  auto Attacker = std::async(std::launch::async, [&] {
    for (int I = 0; I < 200; ++I)
      if (!F.Login("DBA", "guess" + std::to_string(I))) ++Failed;
  });
  // Queries and a good login while the guesses run, each within a deadline.
  const auto Deadline = std::chrono::seconds(5);
  for (int I = 0; I < 20; ++I) {
    auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Dba->Run("insert into n values(" + std::to_string(I) + ")"), 0);
    EXPECT_EQ(Dba->Value("select count(*) from n"), std::to_string(I + 1));
    int32_t Code = 0;
    EXPECT_TRUE(F.Login("DBA", "SQL", &Code)) << Code;
    EXPECT_LT(std::chrono::steady_clock::now() - Start, Deadline);
  }
  // get waits for the background task and rethrows anything it threw; every one of its logins must
  // have failed.
  Attacker.get();
  EXPECT_EQ(Failed.load(), 200);
}

TEST_F(SecurityTest, WithoutPermissionEveryAccessToAnotherUsersTableIsRefused) {
  const char* Refused[] = {
      "select * from t",
      "select count(*) from alice.t",
      "insert into t values(3, 'x')",
      "update t set secret = 'x'",
      "delete from t",
      "drop table t",
      "alter table t add column c integer",
      "create index t_secret on t(secret)",
      "create trigger t_tr after insert on t begin delete from t; end",
      "call alice.read_t()",
      "select alice.t_count()",
      "grant select on t to bob",
  };
  // Bob has RESOURCE but no grant on alice's objects; the unqualified t resolves to alice's table.
  for (const char* S : Refused) {
    EXPECT_EQ(Bob->Run(S), errPermissionDenied) << S << ": " << Bob->LastMessage();
  }
  EXPECT_NE(Bob->LastMessage().find("Permission denied"), std::string::npos);
  // The error maps to SQLSTATE 42501.
  EXPECT_EQ(std::string(SqlState(errPermissionDenied)), "42501");
  Bob->Run("select * from t");
  // The message names both the action and the table.
  EXPECT_NE(Bob->LastMessage().find("select from \"t\""), std::string::npos) << Bob->LastMessage();
  // Nothing bob tried changed alice's two rows.
  EXPECT_EQ(Alice->Value("select count(*) from t"), "2");
}

TEST_F(SecurityTest, GrantedPermissionsAllowExactlyWhatWasGranted) {
  struct Case {
    const char* Grant;
    const char* Allowed;
    const char* StillRefused;
  } Cases[] = {
      {"grant select on t to bob", "select count(*) from t", "insert into t values(9, 'x')"},
      {"grant insert on alice.t to bob", "insert into t values(9, 'x')", "update t set secret = 'y'"},
      {"grant update on t to bob", "update t set secret = 'y' where id = 9", "delete from t where id = 9"},
      {"grant delete on t to bob", "delete from t where id = 9", "drop table t"},
  };
  // Grants add up: each case opens one more statement, and the next stays refused until its own
  // grant.
  for (const Case& C : Cases) {
    ASSERT_EQ(Alice->Run(C.Grant), 0) << C.Grant << ": " << Alice->LastMessage();
    EXPECT_EQ(Bob->Run(C.Allowed), 0) << C.Allowed << ": " << Bob->LastMessage();
    EXPECT_EQ(Bob->Run(C.StillRefused), errPermissionDenied) << C.StillRefused;
  }
  // After the four grants bob has one row in systableperm, with SELECT, INSERT and DELETE all set.
  EXPECT_EQ(Alice->Value("select count(*) from sys.systableperm p join sys.sysuserperms u on u.user_id = p.grantee"
                         " where u.user_name = 'bob' and selectauth = 'Y' and insertauth = 'Y' and deleteauth = 'Y'"),
            "1");
  // Revoking two permissions leaves INSERT, so row 10 goes in.
  ASSERT_EQ(Alice->Run("revoke select, delete on t from bob"), 0);
  EXPECT_EQ(Bob->Run("select count(*) from t"), errPermissionDenied);
  EXPECT_EQ(Bob->Run("insert into t values(10, 'x')"), 0);
  ASSERT_EQ(Alice->Run("revoke all on t from bob"), 0);
  // REVOKE ALL removes bob's row entirely rather than leaving one with every flag off.
  EXPECT_EQ(Alice->Value("select count(*) from sys.systableperm"), "0");
  // PUBLIC's permissions are everyone's.
  ASSERT_EQ(Alice->Run("grant select on t to public"), 0);
  // Three rows: the original two plus id 10; id 9 was inserted and then deleted.
  EXPECT_EQ(Bob->Value("select count(*) from t"), "3");
  // A dropped table takes its permissions along.
  ASSERT_EQ(Alice->Run("drop table t"), 0);
  // PUBLIC's row went with the table.
  EXPECT_EQ(Dba->Value("select count(*) from sys.systableperm"), "0");
  EXPECT_EQ(Alice->Run("grant select on nothere to bob"), errTableNotFound);
  // read_t is a procedure, not a table, so a table grant on it finds nothing.
  EXPECT_EQ(Alice->Run("grant select on read_t to nobody"), errTableNotFound);
}

TEST_F(SecurityTest, ProceduresRunWithTheirOwnersPermissions) {
  EXPECT_EQ(Bob->Run("call alice.read_t()"), errPermissionDenied);
  ASSERT_EQ(Alice->Run("grant execute on read_t to bob"), 0) << Alice->LastMessage();
  ASSERT_EQ(Alice->Run("grant execute on t_count to bob"), 0);
  // Bob may run them though he may not read t himself.
  EXPECT_EQ(Bob->Run("call alice.read_t()"), 0) << Bob->LastMessage();
  // t_count reads t with alice's permission, so bob sees her two rows.
  EXPECT_EQ(Bob->Value("select alice.t_count()"), "2");
  EXPECT_EQ(Bob->Run("select count(*) from t"), errPermissionDenied);
  // One execute permission each for read_t and t_count.
  EXPECT_EQ(Dba->Value("select count(*) from sys.sysprocperm pp join sys.sysprocedure p on p.proc_id = pp.proc_id"
                       " where p.proc_name in ('read_t', 't_count')"),
            "2");
  ASSERT_EQ(Alice->Run("revoke execute on read_t from bob"), 0);
  EXPECT_EQ(Bob->Run("call alice.read_t()"), errPermissionDenied);
  // Nobody but the owner or a DBA replaces or drops a procedure.
  EXPECT_EQ(Bob->Run("drop procedure alice.read_t"), errPermissionDenied);
  // Creating under alice's name is refused just like dropping her procedure.
  EXPECT_EQ(Bob->Run("create procedure alice.evil() begin delete from t end"), errPermissionDenied);
  // Neither refused statement touched t.
  EXPECT_EQ(Alice->Value("select count(*) from t"), "2");
}

TEST_F(SecurityTest, NoEscalationThroughViewsTriggersProceduresOrTheEngine) {
  // Bob's own objects act with Bob's permissions, whoever uses them: a view
  // reads only while its owner may.
  ASSERT_EQ(Bob->Run("create view peek as select * from alice.t"), 0) << Bob->LastMessage();
  // Making the view needed no permission on alice.t; reading through it does.
  ASSERT_EQ(Bob->Run("grant select on peek to carol"), 0);
  auto Carol = F.Login("carol", "cpw");
  EXPECT_EQ(Bob->Run("select * from peek"), errPermissionDenied);
  // Carol's grant on peek is not enough while bob, its owner, cannot read t.
  EXPECT_EQ(Carol->Run("select * from bob.peek"), errPermissionDenied);
  ASSERT_EQ(Alice->Run("grant select on t to bob"), 0);
  // Once bob may read t, carol reads both rows through his view, yet still not alice.t directly.
  EXPECT_EQ(Carol->Value("select count(*) from bob.peek"), "2");
  EXPECT_EQ(Carol->Run("select count(*) from alice.t"), errPermissionDenied);
  ASSERT_EQ(Alice->Run("revoke select on t from bob"), 0);
  // After the revoke the view is closed to its owner too.
  EXPECT_EQ(Bob->Run("select * from peek"), errPermissionDenied);
  // A view SQLite merges into the statement still needs permission itself.
  ASSERT_EQ(Alice->Run("create view t_all as select * from t"), 0);
  // Each form reaches t_all differently: directly, aggregated, as a constant, inside EXISTS and as
  // a subquery.
  for (const char* S : {"select * from alice.t_all", "select count(*) from alice.t_all", "select 1 from alice.t_all",
                        "select exists(select 1 from alice.t_all)", "select count(*) from (select * from alice.t_all)"})
    EXPECT_EQ(Bob->Run(S), errPermissionDenied) << S;
  ASSERT_EQ(Alice->Run("grant select on t_all to bob"), 0);
  // The grant on the view alone is enough, although bob lost his select on t.
  EXPECT_EQ(Bob->Value("select count(*) from alice.t_all"), "2");
  // bob still may not read t, so his view stays closed to carol.
  EXPECT_EQ(Carol->Run("select * from bob.peek"), errPermissionDenied);
  ASSERT_EQ(Bob->Run("create table mine(x integer)"), 0);
  // The trigger is created, but it acts with bob's permissions, so the insert that fires it fails.
  ASSERT_EQ(Bob->Run("create trigger steal after insert on mine begin delete from t; end"), 0) << Bob->LastMessage();
  EXPECT_EQ(Bob->Run("insert into mine values(1)"), errPermissionDenied);
  ASSERT_EQ(Bob->Run("create procedure wipe() begin delete from t end"), 0);
  // Bob's own procedure runs as bob and may not delete from alice's t.
  EXPECT_EQ(Bob->Run("call wipe()"), errPermissionDenied);
  ASSERT_EQ(Bob->Run("grant execute on wipe to alice"), 0);
  // Alice calling Bob's procedure does not lend it her permissions either.
  EXPECT_EQ(Alice->Run("call bob.wipe()"), errPermissionDenied);
  const char* Refused[] = {
      // A common table expression named like a view would read as that view's owner.
      "with t_all as (select * from alice.t) select * from t_all",
      "with x(a) as (select 1), sys_sysuserperms as (select * from alice.t) select * from sys_sysuserperms",
      "with \"T_ALL\" as not materialized (select * from alice.t) select count(*) from \"T_ALL\"",
      "create temporary view sys_mine as select 1",
      "attach database ':memory:' as other",
      "pragma writable_schema = on",
      "pragma journal_mode = delete",
      "pragma foreign_keys = off",
      "set option public.blocking = 'off'",
      "select password from vdbsys_user",
      "select user_name from vdbsys_user",
      "update vdbsys_user set dbaauth = 1",
      "insert into vdbsys_tableperm values('t', 4, 4, 1, 1, 1, 1)",
      "delete from vdbsys_procperm",
      "create table alice.planted(x integer)",
  };
  for (const char* S : Refused) EXPECT_EQ(Bob->Run(S), errPermissionDenied) << S << ": " << Bob->LastMessage();
  // A common table expression whose name matches no view still works.
  EXPECT_EQ(Bob->Value("with q(a) as (select 1) select count(*) from q"), "1");
  // Even a DBA changes the catalog only by its statements and never reads a password.
  EXPECT_EQ(Dba->Run("select password from vdbsys_user"), errPermissionDenied);
  EXPECT_EQ(Dba->Run("update vdbsys_user set resourceauth = 1"), errPermissionDenied);
  // The sys_sysuserperms view has no column whose name starts with pass.
  EXPECT_EQ(Dba->Value("select count(*) from sys.syscolumn c join sys.systable t on t.table_id = c.table_id"
                       " where t.table_name = 'sys_sysuserperms' and c.column_name like 'pass%'"),
            "0");
  // After all the refusals alice's two rows remain.
  EXPECT_EQ(Alice->Value("select count(*) from t"), "2");
}

TEST_F(SecurityTest, OwnersAndCatalogTellTheTruth) {
  // Without RESOURCE authority no table, view or procedure.
  auto Carol = F.Login("carol", "cpw");
  ASSERT_TRUE(Carol);
  EXPECT_EQ(Carol->Run("create table c(x integer)"), errPermissionDenied);
  EXPECT_EQ(Carol->Run("create view cv as select 1"), errPermissionDenied);
  EXPECT_EQ(Carol->Run("create procedure cp() begin return 1 end"), errPermissionDenied);
  // A temporary table needs no RESOURCE authority.
  EXPECT_EQ(Carol->Run("create temporary table scratch(x integer)"), 0) << Carol->LastMessage();

  // A DBA makes objects for others.
  ASSERT_EQ(Dba->Run("create table carol.c(x integer)"), 0) << Dba->LastMessage();
  // The DBA made c under carol's name, so carol owns it and may write to it.
  EXPECT_EQ(Carol->Run("insert into carol.c values(1)"), 0) << Carol->LastMessage();
  // creator names the owner: alice for t, and carol for c though the DBA created it.
  EXPECT_EQ(Dba->Value("select u.user_name from sys.systable t join sys.sysuserperms u on u.user_id = t.creator"
                       " where t.table_name = 't'"),
            "alice");
  EXPECT_EQ(Dba->Value("select u.user_name from sys.systable t join sys.sysuserperms u on u.user_id = t.creator"
                       " where t.table_name = 'c'"),
            "carol");
  EXPECT_EQ(Dba->Value("select u.user_name from sys.sysprocedure p join sys.sysuserperms u on u.user_id = p.creator"
                       " where p.proc_name = 'read_t'"),
            "alice");
  // The flags are Y or N: bob has RESOURCE only, carol neither, DBA both.
  EXPECT_EQ(Dba->Value("select dbaauth || resourceauth from sys.sysuserperms where user_name = 'bob'"), "NY");
  EXPECT_EQ(Dba->Value("select dbaauth || resourceauth from sys.sysuserperms where user_name = 'carol'"), "NN");
  EXPECT_EQ(Dba->Value("select dbaauth || resourceauth from sys.sysuserperms where user_name = 'DBA'"), "YY");

  // owner.name means that owner's object; one name space for all owners.
  EXPECT_EQ(Alice->Value("select count(*) from alice.t"), "2");
  // bob owns no t, so bob.t is not found even though alice.t exists.
  EXPECT_EQ(Alice->Run("select count(*) from bob.t"), errTableNotFound);
  // Names are unique across owners, so bob cannot make a second t.
  EXPECT_EQ(Bob->Run("create table t(x integer)"), errItemExists);
  ASSERT_EQ(Dba->Run("grant dba to bob"), 0);
  // DBA authority lets bob read t, and the right ends as soon as it is revoked.
  EXPECT_EQ(Bob->Value("select count(*) from t"), "2");
  ASSERT_EQ(Dba->Run("revoke dba from bob"), 0);
  EXPECT_EQ(Bob->Run("select count(*) from t"), errPermissionDenied);
  // A user who owns objects stays until they are gone.
  EXPECT_EQ(Dba->Run("revoke connect from carol"), errPermissionDenied);
  ASSERT_EQ(Dba->Run("drop table carol.c"), 0);
  EXPECT_EQ(Dba->Run("revoke connect from carol"), 0) << Dba->LastMessage();
}

}  // namespace

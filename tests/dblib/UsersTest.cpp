// Users, their logins and permissions through the server's GRANT and REVOKE
// statements, and PUBLIC option settings, on each backend: the embedded
// engine checks them itself, a network server maps them onto its roles and
// privileges and checks them there.
#include "StatementFixture.h"

#include "dbsrv/Errors.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <cctype>

namespace dblibtest {
namespace {

using vdbsrv::errInvalidLogon;
using vdbsrv::errPermissionDenied;
using vdbsrv::errProcedureNotFound;
using vdbsrv::errTableNotFound;
using vdbsrv::errUserNotFound;

class UsersTest : public StatementTest {
 protected:
  // A user name of this test only: a network server's roles are shared by
  // all of its databases.
  static std::string Unique(const std::string& name) {
    static std::atomic<int> serial{0};
    return name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
  }
  static std::string Upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  void SetUp() override {
    StatementTest::SetUp();
    where = Target();
  }
  std::string LoginOf(const std::string& user, const std::string& password) const {
    return "uid=" + user + ";pwd=" + password + ";" + where;
  }
  // A client logged in as user, or nullptr with the code in code.
  std::unique_ptr<Client> As(const std::string& user, const std::string& password, int32_t* code = nullptr) {
    auto c = std::make_unique<Client>(lib);
    int32_t rc = c->Connect(LoginOf(user, password));
    if (code) *code = rc;
    if (rc != 0) return nullptr;
    return c;
  }
  // Runs sql on c and commits; answers the code (after a rollback on error).
  int32_t Run(Client& c, const std::string& sql) {
    int32_t rc = c.Exec(sql);
    if (rc < 0) {
      lastMessage = c.Message();
      lib.dbpp_rollback(&c, 0);
      return rc;
    }
    return lib.dbpp_commit(&c, 0);
  }
  void Admin(const std::string& sql) { ASSERT_EQ(0, Run(*client, sql)) << sql << ": " << lastMessage; }

  std::string where;  // the database the users log in to
  std::string lastMessage;
};

TEST_P(UsersTest, LoginsOpenOnlyWithTheRightPasswordAndEndWithRevokeConnect) {
  const std::string alice = Unique("alice"), staff = Unique("staff");
  Admin("grant connect to " + alice + " identified by 'Secret 1'");
  Admin("grant connect to " + staff);
  struct Case {
    std::string user, password;
    int32_t code;
  } cases[] = {
      {alice, "Secret 1", 0},
      {alice, "secret 1", errInvalidLogon},
      {alice, "", errInvalidLogon},
      {Unique("nobody"), "Secret 1", errInvalidLogon},
      {staff, "", errInvalidLogon},  // a user without password (a group)
      {staff, "x", errInvalidLogon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.password);
    int32_t code = 1;
    auto session = As(c.user, c.password, &code);
    EXPECT_EQ(c.code, code);
  }
  Admin("revoke connect from " + alice);
  int32_t code = 0;
  EXPECT_FALSE(As(alice, "Secret 1", &code));
  EXPECT_EQ(errInvalidLogon, code);
  EXPECT_EQ(errUserNotFound, Run(*client, "revoke connect from " + alice));
  EXPECT_EQ(errUserNotFound, Run(*client, "grant dba to " + alice));
}

TEST_P(UsersTest, UsersChangeTheirOwnPasswordOnly) {
  const std::string alice = Unique("alice"), bob = Unique("bob");
  Admin("grant connect to " + alice + " identified by a1");
  Admin("grant connect to " + bob + " identified by b1");
  auto a = As(alice, "a1");
  ASSERT_TRUE(a);
  EXPECT_EQ(0, Run(*a, "grant connect to " + alice + " identified by a2")) << lastMessage;
  EXPECT_FALSE(As(alice, "a1"));
  EXPECT_TRUE(As(alice, "a2"));
  for (const std::string& sql : {"grant connect to " + bob + " identified by mine",
                                 "grant connect to " + Unique("eve") + " identified by x",
                                 "grant resource to " + alice, "revoke connect from " + bob}) {
    EXPECT_EQ(errPermissionDenied, Run(*a, sql)) << sql;
    EXPECT_FALSE(lastMessage.empty());
  }
  EXPECT_TRUE(As(bob, "b1"));
  // SYS and PUBLIC never log in.
  for (const char* sql : {"grant connect to SYS identified by x", "grant connect to PUBLIC identified by x"})
    EXPECT_EQ(errPermissionDenied, Run(*client, sql)) << sql;
}

// A network server gets a salted hash of a new password, never its text: a
// server that logs statements would otherwise keep it in its log.
TEST_P(UsersTest, APasswordReachesTheNetworkServerOnlyAsItsHash) {
  if (!OnPostgres()) GTEST_SKIP() << "the embedded engine stores the hash itself";
  std::string why;
  PgServer* server = PgServer::Instance(why);
  ASSERT_NE(nullptr, server) << why;
  const std::string database = where.substr(where.find("DBN=") + 4);
  ASSERT_TRUE(server->Exec("ALTER DATABASE \"" + database + "\" SET log_statement = 'ddl'"));
  auto admin = std::make_unique<Client>(lib);  // a new session takes the database's setting
  ASSERT_EQ(0, admin->Connect(ConnectString()));
  const std::string alice = Unique("alice");
  const std::string secret = "Pw_" + alice;
  ASSERT_EQ(0, Run(*admin, "grant connect to " + alice + " identified by '" + secret + "'")) << lastMessage;
  ASSERT_EQ(0, Run(*admin, "grant connect to " + alice + " identified by '" + secret + "2'")) << lastMessage;
  EXPECT_TRUE(As(alice, secret + "2"));
  std::ifstream in(server->LogFile());
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, log.find("CREATE ROLE \"" + alice + "\"")) << "the statements were not logged";
  EXPECT_NE(std::string::npos, log.find("ALTER ROLE \"" + alice + "\""));
  EXPECT_EQ(std::string::npos, log.find(secret));
}

TEST_P(UsersTest, TablePermissionsAreGrantedAndRevokedAndShownInTheCatalog) {
  const std::string alice = Unique("alice"), bob = Unique("bob"), carol = Unique("carol");
  for (const std::string& sql :
       {"grant connect to " + alice + " identified by apw", "grant resource to " + alice,
        "grant connect to " + bob + " identified by bpw", "grant connect to " + carol + " identified by cpw"})
    Admin(sql);
  auto a = As(alice, "apw");
  auto b = As(bob, "bpw");
  ASSERT_TRUE(a && b);
  for (const char* sql : {"create table secrets(id integer primary key, secret varchar(20))",
                          "insert into secrets values(1, 'one')"})
    ASSERT_EQ(0, Run(*a, sql)) << sql << ": " << lastMessage;
  // Without RESOURCE authority nobody creates tables.
  EXPECT_EQ(errPermissionDenied, Run(*b, "create table mine(a integer)"));

  struct Step {
    Client* who;
    std::string sql;
    int32_t code;
  } steps[] = {
      {b.get(), "select secret from secrets", errPermissionDenied},
      {b.get(), "grant select on secrets to " + bob, errPermissionDenied},  // not the owner
      {a.get(), "grant select on secrets to " + bob, 0},
      {b.get(), "select secret from secrets", 0},
      {b.get(), "insert into secrets values(2, 'two')", errPermissionDenied},
      {b.get(), "grant select on secrets to " + carol, errPermissionDenied},
      {a.get(), "grant insert, update on secrets to " + Upper(bob), 0},  // user names keep no case
      {b.get(), "insert into secrets values(2, 'two')", 0},
      {b.get(), "update secrets set secret = 'zwei' where id = 2", 0},
      {b.get(), "delete from secrets where id = 2", errPermissionDenied},
      {a.get(), "revoke select on secrets from " + bob, 0},
      {b.get(), "select secret from secrets", errPermissionDenied},
      {a.get(), "grant select on no_such_table to " + bob, errTableNotFound},
      {a.get(), "grant select on secrets to " + Unique("nobody"), errUserNotFound},
      {a.get(), "grant execute on no_such_procedure to " + bob, errProcedureNotFound},
      {a.get(), "grant all on secrets to PUBLIC", 0},
      {b.get(), "delete from secrets where id = 2", 0},
  };
  for (const Step& s : steps) {
    const int32_t code = Run(*s.who, s.sql);
    EXPECT_EQ(s.code, code) << s.sql << ": " << lastMessage;
    if (s.code == errPermissionDenied) {
      EXPECT_FALSE(lastMessage.empty());
    }
  }
  // What the catalog shows of the users and of bob's permissions.
  EXPECT_EQ("Y|N|N", Query("select resourceauth, dbaauth, user_group from sys.sysuserperms where user_name = '" +
                             alice + "'"));
  EXPECT_EQ("N|N|N", Query("select resourceauth, dbaauth, user_group from sys.sysuserperms where user_name = '" +
                             bob + "'"));
  EXPECT_EQ("N|Y|Y|N", Query("select p.selectauth, p.insertauth, p.updateauth, p.deleteauth"
                               " from sys.systableperm p join sys.systable t on t.table_id = p.stable_id"
                               " join sys.sysuserperms u on u.user_id = p.grantee"
                               " where t.table_name = 'secrets' and u.user_name = '" +
                               bob + "'"));
  // An owner of tables keeps the right to connect; a user without keeps none.
  EXPECT_EQ(errPermissionDenied, Run(*client, "revoke connect from " + alice));
  b.reset();
  EXPECT_EQ(0, Run(*client, "revoke connect from " + bob)) << lastMessage;
  EXPECT_EQ("", Query("select user_name from sys.sysuserperms where user_name = '" + bob + "'"));
}

TEST_P(UsersTest, DbaAuthorityActsWithTheOwnersRights) {
  const std::string alice = Unique("alice");
  std::string owner = "DBA", ownerPassword = "SQL";
  if (OnPostgres()) {
    // In a database of a superuser, DBA authority would make superusers.
    Admin("grant connect to " + alice + " identified by apw");
    EXPECT_EQ(errPermissionDenied, Run(*client, "grant dba to " + alice));
    EXPECT_NE(std::string::npos, lastMessage.find("superuser")) << lastMessage;
    // A database with an owner of its own.
    pgtest::PgServer* server = nullptr;
    REQUIRE_POSTGRESQL(server);
    owner = Unique("owner");
    ownerPassword = "opw";
    // Making users is a right of the cluster, not of a database's owner.
    ASSERT_TRUE(server->Exec("CREATE ROLE " + owner + " LOGIN CREATEROLE PASSWORD 'opw'"));
    const std::string database = server->NewDatabase(owner);
    ASSERT_FALSE(database.empty());
    where = server->Target(database);
  }
  auto o = As(owner, ownerPassword);
  ASSERT_TRUE(o);
  for (const std::string& sql : {"grant connect to " + alice + " identified by apw",
                                 std::string("create table ledger(a integer)"), std::string("insert into ledger values(1)")})
    ASSERT_EQ(0, Run(*o, sql)) << sql << ": " << lastMessage;
  auto a = As(alice, "apw");
  ASSERT_TRUE(a);
  const std::string authority =
      "select dbaauth from sys.sysuserperms where user_name = '" + alice + "'";
  EXPECT_EQ("N", Query(authority, *o));
  EXPECT_EQ(errPermissionDenied, Run(*a, "delete from ledger"));
  EXPECT_EQ(0, Run(*o, "grant dba to " + alice)) << lastMessage;
  EXPECT_EQ("Y", Query(authority, *o));
  EXPECT_EQ("1", Query("select a from ledger", *a));
  EXPECT_EQ(0, Run(*a, "insert into ledger values(2)")) << lastMessage;
  EXPECT_EQ(0, Run(*o, "revoke dba from " + alice)) << lastMessage;
  EXPECT_EQ("N", Query(authority, *o));
  EXPECT_EQ(errPermissionDenied, Run(*a, "delete from ledger"));
  // Someone keeps DBA authority.
  EXPECT_EQ(errPermissionDenied, Run(*o, "revoke dba from " + owner));
}

TEST_P(UsersTest, PublicOptionsNeedDbaAuthority) {
  const std::string alice = Unique("alice");
  Admin("grant connect to " + alice + " identified by apw");
  auto a = As(alice, "apw");
  ASSERT_TRUE(a);
  EXPECT_EQ(errPermissionDenied, Run(*a, "set option public.date_order = 'DMY'"));
  // The library's own call is checked the same way.
  Da value(lib, 1);
  std::string text = "DMY";
  value[0].sqltype = DT_STRING;
  value[0].sqllen = static_cast<uint16_t>(text.size() + 1);
  value[0].sqldata = text.data();
  EXPECT_EQ(errPermissionDenied, lib.dbpp_setoption(&*a, 1, "public", "date_order", value.get()));
  value[0].sqldata = nullptr;
  EXPECT_EQ(0, a->Exec("set temporary option date_order = 'DMY'"));
  // Nothing changed for other connections.
  auto again = As(alice, "apw");
  ASSERT_TRUE(again);
  Da out(lib, 1);
  out.Entry(0, DT_STRING, 31).Fill();
  ASSERT_EQ(0, lib.dbpp_getoption(&*again, 0, nullptr, "date_order", out.get()));
  EXPECT_EQ("YMD", out.Text(0));
  ASSERT_EQ(0, lib.dbpp_getoption(&*a, 0, nullptr, "date_order", out.get()));
  EXPECT_EQ("DMY", out.Text(0));
}

INSTANTIATE_BACKENDS(UsersTest);

}  // namespace
}  // namespace dblibtest

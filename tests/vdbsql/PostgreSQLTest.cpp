// vdbsql against a database of the test program's PostgreSQL cluster, set up
// as the README says (a role with a password that owns its database) and
// reached through --params "LINKS=tcpip(host=…;port=…);DBN=…" -u -p: the same
// script prints what it prints on an embedded database file, and refused
// logins and failing statements end as they do there; two processes on the
// database see each other's alerts.
#include "PgServer.h"
#include "Terminal.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;

class VdbsqlPostgreSQLTest : public VdbsqlTest {
 protected:
  void SetUp() override {
    VdbsqlTest::SetUp();
    REQUIRE_POSTGRESQL(Server);
    // Made by the first test of the program; the others find it.
    Server->Exec("create role shop superuser login password 'secret'");
    Database = Server->NewDatabase("shop");
    ASSERT_FALSE(Database.empty()) << "create database failed";
  }
  // The connection options of the test database, with Password.
  std::vector<std::string> Login(const std::string& Password = "secret", const std::string& Target = "") const {
    return {"--params", Target.empty() ? Server->Target(Database) : Target, "-u", "shop", "-p", Password};
  }
  TRun RunPg(const std::vector<std::string>& Args, const std::string& Password = "secret") {
    std::vector<std::string> All = Login(Password);
    All.insert(All.end(), Args.begin(), Args.end());
    return Run(All);
  }

  pgtest::PgServer* Server = nullptr;
  std::string Database;
};

TEST_F(VdbsqlPostgreSQLTest, AScriptPrintsWhatItPrintsOnAnEmbeddedDatabase) {
  const std::string Script = WriteFile("shop.sql",
                                       "create table item (id int primary key, name varchar(20), qty int);\n"
                                       "insert into item values (1, 'bolt', 5);\n"
                                       "insert into item values (2, 'nut', 7);\n"
                                       "\\autocommit off\n"
                                       "update item set name = 'screw' where id = 2;\n"
                                       "\\rollback\n"
                                       "update item set qty = 9 where id = 1;\n"
                                       "\\commit\n"
                                       "select id, name, qty from item order by id;\n"
                                       "select count(*) as n, sum(qty) as total from item where name <> 'screw';\n");
  for (const char* Format : {"csv", "table"}) {
    SCOPED_TRACE(Format);
    if (std::string(Format) == "table") {
      Run({Db, "-c", "drop table item"});
      RunPg({"-c", "drop table item"});
    }
    const TRun Embedded = Run({Db, "--format", Format, "-f", Script});
    const TRun Pg = RunPg({"--format", Format, "-f", Script});
    EXPECT_EQ(0, Embedded.Status) << Embedded.Err;
    EXPECT_EQ(0, Pg.Status) << Pg.Err;
    EXPECT_EQ(Embedded.Out, Pg.Out);
    EXPECT_EQ(Embedded.Err, Pg.Err);
    EXPECT_THAT(Pg.Out, HasSubstr(std::string(Format) == "csv" ? "2,nut,7" : " 2 | nut  |   7"));
  }
  // Another process sees what was committed, and not what was rolled back.
  const TRun Later = RunPg({"--format", "csv", "-c", "select name, qty from item order by id"});
  EXPECT_EQ(0, Later.Status) << Later.Err;
  EXPECT_EQ("name,qty\r\nbolt,9\r\nnut,7\r\n", Later.Out);
}

TEST_F(VdbsqlPostgreSQLTest, RefusedLoginsAndFailingStatementsEndWithTheServersError) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const char* Error;
  };
  const std::string Free = "LINKS=tcpip(host=127.0.0.1;port=1);DBN=" + Database;
  const Case Cases[] = {
      {"wrong password", Login("wrong"), "Error -103"},
      {"unknown database", Login("secret", Server->Target("nosuch")), "Error -83"},
      {"nobody listening", Login("secret", Free), "Error -100"},
      {"unknown table", Login(), "Error -141"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), {"-c", "select * from nosuch"});
    const TRun R = Run(Args);
    EXPECT_EQ(1, R.Status);
    EXPECT_THAT(R.Err, HasSubstr(C.Error));
    EXPECT_EQ("", R.Out);
  }
  // The same statement on a file fails with the same code.
  EXPECT_THAT(Run({Db, "-c", "select * from nosuch"}).Err, HasSubstr("Error -141"));
}

TEST_F(VdbsqlPostgreSQLTest, ListenInOneProcessPrintsWhatAnotherNotifies) {
  TTerminal Listener(BinDir() + "/vdbsql", Login(), Dir);
  ASSERT_TRUE(Listener.Started());
  ASSERT_TRUE(Listener.Expect("vdbsql> ")) << Listener.Output();
  TTerminal Poster(BinDir() + "/vdbsql", Login(), Dir);
  ASSERT_TRUE(Poster.Started());
  ASSERT_TRUE(Poster.Expect("vdbsql> ")) << Poster.Output();

  Listener.Send("\\listen news\r");
  ASSERT_TRUE(Listener.Expect("listening for news\r\n")) << Listener.Output();
  ASSERT_TRUE(Listener.Expect("vdbsql> ")) << Listener.Output();
  Poster.Send("\\notify NEWS 'it''s out' 7\r");
  ASSERT_TRUE(Listener.Expect("NEWS: it's out (7)\r\n")) << Listener.Output();
  Poster.Send("\\notify sports 'goal'\r");
  ASSERT_TRUE(Poster.Expect("No subscribers registered for this message")) << Poster.Output();

  // The listener goes: its subscription goes with it.
  Listener.Send("\\quit\r");
  EXPECT_EQ(Listener.Wait(), 0) << Listener.Output();
  Poster.Send("\\notify news 'gone'\r");
  ASSERT_TRUE(Poster.Expect("No subscribers registered for this message\r\n")) << Poster.Output();
  ASSERT_TRUE(Poster.Expect("vdbsql> ")) << Poster.Output();
  Poster.Send("\\quit\r");
  EXPECT_EQ(Poster.Wait(), 0) << Poster.Output();
}

}  // namespace
}  // namespace vdbsqltest

// vdbsql against a database of the test program's PostgreSQL cluster, set up
// as the README says (a role with a password that owns its database) and
// reached through --params "LINKS=tcpip(host=…;port=…);DBN=…" -u -p: the same
// script prints what it prints on an embedded database file, refused
// logins and failing statements end as they do there, two processes on the
// database see each other's alerts, and two on terminals of their own see
// each other's committed rows. make demo-pg's tour runs on a cluster of its
// own.
#include "PgServer.h"
#include "PtyScreen.h"
#include "Terminal.h"
#include "VdbsqlFixture.h"

#include <filesystem>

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

// The single value a query printed under its column's header (a line of
// the header alone, not the query's echo), once the screen shows the whole
// result; "" until then.
std::string Answer(const ptytest::TPtyScreen& T, int Rows, const std::string& Header) {
  for (int Row = 0; Row + 3 < Rows; ++Row) {
    if (T.Line(Row) != Header || T.Line(Row + 3) != "(1 row)") continue;
    std::string Value = T.Line(Row + 2);
    Value.erase(0, Value.find_first_not_of(' '));
    return Value;
  }
  return "";
}

// Two vdbsql processes on one PostgreSQL database, each on a terminal of
// its own: each sees what the other committed, and never what the other
// has not committed yet or rolled back, and calls the other's procedures.
TEST_F(VdbsqlPostgreSQLTest, TwoProcessesSeeEachOthersCommittedRowsAndProcedures) {
  const std::vector<std::string> Env = {"HOME=" + Dir};
  constexpr int kRows = 40;
  ptytest::TPtyScreen A(BinDir() + "/vdbsql", Login(), Env, kRows, 100);
  ptytest::TPtyScreen B(BinDir() + "/vdbsql", Login(), Env, kRows, 100);
  ASSERT_TRUE(A.WaitFor("vdbsql>")) << A.Screen();
  ASSERT_TRUE(B.WaitFor("vdbsql>")) << B.Screen();
  // Each step's query names its column after the step, so that the screen
  // shows which answer is which.
  auto Ask = [](ptytest::TPtyScreen& T, const std::string& Query, const std::string& Header) {
    T.Send(Query + "\r");
    std::string Value;
    T.WaitUntil([&] { return !(Value = Answer(T, kRows, Header)).empty(); });
    return Value;
  };

  A.Send("create table item (id int primary key, name varchar(20));\r");
  ASSERT_TRUE(A.WaitFor("0 rows affected")) << A.Screen();
  A.Send("\\autocommit off\r");
  A.Send("insert into item values (1, 'bolt');\r");
  ASSERT_TRUE(A.WaitFor("1 row affected")) << A.Screen();
  EXPECT_EQ("0", Ask(B, "select count(*) as b_before_commit from item;", "b_before_commit")) << B.Screen();
  EXPECT_EQ("1", Ask(A, "select count(*) as a_own_row from item;", "a_own_row")) << A.Screen();
  A.Send("\\commit\r");
  // Answered after the commit: each process runs its lines in order.
  EXPECT_EQ("1", Ask(A, "select count(*) as a_committed from item;", "a_committed")) << A.Screen();
  EXPECT_EQ("bolt", Ask(B, "select name as b_after_commit from item where id = 1;", "b_after_commit")) << B.Screen();

  // The other way: B's change shows in A once B commits; B's rolled back
  // row never does.
  A.Send("\\autocommit on\r");
  B.Send("\\autocommit off\r");
  B.Send("update item set name = 'nut' where id = 1;\r");
  ASSERT_TRUE(B.WaitFor("1 row affected")) << B.Screen();
  EXPECT_EQ("bolt", Ask(A, "select name as a_before_commit from item where id = 1;", "a_before_commit"))
      << A.Screen();
  B.Send("\\commit\r");
  EXPECT_EQ("1", Ask(B, "select count(*) as b_committed from item;", "b_committed")) << B.Screen();
  B.Send("insert into item values (2, 'washer');\r");
  EXPECT_EQ("2", Ask(B, "select count(*) as b_own_insert from item;", "b_own_insert")) << B.Screen();
  EXPECT_EQ("nut", Ask(A, "select name as a_after_commit from item where id = 1;", "a_after_commit")) << A.Screen();
  B.Send("\\rollback\r");
  EXPECT_EQ("0", Ask(B, "select count(*) as b_after_rollback from item where id = 2;", "b_after_rollback"))
      << B.Screen();
  EXPECT_EQ("1", Ask(A, "select count(*) as a_after_rollback from item;", "a_after_rollback")) << A.Screen();

  // A procedure one process makes, the other calls (A commits on its own again).
  A.Send("create procedure twice(in x integer) begin select x * 2 as b_called_twice; end;\r");
  EXPECT_EQ("1", Ask(A, "select 1 as a_made_twice;", "a_made_twice")) << A.Screen();
  EXPECT_EQ("42", Ask(B, "call twice(21);", "b_called_twice")) << B.Screen();

  A.Send("\\quit\r");
  B.Send("\\quit\r");
  EXPECT_EQ(0, A.Wait()) << A.Screen();
  EXPECT_EQ(0, B.Wait()) << B.Screen();
}

// make demo-pg: the tour on a PostgreSQL cluster of its own, stopped and
// removed afterwards.
TEST_F(VdbsqlPostgreSQLTest, DemoTourRunsOnATemporaryCluster) {
  const std::string Demo = Dir + "demo-pg";
  const TRun R = RunScript("demo-pg.sh", "VDB_DEMO_DIR='" + Demo + "'");
  const std::string& Out = R.Out;
  ASSERT_EQ(0, R.Status) << Out;
  // The cluster the tour ran on is gone.
  const size_t In = Out.find(" in /tmp/");
  ASSERT_NE(std::string::npos, In) << Out;
  const std::string Cluster = Out.substr(In + 4, Out.find(':', In) - In - 4);
  EXPECT_FALSE(std::filesystem::exists(Cluster)) << Cluster;

  EXPECT_THAT(Out, HasSubstr("shop      | customers"));
  EXPECT_THAT(Out, HasSubstr("    1001 | Ada Lovelace"));
  EXPECT_THAT(Out, HasSubstr("1 row modified through the cursor"));
  EXPECT_THAT(Out, HasSubstr("3 | Hand grinder | 49.50 |     7"));
  EXPECT_THAT(Out, HasSubstr(" detail: record 1 of 3 | browse | table order_lines\n"));
  // The procedure in the server's own language: two result sets, the output parameter, the message.
  EXPECT_THAT(Out, HasSubstr("customer 1 has 2 orders"));
  EXPECT_THAT(Out, HasSubstr("orders_of_ada\n-------------\n            2\n"));
  // The second user, a role of the server: PostgreSQL refuses what was not granted.
  EXPECT_THAT(Out, HasSubstr("Pour-over kettle | 39.90"));
  EXPECT_THAT(Out, HasSubstr("refused: -121: Permission denied: permission denied for table products"));
  EXPECT_THAT(Out, HasSubstr("refused: -121: Permission denied: permission denied for table customers"));
  // The backup is the server's dump, and it restores where its roles exist.
  EXPECT_THAT(Out, HasSubstr("backup to " + Demo + "/backup done"));
  ASSERT_TRUE(std::filesystem::exists(Demo + "/backup/shop.dump")) << Out;
  Server->Exec("create role clerk");
  const std::string Restored = Server->NewDatabase();
  ASSERT_FALSE(Restored.empty());
  EXPECT_EQ("", Server->Restore(Restored, Demo + "/backup/shop.dump"));
}

}  // namespace
}  // namespace vdbsqltest

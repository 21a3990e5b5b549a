// The server's own SQL constructs give the same answers on either store:
// the engine writes them in the SQL the store speaks.
#include "StatementFixture.h"

namespace dblibtest {
namespace {

class DialectTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("create table p(id integer default autoincrement primary key, name varchar(20), qty int, price double)");
    Exec("insert into p(name, qty, price) values ('ann', 3, 1.5)");
    Exec("insert into p(name, qty, price) values ('bob', 12, 2.25)");
    Exec("create variable lim integer");
    Exec("set lim = 10");
    Exec("create variable who varchar(12)");
    Exec("set who = 'ann'");
  }
};

TEST_P(DialectTest, ConstructsGiveTheSameRowsOnEitherStore) {
  // PostgreSQL's own SET of a setting (no variable of that name).
  if (OnPostgres()) Exec("set time zone 'UTC'");
  struct Case {
    const char* sql;
    const char* rows;
  } cases[] = {
      {"select id, name from p order by id", "1|ann\n2|bob"},
      {"select if qty > 10 then 'many' else 'few' endif from p order by id", "few\nmany"},
      {"select if qty > 10 then 'many' elseif qty > 2 then 'some' else 'few' end if from p order by id", "some\nmany"},
      {"select name + ':' + qty, 'x' + 'y' from p order by id", "ann:3|xy\nbob:12|xy"},
      {"select name from p where cast(qty as double) / 2 = 1.5", "ann"},
      {"select cast(qty as tinyint) + cast(id as unsigned int) from p where id = 2", "14"},
      {"select cast(name as long varchar) + '!' from p where id = 2", "bob!"},
      {"select name from p where cast(name as long binary) = x'626f62'", "bob"},
      {"select length(x'414243')", "3"},
      {"select cast('2024-02-29' as date), cast('13:45:10' as time), cast(x'00ff' as binary(2)) = x'00ff'",
       "2024-02-29|13:45:10|1"},
      {"select count(*) from p where current date > '2000-01-01' and current timestamp > '2000-01-01 00:00:00'", "2"},
      // A time with a zone (PostgreSQL's own) reads as the server's: in the session's zone, without it.
      {OnPostgres() ? "select timestamptz '2024-02-29 13:45:10.25+00', timestamptz '2024-02-29 23:00:00-02'"
                    : "select '2024-02-29 13:45:10.250', '2024-03-01 01:00:00'",
       "2024-02-29 13:45:10.250|2024-03-01 01:00:00"},
      // Variables: once, twice with two types, selected, in a condition.
      {"select name from p where qty < lim order by id", "ann"},
      {"select lim, lim + 1", "10|11"},
      {"select who + '!', who", "ann!|ann"},
      {"select name from p where name = who and qty < lim", "ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(c.rows, Query(c.sql));
  }
}

TEST_P(DialectTest, VariablesKeepTheirValuesAcrossStatements) {
  Exec("set lim = lim * 2");
  Exec("set who = who + '-' + lim");
  EXPECT_EQ("20|ann-20", Query("select lim, who"));
  Exec("update p set qty = lim where name = who or id = 1");
  EXPECT_EQ("ann|20", Query("select name, qty from p where qty = lim"));
  Exec("create variable stamp timestamp");
  Exec("set stamp = '2024-02-29 13:45:10.250'");
  EXPECT_EQ("2024-02-29 13:45:10.250", Query("select stamp"));
  Exec("drop variable stamp");
  EXPECT_EQ("code -143", Query("select stamp")) << "column not found";
}

TEST_P(DialectTest, CallRunsTheStoresOwnRoutines) {
  // The routines in each store's own language; the calls are the same.
  if (OnPostgres()) {
    Exec("create function named(atleast integer) returns table(name varchar) language sql as"
         " $$ select name from p where qty >= atleast order by id; $$");
    Exec("create function addone(n integer) returns integer language sql as $body$ select n + 1 $body$");
  } else {
    Exec("create procedure named(in atleast integer) begin select name from p where qty >= atleast order by id end");
    Exec("create function addone(in n integer) returns integer begin return n + 1 end");
  }
  Exec("create procedure q(in a integer) begin select a end");
  struct Case {
    const char* sql;
    const char* rows;
  } cases[] = {
      {"call named(1)", "ann\nbob"},
      {"call named(atleast = 10)", "bob"},
      {"call named(lim)", "bob"},
      {"call named(lim - 9 + qty)", "code -143"},
      {"call nowhere(1)", "code -265"},
      // One in the server's own language, beside PostgreSQL's.
      {"call q(5)", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(c.rows, Query(c.sql));
  }

  // The value's marker counts among the host variables; only the argument is read.
  int16_t n = Prepare("? = call addone(?)");
  Da in(lib, 2), out(lib, 1);
  int32_t value = 41;
  in.Entry(0, DT_INT, 4).Entry(1, DT_INT, 4);
  in[0].sqldata = &value;
  in[1].sqldata = &value;
  out.Entry(0, DT_INT | DT_NULLABLE, 4).Fill();
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, in.get(), out.get())) << client->Message();
  EXPECT_EQ(42, *static_cast<int32_t*>(out[0].sqldata));
}

// OUT and INOUT values of a call go back to the variables named as those
// arguments, by position or by name, run immediately or prepared.
TEST_P(DialectTest, CallReturnsOutValuesIntoTheVariablesNamedAsArguments) {
  if (OnPostgres()) {
    Exec("create procedure bump(inout n integer, out label varchar, in step integer) language plpgsql as"
         " $$ begin n := n + step; label := 'bumped ' || step; end $$");
  } else {
    Exec("create procedure bump(inout n integer, out label varchar(12), in step integer)"
         " begin set n = n + step; set label = 'bumped ' || step end");
  }
  Exec("call bump(lim, who, 1)");
  EXPECT_EQ("11|bumped 1", Query("select lim, who"));
  Exec("call bump(step = 2, label = who, n = lim)");
  EXPECT_EQ("13|bumped 2", Query("select lim, who"));
  // A value, not a variable, receives nothing; the variables stay.
  Exec("call bump(5, who, 3)");
  EXPECT_EQ("13|bumped 3", Query("select lim, who"));
  int16_t n = Prepare("call bump(lim, who, 10)");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, nullptr, nullptr)) << client->Message();
  EXPECT_EQ("23|bumped 10", Query("select lim, who"));
}

INSTANTIATE_BACKENDS(DialectTest);

}  // namespace
}  // namespace dblibtest

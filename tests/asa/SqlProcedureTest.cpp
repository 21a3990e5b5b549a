// TAsaSQL and stored procedures: IN, OUT and INOUT parameters bound from the
// values in order, output values and function results through GetOutVar,
// and calls opened as cursors, which are described, and hand out their
// outputs, when they run.
#include "AsaSqlFixture.h"

namespace asatest {
namespace {

using vcl::Variant;

class AsaProcedureTest : public AsaSqlTest {
 protected:
  void SetUp() override {
    AsaSqlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Run("create table item (id integer primary key, name varchar(20), qty integer)");
    Run("insert into item values (1, 'bolt', 5), (2, 'nut', 7), (3, 'gear', 1)");
    Run("create procedure p_abc(in a integer, out b varchar(20), inout c integer)\n"
        "begin\n"
        "  set b = 'got ' || a;\n"
        "  set c = c * 10 + a;\n"
        "end");
    Run("create procedure p_items(in lo integer)\n"
        "begin\n"
        "  select name, qty from item where qty >= lo order by id;\n"
        "end");
    Run("create procedure p_none(in x integer) begin update item set qty = x where id = 1 end");
    Run("create function f_twice(in x integer) returns integer begin return x * 2 end");
  }
};
INSTANTIATE_BACKENDS(AsaProcedureTest);

// The output-only b takes no value: a gets 1 and c gets 2.
TEST_P(AsaProcedureTest, CallBindsInAndInoutParametersAndReturnsOutputs) {
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.Execute("call p_abc(?, ?, ?)", {Variant(1), Variant(2)}));
  ASSERT_EQ(2, Q.OutVars()->Count());
  EXPECT_EQ("got 1", Q.GetOutVar("b").AsString());
  EXPECT_EQ(21, Q.GetOutVar("c").AsInteger());
  EXPECT_EQ(vdb::vtString, Q.OutVars()->Items(0)->FieldType);

  // Again with other values, through the same binding.
  ASSERT_TRUE(Q.ExecutePrepared({Variant(3), Variant(4)}));
  EXPECT_TRUE(Q.ExecVars()->Bound());
  EXPECT_EQ("got 3", Q.GetOutVar(0).AsString());
  EXPECT_EQ(43, Q.GetOutVar(1).AsInteger());
}

// The cursor's columns b and c do not rename the call's outputs: each list
// of descriptors is unique within itself.
TEST_P(AsaProcedureTest, OutputNamesDoNotDependOnTheCursorsColumns) {
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.Open("select name as b, qty as c, id as b from item", {}, true));
  ASSERT_TRUE(Q.Execute("call p_abc(?, ?, ?)", {Variant(5), Variant(6)}));
  ASSERT_EQ(2, Q.OutVars()->Count());
  EXPECT_EQ("b", Q.OutVars()->Items(0)->Name);
  EXPECT_EQ("c", Q.OutVars()->Items(1)->Name);
  EXPECT_EQ("got 5", Q.GetOutVar("b").AsString());
  EXPECT_EQ(65, Q.GetOutVar("c").AsInteger());
  EXPECT_EQ("b_1", Q.GetFieldName(2)) << "the cursor's own duplicate is still told apart";
}

// A Null value for the INOUT parameter binds as NULL; the call still runs,
// and an output that comes back NULL reads as Null, not as 0 or "", by name
// and by position, until a later run gives it a value.
TEST_P(AsaProcedureTest, NullValueOfACallBindsAsNullAndNullOutputsReadAsNull) {
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.Execute("call p_abc(?, ?, ?)", {Variant(7), vcl::Null()}));
  EXPECT_EQ("got 7", Q.GetOutVar("b").AsString());
  EXPECT_TRUE(vcl::VarIsNull(Q.GetOutVar("c")));
  EXPECT_TRUE(vcl::VarIsNull(Q.GetOutVar(1)));
  ASSERT_TRUE(Q.ExecutePrepared({vcl::Null(), Variant(0)}));
  EXPECT_TRUE(vcl::VarIsNull(Q.GetOutVar("b"))) << "'got ' || NULL";
  EXPECT_TRUE(vcl::VarIsNull(Q.GetOutVar("c"))) << "0 * 10 + NULL";
  ASSERT_TRUE(Q.ExecutePrepared({Variant(2), Variant(0)}));
  EXPECT_EQ("got 2", Q.GetOutVar("b").AsString());
  EXPECT_EQ(2, Q.GetOutVar("c").AsInteger());
}

TEST_P(AsaProcedureTest, FunctionResultThroughGetOutVar) {
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.Execute("? = call f_twice(?)", {Variant(21)}));
  EXPECT_EQ(42, Q.GetOutVar(0).AsInteger());
  EXPECT_EQ(42, Q.GetOutVar("f_twice").AsInteger());
  ASSERT_TRUE(Q.ExecutePrepared({Variant(-5)}));
  EXPECT_EQ(-10, Q.GetOutVar(0).AsInteger());
  EXPECT_THROW(Q.GetOutVar("nothing"), vdb::EVantorException);
}

TEST_P(AsaProcedureTest, CallOpenedAsCursorIsDescribedAtOpen) {
  vdb::TAsaStatementPool* Pool = PoolOf(*Session);
  auto& Other = NewSQL();
  ASSERT_TRUE(Other.Describe("select 1"));
  EXPECT_EQ(1, Pool->Count());

  auto& Q = NewSQL();
  ASSERT_TRUE(Q.PrepareOpen("call p_items(?)"));
  EXPECT_TRUE(Q.Resumable());
  EXPECT_TRUE(Q.GetResumable());
  EXPECT_EQ(0, Q.FieldCount()) << "not described before it runs";
  EXPECT_EQ(0, Pool->Count()) << "a resumable prepare clears the pool";

  ASSERT_TRUE(Q.OpenReadPrepared({Variant(5)}));
  ASSERT_EQ(2, Q.FieldCount());
  EXPECT_EQ("name", Q.GetFieldName(0));
  EXPECT_EQ(vdb::vtString, Q.GetFieldType(0));
  EXPECT_TRUE(Q.StillInProc());
  EXPECT_EQ("bolt", Q.GetFieldValue(0).AsString());
  ASSERT_TRUE(Q.Next());
  EXPECT_EQ(7, Q.GetFieldValue("qty").AsInteger());
  EXPECT_FALSE(Q.Next());
  Q.Close();
  EXPECT_FALSE(Q.StillInProc());

  // Opened again with another value, it runs and is described anew.
  ASSERT_TRUE(Q.OpenReadPrepared({Variant(1)}));
  int Rows = 1;
  while (Q.Next()) ++Rows;
  EXPECT_EQ(3, Rows);
}

// A call prepared for both halves and opened runs to its end at the open:
// its output values are there at once, as after an execution, and each run
// replaces them.
TEST_P(AsaProcedureTest, CallOpenedAfterPrepareHandsOutItsOutputs) {
  Run("create procedure p_both(in lo integer, out n integer)\n"
      "begin\n"
      "  select count(*) into n from item where qty >= lo;\n"
      "  select name from item where qty >= lo order by id;\n"
      "end");
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.Prepare("call p_both(?, ?)"));
  ASSERT_TRUE(Q.OpenReadPrepared({Variant(5)}));
  EXPECT_EQ("bolt", Q.GetFieldValue(0).AsString());
  EXPECT_EQ(2, Q.GetOutVar("n").AsInteger());
  Q.Close();
  ASSERT_TRUE(Q.ExecutePrepared({Variant(1)}));
  EXPECT_EQ(3, Q.GetOutVar("n").AsInteger());
  ASSERT_TRUE(Q.OpenReadPrepared({Variant(7)}));
  EXPECT_EQ(1, Q.GetOutVar("n").AsInteger());
}

// The server tells at prepare which procedure statements return no result
// set, so that a caller executes them instead of opening them; a call of a
// procedure that calls another may pass that one's result sets on.
TEST_P(AsaProcedureTest, PrepareTellsStatementsWithoutResultSet) {
  Run("create procedure p_outer() begin call p_none(1) end");
  struct Case {
    const char* SQL;
    bool NoResultSet;
  } Cases[] = {
      {"call p_none(?)", true},
      {"call p_abc(?, ?, ?)", true},
      {"? = call f_twice(?)", true},
      {"create procedure p_new() begin select 1 end", true},
      {"call p_items(?)", false},
      {"call p_outer()", false},
      {"select * from item", false},
      {"update item set qty = 0", false},
  };
  for (const Case& C : Cases) {
    auto& Q = NewSQL();
    ASSERT_TRUE(Q.PrepareOpen(C.SQL)) << C.SQL;
    EXPECT_EQ(Q.NoResultSet(), C.NoResultSet) << C.SQL;
    Q.UnprepareOpen();
    EXPECT_FALSE(Q.NoResultSet()) << C.SQL;
  }
}

TEST_P(AsaProcedureTest, CallWithoutResultSetRefusesToOpen) {
  auto& Q = NewSQL();
  try {
    Q.OpenRead("call p_none(9)", {});
    FAIL() << "opened a call without a result set";
  } catch (const vdb::EAsaException& E) {
    EXPECT_STREQ(vdb::VDB_ERR_CURS_NOT_QUERY, E.Message().c_str());
  }
  Q.Close();
  EXPECT_FALSE(Q.Active());
  // Executed instead, it runs.
  ASSERT_TRUE(Q.Execute("call p_none(?)", {Variant(9)}));
  EXPECT_EQ(9, Value("select qty from item where id = 1").AsInteger());
}

}  // namespace
}  // namespace asatest

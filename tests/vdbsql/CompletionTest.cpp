// Tab at the prompt (in a pseudo-terminal): backslash commands, table
// names after FROM, the columns of the tables a statement names, file
// names after \i.
#include "Terminal.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

TEST_F(VdbsqlTest, TabCompletesCommandsTablesColumnsAndFiles) {
  Setup("create table tabbed_items (first_col integer, second_col varchar(5));\n"
        "insert into tabbed_items values (1, 'one');\ninsert into tabbed_items values (2, 'two');\n");
  const std::string Script = WriteFile("script_for_tab.sql", "select 7 as seven;\n");
  TTerminal T(BinDir() + "/vdbsql", {Db}, Dir);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.Expect("vdbsql> ")) << T.Output();
  // The only command beginning so: completed, then run.
  T.Send("\\tim\t");
  ASSERT_TRUE(T.Expect("ing")) << T.Output();
  T.Send("\r");
  ASSERT_TRUE(T.Expect("timing is on")) << T.Output();
  T.Send("\\timing off\r");
  ASSERT_TRUE(T.Expect("timing is off")) << T.Output();
  // A table after FROM, a column of it after WHERE; the statement runs
  // only when both were completed right.
  T.Send("select second_col from tabbed_i\t");
  ASSERT_TRUE(T.Expect("tems")) << T.Output();
  T.Send("where first_\t");
  ASSERT_TRUE(T.Expect("col")) << T.Output();
  T.Send("= 2;\r");
  ASSERT_TRUE(T.Expect("second_col\r\n----------\r\ntwo\r\n(1 row)")) << T.Output();
  // A file name after \i.
  T.Send("\\i " + Dir + "script_fo\t");
  ASSERT_TRUE(T.Expect("r_tab.sql")) << T.Output();
  T.Send("\r");
  ASSERT_TRUE(T.Expect("seven\r\n-----\r\n    7\r\n(1 row)")) << T.Output();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Output();
}

}  // namespace
}  // namespace vdbsqltest

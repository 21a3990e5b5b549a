// The demo of `make demo`, end to end: the shop database is made from
// examples/demo.sql and the tour runs every step without an error.
#include <filesystem>

#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(VdbsqlTest, DemoTourRunsEveryStep) {
  const std::string Demo = Dir + "demo";
  const TRun R = RunScript("demo-tour.sh", "VDB_DEMO_DIR='" + Demo + "'");
  const std::string& Out = R.Out;
  ASSERT_EQ(R.Status, 0) << Out;
  EXPECT_THAT(Out, Not(HasSubstr("Error"))) << Out;
  // The catalog, the join, the procedure's two result sets, its output
  // parameter and message, the positioned update, browse mode and the backup.
  EXPECT_THAT(Out, HasSubstr("DBA       | customers"));
  EXPECT_THAT(Out, HasSubstr("1001 | Ada Lovelace"));
  EXPECT_THAT(Out, HasSubstr("customer 1 has 2 orders"));
  EXPECT_THAT(Out, HasSubstr("order_id | placed"));
  EXPECT_THAT(Out, HasSubstr("| bought\n"));
  EXPECT_THAT(Out, HasSubstr("orders_of_ada\n-------------\n            2\n"));
  EXPECT_THAT(Out, HasSubstr("1 row modified through the cursor"));
  EXPECT_THAT(Out, HasSubstr("3 | Hand grinder | 49.50 |     7"));
  // Browse mode's first screen: the orders over the lines of the first.
  EXPECT_THAT(Out, HasSubstr(">     1001 |           1 | 2024-02-01 09:15:00 | shipped\n"));
  EXPECT_THAT(Out, HasSubstr(" master: record 1 of 6 | browse | table orders\n"));
  EXPECT_THAT(Out, HasSubstr(" detail: record 1 of 3 | browse | table order_lines\n"));
  EXPECT_THAT(Out, HasSubstr("backup to " + Demo + "/backup done"));
  // The second user reads what was granted and is refused the rest.
  EXPECT_THAT(Out, HasSubstr("refused: -121: Permission denied: you do not have permission to update \"products\""));
  EXPECT_THAT(Out, HasSubstr("refused: -121: Permission denied: you do not have permission to select from \"customers\""));
  EXPECT_TRUE(std::filesystem::exists(Demo + "/demo.db"));
  EXPECT_TRUE(std::filesystem::exists(Demo + "/backup/demo.db"));
}

}  // namespace
}  // namespace vdbsqltest

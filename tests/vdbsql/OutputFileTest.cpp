// \o sends results to a file until \o alone; \i runs a file from the
// prompt, errors named by its file and line.
#include <fstream>
#include <sstream>

#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;

std::string ReadAll(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST_F(VdbsqlTest, OutputFileTakesResultsUntilSwitchedBack) {
  const std::string First = Dir + "first.csv", Second = Dir + "second.csv";
  TRun R = Run({Db}, Typed("\\o " + First + "\nselect 1 as a;\ncreate table t (x integer);\n\\o " + Second +
                               "\nselect 2 as b;\n\\o\nselect 3 as c;\n\\o " + Dir + "no/such/dir/x.csv\n"));
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(ReadAll(First), "a\r\n1\r\n");
  EXPECT_EQ(ReadAll(Second), "b\r\n2\r\n");
  EXPECT_EQ(R.Out, "c\r\n3\r\n");
  EXPECT_THAT(R.Err, HasSubstr("cannot open " + Dir + "no/such/dir/x.csv: No such file or directory"));

  // Still open at the end: what was written is there.
  TRun Open = Run({Db, "-c", "\\o " + First, "-c", "select 4 as d"});
  ASSERT_EQ(Open.Status, 0) << Open.Err;
  EXPECT_EQ(ReadAll(First), "d\r\n4\r\n");
}

TEST_F(VdbsqlTest, IncludeRunsAFileFromThePrompt) {
  const std::string Inner = WriteFile("inner.sql", "\\format json\nselect 2 as d;\n");
  const std::string Outer =
      WriteFile("outer.sql", "create table t (x integer);\n\\i " + Inner + "\ninsert into t values (1);\n");
  TRun R = Run({Db}, Typed("\\i " + Outer + "\nselect count(*) as n from t;\n"));
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, "{\"d\":2}\n{\"n\":1}\n");

  // An error stops the file and names its line; the prompt goes on.
  const std::string Broken = WriteFile("broken.sql", "insert into t values (2);\nselect nosuch from t;\n"
                                                     "insert into t values (3);\n");
  TRun Bad = Run({Db}, Typed("\\i " + Broken + "\nselect count(*) as n from t;\n\\i " + Dir + "missing.sql\n"));
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_EQ(Bad.Out, "n\r\n2\r\n");
  EXPECT_THAT(Bad.Err, HasSubstr(Broken + ":2: "));
  EXPECT_THAT(Bad.Err, HasSubstr("cannot open " + Dir + "missing.sql: No such file or directory"));

  // A file that runs itself stops instead of exhausting the stack.
  const std::string Self = Dir + "self.sql";
  WriteFile("self.sql", "\\i " + Self + "\n");
  TRun Loop = Run({Db, "-f", Self});
  EXPECT_EQ(Loop.Status, 1);
  EXPECT_THAT(Loop.Err, HasSubstr("files run inside one another too deeply (16)"));
}

}  // namespace
}  // namespace vdbsqltest

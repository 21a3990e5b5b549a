// The pager on a terminal, read off the screen: table and box results that
// do not fit go through $PAGER (here a script that marks each line it
// gets), short results, other formats, \o and \pager off do not; leaving
// the pager early stops the output and the tool goes on.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Pager.h"
#include "PtyScreen.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ptytest::TPtyScreen;

constexpr int kRows = 30;
constexpr int kCols = 100;

class PagerTest : public VdbsqlTest {
 protected:
  void SetUp() override {
    VdbsqlTest::SetUp();
    Setup("create table nums (n integer);\n"
          "insert into nums with recursive c(n) as (select 1 union all select n + 1 from c where n < 100) "
          "select n from c;\n");
  }
  // A pager script with Body as its text; answers PAGER=... for the terminal.
  std::string PagerScript(const std::string& Body) {
    const std::string File = WriteFile("pager.sh", "#!/bin/sh\n" + Body + "\n");
    std::filesystem::permissions(File, std::filesystem::perms::owner_all);
    return "PAGER=" + File;
  }
  // Types Keys and waits until the terminal got Text after them.
  static bool Shows(TPtyScreen& T, const std::string& Keys, const std::string& Text) {
    const size_t From = T.Output().size();
    T.Send(Keys);
    return T.WaitUntil([&] { return T.Output().find(Text, From) != std::string::npos; });
  }
  // Types Keys, then a statement whose result (not its echo) shows that
  // everything before it is done; answers what the terminal got meanwhile.
  static std::string Typed(TPtyScreen& T, const std::string& Keys) {
    const size_t From = T.Output().size();
    EXPECT_TRUE(Shows(T, Keys + "\rselect 'done' || '.' as marker;\r", "done.")) << T.Output().substr(From);
    return T.Output().substr(From);
  }
};

TEST_F(PagerTest, ResultsThatDoNotFitGoThroughThePager) {
  TPtyScreen T(BinDir() + "/vdbsql", {Db}, {"HOME=" + Dir, PagerScript("sed 's/^/paged: /'")}, kRows, kCols);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();

  // Taller than the screen: every line through the pager, the count last.
  EXPECT_TRUE(Shows(T, "select n from nums;\r", "paged: 100\r\npaged: (100 rows)")) << T.Output();
  // A short result stays on the screen as it is.
  std::string Got = Typed(T, "select n from nums where n <= 3;");
  EXPECT_NE(Got.find("\r\n(3 rows)"), std::string::npos) << Got;
  EXPECT_EQ(Got.find("paged: "), std::string::npos) << Got;
  // Wider than the screen.
  EXPECT_TRUE(Shows(T, "select n, '" + std::string(kCols, 'w') + "' as wide from nums where n = 1;\r",
                    "paged: (1 row)"))
      << T.Output();
  // Box too.
  EXPECT_TRUE(Shows(T, "\\format box\rselect n from nums;\r", "paged: (100 rows)")) << T.Output();
  // Not csv, not into \o's file, not after \pager off.
  Got = Typed(T, "\\format csv\rselect n from nums;\r\\format table");
  EXPECT_NE(Got.find("\n100\r"), std::string::npos) << Got;
  EXPECT_EQ(Got.find("paged: "), std::string::npos) << Got;
  Got = Typed(T, "\\o " + Dir + "out.txt\rselect n from nums;\r\\o");
  EXPECT_EQ(Got.find("paged: "), std::string::npos) << Got;
  Got = Typed(T, "\\pager off\rselect n from nums;");
  EXPECT_NE(Got.find("pager is off"), std::string::npos) << Got;
  EXPECT_NE(Got.find("\r\n(100 rows)"), std::string::npos) << Got;
  EXPECT_EQ(Got.find("paged: "), std::string::npos) << Got;
  EXPECT_TRUE(Shows(T, "\\pager on\rselect n from nums;\r", "paged: (100 rows)")) << T.Output();

  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
  std::ifstream Out(Dir + "out.txt");
  const std::string Text((std::istreambuf_iterator<char>(Out)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("\n(100 rows)\n"), std::string::npos) << Text;
}

TEST_F(PagerTest, LeavingThePagerEarlyStopsTheOutputOnly) {
  TPtyScreen T(BinDir() + "/vdbsql", {Db}, {"HOME=" + Dir, PagerScript("head -n 2 | sed 's/^/paged: /'")}, kRows,
               kCols);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  ASSERT_TRUE(Shows(T, "select a.n from nums a, nums b, nums c, nums d;\r", "paged: n\r\npaged: -\r\n")) << T.Output();
  const std::string Got = Typed(T, "");
  EXPECT_EQ(Got.find("cancelled"), std::string::npos) << Got;
  EXPECT_EQ(Got.find("Error"), std::string::npos) << Got;
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
}

// The same with less, left with q while it shows the first screen.
TEST_F(PagerTest, QuittingLessEarlyLeavesTheToolRunning) {
  if (::access("/usr/bin/less", X_OK) != 0) GTEST_SKIP() << "less is not installed";
  TPtyScreen T(BinDir() + "/vdbsql", {Db}, {"HOME=" + Dir, "PAGER=less -FRX"}, kRows, kCols);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  T.Send("select a.n as first_n from nums a, nums b, nums c, nums d;\r");
  ASSERT_TRUE(T.WaitFor("first_n")) << T.Screen();
  // less waits at its prompt with the screen full.
  ASSERT_TRUE(T.WaitUntil([&] { return T.Line(kRows - 1).rfind(":", 0) == 0; })) << T.Screen();
  T.Send("q");
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  T.Send("select 'still here' as marker;\r");
  ASSERT_TRUE(T.WaitFor("still here")) << T.Screen();
  ASSERT_TRUE(T.WaitFor("(1 row)")) << T.Screen();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
}

// A pager command that does not run is reported; \pager off gets the
// results back.
TEST_F(PagerTest, APagerThatCannotRunIsReported) {
  TPtyScreen T(BinDir() + "/vdbsql", {Db}, {"HOME=" + Dir, "PAGER=" + Dir + "no-such-pager"}, kRows, kCols);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  T.Send("select n from nums;\r");
  ASSERT_TRUE(T.WaitFor("could not run")) << T.Screen();
  T.Send("\\pager off\rselect n from nums;\r");
  ASSERT_TRUE(T.WaitFor("(100 rows)")) << T.Screen();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
}

// Which command runs: $PAGER as given, blank for none, less by default.
TEST(PagerCommandTest, PagerVariable) {
  const char* Saved = std::getenv("PAGER");
  const std::string Keep = Saved != nullptr ? Saved : "";
  ::setenv("PAGER", "more -d", 1);
  EXPECT_EQ(vdbsql::TPager::Command(), "more -d");
  ::setenv("PAGER", "  ", 1);
  EXPECT_EQ(vdbsql::TPager::Command(), "");
  ::unsetenv("PAGER");
  EXPECT_EQ(vdbsql::TPager::Command(), ::access("/usr/bin/less", X_OK) == 0 ? "less -FRX" : "");
  if (Saved != nullptr) ::setenv("PAGER", Keep.c_str(), 1);
}

}  // namespace
}  // namespace vdbsqltest

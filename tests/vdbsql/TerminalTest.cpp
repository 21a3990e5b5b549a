// vdbsql on a terminal (a pseudo-terminal here): the prompt with its
// continuation for multi-line statements, the table format by default,
// line editing with the history recalled by the up arrow and kept in
// ~/.vdbsql_history, Ctrl-C cancelling a running statement with the tool
// staying, and Ctrl-C twice at the prompt leaving.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Terminal.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

TEST_F(VdbsqlTest, TerminalPromptEditsRecallsAndPrintsTables) {
  TTerminal T(BinDir() + "/vdbsql", {Db}, Dir);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.Expect("vdbsql> ")) << T.Output();
  // A statement over two lines, the second behind the continuation prompt.
  T.Send("select 1 as one,\r");
  ASSERT_TRUE(T.Expect("   ...> ")) << T.Output();
  T.Send("  'two' as two;\r");
  ASSERT_TRUE(T.Expect("one | two\r\n----+----\r\n  1 | two\r\n(1 row)\r\n")) << T.Output();
  ASSERT_TRUE(T.Expect("vdbsql> ")) << T.Output();
  // Up arrow: the whole statement comes back; Enter runs it again.
  T.Send("\x1b[A\r");
  ASSERT_TRUE(T.Expect("  1 | two\r\n(1 row)\r\n")) << T.Output();
  // A typed line edited before Enter.
  T.Send("select 4 as x\b\b\b\b\b2 as x;\r");
  ASSERT_TRUE(T.Expect("x\r\n--\r\n42\r\n(1 row)\r\n")) << T.Output();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Output();

  std::ifstream History(Dir + ".vdbsql_history");
  std::stringstream Text;
  Text << History.rdbuf();
  EXPECT_THAT(Text.str(), HasSubstr("select\\0401\\040as\\040one,")) << Text.str();
}

TEST_F(VdbsqlTest, TerminalCtrlCCancelsThenTwiceLeaves) {
  TTerminal T(BinDir() + "/vdbsql", {Db}, Dir);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.Expect("vdbsql> ")) << T.Output();
  T.Send("waitfor delay '00:00:20';\r");
  ASSERT_TRUE(T.Expect("waitfor delay '00:00:20';\r\n")) << T.Output();
  // Past the echo the line is read; the statement starts a moment later.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto Start = Clock::now();
  T.Interrupt();
  ASSERT_TRUE(T.Expect("Error -299: Statement interrupted by user (57014)")) << T.Output();
  EXPECT_LT(Clock::now() - Start, std::chrono::seconds(15)) << "the wait ran to its end";
  T.Send("select 5 as five;\r");
  ASSERT_TRUE(T.Expect("   5\r\n(1 row)\r\n")) << T.Output();
  ASSERT_TRUE(T.Expect("vdbsql> ")) << T.Output();
  // A half-typed statement is dropped by the first Ctrl-C; the second leaves.
  T.Send("select\r");
  ASSERT_TRUE(T.Expect("   ...> ")) << T.Output();
  T.Interrupt();
  ASSERT_TRUE(T.Expect("(Ctrl-C again to quit)")) << T.Output();
  ASSERT_TRUE(T.Expect("vdbsql> ")) << T.Output();
  T.Interrupt();
  EXPECT_EQ(T.Wait(), 0) << T.Output();
}

}  // namespace
}  // namespace vdbsqltest

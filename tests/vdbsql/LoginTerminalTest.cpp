// --login and \connect on a terminal, read off the screen: the dialog takes
// the user and a password that never reaches the screen, shows its details,
// picks a client-library version and connects; Esc leaves the session as it
// was; \connect DATABASE logs in to another file.
#include <filesystem>

#include "PtyScreen.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ptytest::TPtyScreen;

// Keys as an xterm in keypad mode sends them.
const std::string kF4 = "\x1bOS";
const std::string kEnd = "\x1bOF";
const std::string kPassword = "s3cretpw";

class LoginTerminalTest : public VdbsqlTest {
 protected:
  // A database whose DBA logs in with kPassword.
  std::string SecretDatabase(const std::string& Name) {
    const std::string File = Dir + Name;
    const std::string Cmd = "'" + BinDir() + "/vdbinit' -dba DBA," + kPassword + " '" + File + "' >/dev/null";
    EXPECT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    return File;
  }
  std::vector<std::string> Env() const { return {"HOME=" + Dir}; }
  // The last screen line that shows Label also shows Text.
  static bool LineHas(const TPtyScreen& T, const std::string& Label, const std::string& Text) {
    const std::string Screen = T.Screen();
    size_t End = Screen.size();
    for (;;) {
      const size_t Start = End == 0 ? std::string::npos : Screen.rfind('\n', End - 1);
      const std::string Line = Screen.substr(Start == std::string::npos ? 0 : Start + 1,
                                             End - (Start == std::string::npos ? 0 : Start + 1));
      if (Line.find(Label) != std::string::npos) return Line.find(Text) != std::string::npos;
      if (Start == std::string::npos) return false;
      End = Start;
    }
  }
};

TEST_F(LoginTerminalTest, LoginDialogConnectsWithWhatWasEntered) {
  const std::string Demo = SecretDatabase("demo.db");
  TPtyScreen T(BinDir() + "/vdbsql", {"--login", "demo.db"}, Env(), 30, 100, Dir);
  ASSERT_TRUE(T.Started());
  // Run from the database's directory: the relative name is found.
  ASSERT_TRUE(T.WaitFor("Sybase SQL Anywhere Login")) << T.Screen();
  ASSERT_TRUE(T.WaitUntil([&] { return T.RowOf("User ID:") >= 0 && T.CursorRow() == T.RowOf("User ID:"); }))
      << T.Screen();
  EXPECT_EQ(T.RowOf("Version:"), -1) << "details hidden at first";
  T.Send("DBA\t" + kPassword);
  ASSERT_TRUE(T.WaitUntil([&] { return LineHas(T, "Password:", std::string(kPassword.size(), '*')); }))
      << T.Screen();
  // More (past OK and Cancel): the details, with the database given on the
  // command line.
  T.Send("\t\t\t ");
  ASSERT_TRUE(T.WaitFor("More <<")) << T.Screen();
  ASSERT_TRUE(T.WaitUntil([&] { return LineHas(T, "Database:", "demo.db"); })) << T.Screen();
  EXPECT_TRUE(LineHas(T, "Version:", "SQL Anywhere 7")) << T.Screen();
  // The version list: dropped down, the last entry taken.
  T.Send("\x1bv" + kF4);
  ASSERT_TRUE(T.WaitFor("Watcom SQL 3.2")) << T.Screen();
  T.Send(kEnd + "\r");
  ASSERT_TRUE(T.WaitUntil([&] { return LineHas(T, "Version:", "SQL Anywhere 9"); })) << T.Screen();
  T.Send("\r");
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  T.Send("\\info\r");
  ASSERT_TRUE(T.WaitFor("dblib9.dll (version 9)")) << T.Screen();
  EXPECT_TRUE(LineHas(T, "database file", Demo)) << T.Screen();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
  EXPECT_EQ(T.Output().find(kPassword), std::string::npos) << "the password reached the terminal";
}

TEST_F(LoginTerminalTest, EscapeLeavesTheSessionAndConnectLogsInElsewhere) {
  const std::string First = SecretDatabase("first.db");
  const std::string Second = SecretDatabase("second.db");
  TPtyScreen T(BinDir() + "/vdbsql", {"-u", "DBA", "-p", kPassword, First}, Env(), 30, 100);
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  // The dialog comes filled in from the connection; Esc changes nothing.
  T.Send("\\connect\r");
  ASSERT_TRUE(T.WaitFor("Sybase SQL Anywhere Login")) << T.Screen();
  ASSERT_TRUE(T.WaitUntil([&] { return LineHas(T, "User ID:", "DBA"); })) << T.Screen();
  EXPECT_TRUE(T.WaitUntil([&] { return T.CursorRow() == T.RowOf("Password:"); })) << T.Screen();
  T.Send("\x1b");
  ASSERT_TRUE(T.WaitGone("Sybase SQL Anywhere Login")) << T.Screen();
  T.Send("\\info\r");
  ASSERT_TRUE(T.WaitFor("dblib7.dll (version 7)")) << T.Screen();
  EXPECT_TRUE(LineHas(T, "database file", First)) << T.Screen();
  T.Send("select count(*) as n from sys.systable where 1=0;\r");
  ASSERT_TRUE(T.WaitFor("(1 row)")) << T.Screen();

  // \connect FILE: the same login on another database, where the names
  // listened for are listened for from then on.
  T.Send("\\listen moves\r");
  ASSERT_TRUE(T.WaitFor("listening for moves")) << T.Screen();
  auto Listenings = [&] {
    size_t N = 0;
    for (size_t At = 0; (At = T.Output().find("listening for moves", At)) != std::string::npos; ++At) ++N;
    return N;
  };
  T.Send("\\connect " + Second + "\r");
  ASSERT_TRUE(T.WaitFor("Sybase SQL Anywhere Login")) << T.Screen();
  T.Send("\r");
  ASSERT_TRUE(T.WaitGone("Sybase SQL Anywhere Login")) << T.Screen();
  ASSERT_TRUE(T.WaitUntil([&] { return Listenings() == 2; })) << T.Screen();
  T.Send("\\info\r");
  ASSERT_TRUE(T.WaitUntil([&] { return LineHas(T, "database file", Second); })) << T.Screen();
  const TRun Posted = Run({"-u", "DBA", "-p", kPassword, Second, "-c", "\\notify moves 'here' 2"});
  EXPECT_EQ(Posted.Status, 0) << Posted.Err;
  ASSERT_TRUE(T.WaitFor("moves: here (2)")) << T.Screen();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
  EXPECT_EQ(T.Output().find(kPassword), std::string::npos);
}

TEST_F(LoginTerminalTest, CancelledOrFailedLoginEndsWithAnError) {
  const std::string Demo = SecretDatabase("demo.db");
  {
    TPtyScreen T(BinDir() + "/vdbsql", {"--login", Demo}, Env());
    ASSERT_TRUE(T.WaitFor("Sybase SQL Anywhere Login")) << T.Screen();
    T.Send("\x1b");
    EXPECT_EQ(T.Wait(), 1);
    EXPECT_NE(T.Output().find("vdbsql: login cancelled"), std::string::npos) << T.Screen();
  }
  TPtyScreen T(BinDir() + "/vdbsql", {"--login", "-u", "DBA", Demo}, Env());
  ASSERT_TRUE(T.WaitFor("Sybase SQL Anywhere Login")) << T.Screen();
  T.Send("wrong\r");
  EXPECT_EQ(T.Wait(), 1);
  EXPECT_TRUE(T.WaitFor("Invalid user ID or password")) << T.Screen();
}

}  // namespace
}  // namespace vdbsqltest

// The terminal presenter, read off the screen of a pseudo-terminal: the
// dialog in its tab order, typed text, a password that never reaches the
// terminal, a combo box's choice list, a check box, the open dialog's path
// entry with completion, resizing, and the terminal given back on Esc and
// on a fatal signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "PtyScreen.h"

namespace {

namespace fs = std::filesystem;
using ptytest::TPtyScreen;

// Keys as an xterm in keypad mode sends them.
const std::string kDown = "\x1bOB";
const std::string kF4 = "\x1bOS";
const std::string kShiftTab = "\x1b[Z";

// The line that shows Label also shows Text.
bool LineHas(const TPtyScreen& T, const std::string& Label, const std::string& Text) {
  const int Row = T.RowOf(Label);
  return Row >= 0 && T.Line(Row).find(Text) != std::string::npos;
}

class FormsTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device Rd;
    Dir = fs::temp_directory_path() / ("forms-term-" + std::to_string(Rd()));
    fs::create_directories(Dir / "dbs");
    std::ofstream(Dir / "dbs" / "sample.db") << "x";
    std::ofstream(Dir / "dbs" / "notes.txt") << "x";
  }
  void TearDown() override { fs::remove_all(Dir); }
  static std::string Demo() { return (fs::read_symlink("/proc/self/exe").parent_path() / "forms_termdemo").string(); }
  fs::path Dir;
};

TEST_F(FormsTerminalTest, DialogTakesTextChoicesAndAFileThenGivesTheTerminalBack) {
  TPtyScreen T(Demo(), {}, {}, 30, 100);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("Forms demo")) << T.Screen();
  // 400 x 200 client pixels: 50 x 14 cells plus the frame, centred.
  const int Title = T.RowOf("Forms demo");
  EXPECT_EQ(Title, (30 - 16) / 2) << T.Screen();
  EXPECT_TRUE(T.WaitUntil([&] { return T.RowOf("Name:") >= 0 && T.CursorRow() == T.RowOf("Name:"); }))
      << "the focus starts in the first field\n" << T.Screen();

  T.Send("alice");
  ASSERT_TRUE(T.WaitFor("alice")) << T.Screen();
  T.Send("\ts3cret");
  ASSERT_TRUE(T.WaitFor("******")) << T.Screen();
  // Kind: the list drops down, the arrow moves, Enter takes the item.
  T.Send("\t" + kF4);
  ASSERT_TRUE(T.WaitFor("Gamma")) << T.Screen();
  T.Send(kDown + kDown + "\r");
  ASSERT_TRUE(T.WaitGone("Gamma")) << T.Screen();
  EXPECT_TRUE(T.WaitUntil([&] { return LineHas(T, "Kind:", "Beta"); })) << T.Screen();
  T.Send("\t ");
  ASSERT_TRUE(T.WaitFor("[x] Verbose")) << T.Screen();
  // Back and forth through the order.
  T.Send(kShiftTab + "\t");

  // Browse: the path entry completes the directory and the one database in it.
  T.Send("\x1b" "b");
  ASSERT_TRUE(T.WaitFor("File name:")) << T.Screen();
  T.Send((Dir / "db").string() + "\t");
  ASSERT_TRUE(T.WaitFor((Dir / "dbs").string() + "/ ")) << T.Screen();
  T.Send("\t");
  ASSERT_TRUE(T.WaitFor((Dir / "dbs" / "sample.db").string())) << T.Screen();
  EXPECT_TRUE(T.WaitFor(" sample.db")) << "listed\n" << T.Screen();
  EXPECT_EQ(T.RowOf("notes.txt"), -1) << "the filter shows databases only";
  T.Send("\r");
  ASSERT_TRUE(T.WaitGone("File name:")) << T.Screen();
  EXPECT_TRUE(T.WaitUntil([&] { return LineHas(T, "File:", "sample.db"); })) << T.Screen();

  // A smaller terminal: the dialog is centred again.
  T.Resize(24, 80);
  ASSERT_TRUE(T.WaitUntil([&] { return T.RowOf("Forms demo") == (24 - 16) / 2; })) << T.Screen();
  // The focus stayed on Browse, where Enter would browse again: back to
  // the file name, where Enter is the default button's.
  T.Send(kShiftTab + "\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
  const std::string Expected =
      "result=1 name=alice secret=s3cret kind=Beta verbose=1 file=" + (Dir / "dbs" / "sample.db").string();
  EXPECT_NE(T.Output().find(Expected), std::string::npos) << T.Screen();
  // The password went to the program, never to the screen.
  const std::string Shown = T.Output().substr(0, T.Output().find("result="));
  EXPECT_EQ(Shown.find("s3cret"), std::string::npos);
}

TEST_F(FormsTerminalTest, EscCancelsAndASignalRestoresTheTerminal) {
  {
    TPtyScreen T(Demo(), {});
    ASSERT_TRUE(T.WaitFor("Forms demo")) << T.Screen();
    T.Send("typed\x1b");
    EXPECT_EQ(T.Wait(), 0) << T.Screen();
    EXPECT_NE(T.Output().find("result=2 name=typed"), std::string::npos) << T.Screen();
    EXPECT_EQ(T.RowOf("Forms demo"), -1) << "the normal screen is back";
  }
  TPtyScreen T(Demo(), {});
  ASSERT_TRUE(T.WaitFor("Forms demo")) << T.Screen();
  ::kill(T.Pid(), SIGTERM);
  EXPECT_EQ(T.Wait(), 128 + SIGTERM);
  EXPECT_EQ(T.RowOf("Forms demo"), -1) << T.Screen();
  // The alternate screen was left and the keypad mode ended.
  EXPECT_NE(T.Output().find("\x1b[?1049l", T.Output().rfind("Forms demo")), std::string::npos);
}

}  // namespace

// TPtyScreen: runs a program on the slave side of a pseudo-terminal of a
// given size and keeps the screen it draws, as a terminal would show it.
// Waits are on screen content with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace ptytest {

class TPtyScreen {
 public:
  // Env entries ("NAME=value") are set in the child besides TERM=xterm;
  // WorkDir, when given, is its current directory.
  TPtyScreen(const std::string& Program, const std::vector<std::string>& Args,
             const std::vector<std::string>& Env = {}, int Rows = 30, int Cols = 100,
             const std::string& WorkDir = "");
  // Kills the program when it still runs.
  ~TPtyScreen();
  TPtyScreen(const TPtyScreen&) = delete;
  TPtyScreen& operator=(const TPtyScreen&) = delete;

  bool Started() const { return FPid > 0; }
  pid_t Pid() const { return FPid; }
  void Send(const std::string& Keys);
  // Changes the terminal's size; the program gets SIGWINCH.
  void Resize(int Rows, int Cols);

  // Waits until the screen shows Text (on one line); false after the
  // deadline or when the program ended without showing it.
  bool WaitFor(const std::string& Text, std::chrono::seconds Deadline = std::chrono::seconds(30));
  // Waits until the screen no longer shows Text.
  bool WaitGone(const std::string& Text, std::chrono::seconds Deadline = std::chrono::seconds(30));
  // Waits until Done answers true for the screen as it is.
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::seconds Deadline = std::chrono::seconds(30));
  // The screen's lines without trailing blanks, joined by "\n".
  std::string Screen() const;
  std::string Line(int Row) const;
  // The line Text is on, -1 when it is not on the screen.
  int RowOf(const std::string& Text) const;
  int CursorRow() const;
  int CursorCol() const;
  // Every byte the program wrote to the terminal.
  const std::string& Output() const { return FOut; }

  // Waits for the program to end; its exit status, 128 + signal when
  // killed, -1 when it did not end within the deadline.
  int Wait(std::chrono::seconds Deadline = std::chrono::seconds(30));

 private:
  bool ReadSome(int Ms);
  int Status();

  int FMaster = -1;
  pid_t FPid = -1;
  int FStatus = -1;
  int FRows;
  int FCols;
  VTerm* FTerm = nullptr;
  VTermScreen* FScreen = nullptr;
  std::string FOut;
};

}  // namespace ptytest

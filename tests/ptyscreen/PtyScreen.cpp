/*
 * Runs a program under forkpty and feeds everything it writes into a libvterm terminal of the same
 * size, while also keeping the raw bytes in FOut. ReadSome is the only reader: it polls the master
 * side, feeds vterm and writes vterm's replies back to the program. WaitUntil, WaitFor, WaitGone
 * and Wait repeat ReadSome until a screen condition holds, the child ends or the deadline passes.
 * Line, Screen and RowOf read the emulated cells. Status reaps the child with WNOHANG and caches
 * the result in FStatus, which the destructor checks before killing.
 */
#include "PtyScreen.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace ptytest {

using Clock = std::chrono::steady_clock;

TPtyScreen::TPtyScreen(const std::string& Program, const std::vector<std::string>& Args,
                       const std::vector<std::string>& Env, int Rows, int Cols, const std::string& WorkDir)
    : FRows(Rows), FCols(Cols) {
  FTerm = vterm_new(Rows, Cols);
  vterm_set_utf8(FTerm, 1);
  FScreen = vterm_obtain_screen(FTerm);
  vterm_screen_enable_altscreen(FScreen, 1);
  vterm_screen_reset(FScreen, 1);

  std::vector<std::string> All = {Program};
  All.insert(All.end(), Args.begin(), Args.end());
  winsize Size{};
  Size.ws_row = static_cast<unsigned short>(Rows);
  Size.ws_col = static_cast<unsigned short>(Cols);
  // The child gets the slave as its controlling terminal at the given size, and FMaster gets the
  // master side; on failure FPid stays negative, so Started reports false and the destructor skips
  // the kill.
  FPid = ::forkpty(&FMaster, nullptr, nullptr, &Size);
  if (FPid == 0) {
    ::setenv("TERM", "xterm", 1);
    // 126 for a bad working directory and 127 for a failed execv come back as the exit status from
    // Wait.
    if (!WorkDir.empty() && ::chdir(WorkDir.c_str()) != 0) ::_exit(126);
    // putenv keeps the pointer rather than a copy; the strings in Env stay alive in the child
    // until execv replaces its image.
    for (const auto& E : Env) ::putenv(const_cast<char*>(E.c_str()));
    std::vector<char*> Argv;
    for (auto& A : All) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    ::execv(Program.c_str(), Argv.data());
    ::_exit(127);
  }
}

TPtyScreen::~TPtyScreen() {
  // Status reaps a child that has already ended, so only a running one is killed; the wait then
  // retries on EINTR so that no zombie is left.
  if (FPid > 0 && Status() < 0) {
    ::kill(FPid, SIGKILL);
    int S = 0;
    while (::waitpid(FPid, &S, 0) < 0 && errno == EINTR) {
    }
  }
  if (FMaster >= 0) ::close(FMaster);
  if (FTerm) vterm_free(FTerm);
}

void TPtyScreen::Send(const std::string& Keys) {
  size_t Done = 0;
  while (Done < Keys.size()) {
    ssize_t N = ::write(FMaster, Keys.data() + Done, Keys.size() - Done);
    // An error or a zero-byte write drops the rest of Keys without any report.
    if (N <= 0) return;
    Done += static_cast<size_t>(N);
  }
}

void TPtyScreen::Resize(int Rows, int Cols) {
  FRows = Rows;
  FCols = Cols;
  vterm_set_size(FTerm, Rows, Cols);
  winsize Size{};
  Size.ws_row = static_cast<unsigned short>(Rows);
  Size.ws_col = static_cast<unsigned short>(Cols);
  ::ioctl(FMaster, TIOCSWINSZ, &Size);
}

// Answers false only when poll fails other than by EINTR or the read ends (EIO once the slave side
// closes); a timeout answers true so that callers check their condition again.
bool TPtyScreen::ReadSome(int Ms) {
  pollfd P{FMaster, POLLIN, 0};
  const int R = ::poll(&P, 1, Ms);
  if (R < 0) return errno == EINTR;
  if (R == 0) return true;
  char Buf[4096];
  ssize_t N = ::read(FMaster, Buf, sizeof Buf);
  if (N <= 0) return false;  // EIO: the slave side has closed
  FOut.append(Buf, static_cast<size_t>(N));
  vterm_input_write(FTerm, Buf, static_cast<size_t>(N));
  // Answers to the program's queries go back to it, as a terminal's would.
  char Reply[256];
  while (size_t Len = vterm_output_read(FTerm, Reply, sizeof Reply)) Send(std::string(Reply, Len));
  return true;
}

bool TPtyScreen::WaitUntil(const std::function<bool()>& Done, std::chrono::seconds Deadline) {
  const auto End = Clock::now() + Deadline;
  for (;;) {
    if (Done()) return true;
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - Clock::now()).count();
    // Done is asked once more after the deadline or the end of the program, since the last read
    // may have completed the screen.
    if (Left <= 0 || !ReadSome(static_cast<int>(Left))) return Done();
  }
}

bool TPtyScreen::WaitFor(const std::string& Text, std::chrono::seconds Deadline) {
  return WaitUntil([&] { return RowOf(Text) >= 0; }, Deadline);
}

bool TPtyScreen::WaitGone(const std::string& Text, std::chrono::seconds Deadline) {
  return WaitUntil([&] { return RowOf(Text) < 0; }, Deadline);
}

std::string TPtyScreen::Line(int Row) const {
  std::string Text;
  for (int Col = 0; Col < FCols; ++Col) {
    VTermScreenCell Cell;
    vterm_screen_get_cell(FScreen, VTermPos{Row, Col}, &Cell);
    // Only the first code point of a cell counts, so combining characters are dropped.
    const uint32_t Ch = Cell.chars[0];
    if (Ch == 0) {
      Text += ' ';
    } else if (Ch < 0x80) {
      Text += static_cast<char>(Ch);
    } else {
      Text += '#';  // line drawing and other non-ASCII cells
    }
  }
  // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the
  // line.
  Text.erase(Text.find_last_not_of(' ') + 1);
  return Text;
}

std::string TPtyScreen::Screen() const {
  std::string Text;
  for (int Row = 0; Row < FRows; ++Row) Text += Line(Row) + "\n";
  return Text;
}

int TPtyScreen::RowOf(const std::string& Text) const {
  for (int Row = 0; Row < FRows; ++Row)
    if (Line(Row).find(Text) != std::string::npos) return Row;
  return -1;
}

int TPtyScreen::CursorRow() const {
  VTermPos Pos;
  vterm_state_get_cursorpos(vterm_obtain_state(FTerm), &Pos);
  return Pos.row;
}

int TPtyScreen::CursorCol() const {
  VTermPos Pos;
  vterm_state_get_cursorpos(vterm_obtain_state(FTerm), &Pos);
  return Pos.col;
}

int TPtyScreen::Status() {
  if (FStatus >= 0) return FStatus;
  int S = 0;
  // For example, exit(3) gives 3 and SIGKILL (9) gives 137; while the child runs, waitpid returns
  // 0 and FStatus stays -1.
  if (::waitpid(FPid, &S, WNOHANG) == FPid) FStatus = WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
  return FStatus;
}

int TPtyScreen::Wait(std::chrono::seconds Deadline) {
  const auto End = Clock::now() + Deadline;
  while (Status() < 0 && Clock::now() < End) ReadSome(100);
  // What it wrote last may still wait in the terminal.
  for (;;) {
    pollfd P{FMaster, POLLIN, 0};
    // Drains whatever is pending without waiting, and stops once poll sees nothing or the read
    // fails.
    if (::poll(&P, 1, 0) <= 0 || !ReadSome(0)) break;
  }
  return FStatus;
}

}  // namespace ptytest

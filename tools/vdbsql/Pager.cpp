/*
 * Runs the pager behind TPager. Stream looks up the command, flushes stdout, opens a write pipe
 * with popen, then ignores SIGPIPE and SIGINT while the pipe is open. Close waits for the pager
 * with pclose and restores the saved signal dispositions. Fits asks the terminal of stdout for its
 * size, and OnPath searches PATH for the default pager. The destructor closes any pipe still open.
 */
#include "Pager.h"

#include <cstdlib>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vdbsql {

namespace {

// An empty PATH entry stands for the current directory, and with PATH unset /usr/bin:/bin is
// searched; e.g. PATH "a::b" tries a/less, ./less, then b/less.
bool OnPath(const char* Program) {
  const char* Path = std::getenv("PATH");
  std::string_view Dirs = Path != nullptr ? std::string_view(Path) : std::string_view("/usr/bin:/bin");
  for (;;) {
    const size_t End = Dirs.find(':');
    const std::string_view Dir = Dirs.substr(0, End);
    std::string File(Dir.empty() ? std::string_view(".") : Dir);
    File += '/';
    File += Program;
    if (::access(File.c_str(), X_OK) == 0) return true;
    if (End == std::string_view::npos) return false;
    Dirs.remove_prefix(End + 1);
  }
}

}  // namespace

TPager::~TPager() {
  std::string Error;
  Close(Error);
}

std::string TPager::Command() {
  if (const char* Pager = std::getenv("PAGER"); Pager != nullptr) {
    const std::string Text = Pager;
    return Text.find_first_not_of(" \t") == std::string::npos ? "" : Text;
  }
  return OnPath("less") ? "less -FRX" : "";
}

bool TPager::Fits(size_t Lines, size_t Width) {
  winsize Size{};
  // A 24-row, 80-column terminal fits up to 23 lines of at most 80 columns; a 24th line sends the
  // result to the pager.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0 || Size.ws_col == 0) return true;
  // The prompt takes the last line.
  return Lines < Size.ws_row && Width <= Size.ws_col;
}

std::FILE* TPager::Stream() {
  if (FPipe != nullptr) return FPipe;
  FCommand = Command();
  if (FCommand.empty()) return nullptr;
  // What was printed before goes first.
  std::fflush(stdout);
  FPipe = ::popen(FCommand.c_str(), "w");
  if (FPipe == nullptr) return nullptr;
  // Set after the start, so that the pager itself begins with the usual
  // dispositions.
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  ::sigaction(SIGPIPE, &Ignore, &FOldPipe);
  ::sigaction(SIGINT, &Ignore, &FOldInterrupt);
  return FPipe;
}

bool TPager::Close(std::string& Error) {
  if (FPipe == nullptr) return true;
  // pclose waits for the pager to exit, so control returns only once the user has left it.
  const int Status = ::pclose(FPipe);
  FPipe = nullptr;
  ::sigaction(SIGPIPE, &FOldPipe, nullptr);
  ::sigaction(SIGINT, &FOldInterrupt, nullptr);
  // The shell's answer when the command is missing or not executable.
  if (Status != -1 && WIFEXITED(Status) && (WEXITSTATUS(Status) == 127 || WEXITSTATUS(Status) == 126)) {
    Error = "the pager \"" + FCommand + "\" could not run (\\pager off prints without it)";
    return false;
  }
  return true;
}

}  // namespace vdbsql

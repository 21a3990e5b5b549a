// The pager results taller or wider than the screen go through on a
// terminal ($PAGER, "less -FRX" by default). It runs for one statement:
// started when a result turns out not to fit, waited for after the
// statement. Meanwhile SIGPIPE is ignored, so that leaving the pager early
// only ends the output, and Ctrl-C belongs to the pager.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

namespace vdbsql {

class TPager {
 public:
  TPager() = default;
  ~TPager();
  TPager(const TPager&) = delete;
  TPager& operator=(const TPager&) = delete;

  // $PAGER; "less -FRX" when it is unset and less is on the PATH; empty
  // (no pager) when PAGER is blank or less is missing.
  static std::string Command();
  // Whether Lines lines at most Width columns wide fit on the terminal of
  // stdout; a terminal that tells no size counts as large enough.
  static bool Fits(size_t Lines, size_t Width);

  // The pipe to the pager, started on the first call; null when there is
  // no pager or it cannot start.
  std::FILE* Stream();
  bool IsOpen() const { return FPipe != nullptr; }
  // The pager stopped reading (the user left it before the end).
  bool Gone() const { return FPipe != nullptr && std::ferror(FPipe) != 0; }
  // Ends the output and waits for the pager; false with Error set when the
  // pager command could not run.
  bool Close(std::string& Error);

 private:
  std::FILE* FPipe = nullptr;
  std::string FCommand;
  struct sigaction FOldPipe {};
  struct sigaction FOldInterrupt {};
};

}  // namespace vdbsql

#include "LineInput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "Interrupt.h"
#include "rtl/Threads.h"

#ifdef VDBSQL_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace vdbsql {

void TLineInput::PrintAbove(const std::string& Text) {
  std::fputs(Text.c_str(), stdout);
  std::fflush(stdout);
}

namespace {

// How long a wait for input goes without serving the main thread's queue.
constexpr int kServeMs = 50;

// Runs what worker threads handed to the main thread; never raises (the
// calls' own exceptions go back to their threads).
void ServeMainThread() {
  try {
    vcl::CheckSynchronize(0);
  } catch (...) {
  }
}

// Reads stdin with getline; a prompt is written only to a terminal.
class TPlainInput : public TLineInput {
 public:
  explicit TPlainInput(bool Terminal) : FTerminal(Terminal) {}
  ~TPlainInput() override { std::free(FBuffer); }

  TReadResult ReadLine(const std::string& Prompt, std::string& Line) override {
    if (FTerminal) {
      std::fputs(Prompt.c_str(), stdout);
      std::fflush(stdout);
    }
    for (;;) {
      if (TakeInterrupt()) return rrInterrupt;
      ServeMainThread();
      errno = 0;
      ssize_t N = ::getline(&FBuffer, &FSize, stdin);
      if (N >= 0) {
        Line.assign(FBuffer, static_cast<size_t>(N));
        if (!Line.empty() && Line.back() == '\n') Line.pop_back();
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        return rrLine;
      }
      if (errno == EINTR) {
        std::clearerr(stdin);
        continue;
      }
      return rrEnd;
    }
  }

 private:
  bool FTerminal;
  char* FBuffer = nullptr;
  size_t FSize = 0;
};

#ifdef VDBSQL_HAVE_LIBEDIT

// The line editor through its callback interface, so that a Ctrl-C while
// typing is seen at once: poll() waits on the terminal and on the
// interrupt pipe together.
class TEditInput : public TLineInput {
 public:
  explicit TEditInput(std::string HistoryFile) : FHistoryFile(std::move(HistoryFile)) {
    rl_readline_name = "vdbsql";
    using_history();
    stifle_history(1000);
    if (!FHistoryFile.empty()) read_history(FHistoryFile.c_str());
  }
  ~TEditInput() override {
    if (!FHistoryFile.empty()) write_history(FHistoryFile.c_str());
  }

  TReadResult ReadLine(const std::string& Prompt, std::string& Line) override {
    GDone = false;
    GEnd = false;
    rl_callback_handler_install(Prompt.c_str(), &TEditInput::OnLine);
    TReadResult Result = rrEnd;
    for (;;) {
      if (TakeInterrupt()) {
        std::fputs("^C\n", stdout);
        std::fflush(stdout);
        Result = rrInterrupt;
        break;
      }
      // poll, not select: no descriptor number limit, and the thread
      // sanitizer's runtime knows poll as a blocking call, so it runs the
      // Ctrl-C handler while the prompt waits instead of deferring it.
      pollfd Wait[2] = {{STDIN_FILENO, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
      const int Ready = ::poll(Wait, Wait[1].fd >= 0 ? 2 : 1, kServeMs);
      if (Ready < 0 && errno == EINTR) continue;
      if (Ready < 0 || (Wait[0].revents & POLLNVAL)) break;
      FReading = true;
      ServeMainThread();
      FReading = false;
      if (Ready == 0 || !(Wait[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      rl_callback_read_char();
      if (GDone) {
        Result = GEnd ? rrEnd : rrLine;
        Line = GLine;
        break;
      }
    }
    rl_callback_handler_remove();
    return Result;
  }

  void AddHistory(const std::string& Entry) override { add_history(Entry.c_str()); }

  void SetCompleter(TCompleter Completer) override {
    GCompleter = std::move(Completer);
    rl_attempted_completion_function = &TEditInput::Attempt;
  }

  void PrintAbove(const std::string& Text) override {
    if (!FReading) {
      TLineInput::PrintAbove(Text);
      return;
    }
    // Clear the prompt's line, print, and draw the prompt with the typed
    // line (still in the editor's buffer) and the cursor where they were.
    std::fputs("\r\033[K", stdout);
    std::fputs(Text.c_str(), stdout);
    std::fflush(stdout);
    rl_forced_update_display();
  }

 private:
  static void OnLine(char* Text) {
    GDone = true;
    GEnd = Text == nullptr;
    GLine = Text ? Text : "";
    std::free(Text);
    // Keeps the editor from reading on after the line until the next call.
    rl_callback_handler_remove();
  }

  static char** Attempt(const char* Text, int Start, int /*End*/) {
    bool Files = false;
    GMatches.clear();
    if (GCompleter) {
      try {
        GMatches = GCompleter(rl_line_buffer ? rl_line_buffer : "", static_cast<size_t>(Start), Text, Files);
      } catch (...) {
        // No completion rather than a prompt that dies.
      }
    }
    // Over: the editor adds no file names of its own to ours.
    rl_attempted_completion_over = Files ? 0 : 1;
    if (Files) return nullptr;
    return rl_completion_matches(Text, &TEditInput::NextMatch);
  }
  static char* NextMatch(const char* /*Text*/, int State) {
    if (State == 0) GNext = 0;
    return GNext < GMatches.size() ? ::strdup(GMatches[GNext++].c_str()) : nullptr;
  }

  static inline TCompleter GCompleter;              // the shell's
  static inline std::vector<std::string> GMatches;  // of the word being completed
  static inline size_t GNext = 0;                   // the next match NextMatch answers
  static inline bool GDone = false;   // the handler got a line or the end
  static inline bool GEnd = false;    // it was the end of input
  static inline std::string GLine;    // the line
  std::string FHistoryFile;
  bool FReading = false;              // the prompt shows while the queue is served
};

#endif

}  // namespace

std::unique_ptr<TLineInput> CreateLineInput(bool Terminal, const std::string& HistoryFile) {
#ifdef VDBSQL_HAVE_LIBEDIT
  if (Terminal) return std::make_unique<TEditInput>(HistoryFile);
#else
  (void)HistoryFile;
#endif
  return std::make_unique<TPlainInput>(Terminal);
}

}  // namespace vdbsql

// Where interactive lines come from: the line editor with history on a
// terminal (when the tool was built with libedit), plain reads otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vdbsql {

enum TReadResult : uint8_t {
  rrLine,       // a line was read
  rrEnd,        // end of input
  rrInterrupt,  // Ctrl-C while waiting for the line
};

// What Tab completes the word Word, which begins at Start of Line, to; or
// Files set for the editor's own file-name completion.
using TCompleter = std::function<std::vector<std::string>(const std::string& Line, size_t Start,
                                                          const std::string& Word, bool& Files)>;

// While ReadLine waits it serves the main thread's queue, so that calls
// worker threads hand over (received alert messages) run at the prompt.
class TLineInput {
 public:
  virtual ~TLineInput() = default;
  virtual TReadResult ReadLine(const std::string& Prompt, std::string& Line) = 0;
  // Prints whole lines on stdout; while ReadLine waits, above the prompt,
  // with the line being typed kept as it was.
  virtual void PrintAbove(const std::string& Text);
  // Remembers a finished statement or command for the history.
  virtual void AddHistory(const std::string& /*Entry*/) {}
  // Tab completion, where lines are edited.
  virtual void SetCompleter(TCompleter /*Completer*/) {}
};

// With Terminal, lines are edited and prompted for; the history lives in
// HistoryFile (none when empty).
std::unique_ptr<TLineInput> CreateLineInput(bool Terminal, const std::string& HistoryFile);

}  // namespace vdbsql

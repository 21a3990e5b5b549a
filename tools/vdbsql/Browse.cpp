// \browse and --browse: a query's result in browse mode on the terminal;
// where there is none (a pipe, a file, \o), its first screen is written
// once where results go.
#include <cstdlib>

#include "BrowseTextCanvas.h"
#include "BrowseText.h"
#include "Browser.h"
#include "Shell.h"
#include "forms/Terminal.h"

namespace vdbsql {

namespace {

// The size of the screen written once: the shell's LINES and COLUMNS when
// it exports them, else a classic terminal's.
int32_t EnvSize(const char* Name, int32_t Default) {
  const char* Value = std::getenv(Name);
  const int N = Value != nullptr ? std::atoi(Value) : 0;
  return N >= 3 && N <= 1000 ? N : Default;
}

}  // namespace

bool TShell::MetaBrowse(const std::string& Args) {
  std::string Master, Detail;
  SplitMasterDetail(Args, Master, Detail);
  if (Master.empty()) {
    ReportError("usage: \\browse SELECT ... [;; DETAIL-SELECT]");
    return false;
  }
  vdb::TAsaSession& S = *FSession;
  // Record numbers and counts need the server to count the rows.
  const bool Counted = S.WantRowCounts();
  S.SetWantRowCounts(true);
  struct TRestore {
    vdb::TAsaSession& S;
    bool Counted;
    ~TRestore() {
      try {
        S.SetWantRowCounts(Counted);
      } catch (const vcl::Exception&) {
        // The connection is gone; the next statement says so.
      }
    }
  } Restore{S, Counted};

  TBrowser Browser(S, FOptions.NullGiven ? FOptions.NullText : DefaultNullText(ofTable));
  try {
    Browser.Open(Master, Detail);
  } catch (const vcl::Exception& E) {
    ReportError(E.Message());
    return false;
  }
  if (FOutputFile == nullptr && vcl::TTerminal::Available()) {
    std::fflush(stdout);
    vcl::TTerminal Terminal;
    Browser.Run(Terminal);
    return true;
  }
  TBrowseTextCanvas Canvas(EnvSize("LINES", 24), EnvSize("COLUMNS", 80));
  Browser.PaintOnce(Canvas);
  WriteOutput(Canvas.Text());
  return true;
}

}  // namespace vdbsql

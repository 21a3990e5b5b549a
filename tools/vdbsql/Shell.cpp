/*
 * Runs a session of the shell. Run sets buffering, format and writer, and connects. It then runs
 * either the given scripts and browse command or the interactive prompt, and tears everything down
 * in a fixed order. Every statement and meta command goes through RunItem, from a script or the
 * prompt. RunItem marks the statement as running for Ctrl-C, runs it, closes the pager and records
 * failure in FAnyError. RunSource feeds text or a file through the splitter line by line, so each
 * statement runs once complete, and sets FWhere to prefix errors with file and line.
 */
#include "Shell.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "DatabaseFile.h"
#include "Interrupt.h"
#include "LineInput.h"
#include "Query.h"
#include "core/VdbUtil.h"

namespace vdbsql {

namespace fs = std::filesystem;

TShell::TShell(TOptions Options) : FOptions(std::move(Options)) {}

// The runner and session go before the output file is closed; Run normally closes the file itself
// and leaves FOutputFile null.
TShell::~TShell() {
  FRunner.reset();
  FSession.reset();
  if (FOutputFile != nullptr) std::fclose(FOutputFile);
}

bool TShell::CancelRequested() const { return CancelPending(); }

// An empty Message takes the session's last error, prefixed by FWhere; stdout is flushed first so
// the error appears after the output before it.
void TShell::ReportError(const std::string& Message) {
  std::string Text = Message;
  if (Text.empty() && FSession) Text = FSession->LastError();
  if (Text.empty()) Text = "unknown error";
  std::fflush(stdout);
  std::fprintf(stderr, "%s%s\n", FWhere.c_str(), Text.c_str());
}

int TShell::Run() {
  // Results written to a file or a pipe go out in large blocks.
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  // Without a given format, a terminal gets table and anything else csv; the NULL text then
  // follows that format unless one was given.
  if (!FOptions.FormatGiven) FOptions.Format = ::isatty(STDOUT_FILENO) ? ofTable : ofCsv;
  if (!FOptions.NullGiven) FOptions.NullText = DefaultNullText(FOptions.Format);
  MakeWriter();
  FStderrTerminal = ::isatty(STDERR_FILENO);
  InstallInterruptHandler();

  // The runner exists only after a successful connect, so no item may run before this point.
  if (!(FOptions.Login ? ConnectWithDialog() : Connect())) return kExitError;
  FRunner = std::make_unique<TQueryRunner>(*this);

  // --dump becomes one more script item, the meta command \dump, run after all the others.
  if (FOptions.Dump) FOptions.Scripts.push_back({false, "\\dump"});
  int Status = kExitOk;
  if (!FOptions.Scripts.empty() || !FOptions.Browse.empty()) {
    bool Going = true;
    for (const TScriptSource& Source : FOptions.Scripts) {
      // A failing source stops the remaining ones; RunSource answers true after an error only when
      // Continue is set.
      if (!RunSource(Source) || FQuit) {
        Going = false;
        break;
      }
    }
    // Browsing comes after the scripts, as one more command.
    if (Going && !FOptions.Browse.empty()) RunItem({true, "browse " + FOptions.Browse, 0});
    // An interrupt wins over errors in the exit status.
    if (FInterrupted) Status = kExitInterrupt;
    else if (FAnyError) Status = kExitError;
  } else {
    Status = RunPrompt();
  }

  // The alert first: its last messages may still print through the input.
  FAlert.reset();
  // Then the input, then the runner before the session closes; FWhere is cleared so that late
  // errors carry no script position.
  FInput.reset();
  FRunner.reset();
  FWhere.clear();
  // A write error or a failed close of the output file makes the exit status an error.
  if (FOutputFile != nullptr && !CloseOutputFile()) Status = kExitError;
  try {
    FSession->Close();
  } catch (const vcl::Exception& E) {
    ReportError(E.Message());
    Status = kExitError;
  }
  std::fflush(stdout);
  return Status;
}

void TShell::InstallEvents() {
  FSession->SetOnServerMessage(
      [](vcl::TObject*, vdb::TServerMessageType, int32_t, const std::string& Msg) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", Msg.c_str());
      });
  // The server asks about every 100 ms of a request whether to go on; a
  // Ctrl-C makes the session cancel the request from inside that call.
  FSession->SetOnServerWait([this](vcl::TObject*, bool& AbortRequest) {
    if (CancelRequested()) AbortRequest = true;
  });
  FSession->SetOnBackup([this](vcl::TObject*, const std::string& File, int32_t Page, int32_t Pages, bool& Abort) {
    if (CancelPending()) Abort = true;
    std::fflush(stdout);
    const std::string Name = fs::path(File).filename().string();
    // On a terminal the progress line is rewritten in place with \r, and FBackupProgressOpen stays
    // true until the last page ends the line. Otherwise only a final summary is printed.
    if (FStderrTerminal) {
      std::fprintf(stderr, "\rbackup %s: page %d of %d", Name.c_str(), Page, Pages);
      FBackupProgressOpen = Page < Pages;
      if (Page >= Pages) std::fputc('\n', stderr);
    } else if (Page >= Pages) {
      std::fprintf(stderr, "backup %s: %d pages\n", Name.c_str(), Pages);
    }
  });
}

bool TShell::Connect() {
  FSession = std::make_unique<vdb::TAsaSession>(nullptr);
  if (!NamesDatabase(FOptions)) {
    std::fprintf(stderr, "vdbsql: no database file given (vdbsql --help)\n");
    return false;
  }
  std::string Params;
  if (!FOptions.Database.empty()) {
    // The connect runs in the library's directory: a relative name would
    // point there.
    std::error_code Ec;
    // If absolute fails, the name is kept as given.
    fs::path Absolute = fs::absolute(FOptions.Database, Ec);
    if (!Ec) FOptions.Database = Absolute.lexically_normal().string();
    if (!fs::exists(FOptions.Database)) {
      if (!FOptions.Create) {
        std::fprintf(stderr, "vdbsql: database file %s does not exist (--create makes it)\n",
                     FOptions.Database.c_str());
        return false;
      }
      if (!CreateDatabaseFile(FOptions.Database, FOptions.User, FOptions.Password)) return false;
    }
    if (!FOptions.Server) Params = "dbf=" + FOptions.Database;
  }
  vdb::VdbConcateEmptyField(Params, ";", FOptions.Params);
  FExtraParams = FOptions.Params;
  if (!FOptions.Library.empty()) FSession->SetLibraryFile(FOptions.Library);
  FSession->SetLoginDatabase(FOptions.Database);
  FSession->SetLoginUser(FOptions.User);
  FSession->SetLoginPassword(FOptions.Password);
  FSession->SetLoginEngineName(FOptions.Engine);
  FSession->SetClientParams(Params);
  FSession->SetServerType(FOptions.Server ? vdb::stServer : vdb::stClient);
  // The printers count the rows themselves; an exact count at every open
  // would run each query twice.
  FSession->SetWantRowCounts(false);
  InstallEvents();
  try {
    FSession->Open();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "%s\n", E.Message().c_str());
    return false;
  }
  // Open can return without throwing and still leave the session unconnected; the session's last
  // error is then reported.
  if (!FSession->Connected()) {
    ReportError();
    return false;
  }
  return true;
}

bool TShell::RunItem(const TScriptItem& Item) {
  const auto Start = std::chrono::steady_clock::now();
  // From here a Ctrl-C cancels this statement, also one pressed as soon as
  // its echo shows.
  SetStatementRunning(true);
  if (FOptions.Echo) {
    // The echo shows the item as typed: meta commands get their backslash back and statements
    // their semicolon.
    std::string Text = "vdbsql> " + (Item.Meta ? "\\" + Item.Text : Item.Text + ";");
    std::fprintf(stdout, "%s\n", Text.c_str());
    std::fflush(stdout);
  }
  bool Ok = false;
  try {
    // An exception from either path is reported and counts as a failure, because Ok stays false.
    Ok = Item.Meta ? RunMeta(Item.Text) : FRunner->RunStatement(Item.Text);
  } catch (const vcl::Exception& E) {
    ReportError(E.Message());
  } catch (const std::exception& E) {
    ReportError(E.what());
  }
  // Closing the pager here waits for it before the next item runs, so the reported time includes
  // the time spent in the pager.
  ClosePager();
  SetStatementRunning(false);
  std::fflush(stdout);
  if (FTiming) {
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    std::fprintf(stderr, "Time: %.3f ms\n", Ms);
  }
  if (!Ok) FAnyError = true;
  return Ok;
}

bool TShell::RunSource(const TScriptSource& Source) {
  // Answers false when the script must stop here.
  auto RunAll = [&](std::vector<TScriptItem>& Items, const std::string& Name) {
    for (const TScriptItem& Item : Items) {
      if (TakeInterrupt()) {
        FInterrupted = true;
        return false;
      }
      // Items from a file get "name:line: " as their error prefix; text given on the command line
      // gets none.
      FWhere = Name.empty() ? "" : Name + ":" + std::to_string(Item.Line) + ": ";
      const bool Ok = RunItem(Item);
      if (FQuit) return false;
      if (!Ok && !FOptions.Continue) return false;
    }
    // Items is cleared only after all of them ran, so the caller's vector is empty for the next
    // line's statements.
    Items.clear();
    return true;
  };
  if (!Source.IsFile) {
    std::vector<TScriptItem> Items = SplitScript(Source.Text);
    const bool Ok = RunAll(Items, "");
    FWhere.clear();
    return Ok;
  }
  // Binary mode plus the stripped \r below lets CRLF files split the same as LF ones.
  std::ifstream In(Source.Text, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "vdbsql: cannot open %s\n", Source.Text.c_str());
    FAnyError = true;
    // A file that cannot be opened is an error, but it stops the run only without Continue.
    return FOptions.Continue;
  }
  TStatementSplitter Splitter;
  std::vector<TScriptItem> Items;
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Splitter.AddLine(Line, Items);
    // Each line's completed statements run before the next line is read, so a file executes as it
    // is read.
    if (!RunAll(Items, Source.Text)) {
      FWhere.clear();
      return false;
    }
  }
  // Finish lets the splitter hand over what is left at the end of the file.
  Splitter.Finish(Items);
  const bool Ok = RunAll(Items, Source.Text);
  FWhere.clear();
  return Ok;
}

int TShell::RunPrompt() {
  const bool Terminal = ::isatty(STDIN_FILENO);
  std::string History;
  if (Terminal) {
    // History is kept only on a terminal, and only when HOME is set and nonempty.
    if (const char* Home = std::getenv("HOME"); Home && *Home) History = std::string(Home) + "/.vdbsql_history";
    std::printf("vdbsql %s on %s. \\help lists the commands, \\quit leaves.\n", VDBSQL_VERSION,
                FSession->LoginDatabase().empty() ? FSession->LoginEngineName().c_str()
                                                  : FSession->LoginDatabase().c_str());
  }
  FInput = CreateLineInput(Terminal, History);
  TLineInput* Input = FInput.get();
  Input->SetCompleter([this](const std::string& Line, size_t Start, const std::string& Word, bool& Files) {
    return Completions(Line, Start, Word, Files);
  });
  TStatementSplitter Splitter;
  std::vector<TScriptItem> Items;
  bool LastWasInterrupt = false;
  std::string Line;
  while (!FQuit) {
    // The continuation prompt shows while the splitter holds an unfinished statement.
    const TReadResult R = Input->ReadLine(Splitter.Pending() ? "   ...> " : "vdbsql> ", Line);
    // On a terminal, the first Ctrl-C drops the unfinished statement and a second one in a row
    // ends the session; with other input a single interrupt ends it with the interrupt status.
    if (R == rrInterrupt) {
      if (!Terminal) return kExitInterrupt;
      if (LastWasInterrupt) break;
      LastWasInterrupt = true;
      Splitter.Reset();
      std::printf("(Ctrl-C again to quit)\n");
      continue;
    }
    if (R == rrEnd) {
      Splitter.Finish(Items);
    } else {
      LastWasInterrupt = false;
      Splitter.AddLine(Line, Items);
    }
    for (const TScriptItem& Item : Items) {
      // Each item enters history in its typed form, even one that a waiting interrupt then skips.
      Input->AddHistory(Item.Meta ? "\\" + Item.Text : Item.Text + ";");
      // A Ctrl-C that came before the statement could start drops it and
      // the rest of the line, as one during the statement would.
      if (InterruptWaiting()) break;
      RunItem(Item);
      if (FQuit || InterruptWaiting()) break;
    }
    Items.clear();
    if (R == rrEnd) {
      if (Terminal) std::printf("\n");
      break;
    }
  }
  // Only non-interactive input turns errors into an error exit status.
  return !Terminal && FAnyError ? kExitError : kExitOk;
}

}  // namespace vdbsql

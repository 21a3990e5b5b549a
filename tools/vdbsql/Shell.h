// The tool itself: one TAsaSession, the statements and meta-commands it
// runs from -c, -f or the prompt, and the printer the results go to.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Formatter.h"
#include "LineInput.h"
#include "Options.h"
#include "Pager.h"
#include "Splitter.h"
#include "asa/VdbAsa.h"
#include "asa/alerts/VdbAlert.h"

namespace vdbsql {

class TQueryRunner;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;      // a statement or the connection failed
constexpr int kExitUsage = 2;      // bad command line
constexpr int kExitInterrupt = 130;  // Ctrl-C stopped a script between statements

// How the login dialog ended.
enum TLoginOutcome : uint8_t { loConnected, loCancelled, loFailed };

class TShell {
 public:
  explicit TShell(TOptions Options);
  ~TShell();
  TShell(const TShell&) = delete;
  TShell& operator=(const TShell&) = delete;

  // Connects, runs the scripts or the prompt, disconnects; answers the exit status.
  int Run();

  // What the query runner needs (Query.cpp).
  vdb::TAsaSession& Session() { return *FSession; }
  TResultWriter& Writer() { return *FWriter; }
  // Prints the session's last error (or Fallback when it has none) to stderr.
  void ReportError(const std::string& Fallback = "");
  // A Ctrl-C asked to stop the running statement.
  bool CancelRequested() const;
  // The pager the results went to was left early: the rest of the result
  // need not be fetched.
  bool OutputGone() const { return FPager.Gone(); }

 private:
  bool Connect();
  // --login: the session made from the command line, connected through the
  // login dialog (Login.cpp).
  bool ConnectWithDialog();
  // Shows the login dialog filled in from the session (Database, when given,
  // as its file) and connects with what was entered. Cancel leaves the
  // session as it was; a failed connect is reported.
  TLoginOutcome LoginDialog(const std::string& Database);
  void InstallEvents();

  // Runs one -c text or -f file; false after an error or Ctrl-C that stops the script.
  bool RunSource(const TScriptSource& Source);
  int RunPrompt();
  // What Tab completes Word at Start of Line to (ShellCompletion.cpp).
  std::vector<std::string> Completions(const std::string& Line, size_t Start, const std::string& Word, bool& Files);
  // One statement or meta-command; false when it failed.
  bool RunItem(const TScriptItem& Item);
  // The backslash commands (MetaCommands.cpp): one table of names, usage,
  // help text and handlers, which \help prints.
  struct TMetaCommand {
    const char* Name;   // without the backslash, lower case
    const char* Usage;  // the \help line; null for a second name of the command before
    const char* Help;   // its text, lines separated by '\n'
    bool (TShell::*Handler)(const std::string& Args);
  };
  static const std::vector<TMetaCommand>& MetaCommands();
  bool RunMeta(const std::string& Text);
  void PrintHelp();
  bool MetaQuit(const std::string& Args);
  bool MetaHelp(const std::string& Args);
  bool MetaTables(const std::string& Args);
  bool MetaViews(const std::string& Args);
  bool MetaIndexes(const std::string& Args);
  bool MetaSchema(const std::string& Args);
  bool MetaProcs(const std::string& Args);
  // The schema and the data as statements (Dump.cpp).
  bool MetaDump(const std::string& Args);
  // Rows of a CSV or TSV file into a table (Import.cpp).
  bool MetaImport(const std::string& Args);
  bool MetaColumns(const std::string& Args);
  bool MetaUsers(const std::string& Args);
  bool MetaGrants(const std::string& Args);
  bool MetaInfo(const std::string& Args);
  bool MetaOptions(const std::string& Args);
  bool MetaSet(const std::string& Args);
  bool MetaCommit(const std::string& Args);
  bool MetaRollback(const std::string& Args);
  // After a commit or rollback: reports a failure.
  bool TransactionEnded();
  bool MetaAutoCommit(const std::string& Args);
  bool MetaTiming(const std::string& Args);
  // Output switches (Output.cpp): format, header, NULL text, the output
  // file, and running a file from the prompt.
  bool MetaFormat(const std::string& Args);
  bool MetaHeaders(const std::string& Args);
  bool MetaNull(const std::string& Args);
  bool MetaOutput(const std::string& Args);
  bool MetaInclude(const std::string& Args);
  bool MetaPager(const std::string& Args);
  // Writes Text where results go (stdout or \o's file).
  void WriteOutput(const std::string& Text);
  // Makes the writer for the current format, header, NULL text and output.
  void MakeWriter();
  // Where a table or box result of Lines x Width goes on a terminal: the
  // pager when it does not fit, stdout (null) when it does.
  std::FILE* ChoosePagedOutput(size_t Lines, size_t Width);
  // After a statement whose results went through the pager: waits for it.
  void ClosePager();
  // Ends \o: closes the output file; false when its last writes failed.
  bool CloseOutputFile();
  bool MetaExplain(const std::string& Args);
  bool MetaModify(const std::string& Args);
  bool MetaBackup(const std::string& Args);
  // Server alerts (Alerts.cpp): received messages print at the prompt.
  bool MetaListen(const std::string& Args);
  bool MetaUnlisten(const std::string& Args);
  bool MetaNotify(const std::string& Args);
  // The alert component on the session, made on first use.
  vdb::TAsaAlert& Alert();
  // Restarts the alert for FListening (stops it when empty) and waits until
  // it holds its subscription; false when that failed.
  bool Listen();
  // A query's result in browse mode (Browse.cpp).
  bool MetaBrowse(const std::string& Args);
  // The login dialog (Login.cpp).
  bool MetaConnect(const std::string& Args);

  TOptions FOptions;
  std::unique_ptr<vdb::TAsaSession> FSession;
  std::unique_ptr<TResultWriter> FWriter;
  std::unique_ptr<TQueryRunner> FRunner;
  std::unique_ptr<TLineInput> FInput;  // the prompt's input, while the prompt runs
  std::unique_ptr<vdb::TAsaAlert> FAlert;
  std::FILE* FOutputFile = nullptr;  // \o's file; results go to stdout while null
  std::string FOutputName;
  int FIncludeDepth = 0;             // files \i runs inside one another
  std::vector<std::string> FListening;  // message names \listen gave, in order
  std::string FExtraParams;    // connection parameters besides the database file, as the user gave them
  std::string FWhere;          // "file:line: " put before errors of a script item
  bool FQuit = false;          // \quit was given
  bool FTiming = false;        // \timing on
  bool FPagerOn = true;        // \pager on
  TPager FPager;               // while a statement's results go through it
  bool FAnyError = false;      // some item failed
  bool FInterrupted = false;   // Ctrl-C stopped a script between statements
  bool FBackupProgressOpen = false;  // a progress line waits for its end on stderr
  bool FStderrTerminal = false;
};

}  // namespace vdbsql

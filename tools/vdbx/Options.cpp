/*
 * Turns vdbx's command line into a TOptions. Options with values fill fields. The -c, --proc,
 * backslash catalog words and the bare transaction and setting words are appended to Steps in the
 * order given, to be replayed after connecting. Each -c and --proc also pushes its text onto
 * Commands, so the n-th such step pairs with the n-th command. Each --param is checked by
 * ParseParam but stored as text. Parsing stops at the first bad word with Error set, and
 * --database is required unless help was asked for.
 */
#include "Options.h"

#include <map>
#include <set>

#include "Params.h"

namespace vdbx {

namespace {

// Steps that take no value.
const std::set<std::string> kSteps = {"begin", "commit", "rollback", "disconnect", "connect", "info"};

// Accepts a bare step word: one of kSteps, autocommit=on or autocommit=off, or isolation= followed
// by exactly one digit from 0 to 3. The size must be 11 and the character after '=' a digit in
// range, so "isolation=4" and "isolation=10" both fail.
bool ValidStep(const std::string& Step) {
  if (kSteps.count(Step) != 0) return true;
  return Step == "autocommit=on" || Step == "autocommit=off" ||
         (Step.rfind("isolation=", 0) == 0 && Step.size() == 11 && Step[10] >= '0' && Step[10] <= '3');
}

// Catalog steps: whether each takes a name.
const std::map<std::string, bool> kCatalogSteps = {
    {"\\tables", false}, {"\\procs", false}, {"\\columns", true}, {"\\params", true}, {"\\indexes", true}};

// True only for a single digit from 0 to 7, so "8" and "12" are refused.
bool TableKinds(const std::string& Text) { return Text.size() == 1 && Text[0] >= '0' && Text[0] <= '7'; }

// Reads the catalog step at argv[I] (its argument in the same word after a
// blank, or in the next word) into Step.
bool CatalogStep(int argc, char** argv, int& I, std::string& Step, std::string& Error) {
  std::string Word = argv[I], Argument;
  // A quoted word such as "\columns DBA.t" carries its argument after the first blank. Word keeps
  // only the step name and Argument takes the rest.
  const size_t Blank = Word.find(' ');
  const bool Joined = Blank != std::string::npos;
  if (Joined) {
    Argument = Word.substr(Blank + 1);
    Word.resize(Blank);
  }
  const auto Found = kCatalogSteps.find(Word);
  if (Found == kCatalogSteps.end()) {
    // The message quotes the whole original word, argument included.
    Error = "unknown step " + std::string(argv[I]);
    return false;
  }
  if (Found->second) {
    if (!Joined) {
      if (I + 1 >= argc) {
        Error = Word + " needs a name";
        return false;
      }
      Argument = argv[++I];
    }
    if (Argument.empty()) {
      Error = Word + " needs a name";
      return false;
    }
  } else if (Word == "\\tables") {
    // The optional table kinds: 1 tables, 2 views, 4 system tables, combined.
    if (!Joined && I + 1 < argc && TableKinds(argv[I + 1])) Argument = argv[++I];
    // The next word is taken as kinds only when it is a valid digit, so in "\tables begin" the
    // word begin stays a step. A joined argument is checked here instead, so "\tables 9" fails.
    if (!Argument.empty() && !TableKinds(Argument)) {
      Error = "\\tables takes table kinds 0 to 7, not " + Argument;
      return false;
    }
  } else if (Joined) {
    // Only \procs reaches this branch. It never consumes the next word, and a joined argument is
    // an error.
    Error = Word + " takes no argument";
    return false;
  }
  // Rebuilds the step in the one-blank form RunCatalog splits. The words "\columns" "DBA.t" become
  // "\columns DBA.t", and a bare \tables stays "\tables".
  Step = Argument.empty() ? Word : Word + " " + Argument;
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, TOptions& Options, std::string& Error) {
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    auto Value = [&](std::string& Target) {
      if (I + 1 >= argc) {
        Error = "option " + Arg + " needs a value";
        return false;
      }
      Target = argv[++I];
      return true;
    };
    if (Arg == "--help" || Arg == "-h") {
      Options.ShowHelp = true;
    } else if (Arg == "--driver") {
      if (!Value(Options.Driver)) return false;
    } else if (Arg == "--export") {
      if (!Value(Options.Export)) return false;
    } else if (Arg == "--vendor-lib") {
      if (!Value(Options.VendorLib)) return false;
    } else if (Arg == "--database" || Arg == "-d") {
      if (!Value(Options.Database)) return false;
    } else if (Arg == "-u" || Arg == "--user") {
      if (!Value(Options.User)) return false;
    } else if (Arg == "-p" || Arg == "--password") {
      if (!Value(Options.Password)) return false;
    } else if (Arg == "-c" || Arg == "--command") {
      std::string SQL;
      if (!Value(SQL)) return false;
      // The SQL goes to Commands and a "-c" marker to Steps, which keeps the markers and the texts
      // aligned in order.
      Options.Commands.push_back(SQL);
      Options.Steps.push_back("-c");
    } else if (Arg == "--proc") {
      std::string Name;
      if (!Value(Name)) return false;
      Options.Commands.push_back(Name);
      Options.Steps.push_back("--proc");
    } else if (!Arg.empty() && Arg[0] == '\\') {
      std::string Step;
      if (!CatalogStep(argc, argv, I, Step, Error)) return false;
      Options.Steps.push_back(Step);
    } else if (Arg == "--param") {
      std::string P;
      if (!Value(P)) return false;
      // Checked is thrown away because the parse only rejects bad text early. The text is kept and
      // parsed again before each command runs.
      TParam Checked;
      if (!ParseParam(P, Checked, Error)) return false;
      Options.Params.push_back(P);
    } else if (Arg == "--trace") {
      Options.Trace = true;
    } else if (!Arg.empty() && Arg[0] == '-') {
      Error = "unknown option " + Arg;
      return false;
    } else if (ValidStep(Arg)) {
      Options.Steps.push_back(Arg);
    } else {
      Error = "unknown step " + Arg;
      return false;
    }
  }
  // Help skips the database requirement, so "vdbx --help" works alone. Every other run needs
  // --database, even with no steps.
  if (!Options.ShowHelp && Options.Database.empty()) {
    Error = "--database is required";
    return false;
  }
  return true;
}

// The defaults this text names are the same as the initial values of the TOptions fields.
std::string UsageText() {
  return "usage: vdbx --database NAME|CONNECTION-STRING [options] [STEP...]\n"
         "\n"
         "Loads a driver library by file name, connects through the driver interface\n"
         "and runs the steps in order; then disconnects.\n"
         "\n"
         "options:\n"
         "  --driver FILE       driver library (default libdbexpvdb.so)\n"
         "  --export NAME       its entry point (default getSQLDriverVDB)\n"
         "  --vendor-lib FILE   client library the driver loads (default dblib7.dll)\n"
         "  --database TEXT     a database name, or a connection string such as\n"
         "                      \"DBF=shop.db;TrimBlanks=on\"\n"
         "  -u USER, -p PASSWORD  login (default DBA, SQL)\n"
         "  --trace             print the driver's trace messages to stderr\n"
         "  -c SQL              run SQL (a step; repeatable), print every result set\n"
         "                      tab-separated with a header, then the output parameters\n"
         "  --proc NAME         call stored procedure [OWNER.]NAME (a step; repeatable)\n"
         "                      with the --param values, printed as for -c\n"
         "  --param KIND:VALUE  a parameter of every -c and --proc, in order: int:42,\n"
         "                      smallint:7, bigint:N, float:1.5, bool:1, str:abc, memo:text,\n"
         "                      date:2024-02-29, time:12:34:56.789,\n"
         "                      timestamp:2024-02-29 12:34:56.789, bytes:00ab, blob:00ab,\n"
         "                      null:TYPE; out:TYPE and result:TYPE for outputs,\n"
         "                      inout:TYPE:VALUE\n"
         "\n"
         "steps:\n"
         "  begin, commit, rollback        transactions\n"
         "  autocommit=on|off              the auto-commit option\n"
         "  isolation=0..3                 read committed, repeatable read, dirty read, unchanged\n"
         "  info                           server version and options of the connection\n"
         "  disconnect, connect            leave and connect again\n"
         "  \\tables [KINDS]                tables of the catalog; KINDS adds 1 tables,\n"
         "                                 2 views, 4 system tables (default tables)\n"
         "  \\procs                         stored procedures\n"
         "  \\columns [OWNER.]TABLE         columns of a table\n"
         "  \\params [OWNER.]PROC           parameters of a stored procedure\n"
         "  \\indexes [OWNER.]TABLE         indexes of a table\n";
}

}  // namespace vdbx

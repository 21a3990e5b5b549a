#include "Options.h"

#include <set>

namespace vdbx {

namespace {

// Steps that take no value.
const std::set<std::string> kSteps = {"begin", "commit", "rollback", "disconnect", "connect", "info"};

bool ValidStep(const std::string& Step) {
  if (kSteps.count(Step) != 0) return true;
  return Step == "autocommit=on" || Step == "autocommit=off" ||
         (Step.rfind("isolation=", 0) == 0 && Step.size() == 11 && Step[10] >= '0' && Step[10] <= '3');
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
  if (!Options.ShowHelp && Options.Database.empty()) {
    Error = "--database is required";
    return false;
  }
  return true;
}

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
         "\n"
         "steps:\n"
         "  begin, commit, rollback        transactions\n"
         "  autocommit=on|off              the auto-commit option\n"
         "  isolation=0..3                 read committed, repeatable read, dirty read, unchanged\n"
         "  info                           server version and options of the connection\n"
         "  disconnect, connect            leave and connect again\n";
}

}  // namespace vdbx

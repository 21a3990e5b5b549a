// vdbsql: the interactive SQL tool over TAsaSession and TAsaSQL.
#include <cstdio>

#include "Options.h"
#include "Shell.h"

// The checks run in a fixed order. A parse error exits with the usage code before --help or
// --version is looked at. Help wins over version, and only then must a database be named.
int main(int argc, char** argv) {
  vdbsql::TOptions Options;
  std::string Error;
  if (!vdbsql::ParseOptions(argc, argv, Options, Error)) {
    std::fprintf(stderr, "vdbsql: %s (vdbsql --help)\n", Error.c_str());
    return vdbsql::kExitUsage;
  }
  if (Options.ShowHelp) {
    std::fputs(vdbsql::UsageText().c_str(), stdout);
    return vdbsql::kExitOk;
  }
  if (Options.ShowVersion) {
    std::printf("vdbsql %s (VantorDB for C++)\n", VDBSQL_VERSION);
    return vdbsql::kExitOk;
  }
  if (!vdbsql::NamesDatabase(Options)) {
    std::fprintf(stderr, "vdbsql: no database file given (vdbsql --help)\n");
    return vdbsql::kExitUsage;
  }
  try {
    // The options are moved into the shell and not touched again here. Any exception from building
    // or running the shell ends the program with the error exit code.
    vdbsql::TShell Shell(std::move(Options));
    return Shell.Run();
  } catch (const std::exception& E) {
    // Pending standard output is flushed first, so the error line comes after any results the
    // shell already printed.
    std::fflush(stdout);
    std::fprintf(stderr, "vdbsql: %s\n", E.what());
    return vdbsql::kExitError;
  }
}

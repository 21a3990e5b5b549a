// Command line of vdbx: which driver to load, what to connect to, and the
// steps to run on the connection.
#pragma once

#include <string>
#include <vector>

namespace vdbx {

struct TOptions {
  std::string Driver = "libdbexpvdb.so";    // --driver: the driver library's file
  std::string Export = "getSQLDriverVDB";   // --export: its entry point
  std::string VendorLib = "dblib7.dll";     // --vendor-lib: the client library the driver loads
  std::string Database;                     // --database: database name or connection string
  std::string User = "DBA";                 // -u
  std::string Password = "SQL";             // -p
  bool Trace = false;                       // --trace: print the driver's trace to stderr
  // What to do after connecting, in order: "-c" and "--proc" run the next
  // of Commands; a catalog step is its name and its argument, blank
  // separated ("\columns DBA.t").
  std::vector<std::string> Steps;
  std::vector<std::string> Commands;        // -c: SQL texts, --proc: procedure names, in order
  std::vector<std::string> Params;          // --param KIND:VALUE, for every -c and --proc
  bool ShowHelp = false;                    // --help
};

// Parses argv. On a usage error answers false with Error set.
bool ParseOptions(int argc, char** argv, TOptions& Options, std::string& Error);

// The --help text.
std::string UsageText();

}  // namespace vdbx

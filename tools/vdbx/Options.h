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
  std::vector<std::string> Steps;           // what to do after connecting, in order; "-c" runs the next of Commands
  std::vector<std::string> Commands;        // -c: SQL texts, in order
  std::vector<std::string> Params;          // --param KIND:VALUE, for every -c
  bool ShowHelp = false;                    // --help
};

// Parses argv. On a usage error answers false with Error set.
bool ParseOptions(int argc, char** argv, TOptions& Options, std::string& Error);

// The --help text.
std::string UsageText();

}  // namespace vdbx

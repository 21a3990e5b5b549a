// vdbx: a consumer of the driver interface. It loads a driver library by
// file name, connects and runs transactions using nothing but the
// interfaces, and prints the driver's errors.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "Options.h"
#include "dbx/Connection.h"
#include "dbx/DriverLibrary.h"
#include "dbx/TraceSink.h"

namespace {

void PrintInfo(dbx::TConnection& Conn) {
  static const char* const kLevels[] = {"read committed", "repeatable read", "dirty read", "unchanged"};
  const int32_t Level = Conn.GetIntOption(dbx::coTxnIsoLevel);
  std::cout << "server version: " << Conn.GetTextOption(dbx::coServerVersion) << "\n"
            << "auto-commit: " << (Conn.GetBoolOption(dbx::coAutoCommit) ? "on" : "off") << "\n"
            << "isolation: " << (Level >= 0 && Level <= 3 ? kLevels[Level] : "?") << "\n";
}

void RunStep(dbx::TConnection& Conn, const vdbx::TOptions& Options, const std::string& Step) {
  if (Step == "begin") {
    Conn.StartTransaction();
  } else if (Step == "commit") {
    Conn.Commit();
  } else if (Step == "rollback") {
    Conn.Rollback();
  } else if (Step == "disconnect") {
    Conn.Disconnect();
  } else if (Step == "connect") {
    Conn.Connect(Options.Database, Options.User, Options.Password);
  } else if (Step == "info") {
    PrintInfo(Conn);
  } else if (Step == "autocommit=on" || Step == "autocommit=off") {
    Conn.SetOption(dbx::coAutoCommit, Step == "autocommit=on" ? 1 : 0);
  } else if (Step.rfind("isolation=", 0) == 0) {
    Conn.SetOption(dbx::coTxnIsoLevel, Step[10] - '0');
  }
  std::cout << Step << ": ok" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  vdbx::TOptions Options;
  std::string Error;
  if (!vdbx::ParseOptions(argc, argv, Options, Error)) {
    std::cerr << "vdbx: " << Error << "\n" << vdbx::UsageText();
    return 2;
  }
  if (Options.ShowHelp) {
    std::cout << vdbx::UsageText();
    return 0;
  }
  try {
    dbx::TTraceSink Sink([](const std::string& Message) { std::cerr << "trace: " << Message << std::endl; });
    auto Library = dbx::TDriverLibrary::Load(Options.Driver, Options.Export, Options.VendorLib);
    dbx::TConnection Conn(Library);
    if (Options.Trace) Conn.Check(Sink.Attach(Conn.Interface()));
    Conn.Connect(Options.Database, Options.User, Options.Password);
    std::cout << "connected" << std::endl;
    for (const std::string& Step : Options.Steps) RunStep(Conn, Options, Step);
    Conn.Disconnect();
    std::cout << "disconnected" << std::endl;
  } catch (const std::exception& E) {
    std::cerr << "vdbx: " << E.what() << std::endl;
    return 1;
  }
  return 0;
}

// vdbx: a consumer of the driver interface. It loads a driver library by
// file name, connects, runs transactions, SQL and stored procedures with
// typed parameters and catalog questions using nothing but the interfaces,
// and prints results and the driver's errors.
#include <cstdio>
#include <exception>
#include <iostream>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "Options.h"
#include "Params.h"
#include "dbx/Command.h"
#include "dbx/Connection.h"
#include "dbx/DriverLibrary.h"
#include "dbx/MetaData.h"
#include "dbx/TraceSink.h"

namespace {

void PrintInfo(dbx::TConnection& Conn) {
  // The level names follow the digits of the isolation step, and a level outside 0 to 3 prints
  // "?".
  static const char* const kLevels[] = {"read committed", "repeatable read", "dirty read", "unchanged"};
  const int32_t Level = Conn.GetIntOption(dbx::coTxnIsoLevel);
  std::cout << "server version: " << Conn.GetTextOption(dbx::coServerVersion) << "\n"
            << "auto-commit: " << (Conn.GetBoolOption(dbx::coAutoCommit) ? "on" : "off") << "\n"
            << "isolation: " << (Level >= 0 && Level <= 3 ? kLevels[Level] : "?") << "\n";
}

// A field of a tab-separated line: backslash, tab and line ends escaped.
std::string Field(const std::string& S) {
  std::string R;
  for (char C : S) {
    // Escaping keeps each value on one line and free of stray tabs. A doubled backslash keeps a
    // real backslash apart from the escapes.
    switch (C) {
      case '\\': R += "\\\\"; break;
      case '\t': R += "\\t"; break;
      case '\n': R += "\\n"; break;
      case '\r': R += "\\r"; break;
      default: R += C;
    }
  }
  return R;
}

// Booleans as 1 and 0, binary values as 0x and hex digits, NULL as nothing.
std::string Shown(const dbx::TColumnInfo& Column, const std::optional<std::string>& Value) {
  // A NULL prints as an empty field, the same as an empty string.
  if (!Value) return std::string();
  // Only the text "true" prints 1, and any other text prints 0.
  if (Column.LogType == dbx::ltBoolean) return *Value == "true" ? "1" : "0";
  const bool Binary = Column.LogType == dbx::ltBytes || Column.LogType == dbx::ltVarBytes ||
                      (Column.LogType == dbx::ltBlob && Column.SubType != dbx::lstMemo);
  // Binary text gets a 0x prefix and skips Field escaping.
  return Binary ? "0x" + *Value : Field(*Value);
}

void PrintCursor(dbx::TCursor& Cursor) {
  const auto& Columns = Cursor.Columns();
  std::string Line;
  // The header is printed even when the cursor has no rows.
  for (size_t I = 0; I < Columns.size(); ++I) Line += (I > 0 ? "\t" : "") + Field(Columns[I].Name);
  std::cout << Line << "\n";
  while (Cursor.Next()) {
    Line.clear();
    // Text takes column numbers from 1, while Columns is indexed from 0.
    for (uint16_t C = 1; C <= Columns.size(); ++C) {
      if (C > 1) Line += '\t';
      Line += Shown(Columns[C - 1], Cursor.Text(C));
    }
    std::cout << Line << "\n";
  }
}

// -c and --proc: prepares SQL (or a call of the procedure Proc names) with
// the parameters, runs it, prints every result set (or the affected rows),
// then the output parameters.
void RunCommand(dbx::TConnection& Conn, const std::string& Text, bool Proc, const std::vector<std::string>& Texts) {
  std::vector<vdbx::TParam> Params(Texts.size());
  std::string Error;
  // Every command reparses the shared --param texts, so each -c and --proc gets fresh, identical
  // parameters. Errors are ignored because ParseOptions already accepted these texts.
  for (size_t I = 0; I < Texts.size(); ++I) vdbx::ParseParam(Texts[I], Params[I], Error);
  dbx::TCommand Command(Conn);
  if (Proc)
    Command.PrepareProcedure(Text, static_cast<uint16_t>(Params.size()));
  else
    Command.Prepare(Text, static_cast<uint16_t>(Params.size()));
  for (size_t I = 0; I < Params.size(); ++I) {
    const vdbx::TParam& P = Params[I];
    Command.SetParameter(static_cast<uint16_t>(I + 1), P.Kind, P.LogType, P.SubType,
                         P.Null ? nullptr : P.Data.data(), static_cast<uint32_t>(P.Data.size()));
  }
  std::unique_ptr<dbx::TCursor> Cursor = Command.Execute();
  // No cursor means the statement had no result set, so only the affected-row count is printed.
  if (!Cursor) std::cout << "rows affected: " << Command.RowsAffected() << "\n";
  // Prints each result set with a blank line between them, until NextCursor returns none.
  for (bool First = true; Cursor; First = false) {
    if (!First) std::cout << "\n";
    PrintCursor(*Cursor);
    Cursor = Command.NextCursor();
  }
  std::vector<uint8_t> Buffer(65536);
  for (size_t I = 0; I < Params.size(); ++I) {
    const vdbx::TParam& P = Params[I];
    if (P.Kind == dbx::ptInput) continue;
    // Zeroing before each read leaves a terminating zero after a short string, which ParamText's
    // strnlen relies on.
    std::fill(Buffer.begin(), Buffer.end(), 0);
    const bool Set = Command.GetParameter(static_cast<uint16_t>(I + 1), Buffer.data(), static_cast<int32_t>(Buffer.size()));
    // A false from GetParameter prints as NULL.
    std::cout << "param " << I + 1 << ": " << (Set ? vdbx::ParamText(P, Buffer.data(), Buffer.size()) : "NULL") << "\n";
  }
  std::cout.flush();
}

// A catalog step ("\\columns DBA.t"): the metadata's answer, printed as a
// result set.
void RunCatalog(dbx::TConnection& Conn, const std::string& Step) {
  // Splits at the blank CatalogStep inserted. A step with no argument has an empty Argument.
  const size_t Blank = Step.find(' ');
  const std::string Name = Step.substr(0, Blank);
  const std::string Argument = Blank == std::string::npos ? std::string() : Step.substr(Blank + 1);
  dbx::TMetaData Meta(Conn);
  std::unique_ptr<dbx::TCursor> Cursor;
  if (Name == "\\tables")
    Cursor = Meta.Tables("", Argument.empty() ? 0 : static_cast<uint32_t>(std::stoul(Argument)));
  else if (Name == "\\procs")
    Cursor = Meta.Procedures("");
  else if (Name == "\\columns")
    Cursor = Meta.Columns(Argument);
  else if (Name == "\\params")
    Cursor = Meta.ProcedureParams(Argument);
  else
    Cursor = Meta.Indices(Argument);
  PrintCursor(*Cursor);
  std::cout.flush();
}

// NextCommand counts the -c and --proc steps run so far, so each takes the next entry of Commands
// in the order ParseOptions added them.
void RunStep(dbx::TConnection& Conn, const vdbx::TOptions& Options, const std::string& Step, size_t& NextCommand) {
  if (Step == "-c" || Step == "--proc") {
    RunCommand(Conn, Options.Commands[NextCommand++], Step == "--proc", Options.Params);
    return;
  }
  if (Step[0] == '\\') {
    RunCatalog(Conn, Step);
    return;
  }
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
    // Step[10] is the single digit ValidStep allowed, so the level is 0 to 3.
    Conn.SetOption(dbx::coTxnIsoLevel, Step[10] - '0');
  }
  // Every step handled here prints a confirmation, info included, and endl flushes it before any
  // later trace lines on stderr.
  std::cout << Step << ": ok" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  vdbx::TOptions Options;
  std::string Error;
  if (!vdbx::ParseOptions(argc, argv, Options, Error)) {
    std::cerr << "vdbx: " << Error << "\n" << vdbx::UsageText();
    // Exit codes are 2 for a usage error (help text follows the message), 1 for any exception
    // while loading, connecting or running steps, and 0 otherwise.
    return 2;
  }
  if (Options.ShowHelp) {
    std::cout << vdbx::UsageText();
    return 0;
  }
  try {
    // The sink is built on every run but attached only with --trace. It is declared before the
    // library and connection, so it is destroyed after them.
    dbx::TTraceSink Sink([](const std::string& Message) { std::cerr << "trace: " << Message << std::endl; });
    auto Library = dbx::TDriverLibrary::Load(Options.Driver, Options.Export, Options.VendorLib);
    dbx::TConnection Conn(Library);
    // Attaching comes before Connect, so messages from connecting can reach the sink.
    if (Options.Trace) Conn.Check(Sink.Attach(Conn.Interface()));
    Conn.Connect(Options.Database, Options.User, Options.Password);
    std::cout << "connected" << std::endl;
    size_t NextCommand = 0;
    // If a step throws, the remaining steps and the final Disconnect are skipped and the exit code
    // is 1.
    for (const std::string& Step : Options.Steps) RunStep(Conn, Options, Step, NextCommand);
    Conn.Disconnect();
    std::cout << "disconnected" << std::endl;
  } catch (const std::exception& E) {
    std::cerr << "vdbx: " << E.what() << std::endl;
    return 1;
  }
  return 0;
}

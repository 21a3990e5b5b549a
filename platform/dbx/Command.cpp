/*
 * Wraps a driver command so that each failing call throws EDbxError, and hands out its result sets
 * as TCursor objects that share the command's driver library. Take adopts any cursor the driver
 * returns through an out parameter before it checks the result, so a cursor delivered together
 * with a failure is still released. RunQuery uses ExecuteImmediate, RowsAffected and TCursor to
 * turn one statement into a TQueryResult.
 */
#include "dbx/Command.h"

#include "dbx/EDbxError.h"
#include "dbx/ErrorText.h"

namespace dbx {

TCommand::TCommand(TConnection& Conn) : FLibrary(Conn.Library()) {
  // A success that still leaves no command is reported as dbxNotCreated, and the reference is
  // reset first so the failure keeps no half-made command.
  const SQLResult Code = Conn.Interface()->getSQLCommand(FCommand.Out());
  if (Code != dbxSuccess || !FCommand) {
    FCommand.Reset();
    Conn.Check(Code == dbxSuccess ? dbxNotCreated : Code);
  }
}

TCommand::TCommand(std::shared_ptr<TDriverLibrary> Library, TRef<ISQLCommand> Command)
    : FLibrary(std::move(Library)), FCommand(std::move(Command)) {
  if (!FCommand) throw EDbxError(ResultText(dbxNotCreated), dbxNotCreated);
}

// The command's code lives in the library: release it while it is loaded.
TCommand::~TCommand() { FCommand.Reset(); }

void TCommand::Prepare(const std::string& SQL, uint16_t ParamCount) {
  CheckResult(FCommand.Get(), FCommand->prepare(SQL.c_str(), ParamCount));
}

void TCommand::PrepareProcedure(const std::string& Name, uint16_t ParamCount) {
  // The stored-procedure option is set before prepare, so prepare takes Name as a procedure name
  // rather than as SQL text.
  CheckResult(FCommand.Get(), FCommand->SetOption(eoStoredProc, 1));
  CheckResult(FCommand.Get(), FCommand->prepare(Name.c_str(), ParamCount));
}

std::unique_ptr<TCursor> TCommand::Take(SQLResult Code, ISQLCursor* Cursor) {
  // Adopting first means the driver's reference is released even when CheckResult below throws.
  TRef<ISQLCursor> Ref = TRef<ISQLCursor>::Adopt(Cursor);
  if (Code != dbxSuccess && !(Code == dbxUnsupportedType && Ref)) CheckResult(FCommand.Get(), Code);
  if (!Ref) return nullptr;
  return std::make_unique<TCursor>(FLibrary, std::move(Ref));
}

std::unique_ptr<TCursor> TCommand::Execute() {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FCommand->execute(Cursor);
  return Take(Code, Cursor);
}

std::unique_ptr<TCursor> TCommand::ExecuteImmediate(const std::string& SQL) {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FCommand->executeImmediate(SQL.c_str(), Cursor);
  return Take(Code, Cursor);
}

std::unique_ptr<TCursor> TCommand::NextCursor() {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FCommand->getNextCursor(Cursor);
  // Any cursor the driver set alongside dbxNoMoreResults is adopted and dropped at once, so the
  // end of the results gives null instead of an exception.
  if (Code == dbxNoMoreResults) {
    TRef<ISQLCursor>::Adopt(Cursor);
    return nullptr;
  }
  return Take(Code, Cursor);
}

uint32_t TCommand::RowsAffected() {
  uint32_t Rows = 0;
  CheckResult(FCommand.Get(), FCommand->getRowsAffected(Rows));
  return Rows;
}

void TCommand::SetParameter(uint16_t Number, TSTMTParamType Kind, uint16_t LogType, uint16_t SubType,
                            const void* Buffer, uint32_t Length) {
  // Child position, precision and scale are all passed as 0, and a null Buffer sets the null
  // indicator to 1.
  CheckResult(FCommand.Get(), FCommand->setParameter(Number, 0, Kind, LogType, SubType, 0, 0, Length,
                                                     const_cast<void*>(Buffer), Buffer == nullptr ? 1 : 0));
}

bool TCommand::GetParameter(uint16_t Number, void* Value, int32_t Length) {
  int32_t Blank = 0;
  CheckResult(FCommand.Get(), FCommand->getParameter(Number, 0, Value, Length, Blank));
  return Blank == 0;
}

TQueryResult RunQuery(TCommand& Command, const std::string& SQL) {
  TQueryResult Result;
  std::unique_ptr<TCursor> Cursor = Command.ExecuteImmediate(SQL);
  // For a statement without a result set, the count of changed rows is read instead.
  if (!Cursor) {
    Result.RowsAffected = Command.RowsAffected();
    return Result;
  }
  Result.Columns = Cursor->Columns();
  const uint16_t Count = static_cast<uint16_t>(Result.Columns.size());
  while (Cursor->Next()) {
    std::vector<std::optional<std::string>> Row;
    Row.reserve(Count);
    // Columns count from 1, so column C fills Row[C - 1].
    for (uint16_t C = 1; C <= Count; ++C) Row.push_back(Cursor->Text(C));
    Result.Rows.push_back(std::move(Row));
  }
  return Result;
}

}  // namespace dbx

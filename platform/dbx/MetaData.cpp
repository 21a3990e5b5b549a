/*
 * Wraps a connection's metadata interface and turns each catalog question into a cursor. The
 * constructor asks the connection for the interface and reports through the connection's Check
 * when the driver fails or hands back null. Each query passes its filters as C strings (empty
 * meaning no filter) and zero for the kind arguments it does not expose. It then hands the
 * driver's code and cursor to Take, which builds a TCursor sharing this object's driver library.
 */
#include "dbx/MetaData.h"

#include "dbx/ErrorText.h"

namespace dbx {

TMetaData::TMetaData(TConnection& Conn) : FLibrary(Conn.Library()) {
  const SQLResult Code = Conn.Interface()->getSQLMetaData(FMetaData.Out());
  // A success code with a null object is still a failure; it is reported as dbxNotCreated so Check
  // gets a non-zero code.
  if (Code != dbxSuccess || !FMetaData) {
    FMetaData.Reset();
    Conn.Check(Code == dbxSuccess ? dbxNotCreated : Code);
  }
}

// The object's code lives in the library: release it while it is loaded.
TMetaData::~TMetaData() { FMetaData.Reset(); }

std::unique_ptr<TCursor> TMetaData::Take(SQLResult Code, ISQLCursor* Cursor) {
  // The cursor is adopted before any check, so its reference is released even when CheckResult
  // throws.
  TRef<ISQLCursor> Ref = TRef<ISQLCursor>::Adopt(Cursor);
  CheckResult(FMetaData.Get(), Code);
  if (!Ref) CheckResult(FMetaData.Get(), dbxNotCreated);
  return std::make_unique<TCursor>(FLibrary, std::move(Ref));
}

std::unique_ptr<TCursor> TMetaData::Tables(const std::string& Name, uint32_t TableType) {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FMetaData->getTables(Name.c_str(), TableType, Cursor);
  return Take(Code, Cursor);
}

std::unique_ptr<TCursor> TMetaData::Procedures(const std::string& Name) {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FMetaData->getProcedures(Name.c_str(), 0, Cursor);
  return Take(Code, Cursor);
}

std::unique_ptr<TCursor> TMetaData::Columns(const std::string& Table, const std::string& Column) {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FMetaData->getColumns(Table.c_str(), Column.c_str(), 0, Cursor);
  return Take(Code, Cursor);
}

std::unique_ptr<TCursor> TMetaData::ProcedureParams(const std::string& Procedure, const std::string& Param) {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FMetaData->getProcedureParams(Procedure.c_str(), Param.c_str(), Cursor);
  return Take(Code, Cursor);
}

std::unique_ptr<TCursor> TMetaData::Indices(const std::string& Table) {
  ISQLCursor* Cursor = nullptr;
  const SQLResult Code = FMetaData->getIndices(Table.c_str(), 0, Cursor);
  return Take(Code, Cursor);
}

}  // namespace dbx

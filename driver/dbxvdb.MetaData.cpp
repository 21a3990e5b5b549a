/*
 * Answers each metadata request by building a catalog query for its kind and running it in a fresh
 * command of the connection, with names bound as parameters. Every resulting row is loaded into a
 * metadata cursor, which is handed to the caller with one reference. Run holds that path and
 * Execute does the command work. CallOwner and GetCallParams first look up the owner that an
 * unqualified procedure call reaches, then run the parameter query. Failures of the command or the
 * cursor move their error lines here, where getErrorMessageLen and getErrorMessage read them.
 */
#include "driver/dbxvdb.MetaData.h"

#include <cstring>
#include <vector>

#include "driver/dbxvdb.Command.h"
#include "driver/dbxvdb.Connection.h"
#include "driver/dbxvdb.MetaDataCursor.h"
#include "driver/dbxvdb.MetaLayout.h"
#include "driver/dbxvdb.OptionBuffer.h"

namespace vdb {

namespace {

// The owners a call of an unqualified procedure tries: the caller's own
// procedure (the highest creator number), then the one of user number 1.
constexpr const char* kCallOwnerQuery =
    "select user_name from sys.sysprocedure p, sys.sysuserperms u where p.creator=u.user_id and p.proc_name=? "
    "and (u.user_name=? or p.creator=1) order by p.creator desc";

// Turns a null argument into an empty string; an empty pattern filters nothing in the cursor.
std::string Text(const char* Value) { return Value != nullptr ? Value : ""; }

}  // namespace

TSQLMetaDataVDB::TSQLMetaDataVDB(TSQLConnectionVDB* AConnection) : FConnection(AConnection) {}

// ---------------------------------------------------------------------------
// Options

dbx::SQLResult TSQLMetaDataVDB::SetOption(dbx::TSQLMetaDataOption Option, intptr_t) noexcept {
  // The four name options are accepted and their value ignored; every other option is refused.
  switch (Option) {
    case dbx::moCatalogName:
    case dbx::moSchemaName:
    case dbx::moDatabaseName:
    case dbx::moPackageName:
      return dbx::dbxSuccess;
    default:
      return dbx::dbxNotSupported;
  }
}

dbx::SQLResult TSQLMetaDataVDB::GetOption(dbx::TSQLMetaDataOption Option, void* Value, int16_t MaxLength,
                                          int16_t& Length) noexcept {
  return FErrors.Guard([&] {
    TSQLOptionBufferVDB Out(Option, Value, MaxLength);
    switch (Option) {
      case dbx::moCatalogName:
      case dbx::moSchemaName:
      case dbx::moDatabaseName:
      case dbx::moDatabaseVersion:
        Length = Out.WriteText("");
        return dbx::dbxSuccess;
      case dbx::moTransactionIsoLevel: {
        // Passes the caller's buffer and size straight to the connection's isolation level option.
        const dbx::SQLResult Code = FConnection->GetOption(dbx::coTxnIsoLevel, Value, MaxLength, Length);
        // The connection's text explains a refusal.
        if (Code != dbx::dbxSuccess) FErrors.TakeFrom(FConnection->Errors());
        // The connection leaves the length of a fixed-size value unset.
        if (Code == dbx::dbxSuccess) Length = sizeof(int32_t);
        return Code;
      }
      case dbx::moSupportsTransaction:
      case dbx::moProcSupportsCursor:
      case dbx::moProcSupportsCursors:
        // Length reports one byte for each flag.
        Out.WriteBoolean(true);
        Length = 1;
        return dbx::dbxSuccess;
      case dbx::moSupportsTransactions:
        Out.WriteBoolean(false);
        Length = 1;
        return dbx::dbxSuccess;
      // Only a one-byte buffer gets the empty text; any other size still answers success with
      // nothing written and Length left as it was.
      case dbx::moObjectQuoteChar:
        // No quote character: names go to the server as they are.
        if (MaxLength == 1 && Value != nullptr) {
          *static_cast<char*>(Value) = '\0';
          Length = 1;
        }
        return dbx::dbxSuccess;
      default:
        return dbx::dbxNotSupported;
    }
  });
}

// ---------------------------------------------------------------------------
// Requests

dbx::SQLResult TSQLMetaDataVDB::getObjectList(dbx::TSQLObjectType, dbx::ISQLCursor*& Cursor) noexcept {
  Cursor = nullptr;
  return dbx::dbxNotSupported;
}

dbx::SQLResult TSQLMetaDataVDB::getTables(const char* TableName, uint32_t TableType,
                                          dbx::ISQLCursor*& Cursor) noexcept {
  // A table type of 0 asks for ordinary tables; the name is not part of the query but the exact
  // filter on the loaded rows.
  return Run(mkTables, TableType != 0 ? TableType : dbx::tkTable, {}, Text(TableName), Cursor);
}

dbx::SQLResult TSQLMetaDataVDB::getProcedures(const char* ProcedureName, uint32_t ProcType,
                                              dbx::ISQLCursor*& Cursor) noexcept {
  // A procedure type of 0 becomes 1; the name filters the loaded rows, as for tables.
  return Run(mkProcedures, ProcType != 0 ? ProcType : 1, {}, Text(ProcedureName), Cursor);
}

dbx::SQLResult TSQLMetaDataVDB::getColumns(const char* TableName, const char* ColumnName, uint32_t ColType,
                                           dbx::ISQLCursor*& Cursor) noexcept {
  // The table name goes into the query as owner and name via Split; the column name filters the
  // loaded rows.
  return Run(mkColumns, ColType, TSQLObjectNameVDB::Split(Text(TableName)), Text(ColumnName), Cursor);
}

dbx::SQLResult TSQLMetaDataVDB::getProcedureParams(const char* ProcName, const char* ParamName,
                                                   dbx::ISQLCursor*& Cursor) noexcept {
  return Run(mkProcedureParams, 1, TSQLObjectNameVDB::Split(Text(ProcName)), Text(ParamName), Cursor);
}

dbx::SQLResult TSQLMetaDataVDB::getIndices(const char* TableName, uint32_t IndexType,
                                           dbx::ISQLCursor*& Cursor) noexcept {
  // Indexes get no row filter, only the split table name.
  return Run(mkIndices, IndexType, TSQLObjectNameVDB::Split(Text(TableName)), {}, Cursor);
}

dbx::SQLResult TSQLMetaDataVDB::Run(uint8_t Kind, uint32_t Flags, const TSQLObjectNameVDB& Name,
                                    const std::string& Pattern, dbx::ISQLCursor*& Cursor) {
  Cursor = nullptr;
  // The kind and flags are kept even when the request fails below.
  FKind = Kind;
  FFlags = static_cast<int32_t>(Flags);
  return FErrors.Guard([&] {
    // Without a connection the request answers no results, and no error line is added.
    if (!FConnection) return dbx::dbxNoMoreResults;
    TSQLCatalogQueryVDB Query;
    if (!BuildCatalogQuery(Kind, FFlags, Name, Query)) return dbx::dbxNotSupported;
    dbx::TRef<TSQLCommandVDB> Command;
    dbx::TRef<dbx::ISQLCursor> Rows;
    const dbx::SQLResult Code = Execute(Query, Command, Rows);
    if (Code != dbx::dbxSuccess) return Code;
    // Load copies every row, so the command and the catalog cursor can go when this body ends;
    // only the metadata cursor outlives it.
    dbx::TRef<TSQLMetaDataCursorVDB> Meta(new TSQLMetaDataCursorVDB(Kind, FFlags, Pattern));
    const dbx::SQLResult Loaded = Meta->Load(*Command, *Rows);
    if (Loaded != dbx::dbxSuccess) {
      FErrors.TakeFrom(Meta->Errors());
      return Loaded;
    }
    // Detach hands the caller the reference Meta held; on any earlier return Cursor stays null and
    // Meta releases the cursor.
    Cursor = Meta.Detach();
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLMetaDataVDB::Execute(const TSQLCatalogQueryVDB& Query, dbx::TRef<TSQLCommandVDB>& Command,
                                        dbx::TRef<dbx::ISQLCursor>& Rows) {
  dbx::TRef<dbx::ISQLCommand> Made;
  dbx::SQLResult Code = FConnection->getSQLCommand(Made.Out());
  if (Code != dbx::dbxSuccess) return Code;
  // The connection makes only commands of this driver.
  Command = dbx::TRef<TSQLCommandVDB>(static_cast<TSQLCommandVDB*>(Made.Get()));
  // The parameter count matches the values bound below, numbered from 1.
  Code = Command->prepare(Query.Text.c_str(), static_cast<uint16_t>(Query.Values.size()));
  for (size_t I = 0; Code == dbx::dbxSuccess && I < Query.Values.size(); ++I) {
    // Names are host variables: quotes in them stay data.
    std::vector<char> Value(Query.Values[I].begin(), Query.Values[I].end());
    // The bound length counts the terminator: a name "T1" binds 3 bytes.
    Value.push_back('\0');
    Code = Command->setParameter(static_cast<uint16_t>(I + 1), 0, dbx::ptInput, dbx::ltZString, dbx::lstNone, 0, 0,
                                 static_cast<uint32_t>(Value.size()), Value.data(), 0);
  }
  if (Code == dbx::dbxSuccess) Code = Command->execute(Rows.Out());
  // A successful execute without a result set still counts as a failure, with a line so the caller
  // sees why.
  if (Code == dbx::dbxSuccess && !Rows) {
    Command->Errors().Add("The catalog query returned no result set");
    Code = dbx::dbxDriverError;
  }
  if (Code != dbx::dbxSuccess) {
    // The command's lines replace this object's, and Rows is let go so the caller never reads a
    // half-made result.
    FErrors.TakeFrom(Command->Errors());
    Rows.Reset();
  }
  return Code;
}

dbx::SQLResult TSQLMetaDataVDB::CallOwner(const std::string& Name, std::string& Owner) {
  Owner.clear();
  // Binds the procedure name and the connection's login user, in the order of the query's two
  // placeholders.
  TSQLCatalogQueryVDB Query{kCallOwnerQuery, {Name, FConnection->Session()->LoginUser()}};
  dbx::TRef<TSQLCommandVDB> Command;
  dbx::TRef<dbx::ISQLCursor> Rows;
  dbx::SQLResult Code = Execute(Query, Command, Rows);
  if (Code != dbx::dbxSuccess) return Code;
  // The first row's owner, read whole whatever its length.
  Code = Rows->next();
  // No matching procedure: success with an empty owner.
  if (Code == dbx::dbxEOF) return dbx::dbxSuccess;
  uint32_t Length = 0;
  if (Code == dbx::dbxSuccess) Code = Rows->getColumnLength(1, Length);
  // One byte more than the reported length leaves room for the terminator: a 6-byte owner gets a
  // 7-byte buffer.
  std::vector<char> Text(size_t{Length} + 1, '\0');
  int32_t Blank = 0;
  if (Code == dbx::dbxSuccess) Code = Rows->getString(1, Text.data(), Blank);
  if (Code != dbx::dbxSuccess) {
    // Errors of the row reads are collected from the command, which holds the catalog cursor's
    // lines.
    FErrors.TakeFrom(Command->Errors());
    return Code;
  }
  // A NULL owner leaves Owner empty; strnlen stops at the buffer end if no terminator was written.
  if (Blank == 0) Owner.assign(Text.data(), ::strnlen(Text.data(), Text.size()));
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLMetaDataVDB::GetCallParams(TSQLObjectNameVDB& Name, dbx::ISQLCursor*& Cursor) {
  Cursor = nullptr;
  // An owner given by the caller is used as is; only an empty one is looked up.
  if (Name.Owner.empty()) {
    // The lookup runs under Guard so that an exception becomes an error line here; an unfound
    // procedure leaves the owner empty, and the parameter query still runs.
    const dbx::SQLResult Code = FErrors.Guard([&] { return CallOwner(Name.Name, Name.Owner); });
    if (Code != dbx::dbxSuccess) return Code;
  }
  return Run(mkProcedureParams, 1, Name, {}, Cursor);
}

// ---------------------------------------------------------------------------
// Errors

dbx::SQLResult TSQLMetaDataVDB::getErrorMessage(char* Error) noexcept { return FErrors.GetMessage(Error); }

dbx::SQLResult TSQLMetaDataVDB::getErrorMessageLen(int16_t& ErrorLen) noexcept {
  // The metadata object has nothing to trace.
  return FErrors.GetMessageLen(ErrorLen, [](const char*) {});
}

}  // namespace vdb

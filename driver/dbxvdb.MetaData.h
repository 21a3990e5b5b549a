// The metadata object of a connection: tables, procedures, columns,
// procedure parameters and indexes, each answered by a catalog query run
// through a command of the connection and read through a metadata cursor.
#pragma once

#include <cstdint>
#include <string>

#include "dbx/ISQLMetaData.h"
#include "dbx/TInterfacedObject.h"
#include "dbx/TRef.h"
#include "driver/dbxvdb.Errors.h"
#include "driver/dbxvdb.MetaLayout.h"
#include "driver/dbxvdb.ObjectName.h"

namespace vdb {

class TSQLCommandVDB;
class TSQLConnectionVDB;

class TSQLMetaDataVDB final : public dbx::TInterfacedObject<dbx::ISQLMetaData> {
 public:
  // The object keeps its connection alive.
  explicit TSQLMetaDataVDB(TSQLConnectionVDB* AConnection);

  dbx::SQLResult SetOption(dbx::TSQLMetaDataOption Option, intptr_t Value) noexcept override;
  dbx::SQLResult GetOption(dbx::TSQLMetaDataOption Option, void* Value, int16_t MaxLength,
                           int16_t& Length) noexcept override;
  dbx::SQLResult getObjectList(dbx::TSQLObjectType ObjectType, dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getTables(const char* TableName, uint32_t TableType, dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getProcedures(const char* ProcedureName, uint32_t ProcType,
                               dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getColumns(const char* TableName, const char* ColumnName, uint32_t ColType,
                            dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getProcedureParams(const char* ProcName, const char* ParamName,
                                    dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getIndices(const char* TableName, uint32_t IndexType, dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getErrorMessage(char* Error) noexcept override;
  dbx::SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept override;

  // The parameter rows of procedure Name exactly as a call of it resolves
  // the name: the given owner's, or without owner the connected user's own
  // procedure, then the one of user number 1; Name gets the owner found.
  dbx::SQLResult GetCallParams(TSQLObjectNameVDB& Name, dbx::ISQLCursor*& Cursor);

  TSQLErrorsVDB& Errors() { return FErrors; }

 protected:
  // Runs the catalog query of Kind for Name and hands out its cursor,
  // filtered by Pattern when that is not empty.
  dbx::SQLResult Run(uint8_t Kind, uint32_t Flags, const TSQLObjectNameVDB& Name, const std::string& Pattern,
                     dbx::ISQLCursor*& Cursor);
  // Prepares and executes Query in a new command of the connection; a
  // failure takes the command's error lines.
  dbx::SQLResult Execute(const TSQLCatalogQueryVDB& Query, dbx::TRef<TSQLCommandVDB>& Command,
                         dbx::TRef<dbx::ISQLCursor>& Rows);
  // The owner a call of the unqualified procedure Name reaches; empty when
  // there is no such procedure.
  dbx::SQLResult CallOwner(const std::string& Name, std::string& Owner);

 private:
  dbx::TRef<TSQLConnectionVDB> FConnection;
  uint8_t FKind = 0;
  int32_t FFlags = 0;
  TSQLErrorsVDB FErrors;
};

}  // namespace vdb

// Catalog questions of a connection, each answered by a cursor.
#pragma once

#include "dbx/IInterface.h"
#include "dbx/Types.h"

namespace dbx {

class ISQLCursor;

// Methods in the interface's order. A name argument may be null or empty
// (no filter).
class ISQLMetaData : public IInterface {
 public:
  virtual SQLResult SetOption(TSQLMetaDataOption Option, intptr_t Value) noexcept = 0;
  virtual SQLResult GetOption(TSQLMetaDataOption Option, void* Value, int16_t MaxLength,
                              int16_t& Length) noexcept = 0;
  virtual SQLResult getObjectList(TSQLObjectType ObjectType, ISQLCursor*& Cursor) noexcept = 0;
  // TableType: tkTable, tkView, tkSystemTable combined.
  virtual SQLResult getTables(const char* TableName, uint32_t TableType, ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getProcedures(const char* ProcedureName, uint32_t ProcType, ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getColumns(const char* TableName, const char* ColumnName, uint32_t ColType,
                               ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getProcedureParams(const char* ProcName, const char* ParamName,
                                       ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getIndices(const char* TableName, uint32_t IndexType, ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getErrorMessage(char* Error) noexcept = 0;
  virtual SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept = 0;

 protected:
  ~ISQLMetaData() = default;
};

}  // namespace dbx

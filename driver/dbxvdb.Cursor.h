// A driver cursor: the rows of a command's result set, read straight out of
// the statement's current row. Column items, rows and error lines are the
// command's.
#pragma once

#include <cstdint>

#include "dbx/ISQLCursor.h"
#include "dbx/TInterfacedObject.h"
#include "dbx/TRef.h"
#include "driver/dbxvdb.Command.h"

namespace vdb {

class TSQLCursorVDB final : public dbx::TInterfacedObject<dbx::ISQLCursor> {
 public:
  // RowPending: the statement already stands on the result's first row,
  // which the first next delivers; NoRows: the result has none.
  enum TFirstRow : uint8_t { frFetch, frPending, frNoRows };

  TSQLCursorVDB(TSQLCommandVDB* ACommand, TFirstRow AFirstRow);

  dbx::SQLResult SetOption(dbx::TSQLCursorOption Option, intptr_t Value) noexcept override;
  dbx::SQLResult GetOption(dbx::TSQLCursorOption Option, void* Value, int16_t MaxLength,
                           int16_t& Length) noexcept override;
  dbx::SQLResult getErrorMessage(char* Error) noexcept override;
  dbx::SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept override;
  dbx::SQLResult getColumnCount(uint16_t& Columns) noexcept override;
  dbx::SQLResult getColumnNameLength(uint16_t Column, uint16_t& Length) noexcept override;
  dbx::SQLResult getColumnName(uint16_t Column, char* Name) noexcept override;
  dbx::SQLResult getColumnType(uint16_t Column, uint16_t& LogType, uint16_t& SubType) noexcept override;
  dbx::SQLResult getColumnLength(uint16_t Column, uint32_t& Length) noexcept override;
  dbx::SQLResult getColumnPrecision(uint16_t Column, int16_t& Precision) noexcept override;
  dbx::SQLResult getColumnScale(uint16_t Column, int16_t& Scale) noexcept override;
  dbx::SQLResult isNullable(uint16_t Column, int32_t& Nullable) noexcept override;
  dbx::SQLResult isAutoIncrement(uint16_t Column, int32_t& AutoIncrement) noexcept override;
  dbx::SQLResult isReadOnly(uint16_t Column, int32_t& ReadOnly) noexcept override;
  dbx::SQLResult isSearchable(uint16_t Column, int32_t& Searchable) noexcept override;
  dbx::SQLResult isBlobSizeExact(uint16_t Column, int32_t& IsExact) noexcept override;
  dbx::SQLResult next() noexcept override;
  dbx::SQLResult getString(uint16_t Column, char* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getShort(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getLong(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getDouble(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getBcd(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getTimeStamp(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getTime(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getDate(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getBytes(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getBlobSize(uint16_t Column, uint32_t& Length, int32_t& IsBlank) noexcept override;
  dbx::SQLResult getBlob(uint16_t Column, void* Value, int32_t& IsBlank, uint32_t Length) noexcept override;
  dbx::SQLResult getInt64(uint16_t Column, void* Value, int32_t& IsBlank) noexcept override;

 protected:
  // The column of a typed getter: 8 for an unknown number, then WrongType
  // unless its logical type is one of Types; 256 when the command has
  // moved on to another result.
  dbx::SQLResult Column(uint16_t Number, std::initializer_list<uint16_t> Types, dbx::SQLResult WrongType,
                        TSQLColumnVDB*& C);
  // A typed getter: checks, NULL handling (IsBlank), then Write(C).
  template <class F>
  dbx::SQLResult Get(uint16_t Number, std::initializer_list<uint16_t> Types, void* Value, int32_t& IsBlank, F&& Write);
  // The column of a description call (any type).
  template <class F>
  dbx::SQLResult Describe(uint16_t Number, F&& Read);

 private:
  dbx::TRef<TSQLCommandVDB> FCommand;  // counted: the command's statement holds the rows
  uint32_t FGeneration;                // the command's result this cursor reads
  TFirstRow FFirstRow;
};

}  // namespace vdb

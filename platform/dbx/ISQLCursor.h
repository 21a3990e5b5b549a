// A cursor: the rows of an executed command or of a metadata request.
#pragma once

#include "dbx/IInterface.h"
#include "dbx/Types.h"

namespace dbx {

// Methods in the interface's order. Column numbers count from 1. Boolean
// answers are 32-bit (non-zero for true). A getter writes into Value at most
// what the column's reported length (and precision) allow; IsBlank is set
// non-zero for NULL.
class ISQLCursor : public IInterface {
 public:
  virtual SQLResult SetOption(TSQLCursorOption Option, intptr_t Value) noexcept = 0;
  virtual SQLResult GetOption(TSQLCursorOption Option, void* Value, int16_t MaxLength,
                              int16_t& Length) noexcept = 0;
  virtual SQLResult getErrorMessage(char* Error) noexcept = 0;
  virtual SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept = 0;
  virtual SQLResult getColumnCount(uint16_t& Columns) noexcept = 0;
  // Buffer size getColumnName needs.
  virtual SQLResult getColumnNameLength(uint16_t Column, uint16_t& Length) noexcept = 0;
  virtual SQLResult getColumnName(uint16_t Column, char* Name) noexcept = 0;
  virtual SQLResult getColumnType(uint16_t Column, uint16_t& LogType, uint16_t& SubType) noexcept = 0;
  virtual SQLResult getColumnLength(uint16_t Column, uint32_t& Length) noexcept = 0;
  virtual SQLResult getColumnPrecision(uint16_t Column, int16_t& Precision) noexcept = 0;
  virtual SQLResult getColumnScale(uint16_t Column, int16_t& Scale) noexcept = 0;
  virtual SQLResult isNullable(uint16_t Column, int32_t& Nullable) noexcept = 0;
  virtual SQLResult isAutoIncrement(uint16_t Column, int32_t& AutoIncrement) noexcept = 0;
  virtual SQLResult isReadOnly(uint16_t Column, int32_t& ReadOnly) noexcept = 0;
  virtual SQLResult isSearchable(uint16_t Column, int32_t& Searchable) noexcept = 0;
  virtual SQLResult isBlobSizeExact(uint16_t Column, int32_t& IsExact) noexcept = 0;
  // dbxEOF after the last row.
  virtual SQLResult next() noexcept = 0;
  virtual SQLResult getString(uint16_t Column, char* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getShort(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getLong(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getDouble(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getBcd(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getTimeStamp(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getTime(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getDate(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getBytes(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;
  virtual SQLResult getBlobSize(uint16_t Column, uint32_t& Length, int32_t& IsBlank) noexcept = 0;
  // Reads at most Length bytes of the blob into Value.
  virtual SQLResult getBlob(uint16_t Column, void* Value, int32_t& IsBlank, uint32_t Length) noexcept = 0;
  // A 64-bit integer column (ltInt64), exactly; after the interface's
  // older getters, whose order stays.
  virtual SQLResult getInt64(uint16_t Column, void* Value, int32_t& IsBlank) noexcept = 0;

 protected:
  ~ISQLCursor() = default;
};

}  // namespace dbx

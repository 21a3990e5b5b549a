// The cursor of a metadata answer: the catalog query's cursor presented in
// the fixed layout of the answer's kind, with a row counter, the domain
// numbers as logical types and an exact name filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbx/ISQLCursor.h"
#include "dbx/TInterfacedObject.h"
#include "driver/dbxvdb.Command.h"
#include "driver/dbxvdb.Errors.h"
#include "driver/dbxvdb.MetaLayout.h"

namespace vdb {

class TSQLMetaDataCursorVDB final : public dbx::TInterfacedObject<dbx::ISQLCursor> {
 public:
  TSQLMetaDataCursorVDB(uint8_t AKind, int32_t AFlags, std::string APattern);

  // Reads every row of the catalog query (answers are small) that passes
  // the filter, so that each column's length is that of its longest value,
  // whatever type the server described the query column with. A failure
  // leaves the command's error lines in Errors().
  dbx::SQLResult Load(TSQLCommandVDB& Command, dbx::ISQLCursor& Catalog);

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

  TSQLErrorsVDB& Errors() { return FErrors; }

  // The text read for the catalog name, which the catalog has as null.
  static constexpr char kNullText[] = "<NULL>";

 protected:
  // One value of a row: a text for string columns, a number otherwise.
  struct TValue {
    bool Null = true;
    int32_t Number = 0;
    std::string Text;
  };

  // The layout column Number; null (and 8) for a number outside the layout.
  const TSQLMetaColumnVDB* Column(uint16_t Number, dbx::SQLResult& Code) const;
  // The current row's value of column Number; null before the first row
  // and after the last.
  const TValue* Current(uint16_t Number) const;
  // 8 for a number outside the layout, else 5.
  dbx::SQLResult Unsupported(uint16_t Number) const;
  // Query column Number of the catalog cursor's row as text or number.
  static dbx::SQLResult ReadText(dbx::ISQLCursor& Catalog, uint16_t Number, TValue& Value);
  dbx::SQLResult ReadNumber(dbx::ISQLCursor& Catalog, uint16_t Number, TValue& Value);
  // The value of layout column C (numbered Number) in the catalog's row.
  dbx::SQLResult ReadValue(dbx::ISQLCursor& Catalog, uint16_t Number, const TSQLMetaColumnVDB& C, TValue& Value);

 private:
  uint8_t FKind;
  int32_t FFlags;  // kept, not used
  int32_t FRowCount = 0;
  std::string FPattern;
  const std::vector<TSQLMetaColumnVDB>& FLayout;
  std::vector<std::vector<TValue>> FRows;
  std::vector<uint32_t> FLengths;   // per column: the fixed length, or the longest value's bytes
  std::vector<int16_t> FPrecisions; // per column: the catalog's, 0 for fixed lengths
  TSQLErrorsVDB FErrors;
};

}  // namespace vdb

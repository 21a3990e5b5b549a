/*
 * Holds the answer of one catalog request in memory. Load reads every row of the catalog cursor
 * once, through the layout for the request's kind, and keeps the rows that pass the exact name
 * filter. It also widens each text column's length to its longest value. After that the object is
 * a read-only cursor over the copy: next advances a 1-based row counter, and the getters check the
 * column number against the layout, then the column's type, then the current row. Only text and
 * 32-bit integer columns can be read; every other getter refuses.
 */
#include "driver/dbxvdb.MetaDataCursor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "driver/dbxvdb.Values.h"

namespace vdb {

namespace {

// Bytes the catalog name's text takes with its terminator.
constexpr uint32_t kNullTextSize = sizeof TSQLMetaDataCursorVDB::kNullText;

}  // namespace

TSQLMetaDataCursorVDB::TSQLMetaDataCursorVDB(uint8_t AKind, int32_t AFlags, std::string APattern)
    : FKind(AKind), FFlags(AFlags), FPattern(std::move(APattern)), FLayout(MetaLayout(AKind)) {}

// ---------------------------------------------------------------------------
// Loading

dbx::SQLResult TSQLMetaDataCursorVDB::ReadText(dbx::ISQLCursor& Catalog, uint16_t Number, TValue& Value) {
  // A zero-terminated text is read into a buffer one byte longer than its column; a long value is
  // read by its reported size, with no terminator.
  Value = TValue();
  uint16_t LogType = 0, SubType = 0;
  dbx::SQLResult Code = Catalog.getColumnType(Number, LogType, SubType);
  if (Code != dbx::dbxSuccess) return Code;
  int32_t Blank = 0;
  if (LogType == dbx::ltZString) {
    uint32_t Length = 0;
    Code = Catalog.getColumnLength(Number, Length);
    if (Code != dbx::dbxSuccess) return Code;
    // The catalog cursor writes at most its column's length.
    std::vector<char> Buffer(size_t{Length} + 1, '\0');
    Code = Catalog.getString(Number, Buffer.data(), Blank);
    if (Code == dbx::dbxSuccess && Blank == 0) Value.Text.assign(Buffer.data(), ::strnlen(Buffer.data(), Buffer.size()));
  } else if (LogType == dbx::ltBlob) {
    // A computed text (owner, point and name) comes as a long value.
    uint32_t Size = 0;
    Code = Catalog.getBlobSize(Number, Size, Blank);
    // An empty or NULL long value is not fetched and leaves an empty text.
    if (Code == dbx::dbxSuccess && Blank == 0 && Size > 0) {
      Value.Text.resize(Size);
      Code = Catalog.getBlob(Number, Value.Text.data(), Blank, Size);
    }
  } else {
    // Any other catalog type is refused before Null is set.
    return dbx::dbxWrongType;
  }
  Value.Null = Blank != 0;
  // A NULL is also an empty text, so callers need to check only Null.
  if (Value.Null) Value.Text.clear();
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::ReadNumber(dbx::ISQLCursor& Catalog, uint16_t Number, TValue& Value) {
  Value = TValue();
  uint16_t LogType = 0, SubType = 0;
  dbx::SQLResult Code = Catalog.getColumnType(Number, LogType, SubType);
  if (Code != dbx::dbxSuccess) return Code;
  int32_t Blank = 0;
  // Narrower and wider integers are all kept as 32 bits; a 64-bit value outside that range, such
  // as 3000000000, fails with a line naming it and its column.
  if (LogType == dbx::ltInt32) {
    Code = Catalog.getLong(Number, &Value.Number, Blank);
  } else if (LogType == dbx::ltInt16) {
    int16_t Small = 0;
    Code = Catalog.getShort(Number, &Small, Blank);
    Value.Number = Small;
  } else if (LogType == dbx::ltInt64) {
    int64_t Wide = 0;
    Code = Catalog.getInt64(Number, &Wide, Blank);
    if (Code == dbx::dbxSuccess && Blank == 0 &&
        (Wide < std::numeric_limits<int32_t>::min() || Wide > std::numeric_limits<int32_t>::max())) {
      FErrors.Add("The catalog value " + std::to_string(Wide) + " of column " + std::to_string(Number) +
                  " does not fit 32 bits");
      return dbx::dbxDriverError;
    }
    Value.Number = static_cast<int32_t>(Wide);
  } else {
    return dbx::dbxWrongType;
  }
  Value.Null = Blank != 0;
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::ReadValue(dbx::ISQLCursor& Catalog, uint16_t Number,
                                                const TSQLMetaColumnVDB& C, TValue& Value) {
  Value = TValue();
  switch (C.Source) {
    // The catalog name column always holds the fixed text, never NULL, whatever the catalog
    // returns.
    case msNullText:
      Value.Null = false;
      Value.Text = kNullText;
      return dbx::dbxSuccess;
    case msQuery:
      // Query columns are read by the layout's type; ReadText and ReadNumber refuse a catalog type
      // that does not match it.
      return C.LogType == dbx::ltZString ? ReadText(Catalog, Number, Value) : ReadNumber(Catalog, Number, Value);
    case msDomain: {
      const dbx::SQLResult Code = ReadNumber(Catalog, Number, Value);
      // The domain number is turned into a logical type; a NULL domain stays NULL.
      if (!Value.Null) Value.Number = DomainLogType(Value.Number);
      return Code;
    }
    case msPrecision: {
      TValue Domain;
      // The width depends on the domain, read again from the catalog at its fixed column position.
      const dbx::SQLResult Code = ReadNumber(Catalog, kMetaDomainColumn, Domain);
      if (Code != dbx::dbxSuccess) return Code;
      // The declared width of strings and bytes; other types have none.
      const uint16_t Type = DomainLogType(Domain.Null ? -1 : Domain.Number);
      if (Type == dbx::ltZString || Type == dbx::ltBytes) return ReadNumber(Catalog, Number, Value);
      // Other types get a non-null value holding whatever the reset above gave it.
      Value.Null = false;
      return dbx::dbxSuccess;
    }
    default:  // the row counter, and the columns without source
      return dbx::dbxSuccess;
  }
}

dbx::SQLResult TSQLMetaDataCursorVDB::Load(TSQLCommandVDB& Command, dbx::ISQLCursor& Catalog) {
  const dbx::SQLResult Code = FErrors.Guard([&] {
    // First pass: lengths and precisions from the catalog's description, before any row is read.
    // Layout column I + 1 is read from catalog column I + 1, so the query's columns must line up
    // with the layout.
    const size_t Count = FLayout.size();
    FLengths.assign(Count, 0);
    FPrecisions.assign(Count, 0);
    for (size_t I = 0; I < Count; ++I) {
      const TSQLMetaColumnVDB& C = FLayout[I];
      const uint16_t Number = static_cast<uint16_t>(I + 1);
      // A fixed length from the layout wins and skips the catalog's description.
      if (C.FixedLength != 0) {
        FLengths[I] = C.FixedLength;
        continue;
      }
      uint16_t LogType = 0, SubType = 0;
      uint32_t Length = 0;
      int16_t Precision = 0;
      // A column the catalog cannot describe keeps length and precision 0; the row pass below
      // still widens text columns.
      if (Catalog.getColumnType(Number, LogType, SubType) != dbx::dbxSuccess ||
          Catalog.getColumnLength(Number, Length) != dbx::dbxSuccess ||
          Catalog.getColumnPrecision(Number, Precision) != dbx::dbxSuccess)
        continue;
      // A long value's length says nothing of its text.
      if (LogType != dbx::ltBlob) FLengths[I] = Length;
      FPrecisions[I] = Precision;
      // A 32-bit layout column always reports 4 bytes, whatever the catalog column's size.
      if (C.LogType == dbx::ltInt32) FLengths[I] = sizeof(int32_t);
      // The catalog name column must fit its fixed text even if the catalog reports less.
      if (C.Source == msNullText) FLengths[I] = std::max(FLengths[I], kNullTextSize);
    }
    // Filter is a 1-based layout column number; Row[Filter - 1] is the value matched against the
    // pattern.
    const uint16_t Filter = MetaFilterColumn(FKind);
    // One row buffer is reused: push_back copies it, and ReadValue resets each value before
    // filling it.
    std::vector<TValue> Row(Count);
    for (;;) {
      // Only dbxEOF ends the loop normally; any other failure of next or of a read stops Load with
      // that code.
      dbx::SQLResult Step = Catalog.next();
      if (Step == dbx::dbxEOF) break;
      for (size_t I = 0; Step == dbx::dbxSuccess && I < Count; ++I)
        Step = ReadValue(Catalog, static_cast<uint16_t>(I + 1), FLayout[I], Row[I]);
      if (Step != dbx::dbxSuccess) return Step;
      // The match is a byte-for-byte comparison and a NULL never matches: pattern "T1" keeps only
      // rows whose filter column is exactly "T1".
      if (!FPattern.empty() && (Row[Filter - 1].Null || Row[Filter - 1].Text != FPattern)) continue;
      // Every buffer sized from a reported length holds the value.
      for (size_t I = 0; I < Count; ++I)
        if (FLayout[I].LogType == dbx::ltZString)
          FLengths[I] = std::max<uint32_t>(FLengths[I], static_cast<uint32_t>(Row[I].Text.size() + 1));
      // Lengths grow before the row is stored: a 10-character text raises a column length of 8 to
      // 11.
      FRows.push_back(Row);
    }
    return dbx::dbxSuccess;
  });
  // The catalog cursor's lines are its command's.
  if (Code != dbx::dbxSuccess && Command.Errors().Count() > 0) FErrors.TakeFrom(Command.Errors());
  return Code;
}

// ---------------------------------------------------------------------------
// Options, errors, description

const TSQLMetaColumnVDB* TSQLMetaDataCursorVDB::Column(uint16_t Number, dbx::SQLResult& Code) const {
  // Column numbers are 1-based: 0 and anything past the layout answer dbxOutOfRange with a null
  // result.
  if (Number == 0 || Number > FLayout.size()) {
    Code = dbx::dbxOutOfRange;
    return nullptr;
  }
  Code = dbx::dbxSuccess;
  return &FLayout[Number - 1];
}

const TSQLMetaDataCursorVDB::TValue* TSQLMetaDataCursorVDB::Current(uint16_t Number) const {
  // Before the first next and after the last row there is no current row.
  if (FRowCount < 1 || static_cast<size_t>(FRowCount) > FRows.size()) return nullptr;
  // Number is not checked here; every caller passes it through Column first.
  return &FRows[static_cast<size_t>(FRowCount) - 1][Number - 1];
}

// No cursor option can be set or read.
dbx::SQLResult TSQLMetaDataCursorVDB::SetOption(dbx::TSQLCursorOption, intptr_t) noexcept {
  return dbx::dbxNotSupported;
}

dbx::SQLResult TSQLMetaDataCursorVDB::GetOption(dbx::TSQLCursorOption, void*, int16_t, int16_t&) noexcept {
  return dbx::dbxNotSupported;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getErrorMessage(char* Error) noexcept { return FErrors.GetMessage(Error); }

dbx::SQLResult TSQLMetaDataCursorVDB::getErrorMessageLen(int16_t& ErrorLen) noexcept {
  return FErrors.GetMessageLen(ErrorLen, [](const char*) {});
}

dbx::SQLResult TSQLMetaDataCursorVDB::getColumnCount(uint16_t& Columns) noexcept {
  Columns = static_cast<uint16_t>(FLayout.size());
  return dbx::dbxSuccess;
}

// As the data cursor: the buffer getColumnName needs, terminator included.
dbx::SQLResult TSQLMetaDataCursorVDB::getColumnNameLength(uint16_t Column, uint16_t& Length) noexcept {
  dbx::SQLResult Code;
  // Length counts the terminator: a 10-character name gives 11.
  if (const TSQLMetaColumnVDB* C = this->Column(Column, Code)) Length = static_cast<uint16_t>(std::strlen(C->Name) + 1);
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getColumnName(uint16_t Column, char* Name) noexcept {
  if (Name == nullptr) return dbx::dbxInvalidParam;
  dbx::SQLResult Code;
  // Copies the name with its terminator, the size getColumnNameLength reports.
  if (const TSQLMetaColumnVDB* C = this->Column(Column, Code)) std::memcpy(Name, C->Name, std::strlen(C->Name) + 1);
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getColumnType(uint16_t Column, uint16_t& LogType, uint16_t& SubType) noexcept {
  dbx::SQLResult Code;
  if (const TSQLMetaColumnVDB* C = this->Column(Column, Code)) {
    LogType = C->LogType;
    // No metadata column has a subtype.
    SubType = dbx::lstNone;
  }
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getColumnLength(uint16_t Column, uint32_t& Length) noexcept {
  dbx::SQLResult Code;
  // The length comes from Load: the catalog's or the fixed length, widened to the longest loaded
  // text plus its terminator.
  if (this->Column(Column, Code) != nullptr) Length = FLengths[Column - 1];
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getColumnPrecision(uint16_t Column, int16_t& Precision) noexcept {
  dbx::SQLResult Code;
  if (this->Column(Column, Code) != nullptr) Precision = FPrecisions[Column - 1];
  return Code;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getColumnScale(uint16_t, int16_t& Scale) noexcept {
  // Scale and the flags below are fixed answers for any column number, even one out of range.
  Scale = 0;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLMetaDataCursorVDB::isNullable(uint16_t, int32_t& Nullable) noexcept {
  Nullable = 0;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLMetaDataCursorVDB::isAutoIncrement(uint16_t, int32_t& AutoIncrement) noexcept {
  AutoIncrement = 0;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLMetaDataCursorVDB::isReadOnly(uint16_t, int32_t& ReadOnly) noexcept {
  ReadOnly = -1;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLMetaDataCursorVDB::isSearchable(uint16_t, int32_t& Searchable) noexcept {
  Searchable = 0;
  return dbx::dbxSuccess;
}

// Refused for every column, including one out of range.
dbx::SQLResult TSQLMetaDataCursorVDB::isBlobSizeExact(uint16_t, int32_t&) noexcept { return dbx::dbxNotSupported; }

// ---------------------------------------------------------------------------
// Rows

dbx::SQLResult TSQLMetaDataCursorVDB::next() noexcept {
  // The counter stops one past the last row.
  if (static_cast<size_t>(FRowCount) > FRows.size()) return dbx::dbxEOF;
  // With two rows the counter goes to 1 and 2 with success, then to 3 with dbxEOF, where it stays
  // for every later call.
  ++FRowCount;
  return static_cast<size_t>(FRowCount) <= FRows.size() ? dbx::dbxSuccess : dbx::dbxEOF;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getString(uint16_t Column, char* Value, int32_t& IsBlank) noexcept {
  dbx::SQLResult Code;
  const TSQLMetaColumnVDB* C = this->Column(Column, Code);
  if (C == nullptr) return Code;
  // The row counter and the integer columns are not text.
  if (C->Source == msRowCounter || C->LogType != dbx::ltZString) return dbx::dbxWrongType;
  if (Value == nullptr) return dbx::dbxInvalidParam;
  const TValue* V = Current(Column);
  // Without a current row the answer is dbxEOF, and IsBlank is left untouched.
  if (V == nullptr) return dbx::dbxEOF;
  IsBlank = V->Null ? 1 : 0;
  // The column's length counts the longest text and its terminator. The
  // columns the catalog has no source for read as NULL.
  if (!V->Null) std::memcpy(Value, V->Text.c_str(), V->Text.size() + 1);
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getShort(uint16_t Column, void*, int32_t&) noexcept {
  dbx::SQLResult Code;
  const TSQLMetaColumnVDB* C = this->Column(Column, Code);
  if (C == nullptr) return Code;
  // No column of any layout is a 16-bit integer.
  return C->Source == msQuery ? dbx::dbxWrongType : dbx::dbxNotSupported;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getLong(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  dbx::SQLResult Code;
  const TSQLMetaColumnVDB* C = this->Column(Column, Code);
  if (C == nullptr) return Code;
  // Only 32-bit layout columns read here, the row counter among them.
  if (C->LogType != dbx::ltInt32) return dbx::dbxWrongType;
  if (Value == nullptr) return dbx::dbxInvalidParam;
  const TValue* V = Current(Column);
  if (V == nullptr) return dbx::dbxEOF;
  // The row counter has no stored value; it answers the current 1-based row number and is never
  // NULL.
  if (C->Source == msRowCounter) {
    IsBlank = 0;
    Store<int32_t>(Value, FRowCount);
    return dbx::dbxSuccess;
  }
  IsBlank = V->Null ? 1 : 0;
  // A NULL value leaves the caller's buffer as it was.
  if (!V->Null) Store<int32_t>(Value, V->Number);
  return dbx::dbxSuccess;
}

// Every other getter: no layout column has its type.
dbx::SQLResult TSQLMetaDataCursorVDB::Unsupported(uint16_t Number) const {
  // An out-of-range number keeps its dbxOutOfRange; a valid one answers dbxNotSupported.
  dbx::SQLResult Code;
  return Column(Number, Code) == nullptr ? Code : dbx::dbxNotSupported;
}

dbx::SQLResult TSQLMetaDataCursorVDB::getDouble(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }
dbx::SQLResult TSQLMetaDataCursorVDB::getBcd(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }
dbx::SQLResult TSQLMetaDataCursorVDB::getTimeStamp(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }
dbx::SQLResult TSQLMetaDataCursorVDB::getTime(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }
dbx::SQLResult TSQLMetaDataCursorVDB::getDate(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }
dbx::SQLResult TSQLMetaDataCursorVDB::getBytes(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }
dbx::SQLResult TSQLMetaDataCursorVDB::getInt64(uint16_t C, void*, int32_t&) noexcept { return Unsupported(C); }

dbx::SQLResult TSQLMetaDataCursorVDB::getBlobSize(uint16_t C, uint32_t&, int32_t&) noexcept {
  return Unsupported(C);
}

dbx::SQLResult TSQLMetaDataCursorVDB::getBlob(uint16_t C, void*, int32_t&, uint32_t) noexcept {
  return Unsupported(C);
}

}  // namespace vdb

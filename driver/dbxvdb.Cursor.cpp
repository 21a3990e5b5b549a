/*
 * Serves the rows of a command's result set by reading column values straight from the buffers of
 * the statement's current row. Each getter goes through Get or Describe, which call Column. Column
 * first compares the generation captured at construction with the command's, so a cursor left over
 * from an earlier result reports a driver error instead of reading newer data. It then looks the
 * column up and checks its logical type. next either hands out a row the statement already stands
 * on or moves the statement on. Error lines, columns and the statement all belong to the command.
 */
#include "driver/dbxvdb.Cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/dbxvdb.Values.h"

namespace vdb {

namespace {

// Reads the column's buffer as an SQLDATETIME.
SQLDATETIME DateTimeOf(const TSQLColumnVDB& C) { return Load<SQLDATETIME>(C.FData); }

uint32_t MillisecondsOf(const SQLDATETIME& T) {
  // 01:02:03.004500 gives 3600000 + 120000 + 3000 + 4 = 3723004 ms; microseconds below a whole
  // millisecond are dropped.
  return T.hour * 3600000u + T.minute * 60000u + T.second * 1000u + T.microsecond / 1000u;
}

}  // namespace

TSQLCursorVDB::TSQLCursorVDB(TSQLCommandVDB* ACommand, TFirstRow AFirstRow)
    : FCommand(ACommand), FGeneration(ACommand->Generation()), FFirstRow(AFirstRow) {}

dbx::SQLResult TSQLCursorVDB::Column(uint16_t Number, std::initializer_list<uint16_t> Types,
                                     dbx::SQLResult WrongType, TSQLColumnVDB*& C) {
  C = nullptr;
  // The stale check comes before the column lookup, so a closed result never yields a column, even
  // one with a valid number.
  if (FGeneration != FCommand->Generation()) {
    FCommand->Errors().Add("The cursor's result set was closed by its command");
    return dbx::dbxDriverError;
  }
  const dbx::SQLResult Code = FCommand->GetColumn(Number, C);
  if (Code != dbx::dbxSuccess) return Code;
  // An empty Types list accepts any logical type.
  if (Types.size() > 0 && std::find(Types.begin(), Types.end(), C->FLogType) == Types.end()) {
    C = nullptr;
    return WrongType;
  }
  return dbx::dbxSuccess;
}

template <class F>
dbx::SQLResult TSQLCursorVDB::Describe(uint16_t Number, F&& Read) {
  TSQLColumnVDB* C = nullptr;
  // No types are listed, so WrongType can never be returned here.
  const dbx::SQLResult Code = Column(Number, {}, dbx::dbxSuccess, C);
  if (Code != dbx::dbxSuccess) return Code;
  Read(*C);
  return dbx::dbxSuccess;
}

template <class F>
dbx::SQLResult TSQLCursorVDB::Get(uint16_t Number, std::initializer_list<uint16_t> Types, void* Value,
                                  int32_t& IsBlank, F&& Write) {
  return FCommand->Errors().Guard([&] {
    TSQLColumnVDB* C = nullptr;
    const dbx::SQLResult Code = Column(Number, Types, dbx::dbxWrongType, C);
    if (Code != dbx::dbxSuccess) return Code;
    // Value is checked only after the column, so an unknown column or wrong type is reported
    // before a null buffer.
    if (Value == nullptr) return dbx::dbxInvalidParam;
    IsBlank = C->IsNull() ? 1 : 0;
    // For NULL, IsBlank is 1 and Value is left unwritten.
    if (IsBlank == 0) Write(*C);
    return dbx::dbxSuccess;
  });
}

// ---------------------------------------------------------------------------
// Options, errors, description

dbx::SQLResult TSQLCursorVDB::SetOption(dbx::TSQLCursorOption, intptr_t) noexcept { return dbx::dbxNotSupported; }

dbx::SQLResult TSQLCursorVDB::GetOption(dbx::TSQLCursorOption, void*, int16_t, int16_t&) noexcept {
  return dbx::dbxNotSupported;
}

dbx::SQLResult TSQLCursorVDB::getErrorMessage(char* Error) noexcept { return FCommand->getErrorMessage(Error); }

dbx::SQLResult TSQLCursorVDB::getErrorMessageLen(int16_t& ErrorLen) noexcept {
  return FCommand->getErrorMessageLen(ErrorLen);
}

dbx::SQLResult TSQLCursorVDB::getColumnCount(uint16_t& Columns) noexcept {
  // Reports the command's current column count with no generation check.
  Columns = static_cast<uint16_t>(FCommand->ColumnCount());
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLCursorVDB::getColumnNameLength(uint16_t Column, uint16_t& Length) noexcept {
  return Describe(Column, [&](const TSQLColumnVDB& C) {
    // Counts the terminating zero, capped at UINT16_MAX.
    Length = static_cast<uint16_t>(std::min<size_t>(C.Name().size() + 1, UINT16_MAX));
  });
}

dbx::SQLResult TSQLCursorVDB::getColumnName(uint16_t Column, char* Name) noexcept {
  if (Name == nullptr) return dbx::dbxInvalidParam;
  return Describe(Column, [&](const TSQLColumnVDB& C) {
    // Never more than getColumnNameLength reported.
    const size_t N = std::min<size_t>(C.Name().size(), UINT16_MAX - 1);
    std::memcpy(Name, C.Name().data(), N);
    Name[N] = '\0';
  });
}

dbx::SQLResult TSQLCursorVDB::getColumnType(uint16_t Column, uint16_t& LogType, uint16_t& SubType) noexcept {
  return Describe(Column, [&](const TSQLColumnVDB& C) {
    LogType = C.FLogType;
    SubType = C.FSubType;
  });
}

dbx::SQLResult TSQLCursorVDB::getColumnLength(uint16_t Column, uint32_t& Length) noexcept {
  return Describe(Column, [&](const TSQLColumnVDB& C) { Length = C.FLength; });
}

dbx::SQLResult TSQLCursorVDB::getColumnPrecision(uint16_t Column, int16_t& Precision) noexcept {
  return Describe(Column, [&](const TSQLColumnVDB& C) { Precision = C.FPrecision; });
}

dbx::SQLResult TSQLCursorVDB::getColumnScale(uint16_t Column, int16_t& Scale) noexcept {
  return Describe(Column, [&](const TSQLColumnVDB& C) { Scale = C.FScale; });
}

dbx::SQLResult TSQLCursorVDB::isNullable(uint16_t, int32_t& Nullable) noexcept {
  // Reported alike for every column number, without a lookup.
  Nullable = -1;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLCursorVDB::isAutoIncrement(uint16_t, int32_t& AutoIncrement) noexcept {
  AutoIncrement = 0;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLCursorVDB::isReadOnly(uint16_t, int32_t& ReadOnly) noexcept {
  ReadOnly = 0;
  return dbx::dbxSuccess;
}

dbx::SQLResult TSQLCursorVDB::isSearchable(uint16_t Column, int32_t& Searchable) noexcept {
  return Describe(Column, [&](const TSQLColumnVDB& C) {
    // Memo and blob columns give 0; every other type gives -1.
    Searchable = C.DataType() == vtMemo || C.DataType() == vtBlob ? 0 : -1;
  });
}

dbx::SQLResult TSQLCursorVDB::isBlobSizeExact(uint16_t, int32_t& IsExact) noexcept {
  IsExact = -1;
  return dbx::dbxSuccess;
}

// ---------------------------------------------------------------------------
// Rows

dbx::SQLResult TSQLCursorVDB::next() noexcept {
  return FCommand->Errors().Guard([&] {
    TSQLColumnVDB* C = nullptr;
    // A stale cursor calls Column only for its error line and dbxDriverError, and leaves the
    // statement where it stands.
    if (FGeneration != FCommand->Generation()) return Column(1, {}, dbx::dbxSuccess, C);
    if (FFirstRow == frNoRows) return dbx::dbxEOF;
    // The statement already stands on the first row, so the first next returns success without
    // moving it; later calls fetch.
    if (FFirstRow == frPending) {
      FFirstRow = frFetch;
      return dbx::dbxSuccess;
    }
    TAsaSQL* S = FCommand->Statement();
    if (S->Next()) return dbx::dbxSuccess;
    // Next failing with a negative code is an error; any other failure is the end of the rows.
    if (S->LastErrorCode() < 0) {
      FCommand->Errors().Add(S->LastError());
      return dbx::dbxDriverError;
    }
    return dbx::dbxEOF;
  });
}

dbx::SQLResult TSQLCursorVDB::getString(uint16_t Column, char* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltZString}, Value, IsBlank, [&](const TSQLColumnVDB& C) {
    // The text within its column, whatever the row holds after it.
    const size_t N = ::strnlen(reinterpret_cast<const char*>(C.FData), static_cast<size_t>(std::max(C.FSize - 1, 0)));
    std::memcpy(Value, C.FData, N);
    Value[N] = '\0';
  });
}

dbx::SQLResult TSQLCursorVDB::getShort(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltInt16, dbx::ltBoolean}, Value, IsBlank, [&](const TSQLColumnVDB& C) {
    // A one-byte column, such as a boolean, widens its single byte; wider ones are read as two
    // bytes.
    Store<int16_t>(Value, C.FSize == 1 ? int16_t{*C.FData} : Load<int16_t>(C.FData));
  });
}

dbx::SQLResult TSQLCursorVDB::getLong(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltInt32}, Value, IsBlank,
             [&](const TSQLColumnVDB& C) { Store<int32_t>(Value, Load<int32_t>(C.FData)); });
}

dbx::SQLResult TSQLCursorVDB::getDouble(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltFloat}, Value, IsBlank,
             [&](const TSQLColumnVDB& C) { Store<double>(Value, Load<double>(C.FData)); });
}

dbx::SQLResult TSQLCursorVDB::getBcd(uint16_t, void*, int32_t&) noexcept { return dbx::dbxNotSupported; }

dbx::SQLResult TSQLCursorVDB::getTimeStamp(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltSQLTimeStamp}, Value, IsBlank, [&](const TSQLColumnVDB& C) {
    const SQLDATETIME T = DateTimeOf(C);
    // month is stored one lower than the framework's (0 becomes 1), and 123456 microseconds become
    // 123 ms.
    const dbx::TSQLTimeStampRec R{static_cast<int16_t>(T.year), static_cast<uint16_t>(T.month + 1u), T.day, T.hour,
                                  T.minute, T.second, T.microsecond / 1000u};
    Store(Value, R);
  });
}

dbx::SQLResult TSQLCursorVDB::getTime(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  const dbx::SQLResult Code = Get(Column, {dbx::ltTime}, Value, IsBlank,
                                  [&](const TSQLColumnVDB& C) { Store<uint32_t>(Value, MillisecondsOf(DateTimeOf(C))); });
  // A NULL time still writes 0, and Value is non-null here because Get returned success.
  if (Code == dbx::dbxSuccess && IsBlank != 0) Store<uint32_t>(Value, 0);
  return Code;
}

dbx::SQLResult TSQLCursorVDB::getDate(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  const dbx::SQLResult Code = Get(Column, {dbx::ltDate}, Value, IsBlank, [&](const TSQLColumnVDB& C) {
    // trunc drops any fractional part before the shift by kDateDelta, so 40000.75 counts as day
    // 40000.
    const double Days = std::trunc(GetAsaTimeStamp(DateTimeOf(C)).Val);
    Store<int32_t>(Value, static_cast<int32_t>(Days) + kDateDelta);
  });
  // As with time, a NULL date writes 0.
  if (Code == dbx::dbxSuccess && IsBlank != 0) Store<int32_t>(Value, 0);
  return Code;
}

dbx::SQLResult TSQLCursorVDB::getBytes(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltBytes, dbx::ltVarBytes}, Value, IsBlank, [&](const TSQLColumnVDB& C) {
    // The stored length, then the bytes; never past the column's width.
    const uint16_t N = static_cast<uint16_t>(
        std::min<int32_t>(Load<uint16_t>(C.FData), std::max(C.FSize - 2, 0)));
    Store<uint16_t>(Value, N);
    std::memcpy(static_cast<uint8_t*>(Value) + 2, C.FData + 2, N);
  });
}

dbx::SQLResult TSQLCursorVDB::getBlobSize(uint16_t Column, uint32_t& Length, int32_t& IsBlank) noexcept {
  return FCommand->Errors().Guard([&] {
    TSQLColumnVDB* C = nullptr;
    // this-> is needed because the parameter Column hides the member function; a column that is
    // not a blob gives dbxUnsupportedType rather than dbxWrongType.
    const dbx::SQLResult Code = this->Column(Column, {dbx::ltBlob}, dbx::dbxUnsupportedType, C);
    if (Code != dbx::dbxSuccess) return Code;
    IsBlank = C->FBlobStream == nullptr || C->IsNull() ? 1 : 0;
    // A negative stream size reports 0.
    Length = IsBlank != 0 ? 0 : static_cast<uint32_t>(std::max(C->FBlobStream->GetBlobSize(), 0));
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLCursorVDB::getBlob(uint16_t Column, void* Value, int32_t& IsBlank, uint32_t Length) noexcept {
  return Get(Column, {dbx::ltBlob}, Value, IsBlank, [&](const TSQLColumnVDB& C) {
    if (C.FBlobStream == nullptr) {
      IsBlank = 1;
      return;
    }
    // Rewinding means every call reads from the blob's start, up to Length bytes.
    C.FBlobStream->Seek(0, vcl::soBeginning);
    C.FBlobStream->Read(Value, Length);
  });
}

dbx::SQLResult TSQLCursorVDB::getInt64(uint16_t Column, void* Value, int32_t& IsBlank) noexcept {
  return Get(Column, {dbx::ltInt64}, Value, IsBlank,
             [&](const TSQLColumnVDB& C) { Store<int64_t>(Value, Load<int64_t>(C.FData)); });
}

}  // namespace vdb

// The command and cursor helpers over an in-memory command and cursor, for
// what the driver's real cursors never show: logical types it does not
// report (16-bit integers, fixed-length bytes), a fetch that fails half-way
// and a column it cannot describe. Everything else runs over the real
// driver (tests/driver/CommandTest.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dbx/Command.h"
#include "dbx/EDbxError.h"
#include "dbx/TInterfacedObject.h"

namespace {

// One column of the in-memory cursor: its description and one value a row
// (nullopt: NULL), already in the cursor's buffer format.
struct TFakeColumn {
  std::string Name;
  // Get compares this code with the codes each getter accepts, and getBlobSize with ltBlob; a
  // mismatch is refused rather than converted.
  uint16_t LogType;
  uint16_t SubType;
  // Reported as is by getColumnLength; in OtherTypes it is the value's width in bytes, 2 for the
  // 16-bit integer and 3 for the fixed-length bytes.
  uint32_t Length;
  // next() counts rows by the first column's Values alone, so every column needs as many entries
  // as the first for Get to stay in range.
  std::vector<std::optional<std::vector<uint8_t>>> Values;
};

// Copies V's object representation in host byte order, so Bytes(int16_t{-7}) gives the two bytes
// that getShort later copies back out unchanged.
template <class T>
std::vector<uint8_t> Bytes(const T& V) {
  std::vector<uint8_t> R(sizeof V);
  std::memcpy(R.data(), &V, sizeof V);
  return R;
}

// Column numbers start at 1; rows are served from FColumns at index FRow, which starts at -1 so
// that the first next() lands on row 0.
class TFakeCursor final : public dbx::TInterfacedObject<dbx::ISQLCursor> {
 public:
  explicit TFakeCursor(std::vector<TFakeColumn> Columns) : FColumns(std::move(Columns)) {}

  dbx::SQLResult SetOption(dbx::TSQLCursorOption, intptr_t) noexcept override { return dbx::dbxNotSupported; }
  dbx::SQLResult GetOption(dbx::TSQLCursorOption, void*, int16_t, int16_t&) noexcept override {
    return dbx::dbxNotSupported;
  }
  // Copies the message with its terminator, then clears it, so a second read gets an empty string;
  // the buffer must hold getErrorMessageLen plus one.
  dbx::SQLResult getErrorMessage(char* Error) noexcept override {
    std::memcpy(Error, FError.c_str(), FError.size() + 1);
    FError.clear();
    return dbx::dbxSuccess;
  }
  // Excludes the terminator, unlike getColumnNameLength, which adds one for it.
  dbx::SQLResult getErrorMessageLen(int16_t& Length) noexcept override {
    Length = static_cast<int16_t>(FError.size());
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnCount(uint16_t& Columns) noexcept override {
    Columns = static_cast<uint16_t>(FColumns.size());
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnNameLength(uint16_t C, uint16_t& Length) noexcept override {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    Length = static_cast<uint16_t>(Col(C).Name.size() + 1);
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnName(uint16_t C, char* Name) noexcept override {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    std::memcpy(Name, Col(C).Name.c_str(), Col(C).Name.size() + 1);
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnType(uint16_t C, uint16_t& LogType, uint16_t& SubType) noexcept override {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    LogType = Col(C).LogType;
    SubType = Col(C).SubType;
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnLength(uint16_t C, uint32_t& Length) noexcept override {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    Length = Col(C).Length;
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnPrecision(uint16_t, int16_t& Precision) noexcept override {
    Precision = 0;
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getColumnScale(uint16_t, int16_t& Scale) noexcept override {
    Scale = 0;
    return dbx::dbxSuccess;
  }
  // Fixed answers, the same for every column; the column number is not checked, so even column 0
  // succeeds here.
  dbx::SQLResult isNullable(uint16_t, int32_t& V) noexcept override { return Flag(V, -1); }
  dbx::SQLResult isAutoIncrement(uint16_t, int32_t& V) noexcept override { return Flag(V, 0); }
  dbx::SQLResult isReadOnly(uint16_t, int32_t& V) noexcept override { return Flag(V, 0); }
  dbx::SQLResult isSearchable(uint16_t, int32_t& V) noexcept override { return Flag(V, -1); }
  dbx::SQLResult isBlobSizeExact(uint16_t, int32_t& V) noexcept override { return Flag(V, -1); }
  // The planned failure is checked before the end of data: with FailAtRow 1, the first call moves
  // FRow from -1 to 0, the second sees 0 + 1 == 1 and fails, leaving FRow at 0.
  dbx::SQLResult next() noexcept override {
    if (FRow + 1 == FailAtRow) {
      FError = "Error -1: fetch failed\r\n";
      return dbx::dbxDriverError;
    }
    // At the end FRow is not advanced, so the getters keep answering for the last row fetched.
    if (FColumns.empty() || FRow + 1 >= static_cast<int32_t>(FColumns[0].Values.size())) return dbx::dbxEOF;
    ++FRow;
    return dbx::dbxSuccess;
  }
  // Each getter names the logical type codes it accepts; a column of any other code gets
  // dbxWrongType.
  dbx::SQLResult getString(uint16_t C, char* V, int32_t& B) noexcept override { return Get(C, {1}, V, B); }
  dbx::SQLResult getShort(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {4, 5}, V, B); }
  dbx::SQLResult getLong(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {6}, V, B); }
  dbx::SQLResult getDouble(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {7}, V, B); }
  // Refuses every column, whatever its type.
  dbx::SQLResult getBcd(uint16_t, void*, int32_t&) noexcept override { return dbx::dbxNotSupported; }
  dbx::SQLResult getTimeStamp(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {24}, V, B); }
  dbx::SQLResult getTime(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {10}, V, B); }
  dbx::SQLResult getDate(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {2}, V, B); }
  dbx::SQLResult getBytes(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {9, 15}, V, B); }
  dbx::SQLResult getInt64(uint16_t C, void* V, int32_t& B) noexcept override { return Get(C, {18}, V, B); }
  // Only ltBlob columns are sized; for a NULL value Blank is 1 and Length is left as the caller
  // passed it.
  dbx::SQLResult getBlobSize(uint16_t C, uint32_t& Length, int32_t& B) noexcept override {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    if (Col(C).LogType != dbx::ltBlob) return dbx::dbxUnsupportedType;
    const auto& V = Col(C).Values[static_cast<size_t>(FRow)];
    B = V ? 0 : 1;
    if (V) Length = static_cast<uint32_t>(V->size());
    return dbx::dbxSuccess;
  }
  // Copies at most Length bytes, so a buffer shorter than the value receives only its prefix;
  // unlike the other getters, the logical type is not checked.
  dbx::SQLResult getBlob(uint16_t C, void* Value, int32_t& B, uint32_t Length) noexcept override {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    const auto& V = Col(C).Values[static_cast<size_t>(FRow)];
    B = V ? 0 : 1;
    if (V) std::memcpy(Value, V->data(), std::min<size_t>(Length, V->size()));
    return dbx::dbxSuccess;
  }

  // Zero-based row whose fetch fails; -1 never matches, since FRow + 1 is at least 0.
  int32_t FailAtRow = -1;

 private:
  // Accepts 1 to the column count; 0 and anything past the last column are out of range.
  bool Valid(uint16_t C) const { return C >= 1 && C <= FColumns.size(); }
  const TFakeColumn& Col(uint16_t C) const { return FColumns[C - 1]; }
  static dbx::SQLResult Flag(int32_t& V, int32_t Value) {
    V = Value;
    return dbx::dbxSuccess;
  }
  // Blank is 1 for NULL and the buffer is then left untouched; otherwise the whole stored value is
  // copied.
  dbx::SQLResult Get(uint16_t C, std::initializer_list<uint16_t> Types, void* Value, int32_t& Blank) {
    if (!Valid(C)) return dbx::dbxOutOfRange;
    if (std::find(Types.begin(), Types.end(), Col(C).LogType) == Types.end()) return dbx::dbxWrongType;
    const auto& V = Col(C).Values[static_cast<size_t>(FRow)];
    Blank = V ? 0 : 1;
    if (V) std::memcpy(Value, V->data(), V->size());
    return dbx::dbxSuccess;
  }

  std::vector<TFakeColumn> FColumns;
  // Index of the current row; -1 until the first successful next().
  int32_t FRow = -1;
  std::string FError;
};

// Answers every executeImmediate with its cursor (or none and a row count).
class TFakeCommand final : public dbx::TInterfacedObject<dbx::ISQLCommand> {
 public:
  dbx::SQLResult SetOption(dbx::TSQLCommandOption, intptr_t) noexcept override { return dbx::dbxNotSupported; }
  dbx::SQLResult GetOption(dbx::TSQLCommandOption, void*, int16_t, int16_t&) noexcept override {
    return dbx::dbxNotSupported;
  }
  dbx::SQLResult setParameter(uint16_t, uint16_t, dbx::TSTMTParamType, uint16_t, uint16_t, int32_t, int32_t,
                              uint32_t, void*, int32_t) noexcept override {
    return dbx::dbxNotSupported;
  }
  dbx::SQLResult getParameter(uint16_t, uint16_t, void*, int32_t, int32_t&) noexcept override {
    return dbx::dbxNotSupported;
  }
  dbx::SQLResult prepare(const char*, uint16_t) noexcept override { return dbx::dbxSuccess; }
  // The prepared text is not kept, so execute hands out the same cursor and result code as
  // executeImmediate.
  dbx::SQLResult execute(dbx::ISQLCursor*& Cursor) noexcept override { return executeImmediate("", Cursor); }
  // The text "bad" fails with a driver error and a message; any other text returns Result with one
  // more reference, which the caller then holds.
  dbx::SQLResult executeImmediate(const char* SQL, dbx::ISQLCursor*& Cursor) noexcept override {
    Cursor = nullptr;
    if (std::string(SQL) == "bad") {
      FError = "Error -131: Syntax error\r\n";
      return dbx::dbxDriverError;
    }
    // ResultCode is returned even when a cursor is handed out, which lets a test deliver a cursor
    // together with an error code.
    if (Result != nullptr) {
      Result->AddRef();
      Cursor = Result;
    }
    return ResultCode;
  }
  dbx::SQLResult getNextCursor(dbx::ISQLCursor*& Cursor) noexcept override {
    Cursor = nullptr;
    return dbx::dbxNoMoreResults;
  }
  dbx::SQLResult getRowsAffected(uint32_t& Rows) noexcept override {
    // Fixed count, whatever was run.
    Rows = 3;
    return dbx::dbxSuccess;
  }
  dbx::SQLResult close() noexcept override { return dbx::dbxSuccess; }
  dbx::SQLResult getErrorMessage(char* Error) noexcept override {
    std::memcpy(Error, FError.c_str(), FError.size() + 1);
    FError.clear();
    return dbx::dbxSuccess;
  }
  dbx::SQLResult getErrorMessageLen(int16_t& Length) noexcept override {
    Length = static_cast<int16_t>(FError.size());
    return dbx::dbxSuccess;
  }

  // Not held by the command: the tests keep the cursor alive through their own TRef, and each
  // handout adds a reference.
  TFakeCursor* Result = nullptr;
  dbx::SQLResult ResultCode = dbx::dbxSuccess;

 private:
  std::string FError;
};

// Two columns over two rows; the second row's RAW value is NULL, so that a NULL of the bytes type
// is covered too.
std::vector<TFakeColumn> OtherTypes() {
  return {
      {"SMALL", dbx::ltInt16, 0, 2, {Bytes(int16_t{-7}), Bytes(int16_t{300})}},
      {"RAW", dbx::ltBytes, 0, 3, {std::vector<uint8_t>{0x00, 0xab, 0xff}, std::nullopt}},
  };
}

// The 16-bit values come back as decimal text, the bytes as lowercase hex, and the NULL as
// nullopt.
TEST(CommandTest, TypesTheDriverDoesNotReportReadAsText) {
  dbx::TRef<TFakeCommand> Fake(new TFakeCommand);
  dbx::TRef<TFakeCursor> Cursor(new TFakeCursor(OtherTypes()));
  // A plain pointer; the TRef Cursor keeps the object alive for the test.
  Fake->Result = Cursor.Get();
  dbx::TCommand Command(nullptr, Fake);
  const dbx::TQueryResult R = dbx::RunQuery(Command, "select ...");
  ASSERT_EQ(R.Rows.size(), 2u);
  EXPECT_EQ(R.Rows[0], (std::vector<std::optional<std::string>>{"-7", "00abff"}));
  EXPECT_EQ(R.Rows[1], (std::vector<std::optional<std::string>>{"300", std::nullopt}));
}

TEST(CommandTest, FetchFailuresAndUndescribedColumns) {
  dbx::TRef<TFakeCommand> Fake(new TFakeCommand);
  dbx::TRef<TFakeCursor> Cursor(new TFakeCursor(OtherTypes()));
  Fake->Result = Cursor.Get();
  dbx::TCommand Command(nullptr, Fake);
  // Row 0 is fetched and the second fetch fails, so RunQuery throws; the expected text is the
  // cursor's message without its trailing CR LF.
  Cursor->FailAtRow = 1;
  try {
    dbx::RunQuery(Command, "select ...");
    FAIL() << "no exception";
  } catch (const dbx::EDbxError& E) {
    EXPECT_STREQ(E.what(), "Error -1: fetch failed");
  }
  // A column the driver could not describe: the cursor comes all the same,
  // and only that column's value is refused.
  Fake->Result = new TFakeCursor({{"X", dbx::ltBcd, 0, 8, {std::vector<uint8_t>(8, 0)}}});
  // The code comes back together with a cursor: ExecuteImmediate must still return that cursor,
  // and only reading its column fails.
  Fake->ResultCode = dbx::dbxUnsupportedType;
  // Holds a reference to the cursor allocated above, for as long as the test runs.
  dbx::TRef<TFakeCursor> Keep(Fake->Result);
  auto Odd = Command.ExecuteImmediate("select x");
  ASSERT_NE(Odd, nullptr);
  // The cursor's single row, eight zero bytes, is fetched.
  ASSERT_TRUE(Odd->Next());
  try {
    // The column's type is ltBcd, whose value the cursor refuses.
    Odd->Text(1);
    FAIL() << "no exception";
  } catch (const dbx::EDbxError& E) {
    EXPECT_EQ(E.Code(), dbx::dbxUnsupportedType);
  }
  try {
    // There is only one column, so column 2 is out of range.
    Odd->Text(2);
    FAIL() << "no exception";
  } catch (const dbx::EDbxError& E) {
    EXPECT_EQ(E.Code(), dbx::dbxOutOfRange);
  }
}

}  // namespace

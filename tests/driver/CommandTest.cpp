// Commands and cursors of the driver library loaded by file name, used
// through the interfaces and the consumer library: typed parameters both
// ways, every column type, procedures with outputs and several result
// sets, affected rows, the getters' result codes and long values.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "dbx/Command.h"
#include "dbx/EDbxError.h"
#include "dbx/ErrorText.h"
#include "driver/dbxvdb.Command.h"

namespace drivertest {
namespace {

using Row = std::vector<std::optional<std::string>>;

class CommandTest : public DriverTest {
 protected:
  // The driver is loaded by file name, a connection is made with it, and one command is created on
  // that connection.
  void SetUp() override {
    DriverTest::SetUp();
    Library = LoadDriver();
    Conn = std::make_unique<dbx::TConnection>(Library);
    Conn->Connect(ConnectString(), "DBA", "SQL");
    Cmd = std::make_unique<dbx::TCommand>(*Conn);
  }
  // Command, connection and library are released explicitly before the base teardown runs.
  void TearDown() override {
    Cmd.reset();
    Conn.reset();
    Library.reset();
    DriverTest::TearDown();
  }
  void Run(const std::string& SQL) { dbx::RunQuery(*Cmd, SQL); }
  std::vector<Row> Rows(const std::string& SQL) { return dbx::RunQuery(*Cmd, SQL).Rows; }
  // Every row of a cursor as text.
  static std::vector<Row> Read(dbx::TCursor& C) {
    // Columns are numbered from 1. A NULL column comes back from Text as nullopt.
    std::vector<Row> R;
    while (C.Next()) {
      Row Values;
      for (uint16_t I = 1; I <= C.Columns().size(); ++I) Values.push_back(C.Text(I));
      R.push_back(Values);
    }
    return R;
  }
  template <class T>
  void Param(uint16_t N, uint16_t LogType, const T& Value, dbx::TSTMTParamType Kind = dbx::ptInput) {
    // The value's address and sizeof are passed, so T must have exactly the width the log type
    // expects: 2 bytes for ltInt16, 4 for ltInt32, 8 for ltInt64.
    Cmd->SetParameter(N, Kind, LogType, 0, &Value, sizeof Value);
  }
  void Text(uint16_t N, const std::string& S) {
    // The length counts the terminator, so "abc" is passed as 4 bytes.
    Cmd->SetParameter(N, dbx::ptInput, dbx::ltZString, 0, S.c_str(), static_cast<uint32_t>(S.size() + 1));
  }
  void Null(uint16_t N, uint16_t LogType, dbx::TSTMTParamType Kind = dbx::ptInput) {
    // A null pointer with length 0 is how a NULL parameter is given.
    Cmd->SetParameter(N, Kind, LogType, 0, nullptr, 0);
  }
  std::string Errors() { return dbx::ReadErrorMessage(Cmd->Interface()); }

  std::shared_ptr<dbx::TDriverLibrary> Library;
  std::unique_ptr<dbx::TConnection> Conn;
  std::unique_ptr<dbx::TCommand> Cmd;
};

constexpr char kAllTypes[] =
    "create table all_types (id integer primary key, i integer, bi bigint, s varchar(20), d date, t time,"
    " ts timestamp, b bit, f double, bin binary(8), lb long binary, lv long varchar)";

// Every column type goes in through typed parameters and comes back the
// same: 64-bit integers beyond a double's precision, milliseconds of times
// and time stamps, the stored length of bytes (zero bytes included), empty
// long values that are not NULL, and NULL of every type.
TEST_F(CommandTest, EveryColumnTypeRoundTripsThroughParameters) {
  Run(kAllTypes);
  Cmd->Prepare("insert into all_types values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", 12);
  // 2^53+1 = 9007199254740993 is the first integer a double cannot hold exactly. A trip through
  // double would come back as 9007199254740992.
  const int64_t Big = (int64_t{1} << 53) + 1;
  const dbx::TSQLTimeStampRec Stamp{2024, 2, 29, 23, 59, 58, 250};
  // A leading and an inner zero byte make sure the length comes from the size given, not from a
  // terminator. The value reads back as "00ab00".
  const uint8_t Bin[] = {0x00, 0xab, 0x00};
  const uint8_t Long[] = {1, 0, 2};
  const std::string Memo = "a memo of some length";
  Param(1, dbx::ltInt32, int32_t{1});
  Param(2, dbx::ltInt16, int16_t{-7});
  Param(3, dbx::ltInt64, Big);
  Text(4, "abc");
  Param(5, dbx::ltDate, int32_t{738945});  // 2024-02-29
  Param(6, dbx::ltTime, uint32_t{45296789});  // 12:34:56.789
  Param(7, dbx::ltSQLTimeStamp, Stamp);
  Param(8, dbx::ltBoolean, uint8_t{1});
  Param(9, dbx::ltFloat, -0.125);
  Cmd->SetParameter(10, dbx::ptInput, dbx::ltVarBytes, 0, Bin, sizeof Bin);
  // The subtype picks the long column kind: lstBinary for long binary, lstMemo for long varchar.
  Cmd->SetParameter(11, dbx::ptInput, dbx::ltBlob, dbx::lstBinary, Long, sizeof Long);
  Cmd->SetParameter(12, dbx::ptInput, dbx::ltBlob, dbx::lstMemo, Memo.c_str(), static_cast<uint32_t>(Memo.size()));
  EXPECT_EQ(Cmd->Execute(), nullptr);
  EXPECT_EQ(Cmd->RowsAffected(), 1u);

  // The same statement again: NULL everywhere, empty long values.
  Param(1, dbx::ltInt32, int32_t{2});
  // NULL is given as ltInt32 even for columns of other types.
  for (uint16_t N : {2, 3, 4, 5, 6, 7, 8, 9, 10}) Null(N, dbx::ltInt32);
  Cmd->SetParameter(11, dbx::ptInput, dbx::ltBlob, dbx::lstBinary, Long, 0);
  Cmd->SetParameter(12, dbx::ptInput, dbx::ltBlob, dbx::lstMemo, "", 0);
  EXPECT_EQ(Cmd->Execute(), nullptr);

  const dbx::TQueryResult R = dbx::RunQuery(*Cmd, "select * from all_types order by id");
  std::vector<uint16_t> Types;
  for (const dbx::TColumnInfo& C : R.Columns) Types.push_back(C.LogType);
  // The smallint-sized -7 went in as ltInt16, but column i is integer and so reads back as
  // ltInt32.
  EXPECT_EQ(Types, (std::vector<uint16_t>{dbx::ltInt32, dbx::ltInt32, dbx::ltInt64, dbx::ltZString, dbx::ltDate,
                                          dbx::ltTime, dbx::ltSQLTimeStamp, dbx::ltBoolean, dbx::ltFloat,
                                          dbx::ltVarBytes, dbx::ltBlob, dbx::ltBlob}));
  ASSERT_EQ(R.Rows.size(), 2u);
  EXPECT_EQ(R.Rows[0], (Row{"1", "-7", "9007199254740993", "abc", "2024-02-29", "12:34:56.789",
                            "2024-02-29 23:59:58.250", "true", "-0.125", "00ab00", "010002", Memo}));
  EXPECT_EQ(R.Rows[1], (Row{"2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, "", ""}));
  EXPECT_EQ(FileScalar(Db, "select lb is null or lv is null from all_types where id = 2"), "0");
}

// Cursors are opened read-only in blocks; a cursor opened for update (one
// row a fetch) leaves the same bytes in the row the getters read.
TEST_F(CommandTest, ReadOnlyBlocksReadTheSameRowsAsAnUpdateCursor) {
  Run(kAllTypes);
  for (int I = 1; I <= 60; ++I)
    Run("insert into all_types values (" + std::to_string(I) + ", " + std::to_string(I * 7) + ", " +
        std::to_string((int64_t{1} << 40) + I) + ", 'row " + std::to_string(I) +
        "', '2020-01-0" + std::to_string(I % 9 + 1) + "', '10:20:30." + std::to_string(100 + I) +
        "', '2021-03-04 05:06:07." + std::to_string(100 + I) + "', " + std::to_string(I % 2) + ", " +
        std::to_string(I) + ".5, x'0102', " + (I % 3 == 0 ? "null" : "x'ff'") + ", 'text')");
  // A session of the test's own on the same database, beside the driver's.
  auto Session = NewSession("dblib7.dll", vdb::stClient);
  Session->SetClientParams(ConnectString());
  Session->Open();
  // Each row becomes an N or V marker per column, followed by that column's bytes.
  auto Snapshot = [&](bool ReadOnly) {
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(Session.get());
    std::vector<std::string> R;
    EXPECT_TRUE(Q.Open("select * from all_types order by id", {}, ReadOnly));
    while (Q.Next()) {
      std::string Bytes;
      for (int32_t C = 0; C < Q.FieldCount(); ++C) {
        const vdb::TVantorFieldDef* Def = Q.FieldDefs()->Items(C);
        const bool Null = Q.IsFieldNull(C);
        Bytes += Null ? "N" : "V";
        if (Null) continue;
        if (Def->FieldType == vdb::vtBlob) {
          const vcl::Variant V = Q.GetFieldValue(C);
          const auto Data = vcl::VarArrayBytes(V);
          Bytes.append(Data.begin(), Data.end());
        } else if (Def->FieldType == vdb::vtMemo) {
          Bytes += Q.GetFieldValue(C).AsString();
        } else {
          // Fixed-size columns are taken as the raw bytes at Def->Offset in the row buffer. Any
          // difference in what the two kinds of cursor leave there therefore shows.
          Bytes.append(reinterpret_cast<const char*>(Q.RowBuffer() + Def->Offset), static_cast<size_t>(Def->Size));
        }
      }
      R.push_back(Bytes);
    }
    return R;
  };
  const auto Blocks = Snapshot(true);
  EXPECT_EQ(Blocks.size(), 60u);
  // The read-only cursor's rows must equal those of the update cursor, byte for byte.
  EXPECT_EQ(Blocks, Snapshot(false));
  // And the driver reads all of them, in 25-row blocks.
  auto C = Cmd->ExecuteImmediate("select * from all_types order by id");
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(Read(*C).size(), 60u);
}

// Every getter by table: the column number is checked before the type,
// NULL sets IsBlank and writes nothing (getDate and getTime write 0), and
// no refused call touches the buffer.
TEST_F(CommandTest, GetterResultCodes) {
  Run("create table g (s varchar(5), i integer, bi bigint, f double, d date, t time, ts timestamp, b bit,"
      " bin binary(4), lb long binary)");
  Run("insert into g values ('abc', 4, 5000000000, 1.5, '2000-01-01', '10:20:30.400', '2000-01-01 00:00:01',"
      " 1, x'01', x'0203')");
  Run("insert into g values (null, null, null, null, null, null, null, null, null, null)");
  auto C = Cmd->ExecuteImmediate("select * from g");
  ASSERT_NE(C, nullptr);
  // The raw interface is used so that result codes come back instead of exceptions.
  dbx::ISQLCursor* I = C->Interface();

  enum TGetter { gString, gShort, gLong, gInt64, gDouble, gDate, gTime, gStamp, gBytes, gBlob, gBlobSize, gBcd };
  auto Call = [&](TGetter G, uint16_t Col, uint8_t* Buf, int32_t& Blank) -> dbx::SQLResult {
    // Size is copied into Buf only on success, so a refused getBlobSize also leaves Buf untouched.
    uint32_t Size = 0;
    switch (G) {
      case gString: return I->getString(Col, reinterpret_cast<char*>(Buf), Blank);
      case gShort: return I->getShort(Col, Buf, Blank);
      case gLong: return I->getLong(Col, Buf, Blank);
      case gInt64: return I->getInt64(Col, Buf, Blank);
      case gDouble: return I->getDouble(Col, Buf, Blank);
      case gDate: return I->getDate(Col, Buf, Blank);
      case gTime: return I->getTime(Col, Buf, Blank);
      case gStamp: return I->getTimeStamp(Col, Buf, Blank);
      case gBytes: return I->getBytes(Col, Buf, Blank);
      // The length 2 is that of lb's value x'0203'.
      case gBlob: return I->getBlob(Col, Buf, Blank, 2);
      case gBlobSize: {
        const dbx::SQLResult R = I->getBlobSize(Col, Size, Blank);
        if (R == dbx::dbxSuccess) std::memcpy(Buf, &Size, sizeof Size);
        return R;
      }
      case gBcd: return I->getBcd(Col, Buf, Blank);
    }
    return 0;
  };
  struct Case {
    TGetter Getter;
    uint16_t Column;
    dbx::SQLResult Code;
    std::vector<uint8_t> Value;  // the bytes written (first row)
  };
  // B gives the value's bytes in machine order, exactly as a getter would write them.
  auto B = [](auto V) {
    std::vector<uint8_t> R(sizeof V);
    std::memcpy(R.data(), &V, sizeof V);
    return R;
  };
  const dbx::TSQLTimeStampRec Stamp{2000, 1, 1, 0, 0, 1, 0};
  // The date 730120 sits 8825 days before 738945 (2024-02-29): 24 years of 365 days, plus 6 leap
  // days, plus 59 days of January and February. The time 37230400 is 10 h × 3600000 + 20 min ×
  // 60000 + 30400 ms.
  const std::vector<Case> Cases = {
      {gString, 1, 0, {'a', 'b', 'c', 0}},
      {gLong, 2, 0, B(int32_t{4})},
      {gInt64, 3, 0, B(int64_t{5000000000})},
      {gDouble, 4, 0, B(1.5)},
      {gDate, 5, 0, B(int32_t{730120})},
      {gTime, 6, 0, B(uint32_t{37230400})},
      {gStamp, 7, 0, B(Stamp)},
      {gShort, 8, 0, B(int16_t{1})},
      {gBytes, 9, 0, {1, 0, 1}},
      {gBlobSize, 10, 0, B(uint32_t{2})},
      {gBlob, 10, 0, {2, 3}},
      {gLong, 3, dbx::dbxWrongType, {}},  // a 64-bit column is never read as its low half
      {gString, 2, dbx::dbxWrongType, {}},
      {gBytes, 1, dbx::dbxWrongType, {}},
      {gBlob, 9, dbx::dbxWrongType, {}},
      {gBlobSize, 9, dbx::dbxUnsupportedType, {}},
      {gString, 0, dbx::dbxOutOfRange, {}},
      {gString, 11, dbx::dbxOutOfRange, {}},
      {gBlobSize, 11, dbx::dbxOutOfRange, {}},
      {gBcd, 4, dbx::dbxNotSupported, {}},
  };
  // Every getter runs against the first row; the column numbers run 1 to 10.
  ASSERT_TRUE(C->Next());
  for (const Case& K : Cases) {
    SCOPED_TRACE("getter " + std::to_string(K.Getter) + " column " + std::to_string(K.Column));
    // 0xEE and Blank = 77 are markers, so any write by a refused call shows.
    std::vector<uint8_t> Buf(32, 0xEE);
    int32_t Blank = 77;
    EXPECT_EQ(Call(K.Getter, K.Column, Buf.data(), Blank), K.Code);
    if (K.Code != dbx::dbxSuccess) {
      EXPECT_EQ(Blank, 77);
      EXPECT_EQ(Buf, std::vector<uint8_t>(32, 0xEE));
      continue;
    }
    EXPECT_EQ(Blank, 0);
    EXPECT_EQ(std::vector<uint8_t>(Buf.begin(), Buf.begin() + static_cast<ptrdiff_t>(K.Value.size())), K.Value);
    // One byte past the expected value must still be 0xEE.
    EXPECT_EQ(Buf[K.Value.size()], 0xEE) << "nothing written past the value";
  }
  // The second row is all NULL.
  ASSERT_TRUE(C->Next());
  for (const Case& K : Cases) {
    if (K.Code != dbx::dbxSuccess) continue;
    SCOPED_TRACE("NULL: getter " + std::to_string(K.Getter));
    std::vector<uint8_t> Buf(32, 0xEE);
    int32_t Blank = 0;
    EXPECT_EQ(Call(K.Getter, K.Column, Buf.data(), Blank), dbx::dbxSuccess);
    EXPECT_NE(Blank, 0);
    // On NULL, getDate and getTime write a 4-byte zero, and gBlobSize copies its zero Size, so
    // those 4 leading bytes are skipped. Every other getter must leave all 32 bytes as they were.
    const size_t Zeroed = K.Getter == gDate || K.Getter == gTime ? 4 : K.Getter == gBlobSize ? 4 : 0;
    EXPECT_EQ(std::vector<uint8_t>(Buf.begin() + static_cast<ptrdiff_t>(Zeroed), Buf.end()),
              std::vector<uint8_t>(32 - Zeroed, 0xEE));
  }
  // Only the two inserted rows exist.
  EXPECT_FALSE(C->Next());
}

// A procedure with two result sets: both come with all their rows, the
// first row of the second included.
TEST_F(CommandTest, EveryResultSetOfAProcedureWithAllRows) {
  Run("create table t (id integer primary key, name varchar(10))");
  Run("insert into t values (1, 'one'), (2, 'two'), (3, 'three')");
  Run("create procedure p_two(in k integer) begin"
      " select id, name from t where id <= k order by id;"
      " select name from t where id > k order by id desc; end");
  Cmd->Prepare("call p_two(?)", 1);
  // With k = 1, the first set is ids up to 1: (1, one). The second set is names above 1 in
  // descending order: three, two.
  Param(1, dbx::ltInt32, int32_t{1});
  auto First = Cmd->Execute();
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(Read(*First), (std::vector<Row>{{"1", "one"}}));
  auto Second = Cmd->NextCursor();
  ASSERT_NE(Second, nullptr);
  ASSERT_EQ(Second->Columns().size(), 1u);
  EXPECT_EQ(Read(*Second), (std::vector<Row>{{"three"}, {"two"}}));
  // There is no third result set.
  EXPECT_EQ(Cmd->NextCursor(), nullptr);
  // A cursor of an earlier result reads no more.
  EXPECT_THROW(First->Next(), dbx::EDbxError);
}

// Outputs by position among the output, input/output and result
// parameters; a call without a result set runs exactly once, executed.
TEST_F(CommandTest, ProcedureOutputsAndFunctionValues) {
  Run("create table log (n integer)");
  Run("create procedure p_abc(in a integer, out b varchar(20), inout c integer) begin"
      " set b = 'got ' || a; set c = c * 10 + a; insert into log values (a); end");
  Run("create function f_twice(in x integer) returns integer begin return x * 2 end");

  Cmd->Prepare("call p_abc(?, ?, ?)", 3);
  Param(1, dbx::ltInt32, int32_t{6});
  Null(2, dbx::ltZString, dbx::ptOutput);
  // c starts at 4 and a at 6, so the procedure sets c to 4×10+6 = 46.
  Param(3, dbx::ltInt32, int32_t{4}, dbx::ptInputOutput);
  EXPECT_EQ(Cmd->Execute(), nullptr);
  char B[32] = {};
  ASSERT_TRUE(Cmd->GetParameter(2, B, sizeof B));
  EXPECT_STREQ(B, "got 6");
  int32_t C = 0;
  ASSERT_TRUE(Cmd->GetParameter(3, &C, sizeof C));
  EXPECT_EQ(C, 46);
  // An input parameter answers the value it was given.
  int32_t A = 0;
  ASSERT_TRUE(Cmd->GetParameter(1, &A, sizeof A));
  EXPECT_EQ(A, 6);
  // A single row in log shows that the call ran exactly once.
  EXPECT_EQ(Rows("select count(*) from log"), (std::vector<Row>{{"1"}}));
  // A buffer too small for the text is refused, not overrun.
  char Small[4] = {};
  // "got 6" needs 6 bytes with its terminator, more than the 4 given.
  EXPECT_THROW(Cmd->GetParameter(2, Small, sizeof Small), dbx::EDbxError);

  // A call that may return rows, but returns none this time, runs once.
  Run("create procedure p_maybe(in k integer) begin insert into log values (k);"
      " if k > 0 then select k as one; end if; end");
  Cmd->Prepare("call p_maybe(?)", 1);
  Param(1, dbx::ltInt32, int32_t{0});
  // With k = 0 there is no result set, so Execute returns no cursor but the insert still ran.
  EXPECT_EQ(Cmd->Execute(), nullptr);
  Param(1, dbx::ltInt32, int32_t{5});
  auto Rows5 = Cmd->Execute();
  ASSERT_NE(Rows5, nullptr);
  EXPECT_EQ(Read(*Rows5), (std::vector<Row>{{"5"}}));
  Rows5.reset();
  // Two rows for 0 and 5 show that each call inserted exactly once.
  EXPECT_EQ(Rows("select count(*) from log where n in (0, 5)"), (std::vector<Row>{{"2"}}));

  Cmd->Prepare("? = call f_twice(?)", 2);
  // The function's value is parameter 1, marked ptResult, because it stands first in the text.
  Null(1, dbx::ltInt32, dbx::ptResult);
  Param(2, dbx::ltInt32, int32_t{21});
  EXPECT_EQ(Cmd->Execute(), nullptr);
  int32_t V = 0;
  ASSERT_TRUE(Cmd->GetParameter(1, &V, sizeof V));
  // 21×2 = 42.
  EXPECT_EQ(V, 42);
}

TEST_F(CommandTest, RowsAffectedAreThoseOfTheLastExecution) {
  Run("create table t (id integer)");
  Run("insert into t values (1), (2), (3)");
  EXPECT_EQ(dbx::RunQuery(*Cmd, "update t set id = id + 1").RowsAffected, 3u);
  auto C = Cmd->ExecuteImmediate("select * from t");
  ASSERT_NE(C, nullptr);
  // Opening a cursor resets the count left by the update's 3.
  EXPECT_EQ(Cmd->RowsAffected(), 0u);
  C.reset();
  Cmd->Prepare("delete from t where id > ?", 1);
  Param(1, dbx::ltInt32, int32_t{3});
  // After the update the ids are 2, 3 and 4, so "id > 3" deletes one row.
  Cmd->Execute();
  EXPECT_EQ(Cmd->RowsAffected(), 1u);
  Param(1, dbx::ltInt32, int32_t{100});
  Cmd->Execute();
  EXPECT_EQ(Cmd->RowsAffected(), 0u) << "close followed by execute runs again, with a fresh count";
}

// Parameters refused with a code or a text, the parameter left as it was.
TEST_F(CommandTest, ParameterFaultsAnswerCodesAndTexts) {
  Run("create table t (s varchar(10), ts timestamp)");
  Cmd->Prepare("insert into t values (?, ?)", 2);
  dbx::ISQLCommand* I = Cmd->Interface();
  // A fraction of 1000 ms is one past the allowed maximum of 999.
  const dbx::TSQLTimeStampRec Late{2024, 1, 2, 3, 4, 5, 1000};
  EXPECT_EQ(I->setParameter(2, 0, dbx::ptInput, dbx::ltSQLTimeStamp, 0, 0, 0, sizeof Late,
                            const_cast<dbx::TSQLTimeStampRec*>(&Late), 0),
            dbx::dbxDriverError);
  EXPECT_EQ(Errors(), "The fraction 1000 of a time-stamp parameter is above 999 milliseconds\r\n");
  // 2023 is no leap year, so February 29 does not exist.
  const dbx::TSQLTimeStampRec Bad{2023, 2, 29, 0, 0, 0, 0};
  EXPECT_EQ(I->setParameter(2, 0, dbx::ptInput, dbx::ltSQLTimeStamp, 0, 0, 0, sizeof Bad,
                            const_cast<dbx::TSQLTimeStampRec*>(&Bad), 0),
            dbx::dbxDriverError);
  EXPECT_FALSE(Errors().empty());
  char Text[] = {'a', 'b', 'c', 'd'};  // no terminator: the length ends it
  // The length 3 ends the text, so it reads "abc" without a terminator.
  EXPECT_EQ(I->setParameter(1, 0, dbx::ptInput, dbx::ltZString, 0, 0, 0, 3, Text, 0), dbx::dbxSuccess);
  char Bcd[8] = {};
  EXPECT_EQ(I->setParameter(1, 0, dbx::ptInput, dbx::ltBcd, 0, 0, 0, 8, Bcd, 0), dbx::dbxUnsupportedType);
  // Only two markers exist: index 3 is above them and index 0 below them.
  EXPECT_EQ(I->setParameter(3, 0, dbx::ptInput, dbx::ltZString, 0, 0, 0, 3, Text, 0), dbx::dbxOutOfRange);
  EXPECT_EQ(I->setParameter(0, 0, dbx::ptInput, dbx::ltZString, 0, 0, 0, 3, Text, 0), dbx::dbxOutOfRange);
  Null(2, dbx::ltSQLTimeStamp);
  EXPECT_EQ(Cmd->Execute(), nullptr);
  // "abc" is stored, so none of the refused calls disturbed parameter 1.
  EXPECT_EQ(Rows("select s from t"), (std::vector<Row>{{"abc"}}));
}

TEST_F(CommandTest, TenMegabyteBlobThroughGetBlob) {
  Run("create table big (id integer, v long binary)");
  // 10 × 1024 × 1024 = 10485760 bytes. The pattern varies with position, so any misplaced chunk
  // breaks the comparison.
  std::vector<uint8_t> Data(10 * 1024 * 1024);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I * 131 + I / 7);
  Cmd->Prepare("insert into big values (1, ?)", 1);
  Cmd->SetParameter(1, dbx::ptInput, dbx::ltBlob, dbx::lstBinary, Data.data(), static_cast<uint32_t>(Data.size()));
  Cmd->Execute();
  auto C = Cmd->ExecuteImmediate("select v from big");
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(C->Next());
  uint32_t Size = 0;
  int32_t Blank = 1;
  // The size is read first, then getBlob gets a buffer of exactly that length.
  ASSERT_EQ(C->Interface()->getBlobSize(1, Size, Blank), dbx::dbxSuccess);
  ASSERT_EQ(Size, Data.size());
  std::vector<uint8_t> Back(Size);
  ASSERT_EQ(C->Interface()->getBlob(1, Back.data(), Blank, Size), dbx::dbxSuccess);
  EXPECT_EQ(Blank, 0);
  EXPECT_TRUE(Back == Data);
}

// Released in any order, commands keep their connection and cursors their
// command: nothing is used after it is gone.
TEST_F(CommandTest, CommandsKeepTheirConnectionAndCursorsTheirCommand) {
  // The connection object is dropped first, yet the command keeps working.
  Conn.reset();
  Run("create table t (id integer)");
  Run("insert into t values (7)");
  auto C = Cmd->ExecuteImmediate("select id from t");
  ASSERT_NE(C, nullptr);
  // The command is dropped while its cursor is still open; the cursor goes on reading.
  Cmd.reset();
  ASSERT_TRUE(C->Next());
  EXPECT_EQ(C->Text(1), "7");
  EXPECT_FALSE(C->Next());
}

TEST_F(CommandTest, StatementTextsAreStrippedOfTrailingSemicolons) {
  EXPECT_EQ(vdb::TSQLCommandVDB::StripStatement("select * from t;;"), "select * from t");
  // Semicolons are removed only while they end the text; the blank before the second-to-last one
  // stops the removal.
  EXPECT_EQ(vdb::TSQLCommandVDB::StripStatement("select 1 ; ;"), "select 1 ; ") << "a blank stops the removal";
  EXPECT_EQ(vdb::TSQLCommandVDB::StripStatement("select 1  "), "select 1");
  EXPECT_EQ(vdb::TSQLCommandVDB::StripStatement(";"), "");
}

TEST_F(CommandTest, ServerErrorsAndTracesOfACommand) {
  TTraceLog Log;
  // The log is made current before the callback goes in, so the first traced statement already
  // lands in it.
  TTraceLog::Current = &Log;
  ASSERT_EQ(Conn->Interface()->SetOption(dbx::coCallBack, reinterpret_cast<intptr_t>(&TTraceLog::Callback)), 0);
  Run("create table t (id integer)");
  // The trailing semicolon is kept in the trace, since the text is logged as given.
  Cmd->Prepare("select id from t;", 0);
  Cmd->Execute();
  try {
    Run("select x from nowhere");
    FAIL() << "no error";
  } catch (const dbx::EDbxError& E) {
    EXPECT_EQ(E.Code(), dbx::dbxDriverError);
    EXPECT_NE(std::string(E.what()).find("nowhere"), std::string::npos) << E.what();
  }
  // Each statement's text comes before its events; a prepared one shows Prepare, then Open, and
  // the failing one ends in Error.
  EXPECT_EQ(Log.Messages, (std::vector<std::string>{"create table t (id integer)", "VDB - ExecuteImmediate",
                                                     "select id from t;", "VDB - Prepare", "VDB - Open",
                                                     "select x from nowhere", "VDB - Error"}));
}

}  // namespace
}  // namespace drivertest

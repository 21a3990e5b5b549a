// Host values in and out of SQLDA buffers: every host type, indicators,
// truncation, conversions and server variables named by type 600.
#include "StatementFixture.h"

#include <sqlite3.h>

#include "dbsrv/TransactionLog.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace dblibtest {
namespace {

// Fills the fields in order and leaves day_of_week and day_of_year at zero, so only the server's
// conversion can set them. The month is passed zero-based, as the struct holds it: Stamp(2024, 1,
// 29, ...) is 29 February 2024.
SQLDATETIME Stamp(uint16_t y, uint8_t mo0, uint8_t d, uint8_t h, uint8_t mi, uint8_t s, uint32_t us) {
  SQLDATETIME t{};
  t.year = y;
  t.month = mo0;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  t.microsecond = us;
  return t;
}

// The value of an output entry as text, for comparing.
std::string Render(const sqlvar& v) {
  // Masking with DT_TYPES compares only the type part of sqltype. The DT_BINARY layout read here
  // is a 2-byte length followed by that many bytes, and DT_STRING is read up to its terminating
  // zero.
  const void* p = v.sqldata;
  char buf[128];
  switch (v.sqltype & DT_TYPES) {
    case DT_INT: return std::to_string(*static_cast<const int32_t*>(p));
    case DT_UNSINT: return std::to_string(*static_cast<const uint32_t*>(p));
    case DT_BIGINT: return std::to_string(*static_cast<const int64_t*>(p));
    // %g drops trailing zeros, so 7.0 renders as "7" and 2.5 as "2.5", which the case tables rely
    // on.
    case DT_DOUBLE: std::snprintf(buf, sizeof buf, "%g", *static_cast<const double*>(p)); return buf;
    case DT_BIT: return std::to_string(*static_cast<const uint8_t*>(p));
    case DT_STRING: return static_cast<const char*>(p);
    case DT_BINARY: {
      uint16_t n;
      std::memcpy(&n, p, 2);
      std::string hex;
      for (uint16_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const unsigned char*>(p)[2 + i]);
        hex += buf;
      }
      return hex;
    }
    case DT_TIMESTAMP_STRUCT: {
      SQLDATETIME t;
      std::memcpy(&t, p, sizeof t);
      // buf holds 128 bytes, and the longest possible timestamp rendering fits in it.
      std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%06u dow %u doy %u", t.year, t.month, t.day,
                    t.hour, t.minute, t.second, t.microsecond, t.day_of_week, t.day_of_year);
      return buf;
    }
    default: return "?";
  }
}

// Adds a one-value round trip through prepared insert and select statements to the shared
// statement fixture.
class ValuesTest : public StatementTest {
 protected:
  // Stores one value through an input entry into a new table of one column,
  // then reads it back into an output entry.
  std::string RoundTrip(const std::string& decl, int16_t inType, uint16_t inLen,
                        const std::function<void(void*)>& put, int16_t outType, uint16_t outLen,
                        int32_t* fetchCode = nullptr) {
    // A new table per call, named v1, v2, ..., so cases run in one test never see each other's
    // rows.
    std::string table = "v" + std::to_string(++tables_);
    Exec("create table " + table + "(x " + decl + ")");
    Da in(lib, 1);
    in.Entry(0, inType, inLen).Fill();
    put(in[0].sqldata);
    int16_t ins = Prepare("insert into " + table + " values (?)");
    // The insert must report exactly one row, or the read-back below would be checking something
    // else.
    EXPECT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, in.get(), nullptr)) << client->Message();
    EXPECT_EQ(1, SQLCOUNT(client->ca));
    int16_t sel = Prepare("select x from " + table);
    Da out(lib, 1);
    out.Entry(0, outType, outLen).Fill();
    // With an output SQLDA, execute_into fetches the single row of the select straight into out.
    int32_t rc = esql.execute_into(&*client, nullptr, "VDB", &sel, nullptr, out.get());
    // When the caller asks for the code, a failing select is expected, so success is not asserted
    // here.
    if (fetchCode) {
      *fetchCode = rc;
    } else {
      EXPECT_EQ(0, rc) << client->Message();
    }
    // On error the server's message is returned instead of rendering an output buffer that was
    // never written.
    return rc < 0 ? client->Message() : Render(out[0]);
  }
  // Counts the tables made by RoundTrip; each test gets a new fixture, so names restart at v1.
  int tables_ = 0;
};

// Copies the raw bytes of value, so T must have exactly the size of the entry's length (int32_t
// for DT_INT's 4, double for DT_DOUBLE's 8).
template <class T>
std::function<void(void*)> Put(T value) {
  return [value](void* p) { std::memcpy(p, &value, sizeof value); };
}
// Copies s with its terminator, so the entry must be at least strlen(s) + 1 long: "hello" needs 6
// of the 21.
std::function<void(void*)> PutText(const char* s) {
  return [s](void* p) { std::strcpy(static_cast<char*>(p), s); };
}
// Writes the 2-byte length prefix and then the bytes; the 4-byte case "\0\1\2\xff" needs 6 of the
// entry's 10 bytes. The length is taken from std::string::size, so embedded zero bytes are kept.
std::function<void(void*)> PutBytes(std::string bytes) {
  return [bytes](void* p) {
    uint16_t n = static_cast<uint16_t>(bytes.size());
    std::memcpy(p, &n, 2);
    std::memcpy(static_cast<char*>(p) + 2, bytes.data(), bytes.size());
  };
}

TEST_P(ValuesTest, EveryHostTypeInAndOut) {
  // The expected timestamp text shows the struct's conventions. The month and day of year are
  // zero-based, and day of week counts from 0. So 29 February 2024, a Thursday, renders as month
  // 01, dow 4, doy 59. Likewise 31 December 2100 has doy 364 (common year) and 31 December 2000
  // has doy 365 (leap year). String output uses the calendar month, as in "2024-02-29".
  struct Case {
    const char* decl;
    int16_t inType;
    uint16_t inLen;
    std::function<void(void*)> put;
    int16_t outType;
    uint16_t outLen;
    std::string expect;
  } cases[] = {
      {"int", DT_INT, 4, Put<int32_t>(-42), DT_INT, 4, "-42"},
      {"int", DT_INT, 4, Put<int32_t>(7), DT_STRING, 10, "7"},
      {"int", DT_INT, 4, Put<int32_t>(7), DT_DOUBLE, 8, "7"},
      {"unsigned int", DT_UNSINT, 4, Put<uint32_t>(4000000000u), DT_UNSINT, 4, "4000000000"},
      {"bigint", DT_BIGINT, 8, Put<int64_t>(int64_t(1) << 40), DT_BIGINT, 8, "1099511627776"},
      {"double", DT_DOUBLE, 8, Put<double>(2.5), DT_DOUBLE, 8, "2.5"},
      {"double", DT_DOUBLE, 8, Put<double>(2.5), DT_STRING, 20, "2.5"},
      {"bit", DT_BIT, 1, Put<uint8_t>(1), DT_BIT, 1, "1"},
      {"varchar(20)", DT_STRING, 21, PutText("hello"), DT_STRING, 21, "hello"},
      {"varchar(20)", DT_STRING, 21, PutText(" 123 "), DT_INT, 4, "123"},
      {"long binary", DT_BINARY, 10, PutBytes(std::string("\0\1\2\xff", 4)), DT_BINARY, 10, "000102ff"},
      {"timestamp", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(2024, 1, 29, 13, 45, 10, 250000)), DT_TIMESTAMP_STRUCT,
       14, "2024-01-29 13:45:10.250000 dow 4 doy 59"},
      // Day of the year after February: leap, centennial common, quadricentennial leap.
      {"timestamp", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(2024, 2, 1, 0, 0, 0, 0)), DT_TIMESTAMP_STRUCT, 14,
       "2024-02-01 00:00:00.000000 dow 5 doy 60"},
      {"timestamp", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(2100, 11, 31, 0, 0, 0, 0)), DT_TIMESTAMP_STRUCT, 14,
       "2100-11-31 00:00:00.000000 dow 5 doy 364"},
      {"timestamp", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(2000, 11, 31, 0, 0, 0, 0)), DT_TIMESTAMP_STRUCT, 14,
       "2000-11-31 00:00:00.000000 dow 0 doy 365"},
      {"timestamp", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(2024, 1, 29, 13, 45, 10, 250000)), DT_STRING, 40,
       "2024-02-29 13:45:10.250"},
      {"date", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(1899, 11, 30, 0, 0, 0, 0)), DT_STRING, 40, "1899-12-30"},
      {"time", DT_TIMESTAMP_STRUCT, 14, Put(Stamp(0, 0, 0, 10, 30, 0, 0)), DT_STRING, 40, "10:30:00"},
      {"time", DT_STRING, 10, PutText("10:30:00"), DT_TIMESTAMP_STRUCT, 14,
       "0000-00-00 10:30:00.000000 dow 0 doy 0"},
      {"date", DT_STRING, 12, PutText("2000-03-01"), DT_TIMESTAMP_STRUCT, 14,
       "2000-02-01 00:00:00.000000 dow 3 doy 60"},
  };
  // Each case makes its own table through RoundTrip, and SCOPED_TRACE names the failing one by
  // declaration and expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.decl) + " -> " + c.expect);
    EXPECT_EQ(c.expect, RoundTrip(c.decl, c.inType, c.inLen, c.put, c.outType, c.outLen));
  }
}

TEST_P(ValuesTest, ImpossibleConversionsAnswerTheServerError) {
  struct Case {
    const char* decl;
    int16_t inType;
    uint16_t inLen;
    std::function<void(void*)> put;
    int16_t outType;
    uint16_t outLen;
    int32_t code;
  } cases[] = {
      {"varchar(20)", DT_STRING, 21, PutText("abc"), DT_INT, 4, -157},
      {"double", DT_DOUBLE, 8, Put<double>(3e10), DT_INT, 4, -158},
      {"bigint", DT_BIGINT, 8, Put<int64_t>(-1), DT_UNSINT, 4, -158},
      {"varchar(20)", DT_STRING, 21, PutText("not a date"), DT_TIMESTAMP_STRUCT, 14, -157},
      {"long binary", DT_BINARY, 10, PutBytes("ab"), DT_DOUBLE, 8, -157},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decl);
    int32_t rc = 0;
    // Passing &rc turns off RoundTrip's success check. The returned text is ignored because only
    // the fetch or insert code matters here.
    RoundTrip(c.decl, c.inType, c.inLen, c.put, c.outType, c.outLen, &rc);
    EXPECT_EQ(c.code, rc);
  }
  // An impossible date-time structure is refused on the way in.
  Exec("create table d(x timestamp)");
  int16_t ins = Prepare("insert into d values (?)");
  Da in(lib, 1);
  in.Entry(0, DT_TIMESTAMP_STRUCT, 14).Fill();
  // Month 1 is February because months are zero-based, and 2023 is a common year.
  SQLDATETIME bad = Stamp(2023, 1, 29, 0, 0, 0, 0);  // 29 February 2023
  std::memcpy(in[0].sqldata, &bad, sizeof bad);
  // The insert itself fails, so no select is attempted for this case.
  EXPECT_EQ(-157, esql.execute_into(&*client, nullptr, "VDB", &ins, in.get(), nullptr));
}

// A value outside its column's declared type is refused whole, with the
// code a client can tell apart, and nothing is stored.
TEST_P(ValuesTest, ValuesOutsideTheDeclaredTypeAreRefused) {
  // Values are written as SQL literals, so the server, not the host-type conversion, checks the
  // column's bounds.
  const struct {
    const char* decl;
    const char* value;
    int32_t code;
  } cases[] = {
      {"tinyint", "256", -158},
      {"tinyint", "-1", -158},
      {"unsigned int", "-1", -158},
      {"unsigned int", "4294967296", -158},
      {"unsigned smallint", "65536", -158},
      {"bit", "2", -158},
      {"varchar(3)", "'abcd'", -638},
  };
  int table = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.decl) + " " + c.value);
    std::string name = "r" + std::to_string(++table);
    Exec("create table " + name + "(x " + c.decl + ")");
    // The out-of-range insert must fail with the listed code.
    EXPECT_EQ(c.code, client->Exec("insert into " + name + " values (" + c.value + ")")) << client->Message();
    // Inserting 1 is valid for each declared type, bit and varchar(3) included, so this row must
    // be stored.
    EXPECT_EQ(0, client->Exec("insert into " + name + " values (1)")) << "the bounds' inside is kept";
    Exec("commit");
    // A count of 1 shows the refused insert left nothing behind.
    EXPECT_EQ("1", Beside("select count(*) from " + name));
  }
}

// A cast to a kind of a narrower range than the store's integers answers
// the error a column of that kind answers; its bounds and null pass.
TEST_P(ValuesTest, CastsToNarrowKindsAreKeptToTheirRange) {
  // One row with n = 3, so each expression is evaluated once. For example, n * 100 = 300 overflows
  // tinyint, while n * 85 = 255 is its upper bound.
  Exec("create table k(n int)");
  Exec("insert into k values (3)");
  Exec("commit");
  const struct {
    const char* expression;
    const char* result;
  } cases[] = {
      {"cast(300 as tinyint)", "code -158"},
      {"cast(-1 as tinyint)", "code -158"},
      {"cast('256' as tinyint)", "code -158"},
      {"cast(n * 100 as tinyint)", "code -158"},
      {"cast(0 as tinyint)", "0"},
      {"cast(255 as tinyint)", "255"},
      {"cast(n * 85 as tinyint)", "255"},
      {"cast(null as tinyint)", ""},
      {"cast(2 as bit)", "code -158"},
      {"cast(1 as bit)", "1"},
      {"cast(65536 as unsigned smallint)", "code -158"},
      {"cast(65535 as unsigned smallint)", "65535"},
      {"cast(-1 as unsigned int)", "code -158"},
      {"cast(4294967296 as unsigned int)", "code -158"},
      {"cast(4294967295 as unsigned int)", "4294967295"},
      {"cast(-1 as unsigned bigint)", "code -158"},
      {"cast(9223372036854775807 as unsigned bigint)", "9223372036854775807"},
      {"cast(cast(200 as tinyint) + 100 as tinyint)", "code -158"},
      {"1 + cast(n as tinyint) * 2", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    // Query renders an error as "code <n>" and NULL as an empty string, as the expected results
    // show. The last case evaluates 1 + 3 * 2 = 7 after the narrowing cast passes.
    EXPECT_EQ(c.result, Query(std::string("select ") + c.expression + " from k"));
  }
}

TEST_P(ValuesTest, TruncationWarnsAndIndicatesTheFullLength) {
  Exec("create table t(s varchar(20), b long binary)");
  // The bytes as a literal of each backend's own SQL.
  Exec(std::string("insert into t values ('abcdefghij', ") +
       (OnPostgres() ? "'\\x00010203040506'" : "x'00010203040506'") + ")");
  int16_t sel = Prepare("select s, b from t");
  Da out(lib, 2);
  // A 5-byte string entry holds 4 characters plus the terminator, giving "abcd" with indicator 10.
  // A 5-byte binary entry holds the 2-byte length plus 3 bytes, giving "000102" with indicator 7.
  out.Entry(0, DT_STRING, 5).Entry(1, DT_BINARY, 5).Fill();
  EXPECT_EQ(SQLE_TRUNCATED, esql.execute_into(&*client, nullptr, "VDB", &sel, nullptr, out.get()));
  EXPECT_EQ("abcd", out.Text(0));
  EXPECT_EQ(10, out.Ind(0));
  EXPECT_EQ("000102", Render(out[1]));
  EXPECT_EQ(7, out.Ind(1));
  // Through a cursor the same.
  ASSERT_EQ(0, OpenCursor("c", sel));
  // Fetching relative 1 from a newly opened cursor reads the first row, with the same truncation
  // code and full-length indicator as execute_into.
  EXPECT_EQ(SQLE_TRUNCATED, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, out.get(), nullptr, 0));
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  EXPECT_EQ(10, out.Ind(0));
}

TEST_P(ValuesTest, NullsTravelThroughIndicators) {
  Exec("create table t(a int, b varchar(10))");
  int16_t ins = Prepare("insert into t values (?, ?)");
  Da in(lib, 2);
  in.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 11).Fill();
  *in[0].sqlind = -1;
  // The second value is "x", so this row is found by b = 'x' with a NULL in a.
  std::strcpy(static_cast<char*>(in[1].sqldata), "x");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, in.get(), nullptr));
  // An output-only parameter mark (bit 15 set, bit 14 clear) reads as NULL too.
  *in[0].sqlind = 0;
  *in[1].sqlind = static_cast<int16_t>(0x8000);
  *static_cast<int32_t*>(in[0].sqldata) = 5;
  // The second row has a = 5, and b must be stored as NULL because of its indicator mark.
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, in.get(), nullptr));
  Exec("commit");
  // These counts show each indicator case stored exactly one row.
  EXPECT_EQ("1", Beside("select count(*) from t where a is null and b = 'x'"));
  EXPECT_EQ("1", Beside("select count(*) from t where a = 5 and b is null"));

  int16_t sel = Prepare("select a from t where b = 'x'");
  Da out(lib, 1);
  out.Entry(0, DT_INT, 4).Fill();
  // The stored NULL comes back as indicator -1; the data buffer is not checked.
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &sel, nullptr, out.get()));
  EXPECT_EQ(-1, out.Ind(0));
  // The same NULL read into an entry of a Da built with false as its third argument must fail with
  // -181 instead of succeeding.
  Da noInd(lib, 1, false);
  noInd.Entry(0, DT_INT, 4).Fill();
  EXPECT_EQ(-181, esql.execute_into(&*client, nullptr, "VDB", &sel, nullptr, noInd.get()));
  // Fewer values than host variables.
  Da one(lib, 1);
  one.Entry(0, DT_INT, 4).Fill();
  // The insert has two parameter marks, so one entry, or no input SQLDA at all, is refused with
  // -188.
  EXPECT_EQ(-188, esql.execute_into(&*client, nullptr, "VDB", &ins, one.get(), nullptr));
  EXPECT_EQ(-188, esql.execute_into(&*client, nullptr, "VDB", &ins, nullptr, nullptr));
  Da noData(lib, 2);
  // These entries get types and lengths but are never Filled, and execute_into must refuse them
  // with SQLE_INVALID_PARAMETER.
  noData.Entry(0, DT_INT, 4).Entry(1, DT_INT, 4);
  EXPECT_EQ(SQLE_INVALID_PARAMETER, esql.execute_into(&*client, nullptr, "VDB", &ins, noData.get(), nullptr));
}

TEST_P(ValuesTest, ExecuteIntoCountsRowsAndRefusesManyRows) {
  // The counts below assume rows with n from 1 to 5. The update touches n = 3, 4 and 5, and the
  // delete removes n = 1 before n = 3 is selected.
  NumberedRows(5);
  struct Case {
    const char* sql;
    int32_t code;
    int32_t count;
  } cases[] = {
      {"update t set s = 'x' where n > 2", 0, 3},
      {"delete from t where n = 1", 0, 1},
      {"select n from t where n = 3", 0, 1},
      {"select n from t where n = 99", SQLE_NOTFOUND, 0},
      {"select n from t", -185, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    int16_t s = Prepare(c.sql);
    Da out(lib, 1);
    out.Entry(0, DT_INT, 4).Fill();
    // A select that matches several rows cannot go into one output row, so it gets -185.
    EXPECT_EQ(c.code, esql.execute_into(&*client, nullptr, "VDB", &s, nullptr, out.get()));
    // SQLCOUNT is checked only when no error is expected.
    if (c.code >= 0) {
      EXPECT_EQ(c.count, SQLCOUNT(client->ca));
    }
  }
  // Two statements in one Exec leave the count of the last one, 1.
  EXPECT_EQ(0, client->Exec("insert into t values (10, 'a'); insert into t values (11, 'b')"));
  EXPECT_EQ(1, SQLCOUNT(client->ca));
}

TEST_P(ValuesTest, ServerVariablesStandForValues) {
  Exec("create table t(a int, b varchar(40))");
  Exec("create variable greeting varchar(40)");
  Exec("set greeting = 'hello'");
  // The variable reads its own value, so it ends as 'hello world' for both inserts.
  Exec("set greeting = greeting || ' world'");
  int16_t ins = Prepare("insert into t values (1, greeting)");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, nullptr, nullptr));
  // Type 600: the entry's data names the variable whose value is used.
  int16_t ins2 = Prepare("insert into t values (2, ?)");
  Da in(lib, 1);
  in.Entry(0, DT_VARIABLE, 30).Fill();
  // The name is written in upper case but refers to the variable created in lower case.
  std::strcpy(static_cast<char*>(in[0].sqldata), "GREETING");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins2, in.get(), nullptr)) << client->Message();
  Exec("commit");
  // Both the literal reference and the type-600 entry stored 'hello world'.
  EXPECT_EQ("2", Beside("select count(*) from t where b = 'hello world'"));
  // Variables belong to their connection.
  auto other = Connect();
  // The other connection never created greeting, so referring to it fails with -143.
  EXPECT_EQ(-143, other->Exec("insert into t values (3, greeting)")) << other->Message();
  Exec("drop variable greeting");
  // Dropping an already dropped variable gives -260.
  EXPECT_EQ(-260, client->Exec("drop variable greeting"));
  std::strcpy(static_cast<char*>(in[0].sqldata), "greeting");
  // Naming a dropped variable through a type-600 entry gives the same -260.
  EXPECT_EQ(-260, esql.execute_into(&*client, nullptr, "VDB", &ins2, in.get(), nullptr));
}

// The transaction log is the record a copy of the database is brought up to
// date from: values given through host variables replay exactly as they
// were bound, doubles to the last bit and bytes that are no text included.
// A copy of the database as it stands now, before the log's later records.
sqlite3* CopyOfDatabase(const std::string& Db, const std::string& Copy) {
  // Copies the database through the SQLite backup API. The source is opened read-only, and a step
  // of -1 copies every page at once, so SQLITE_DONE is expected. The caller owns the returned
  // handle and must close it.
  sqlite3* H = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(Copy.c_str(), &H));
  sqlite3* Source = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(Db.c_str(), &Source, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_backup* B = sqlite3_backup_init(H, "main", Source, "main");
  EXPECT_NE(nullptr, B);
  EXPECT_EQ(SQLITE_DONE, sqlite3_backup_step(B, -1));
  sqlite3_backup_finish(B);
  sqlite3_close(Source);
  return H;
}

TEST_P(ValuesTest, TheTransactionLogReplaysBoundValuesExactly) {
  SKIP_ON_POSTGRESQL("embedded-only: transaction log");
  // The copy is taken before the table exists, so replay has to create it too.
  sqlite3* H = CopyOfDatabase(db, dir.File("copy.db"));
  Exec("create table w(d double, s varchar(20), b long binary, i bigint, z int)");
  Exec("commit");
  Da in(lib, 5);
  in.Entry(0, DT_DOUBLE, 8).Entry(1, DT_STRING, 21).Entry(2, DT_BINARY, 10).Entry(3, DT_BIGINT, 8);
  in.Entry(4, DT_INT, 4).Fill();
  const double D = 0.1 + 0.2;  // 0.30000000000000004: no 15-digit literal
  std::memcpy(in[0].sqldata, &D, sizeof D);
  // The embedded quote must survive however the log writes strings.
  std::strcpy(static_cast<char*>(in[1].sqldata), "it's");
  const uint16_t Length = 4;
  std::memcpy(in[2].sqldata, &Length, 2);
  // The bytes include a zero, a quote and 0xff, so they cannot pass as plain text.
  std::memcpy(static_cast<char*>(in[2].sqldata) + 2, "\0\1'\xff", 4);
  const int64_t I = INT64_MIN;
  std::memcpy(in[3].sqldata, &I, sizeof I);
  *in[4].sqlind = -1;
  int16_t ins = Prepare("insert into w values (?, ?, ?, ?, ?)");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, in.get(), nullptr)) << client->Message();
  ASSERT_EQ(0, lib.dbpp_commit(&client->ca, 0));

  // Applies the log's records to the copy taken before this test's statements.
  vdbsrv::TransactionLog::Replay(H, dir.File("test.log"));
  sqlite3_stmt* St = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(H, "select d, s, hex(b), i, z is null from w", -1, &St, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(St));
  const double Back = sqlite3_column_double(St, 0);
  // A bitwise compare, because equality by value would also accept a nearby double.
  EXPECT_EQ(0, std::memcmp(&Back, &D, sizeof D)) << Back;
  EXPECT_STREQ("it's", reinterpret_cast<const char*>(sqlite3_column_text(St, 1)));
  // 27 is the quote byte written at offset 2.
  EXPECT_STREQ("000127FF", reinterpret_cast<const char*>(sqlite3_column_text(St, 2)));
  EXPECT_EQ(I, sqlite3_column_int64(St, 3));
  // Column z was bound with indicator -1 and must replay as NULL.
  EXPECT_EQ(1, sqlite3_column_int(St, 4));
  EXPECT_EQ(SQLITE_DONE, sqlite3_step(St));
  sqlite3_finalize(St);
  sqlite3_close(H);
}

// The text of a query's rows, for comparing two databases.
std::string Rows(sqlite3* H, const char* Sql) {
  // Joins columns with '|' and ends rows with a newline, writing SQL NULL as "NULL". Two databases
  // therefore match only if every value and the row order agree.
  sqlite3_stmt* St = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(H, Sql, -1, &St, nullptr)) << sqlite3_errmsg(H);
  std::string Text;
  while (sqlite3_step(St) == SQLITE_ROW) {
    for (int C = 0; C < sqlite3_column_count(St); ++C) {
      const unsigned char* V = sqlite3_column_text(St, C);
      Text += V ? reinterpret_cast<const char*>(V) : "NULL";
      Text += C + 1 < sqlite3_column_count(St) ? "|" : "\n";
    }
  }
  // sqlite3_finalize accepts the null statement left by a failed prepare.
  sqlite3_finalize(St);
  return Text;
}

// A transaction whose record is far longer than the log's buffers grow by,
// with a value longer than any of them, replays whole and in order; and a
// transaction after it still gets a record of its own.
TEST_P(ValuesTest, TheTransactionLogReplaysALongTransactionWhole) {
  SKIP_ON_POSTGRESQL("embedded-only: transaction log");
  sqlite3* H = CopyOfDatabase(db, dir.File("copy.db"));
  Exec("create table w(i int, s varchar(300), b long binary)");
  Exec("commit");
  Da in(lib, 3);
  // The long-binary entry uses a 4-byte length prefix, written at offset 0 before the bytes.
  in.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 301).Entry(2, DT_LONGBINARY, 65535).Fill();
  int16_t ins = Prepare("insert into w values (?, ?, ?)");
  auto Insert = [&](int32_t I, size_t Text, uint32_t Bytes) {
    std::memcpy(in[0].sqldata, &I, sizeof I);
    // Each row's text repeats one letter picked from I. For I = -1, -1 % 26 is -1, so the
    // character is the one before 'a'.
    std::string S(Text, static_cast<char>('a' + I % 26));
    std::strcpy(static_cast<char*>(in[1].sqldata), S.c_str());
    std::memcpy(in[2].sqldata, &Bytes, 4);
    // The bytes are I, I+1, ... truncated to char, so each row's blob differs from its neighbours.
    for (uint32_t K = 0; K < Bytes; ++K) static_cast<char*>(in[2].sqldata)[4 + K] = static_cast<char>(I + K);
    *in[2].sqlind = Bytes ? 0 : -1;
    ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, in.get(), nullptr)) << client->Message();
  };
  for (int32_t I = 1; I <= 2000; ++I) Insert(I, static_cast<size_t>(I % 300), I % 7 ? 0 : static_cast<uint32_t>(I % 50));
  Insert(-1, 10, 65535);  // its entry is longer than a block of the record
  // This update is in the same transaction as the 2001 inserts, so it must replay after them.
  Exec("update w set i = i + 10000 where i % 3 = 0");
  ASSERT_EQ(0, lib.dbpp_commit(&client->ca, 0));
  // Empty text and a NULL blob, committed alone to check it gets a separate record.
  Insert(-2, 0, 0);
  ASSERT_EQ(0, lib.dbpp_commit(&client->ca, 0));

  // Replay's count is compared with three records: the create-table transaction and the two
  // committed transactions.
  EXPECT_EQ(3u, vdbsrv::TransactionLog::Replay(H, dir.File("test.log")));  // the table, then the two
  const char* Query = "select i, s, hex(b) from w order by rowid";
  sqlite3* Live = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(db.c_str(), &Live, SQLITE_OPEN_READONLY, nullptr));
  const std::string Expected = Rows(Live, Query);
  sqlite3_close(Live);
  // The live database must hold 2000 + 1 + 1 rows, one line each.
  EXPECT_EQ(2002u, static_cast<size_t>(std::count(Expected.begin(), Expected.end(), '\n')));
  // EXPECT_TRUE keeps a mismatch of two very long texts out of the failure output.
  EXPECT_TRUE(Expected == Rows(H, Query));
  sqlite3_close(H);
}

// Statements of a procedure body bind the body's variables; the log records
// them with those values, as it does host values.
TEST_P(ValuesTest, TheTransactionLogReplaysProcedureVariablesExactly) {
  SKIP_ON_POSTGRESQL("embedded-only: transaction log");
  sqlite3* H = CopyOfDatabase(db, dir.File("copy.db"));
  Exec("create table w(d double, s long varchar)");
  // t is "it's " followed by the bytes 00 and ff, so the hex of its first five bytes is
  // 6974277320.
  Exec("create procedure p_store() begin declare v double; declare t long varchar; "
       "set v = 0.1 + 0.2; set t = 'it''s ' || x'00ff'; insert into w values (v, t) end");
  Exec("call p_store()");
  ASSERT_EQ(0, lib.dbpp_commit(&client->ca, 0));

  vdbsrv::TransactionLog::Replay(H, dir.File("test.log"));
  sqlite3_stmt* St = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(H, "select d, hex(s) from w", -1, &St, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(St));
  const double Back = sqlite3_column_double(St, 0);
  const double D = 0.1 + 0.2;
  // The procedure's double is compared bit for bit, as host values are.
  EXPECT_EQ(0, std::memcmp(&Back, &D, sizeof D)) << Back;
  // Only the first five bytes are compared.
  EXPECT_STREQ("6974277320", std::string(reinterpret_cast<const char*>(sqlite3_column_text(St, 1))).substr(0, 10).c_str());
  EXPECT_EQ(SQLITE_DONE, sqlite3_step(St));
  sqlite3_finalize(St);
  sqlite3_close(H);
}

// Runs every test of ValuesTest once for each backend the fixture supports.
INSTANTIATE_BACKENDS(ValuesTest);

}  // namespace
}  // namespace dblibtest

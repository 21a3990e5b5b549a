// What a query returns is what the database holds: declared widths and
// integer ranges kept on write, result columns described so that every value
// fits (CASE and coalesce branches, DISTINCT aggregates, 64-bit integers,
// decimal scales), expression columns named as written, and the server's
// codes for what SQLite refuses while preparing.
#include <sqlite3.h>

#include "AsaSqlFixture.h"

namespace asatest {
namespace {

using vcl::Variant;

class AsaResultTypesTest : public AsaSqlTest {
 protected:
  void SetUp() override {
    AsaSqlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Run("create table t1 (x integer primary key, y varchar(16), c char(3), d decimal(10,2), n integer, "
        "b bigint, s smallint, u unsigned int, k binary(2))");
    Run("insert into t1 (x, y, c, d, n, b) values (-1, 'short', 'abc', 1.25, 7, 9007199254740993)");
    Run("insert into t1 (x, y, n, b) values (1, 'x', 7, 4)");
    Run("create table u (c varchar(10))");
    Run("insert into u values ('abc')");
    Run("create table lines (qty integer, price numeric(10,2))");
    Run("insert into lines values (3, 12.50), (2, 18.40)");
    Run("create view v as select x, y from t1");
  }

  // Runs SQL through a statement; answers its sqlcode (0 on success).
  int32_t Code(const std::string& SQL) {
    auto& Q = NewSQL();
    Q.SetWantExceptions(false);
    const bool Select = SQL.compare(0, 6, "select") == 0;
    const bool Ok = Select ? Q.OpenRead(SQL, {}) : Q.Execute(SQL, {});
    return Ok || Q.LastErrorCode() > 0 ? 0 : Q.LastErrorCode();
  }
};
INSTANTIATE_BACKENDS(AsaResultTypesTest);

// Writes beyond a declared width or range are refused with the server's
// errors and store nothing; values within are stored whole.
TEST_P(AsaResultTypesTest, DeclaredWidthsAndRangesAreKeptOnWrite) {
  struct TCase {
    const char* Sql;
    int32_t Code;
  };
  const TCase Cases[] = {
      {"insert into t1 (x, y) values (2, 'insert or replace')", -638},
      {"insert into t1 (x, y) values (3, 'exactly sixteen!')", 0},
      {"insert into t1 (x, c) values (4, 'abcdef')", -638},
      {"update t1 set c = 'abcd' where x = 1", -638},
      {"update t1 set y = y || y || y || y where x = -1", -638},
      {"insert into t1 (x, k) values (5, <bytes 010203>)", -638},
      {"insert into t1 (x, n) values (6, 4294967297)", -158},
      {"insert into t1 (x, n) values (7, -2147483648)", 0},
      {"insert into t1 (x, s) values (8, 32768)", -158},
      {"insert into t1 (x, u) values (9, 4294967295)", 0},
      {"insert into t1 (x, u) values (10, -1)", -158},
      {"alter table t1 add column z varchar(2)", 0},
      {"insert into t1 (x, z) values (11, 'abc')", -638},
      {"insert into t1 (x, z) values (12, 'ab')", 0},
  };
  for (const TCase& C : Cases) {
    std::string Sql = C.Sql;
    const size_t Bytes = Sql.find("<bytes ");
    if (Bytes != std::string::npos) Sql.replace(Bytes, 14, BytesLiteral(Sql.substr(Bytes + 7, 6)));
    EXPECT_EQ(C.Code, Code(Sql)) << Sql;
  }
  EXPECT_EQ("short", Value("select y from t1 where x = -1").AsString());
  EXPECT_EQ("exactly sixteen!", Value("select y from t1 where x = 3").AsString());
  SKIP_ON_POSTGRESQL("SQLite SQL");
  EXPECT_EQ("-1,1,3,7,9,12", Value("select group_concat(x) from (select x from t1 order by x)").AsString());
  // SQLite alone, on the same file, refuses the same values.
  Session->Close();
  StopEngines();
  sqlite3* Handle = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(Db.c_str(), &Handle, SQLITE_OPEN_READWRITE, nullptr));
  sqlite3_extended_result_codes(Handle, 1);
  EXPECT_EQ(SQLITE_CONSTRAINT_CHECK,
            sqlite3_exec(Handle, "insert into t1 (x, y) values (20, 'seventeen chars!!')", nullptr, nullptr, nullptr));
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(Handle, "insert into t1 (x, y) values (20, 'sixteen chars!!!')", nullptr, nullptr,
                                    nullptr));
  sqlite3_close_v2(Handle);
}

// Each row is a query whose first row's first column must read back whole.
TEST_P(AsaResultTypesTest, ResultColumnsHoldEveryValue) {
  SKIP_ON_POSTGRESQL("embedded-only: the types of expressions");
  struct TCase {
    const char* Sql;
    const char* Text;                 // the value as text
    vdb::TVantorFieldTypes FieldType;
  };
  const TCase Cases[] = {
      {"select y || '', length(y) from t1 where x = -1", "short", vdb::vtString},
      {"select c || '' from t1 where x = -1", "abc", vdb::vtString},
      {"select case 41 when 38 then null else -43 end", "-43", vdb::vtInteger},
      {"select coalesce(null, 'hello')", "hello", vdb::vtString},
      {"select ifnull(null, 2.5)", "2.5", vdb::vtFloat},
      {"select case when x > 0 then 1 else 2.5 end from t1 where x = -1", "2.5", vdb::vtFloat},
      {"select case when x > 0 then 'no' else 'longer text' end from t1 where x = -1", "longer text", vdb::vtString},
      {"select case when x > 0 then 1 else 'text' end from t1 where x = -1", "text", vdb::vtString},
      {"select min(distinct n) from t1", "7", vdb::vtInteger},
      {"select max(distinct b) from t1", "9007199254740993", vdb::vtInt64},
      {"select sum(distinct b) from t1", "9007199254740997", vdb::vtInt64},
      {"select + + c from u", "abc", vdb::vtString},
      {"select 4294967297", "4294967297", vdb::vtInt64},
      {"select -4294967297", "-4294967297", vdb::vtInt64},
      {"select 2147483647 + 1", "2147483648", vdb::vtInt64},
      {"select abs(n - 2147483647 - 10) from t1 where x = 1", "2147483650", vdb::vtInt64},
      {"select max(n, b) from t1 where x = -1", "9007199254740993", vdb::vtInt64},
      {"select upper(y) || lower(c) from t1 where x = -1", "SHORTabc", vdb::vtString},
      {"select cast(y as varchar(2)) from t1 where x = -1", "short", vdb::vtString},
      {"select substr(y, 2) || 12345678901234567 from t1 where x = -1", "hort12345678901234567", vdb::vtString},
      {"select x'41' || 'b'", "Ab", vdb::vtString},
      {"select d * 2 from t1 where x = -1", "2.5", vdb::vtFloat},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Sql);
    auto& Q = NewSQL();
    ASSERT_TRUE(Q.OpenRead(C.Sql, {}));
    EXPECT_EQ(C.FieldType, Q.GetField(0)->FieldType);
    EXPECT_EQ(C.Text, Q.GetFieldValue(0).AsString());
  }
}

// Decimals keep a scale through arithmetic and aggregates: + and - the larger
// one, * the sum, sum/min/max the column's; avg and / give a float.
TEST_P(AsaResultTypesTest, DecimalExpressionsKeepTheirScale) {
  SKIP_ON_POSTGRESQL("embedded-only: the types of expressions");
  struct TCase {
    const char* Sql;
    int32_t Decimals;  // -1: a float without scale
    double Value;
  };
  const TCase Cases[] = {
      {"select sum(qty * price) from lines", 2, 74.3},
      {"select sum(price) from lines", 2, 30.9},
      {"select max(price) from lines", 2, 18.4},
      {"select min(price) + 0.5 from lines", -1, 13.0},
      {"select price * price from lines where qty = 3", 4, 156.25},
      {"select price - qty from lines where qty = 3", 2, 9.5},
      {"select coalesce(null, price, qty) from lines where qty = 2", 2, 18.4},
      {"select avg(price) from lines", -1, 15.45},
      {"select price / 2 from lines where qty = 3", -1, 6.25},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Sql);
    auto& Q = NewSQL();
    ASSERT_TRUE(Q.OpenRead(C.Sql, {}));
    const vdb::TVantorFieldDef* Def = Q.GetField(0);
    EXPECT_EQ(vdb::vtFloat, Def->FieldType);
    if (C.Decimals >= 0) EXPECT_EQ(C.Decimals, Def->Decimals);
    else EXPECT_EQ(0, Def->Precision);
    EXPECT_DOUBLE_EQ(C.Value, Q.GetFieldValue(0).AsDouble());
  }
}

TEST_P(AsaResultTypesTest, ExpressionColumnsAreNamedAsWritten) {
  SKIP_ON_POSTGRESQL("embedded-only: expression columns named as written");
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.OpenRead("select y + '.' + c, x + 1, y as alias, t1.x from t1 where x = -1", {}));
  EXPECT_EQ("y + '.' + c", Q.GetField(0)->Name);
  EXPECT_EQ("short.abc", Q.GetFieldValue(0).AsString());
  EXPECT_EQ("x + 1", Q.GetField(1)->Name);
  EXPECT_EQ("alias", Q.GetField(2)->Name);
  EXPECT_EQ("x", Q.GetField(3)->Name);
}

// What the store refuses carries the server's code (PostgreSQL's SQLSTATE
// mapped to it). Where the backends' SQL differs, PostgreSQL runs its own.
TEST_P(AsaResultTypesTest, PrepareErrorsCarryTheServersCodes) {
  Run("create view vd as select distinct x from t1");
  struct TCase {
    const char* Sql;
    int32_t Code;
    const char* PgSql = nullptr;  // when PostgreSQL's differs
    int32_t PgCode = 1;           // when not Code
  };
  const TCase Cases[] = {
      {"select * from nosuch", -141},
      {"select nosuch from t1", -143},
      {"selec 1", -131},
      {"select x from t1, v", -144},
      {"drop index nosuch", -183},
      {"drop view nosuch", -141},
      // PostgreSQL names a trigger with its table.
      {"drop trigger nosuch", -268, "drop trigger nosuch on t1"},
      // PostgreSQL changes a simple view's table.
      {"delete from v", -192, nullptr, 0},
      {"delete from vd", -192},
      {"update vd set x = 1", -192},
      {"insert into u values (1, 2)", -207},
      {"insert into u (c) values ('a', 'b')", -207},
      {"insert into t1 (x, y) values (5)", -207},
      {"select substr()", -154},
      {"select nosuchfunction(1)", -265},
  };
  for (const TCase& C : Cases) {
    const char* Sql = OnPostgres() && C.PgSql ? C.PgSql : C.Sql;
    EXPECT_EQ(OnPostgres() && C.PgCode != 1 ? C.PgCode : C.Code, Code(Sql)) << Sql;
  }
}

}  // namespace
}  // namespace asatest

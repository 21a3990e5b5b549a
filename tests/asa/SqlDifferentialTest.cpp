// Generated SELECTs (CASE, coalesce, DISTINCT aggregates, mixed integer,
// decimal and real arithmetic, long text, NULLs) read through TAsaSQL and
// through SQLite alone from the same file: every value must be the same.
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"

namespace asatest {
namespace {

using vcl::Variant;

// Expressions in the common part of both dialects: no `+` between strings,
// which the server reads as concatenation.
class TQueryMaker {
 public:
  // The generator is seeded mt19937, so one seed always yields the same series of queries; the
  // test passes 18, which makes any failing query reproducible.
  explicit TQueryMaker(uint32_t Seed) : FRandom(Seed) {}

  // Shapes 0 and 1 each come up once in six draws; the other four give a plain select of one to
  // three expressions, since the loop adds Pick(3), that is 0 to 2, more. Every shape has a fixed
  // row order (one row, order by 1, or order by id), because the test compares the two results row
  // by row.
  std::string Query() {
    switch (Pick(6)) {
      case 0: return "select " + Aggregate() + ", " + Aggregate() + " from d";
      case 1: return "select id % 3, " + Aggregate() + " from d group by id % 3 order by 1";
      default: {
        std::string Items = Any(3);
        for (int I = Pick(3); I > 0; --I) Items += ", " + Any(3);
        return "select " + Items + " from d order by id";
      }
    }
  }

 private:
  // Answers 0 to N-1 from the low end of one 32-bit draw, so N must be positive.
  int Pick(int N) { return static_cast<int>(FRandom() % static_cast<uint32_t>(N)); }
  // The array bound N is deduced from the argument, so a braced list such as {"+", "-"} can be
  // passed directly as well as a named table.
  template <size_t N>
  const char* OneOf(const char* const (&Items)[N]) {
    return Items[Pick(static_cast<int>(N))];
  }

  std::string Small() {
    static constexpr const char* kLeaves[] = {"i", "n", "id", "3", "-7", "0", "2147483647", "null"};
    return OneOf(kLeaves);
  }
  // Each literal lies beyond the 32-bit range, and -b negates the bigint column.
  std::string Big() {
    static constexpr const char* kLeaves[] = {"b", "4294967297", "9007199254740993", "-b"};
    return OneOf(kLeaves);
  }
  // Mixes the double column r, the decimal column m and real literals, including one in exponent
  // form.
  std::string Real() {
    static constexpr const char* kLeaves[] = {"r", "2.5", "-0.75", "m", "1e-3"};
    return OneOf(kLeaves);
  }
  std::string Text() {
    static constexpr const char* kLeaves[] = {"s", "l", "'hello'", "'longer text'", "''", "null"};
    return OneOf(kLeaves);
  }
  // Each condition reads a column, so a CASE built on it can take different branches on different
  // rows.
  std::string Condition() {
    static constexpr const char* kConditions[] = {"i > 0", "s is null", "r < 1", "b > 5", "m >= 1", "l like 'x%'"};
    return OneOf(kConditions);
  }

  // Only cases 4 and 5 recurse, each with Depth - 1, so Depth bounds the nesting of unary minus
  // and abs. Every other case combines leaves. At depth 0 the draw gives Big one time in three,
  // and Small or Real evenly otherwise.
  std::string Number(int Depth) {
    if (Depth <= 0) return Pick(3) == 0 ? Big() : Pick(2) ? Small() : Real();
    switch (Pick(9)) {
      case 0: return "(" + Small() + " " + OneOf({"+", "-", "*"}) + " " + Small() + ")";
      case 1: return "(" + Big() + " " + OneOf({"+", "-"}) + " " + Small() + ")";
      case 2: return "(" + Real() + " " + OneOf({"+", "-", "*", "/"}) + " " + Number(0) + ")";
      // The std::string wrap is needed here because "(m " and OneOf's result are both plain
      // pointers, which cannot be joined with +.
      case 3: return "(m " + std::string(OneOf({"+", "-", "*"})) + " " + OneOf({"m", "i", "3", "-2"}) + ")";
      case 4: return "(- " + Number(Depth - 1) + ")";
      case 5: return "abs(" + Number(Depth - 1) + ")";
      case 6: return "length(" + Text() + ")";
      case 7: return "(" + Big() + " * " + OneOf({"2", "-3", "100"}) + ")";
      default: return Number(0);
    }
  }

  // Any(3) from Query allows at most three nested levels of CASE, coalesce, ifnull, nullif,
  // concatenation and string functions. At depth 0 a text leaf comes up one time in three and a
  // number leaf otherwise.
  std::string Any(int Depth) {
    if (Depth <= 0) return Pick(3) == 0 ? Text() : Number(0);
    const int D = Depth - 1;
    switch (Pick(10)) {
      case 0: return "case when " + Condition() + " then " + Any(D) + " else " + Any(D) + " end";
      case 1:
        // The else branch is present only half of the time, so a Small value other than 3 or 7
        // then yields null.
        return "case " + Small() + " when 3 then " + Any(D) + " when 7 then " + Any(D) +
               (Pick(2) ? " else " + Any(D) : std::string()) + " end";
      case 2: return "coalesce(" + Any(D) + ", " + Any(D) + (Pick(2) ? ", " + Any(D) : std::string()) + ")";
      case 3: return "ifnull(" + Any(D) + ", " + Any(D) + ")";
      case 4: return "nullif(" + Any(D) + ", " + Any(D) + ")";
      case 5: return "(" + Any(D) + " || " + Any(D) + ")";
      case 6: return std::string(OneOf({"upper(", "lower(", "trim("})) + Any(D) + ")";
      case 7: return std::string(OneOf({"max(", "min("})) + Any(D) + ", " + Any(D) + ")";
      case 8: return "substr(" + Text() + ", 2)";
      default: return Number(Depth);
    }
  }

  // sum, total and avg on the text columns s and l are wrapped in length(), so every aggregate
  // gets numbers. DISTINCT is added with even odds.
  std::string Aggregate() {
    static constexpr const char* kFunctions[] = {"min", "max", "sum", "count", "total", "avg"};
    static constexpr const char* kColumns[] = {"i", "b", "r", "m", "s", "n", "l"};
    std::string F = OneOf(kFunctions);
    std::string C = OneOf(kColumns);
    if ((F == "sum" || F == "total" || F == "avg") && (C == "s" || C == "l")) C = "length(" + C + ")";
    return F + "(" + (Pick(2) ? "distinct " : "") + C + ")";
  }

  std::mt19937 FRandom;
};

// Why V (read through TAsaSQL) differs from column C of St's row; empty
// when it does not.
std::string Difference(const Variant& V, sqlite3_stmt* St, int C) {
  // The type is read before sqlite3_column_text, because SQLite's reported type is no longer
  // reliable once a conversion has been done on the column.
  const int Type = sqlite3_column_type(St, C);
  const char* Raw = reinterpret_cast<const char*>(sqlite3_column_text(St, C));
  // The byte count is read after the text, as SQLite requires, and a null column gives the
  // placeholder "<null>".
  const std::string Text = Raw ? std::string(Raw, static_cast<size_t>(sqlite3_column_bytes(St, C))) : "<null>";
  const std::string Got = vcl::VarIsNull(V) ? "<null>" : V.AsString();
  // Both sides are cut to 60 characters because the column l holds values of 10000 characters.
  const std::string Why = "expected " + Text.substr(0, 60) + ", read " + Got.substr(0, 60);
  if (Type == SQLITE_NULL) return vcl::VarIsNull(V) ? "" : Why;
  if (vcl::VarIsNull(V)) return Why;
  // A string from the server is compared with a SQLite real by parsing both as doubles, and with
  // anything else as exact text.
  if (vcl::VarIsStr(V)) {
    // A real as text has 15 significant digits on both sides.
    if (Type == SQLITE_FLOAT) return std::strtod(Got.c_str(), nullptr) == std::strtod(Text.c_str(), nullptr) ? "" : Why;
    return Got == Text ? "" : Why;
  }
  // Ordinal variants are compared as exact int64. Floating ones are widened to long double, so a
  // double that rounded the integer fails. For example, 9007199254740993 read back as the double
  // 9007199254740992 differs.
  if (Type == SQLITE_INTEGER) {
    const int64_t I = sqlite3_column_int64(St, C);
    if (vcl::VarIsOrdinal(V)) return V.AsInt64() == I ? "" : Why;
    return static_cast<long double>(V.AsDouble()) == static_cast<long double>(I) ? "" : Why;
  }
  if (Type == SQLITE_FLOAT) return V.AsDouble() == sqlite3_column_double(St, C) ? "" : Why;
  // This is reached only when SQLite gives text or a blob but the server gives a non-string,
  // non-null value.
  return Why + " (text read as a number)";
}

class AsaDifferentialTest : public AsaSqlTest {};
INSTANTIATE_BACKENDS(AsaDifferentialTest);

TEST_P(AsaDifferentialTest, GeneratedQueriesReadTheSameThroughTheServerAndThroughSqlite) {
  // Skipped on PostgreSQL because the expected values are read straight from the database file
  // with SQLite.
  SKIP_ON_POSTGRESQL("embedded-only: compared with SQLite on the database file");
  Run("create table d (id integer primary key, i integer, n integer, b bigint, r double, m decimal(10,2), "
      "s varchar(20), l long varchar)");
  const std::string Long(10000, 'x');
  Run("insert into d values (1, 3, null, 9007199254740993, 2.5, 12.50, 'abc', '" + Long + "')");
  Run("insert into d values (2, -7, 7, -4294967297, -0.1, 0.05, 'longer text here', 'short')");
  Run("insert into d values (3, 2147483647, 3, 5, 1e10, 1234567.89, '', null)");
  Run("insert into d values (4, null, null, null, null, null, null, null)");
  Run("insert into d values (5, 0, -2147483648, 4294967296, 0.3333333333333333, -3, 'Mixed Case', 'x')");
  Run("insert into d values (6, 7, 7, 6, 6, 6, '12345678901234567890', '" + Long + "y')");

  // A second, read-only SQLite connection on the same file Db gives the expected values.
  sqlite3* Direct = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(Db.c_str(), &Direct, SQLITE_OPEN_READONLY, nullptr));
  TQueryMaker Maker(18);
  int Queries = 0, Values = 0, Failures = 0;
  // The loop stops at 300 queries or at 20 failures. An early stop then also fails the
  // EXPECT_EQ(300, Queries) check below.
  for (; Queries < 300 && Failures < 20; ++Queries) {
    const std::string SQL = Maker.Query();
    sqlite3_stmt* St = nullptr;
    // A query that SQLite itself rejects counts as a failure and is not sent to the server.
    if (sqlite3_prepare_v2(Direct, SQL.c_str(), -1, &St, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << SQL << ": " << sqlite3_errmsg(Direct);
      ++Failures;
      continue;
    }
    // A fresh statement is made per query, with exceptions on, so any server error lands in the
    // catch below as one failure.
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(Session.get());
    Q.SetWantExceptions(true);
    try {
      // Rows is false for an empty result. A row from SQLite then shows up as fewer rows through
      // the server.
      bool Rows = Q.OpenRead(SQL, {});
      while (sqlite3_step(St) == SQLITE_ROW) {
        if (!Rows || Q.Eof()) {
          ADD_FAILURE() << SQL << ": fewer rows through the server";
          ++Failures;
          break;
        }
        for (int C = 0; C < sqlite3_column_count(St); ++C, ++Values) {
          // Nullness is checked first, so a null field becomes a Null variant instead of going
          // through GetFieldValue.
          const Variant V = Q.IsFieldNull(C) ? vcl::Null() : Q.GetFieldValue(C);
          const std::string Why = Difference(V, St, C);
          if (Why.empty()) continue;
          ADD_FAILURE() << SQL << ": column " << C + 1 << ": " << Why;
          ++Failures;
        }
        Q.Next();
      }
      // After SQLite runs out of rows the server cursor must be at Eof as well.
      if (Rows && !Q.Eof()) {
        ADD_FAILURE() << SQL << ": more rows through the server";
        ++Failures;
      }
    } catch (const std::exception& E) {
      ADD_FAILURE() << SQL << ": " << E.what();
      ++Failures;
    }
    // Each statement is finalized, even after a caught exception.
    sqlite3_finalize(St);
  }
  sqlite3_close_v2(Direct);
  EXPECT_EQ(300, Queries);
  // This guards against a generator that compares almost nothing, which would let the test pass
  // without meaning.
  EXPECT_LT(1000, Values) << "the generated queries compare few values";
}

}  // namespace
}  // namespace asatest

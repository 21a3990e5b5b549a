// Prepare, drop, block fetch and the cursor positions at both ends.
#include "StatementFixture.h"

#include "dbsrv/Cursor.h"
#include "dbsrv/Store.h"

#include <algorithm>

namespace dblibtest {
namespace {

class ScrollTest : public StatementTest {
 protected:
  // A fetch SQLDA of rows × (n INT, s VARCHAR(40)).
  std::unique_ptr<Da> Block(int rows) {
    auto da = std::make_unique<Da>(lib, rows * 2);
    for (int r = 0; r < rows; ++r) {
      da->Entry(r * 2, DT_INT, 4);
      da->Entry(r * 2 + 1, DT_STRING, 41);
    }
    da->Fill();
    return da;
  }
  int32_t N(const Da& da, int row) const { return *static_cast<int32_t*>(da[row * 2].sqldata); }
  // Fetches a block and answers the row numbers it delivered.
  std::vector<int> FetchBlock(int32_t kind, int32_t offset, int rows, const char* cursor = "c") {
    auto da = Block(rows);
    int32_t rc = esql.fetch_array(&*client, cursor, kind, offset, da->get(), nullptr, 0, rows);
    std::vector<int> got;
    if (rc < 0) {
      ADD_FAILURE() << client->Message();
      return got;
    }
    for (int r = 0; r < SQLCOUNT(client->ca); ++r) got.push_back(N(*da, r));
    if (rc == SQLE_NOTFOUND) {
      EXPECT_TRUE(got.empty());
    }
    return got;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
};

TEST_P(ScrollTest, PrepareAssignsTakesOverAndReusesNumbers) {
  NumberedRows(3);
  int16_t a = Prepare("select n from t");
  int16_t b = Prepare("select s from t");
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  // A number given is taken over: the statement behind it is replaced.
  int16_t given = b;
  ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &given, "select n, s from t", nullptr, 1));
  EXPECT_EQ(b, given);
  Da probe(lib, 0, false);
  ASSERT_EQ(0, esql.describe(&*client, nullptr, "VDB", &given, probe.get(), DESCRIBE_SELECT_LIST));
  EXPECT_EQ(2, probe.get()->sqld);

  EXPECT_EQ(0, esql.dropstmt(&*client, nullptr, "VDB", &a));
  int16_t again = Prepare("select 1");
  EXPECT_EQ(a, again) << "the lowest free number is reused";

  struct Case {
    const char* what;
    int16_t number;
  } cases[] = {{"dropped", a == again ? int16_t(0) : a}, {"never prepared", 4000}};
  EXPECT_EQ(0, esql.dropstmt(&*client, nullptr, "VDB", &again));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t n = c.number ? c.number : again;
    EXPECT_EQ(-630, esql.dropstmt(&*client, nullptr, "VDB", &n));
    EXPECT_EQ(-630, esql.describe(&*client, nullptr, "VDB", &n, probe.get(), 1));
    EXPECT_EQ(-630, esql.execute_into(&*client, nullptr, "VDB", &n, nullptr, nullptr));
    EXPECT_EQ(-630, esql.declare(&*client, "x", nullptr, "VDB", &n, CUR_READONLY));
  }
  EXPECT_EQ(SQLE_INVALID_PARAMETER, esql.prepare(&*client, nullptr, "VDB", nullptr, "select 1", nullptr, 1));
}

TEST_P(ScrollTest, PrepareErrorsCarryServerCodes) {
  NumberedRows(1);
  struct Case {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"select * from missing", -141},
      {"select nosuch from t", -143},
      {"selec n from t", -131},
      {"select 'unterminated from t", -131},
      {"", -131},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    int16_t n = 0;
    EXPECT_EQ(c.code, esql.prepare(&*client, nullptr, "VDB", &n, c.sql, nullptr, 1));
    EXPECT_EQ(5u, std::strlen(client->ca.sqlstate));
    EXPECT_FALSE(client->Message().empty());
  }
  // Text after a NUL byte is not part of the statement.
  int16_t n = 0;
  const char text[] = "select n from t\0 garbage that is never read";
  EXPECT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, text, nullptr, 1));
  // A 1 MB statement text is read in full.
  std::string big = "select n from t where s <> '" + std::string(1 << 20, 'x') + "'";
  n = 0;
  EXPECT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, big.c_str(), nullptr, 1)) << client->Message();
}

// A 60-row result read forwards and backwards in blocks of 25, as a
// dataset's First, Last, Next and Prior do.
TEST_P(ScrollTest, BlocksOf25OverSixtyRowsInBothDirections) {
  NumberedRows(60);
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, client->Exec("set temporary option row_counts = 'ON'"));
  ASSERT_EQ(0, OpenCursor("c", s));
  EXPECT_EQ(60, SQLCOUNT(client->ca)) << "exact count with row_counts ON";

  struct Step {
    int32_t kind, offset;
    std::vector<int> rows;
  } steps[] = {
      {FETCH_ABSOLUTE, 1, Range(1, 25)},     // first block
      {FETCH_RELATIVE, 1, Range(26, 50)},    // next
      {FETCH_RELATIVE, 1, Range(51, 60)},    // a short block leaves the cursor on row 60
      {FETCH_RELATIVE, 1, {}},               // past the end
      {FETCH_RELATIVE, -1, {60}},            // after the last row, one back is the last
      {FETCH_ABSOLUTE, -25, Range(36, 60)},  // last block
      {FETCH_RELATIVE, -25, Range(35, 59)},  // prior from row 60
      {FETCH_RELATIVE, -25, Range(34, 58)},
      {FETCH_ABSOLUTE, 1, Range(1, 25)},
      {FETCH_RELATIVE, -25, {}},             // before the first row
      {FETCH_RELATIVE, 1, Range(1, 25)},     // from before the first row
      {FETCH_RELATIVE, 0, Range(25, 49)},    // the current row again, then on
      {FETCH_ABSOLUTE, 61, {}},
      {FETCH_RELATIVE, -60, Range(1, 25)},   // from after the last row (61 - 60)
      {FETCH_ABSOLUTE, -60, Range(1, 25)},
      {FETCH_ABSOLUTE, -61, {}},
      {FETCH_RELATIVE, 0, {}},               // before the first row there is no current row
      {FETCH_ABSOLUTE, 0, {}},
  };
  int i = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    std::vector<int> got = FetchBlock(st.kind, st.offset, 25);
    EXPECT_EQ(st.rows, got);
    EXPECT_EQ(st.rows.empty() ? SQLE_NOTFOUND : 0, client->ca.sqlcode);
  }
}

// With row_counts ON every kind of cursor reports the exact count at the open
// and then delivers exactly the rows counted, whether the result is short
// (counted as it is read) or long (counted apart).
TEST_P(ScrollTest, ExactCountsMatchTheRowsDeliveredForEveryCursorKind) {
  NumberedRows(100);
  ASSERT_EQ(0, client->Exec("set temporary option row_counts = 'ON'"));
  const uint32_t kinds[] = {CUR_READONLY, CUR_READONLY | CUR_NOSCROLL, CUR_READONLY | CUR_INSENSITIVE, CUR_UPDATE,
                            CUR_UPDATE | CUR_NOSCROLL};
  const int lasts[] = {0, 1, 3, 63, 64, 65, 100};
  for (uint32_t flags : kinds) {
    for (int last : lasts) {
      SCOPED_TRACE("flags " + std::to_string(flags) + ", rows " + std::to_string(last));
      int16_t s = Prepare("select n, s from t where n <= " + std::to_string(last) + " order by n");
      ASSERT_EQ(0, OpenCursor("c", s, flags)) << client->Message();
      EXPECT_EQ(last, SQLCOUNT(client->ca));
      std::vector<int> got;
      for (std::vector<int> block; !(block = FetchBlock(FETCH_RELATIVE, 1, 25)).empty();)
        got.insert(got.end(), block.begin(), block.end());
      EXPECT_EQ(Range(1, last), got);
      EXPECT_EQ(0, esql.close(&*client, "c"));
    }
  }
  // A forward-only cursor stays forward-only over the rows counted at the open,
  // and a row changed through it is the row it stands on.
  int16_t s = Prepare("select n, s from t where n <= 5 order by n");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE | CUR_NOSCROLL));
  EXPECT_EQ(5, SQLCOUNT(client->ca));
  EXPECT_EQ(Range(1, 3), FetchBlock(FETCH_RELATIVE, 1, 3));
  EXPECT_EQ(std::vector<int>{3}, FetchBlock(FETCH_RELATIVE, 0, 1)) << "the current row again";
  EXPECT_EQ(-668, esql.fetch_array(&*client, "c", FETCH_RELATIVE, -1, Block(1)->get(), nullptr, 0, 1));
  EXPECT_EQ(0, esql.del(&*client, "c", nullptr, nullptr)) << client->Message();
  EXPECT_EQ(Range(4, 5), FetchBlock(FETCH_RELATIVE, 1, 25));
  EXPECT_EQ(0, esql.close(&*client, "c"));
  ASSERT_EQ(0, OpenCursor("c", s, CUR_READONLY | CUR_NOSCROLL));
  EXPECT_EQ(4, SQLCOUNT(client->ca));
  EXPECT_EQ(std::vector<int>({1, 2, 4, 5}), FetchBlock(FETCH_RELATIVE, 1, 25));
  EXPECT_EQ(0, esql.close(&*client, "c"));
}

// A long result is counted apart; how its rows are ordered, limited, combined
// or windowed, the count is the number of rows the cursor delivers.
TEST_P(ScrollTest, ExactCountsOfLongResultsWhateverTheirOrder) {
  NumberedRows(100);
  ASSERT_EQ(0, client->Exec("set temporary option row_counts = 'ON'"));
  const struct {
    const char* sql;
    int count;
  } cases[] = {
      {"select n, s from t order by s desc, n", 100},
      {"select n, s from t where n > 10 order by n limit 70", 70},
      {"select n, s from t order by n desc limit 80 offset 30", 70},
      {"select n, s from t union all select n + 100, s from t where n <= 5 order by 1", 105},
      {"select n, s from (select n, s from t order by n desc limit 90) as r order by n", 90},
      {"select n, s from t where n in (select n from t order by n limit 66) order by n", 66},
      {"select n, row_number() over (order by n desc) from t order by 2", 100},
      {"select n, s from t order by n -- the end\n", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    int16_t s = Prepare(c.sql);
    ASSERT_EQ(0, OpenCursor("c", s, CUR_READONLY)) << client->Message();
    EXPECT_EQ(c.count, SQLCOUNT(client->ca));
    size_t delivered = 0;
    for (std::vector<int> block; !(block = FetchBlock(FETCH_RELATIVE, 1, 25)).empty();) delivered += block.size();
    EXPECT_EQ(static_cast<size_t>(c.count), delivered);
    EXPECT_EQ(0, esql.close(&*client, "c"));
  }
}

// Counting at the open changes neither where a failing row fails nor what a
// long row costs: the open succeeds, the rows before it arrive, its fetch fails.
TEST_P(ScrollTest, ExactCountLeavesRowErrorsToTheirFetch) {
  NumberedRows(5);
  ASSERT_EQ(0, client->Exec("set temporary option row_counts = 'ON'"));
  for (uint32_t flags : {uint32_t(CUR_READONLY), uint32_t(CUR_READONLY | CUR_NOSCROLL)}) {
    SCOPED_TRACE(flags);
    // A 100000-character value in each row.
    int16_t s = Prepare(std::string("select n, ") +
                        (OnPostgres() ? "repeat('x', 100000)" : "replace(hex(zeroblob(50000)), '0', 'x')") +
                        " from t order by n");
    ASSERT_EQ(0, OpenCursor("c", s, flags)) << client->Message();
    EXPECT_EQ(5, SQLCOUNT(client->ca));
    EXPECT_EQ(Range(1, 5), FetchBlock(FETCH_RELATIVE, 1, 25));
    EXPECT_EQ(0, esql.close(&*client, "c"));
  }
  for (uint32_t flags : {uint32_t(CUR_READONLY), uint32_t(CUR_READONLY | CUR_NOSCROLL)}) {
    SCOPED_TRACE(flags);
    int16_t s = Prepare(
        "select n, case when n = 3 then cast(abs(n - 9223372036854775807 - 4) as varchar(40)) else s end from t");
    ASSERT_EQ(0, OpenCursor("c", s, flags)) << client->Message();
    EXPECT_EQ(5, SQLCOUNT(client->ca));
    EXPECT_EQ(Range(1, 2), FetchBlock(FETCH_RELATIVE, 1, 2));
    EXPECT_LT(esql.fetch_array(&*client, "c", FETCH_RELATIVE, 1, Block(1)->get(), nullptr, 0, 1), 0);
    EXPECT_EQ(0, esql.close(&*client, "c"));
  }
}

// Without counting too, a row that fails to read fails the fetch that
// reaches it, wherever it stands in the blocks a server sends; the rows
// before it arrive, and the transaction the cursor reads in goes on.
TEST_P(ScrollTest, ARowErrorReachesTheFetchOfItsRowAndTheTransactionGoesOn) {
  NumberedRows(300);
  for (int failing : {1, 3, 64, 65, 200, 300}) {
    // An uncommitted change that must outlive the failed fetches.
    Exec("insert into t values (" + std::to_string(1000 + failing) + ", 'mine')");
    for (uint32_t flags : {uint32_t(CUR_READONLY), uint32_t(CUR_READONLY | CUR_NOSCROLL)}) {
      SCOPED_TRACE("row " + std::to_string(failing) + ", flags " + std::to_string(flags));
      // The absolute value of the smallest 64-bit integer overflows.
      int16_t s = Prepare("select n, case when n = " + std::to_string(failing) +
                          " then cast(abs(n - 9223372036854775807 - (n + 1)) as varchar(40)) else s end from t "
                          "where n < 1000 order by n");
      ASSERT_EQ(0, OpenCursor("c", s, flags)) << client->Message();
      int delivered = 0;
      int32_t rc = 0;
      for (;;) {
        auto da = Block(1);
        rc = esql.fetch_array(&*client, "c", FETCH_RELATIVE, 1, da->get(), nullptr, 0, 1);
        if (rc < 0) break;
        for (int r = 0; r < SQLCOUNT(client->ca); ++r) EXPECT_EQ(++delivered, N(*da, r));
        if (rc == SQLE_NOTFOUND) break;
      }
      EXPECT_LT(rc, 0) << "the failing row fails its fetch";
      EXPECT_EQ(failing - 1, delivered);
      EXPECT_EQ(0, esql.close(&*client, "c"));
      EXPECT_EQ(0, esql.dropstmt(&*client, nullptr, "VDB", &s));
    }
  }
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0)) << client->Message();
  EXPECT_EQ("6", Beside("select count(*) from t where s = 'mine'"));
}

// Cursors of one connection read in turns, with other statements, commits
// and rollbacks between their fetches: each delivers its own rows, once.
TEST_P(ScrollTest, CursorsReadInTurnsWithStatementsAndTransactionsBetween) {
  NumberedRows(3000);
  int16_t a = Prepare("select n, s from t order by n");
  int16_t b = Prepare("select n, s from t where n > ? order by n desc");
  Da bound(lib, 1);
  bound.Entry(0, DT_INT, 4).Fill();
  *static_cast<int32_t*>(bound[0].sqldata) = 1000;
  ASSERT_EQ(0, OpenCursor("a", a, CUR_READONLY | CUR_NOSCROLL));
  ASSERT_EQ(0, OpenCursor("b", b, CUR_READONLY, bound.get()));
  int16_t count = Prepare("select count(*) from t");
  std::vector<int> fromA, fromB;
  for (int turn = 0; fromA.size() < 3000 || fromB.size() < 2000; ++turn) {
    SCOPED_TRACE(turn);
    for (int n : FetchBlock(FETCH_RELATIVE, 1, 7 + turn % 50, "a")) fromA.push_back(n);
    for (int n : FetchBlock(FETCH_RELATIVE, 1, 13, "b")) fromB.push_back(n);
    Da out(lib, 1);
    out.Entry(0, DT_INT, 4).Fill();
    ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &count, nullptr, out.get())) << client->Message();
    EXPECT_EQ(turn % 10 == 3 ? 3001 : 3000, *static_cast<int32_t*>(out[0].sqldata));
    if (turn % 10 == 2) Exec("insert into t values (9999, 'undone')");  // rolled back next turn
    if (turn % 10 == 3) {
      ASSERT_EQ(0, lib.dbpp_rollback(&*client, 0));
    }
    if (turn % 10 == 6) Exec("update t set s = 'kept' where n = 1; commit");
    ASSERT_LT(turn, 2000);
  }
  EXPECT_EQ(Range(1, 3000), fromA);
  std::reverse(fromB.begin(), fromB.end());
  EXPECT_EQ(Range(1001, 3000), fromB);
  EXPECT_TRUE(FetchBlock(FETCH_RELATIVE, 1, 5, "a").empty());
  EXPECT_EQ(std::vector<int>({3000, 2999, 2998, 2997, 2996}), FetchBlock(FETCH_ABSOLUTE, 1, 5, "b"))
      << "b scrolls back over what it read";
  EXPECT_EQ(0, esql.close(&*client, "a"));
  EXPECT_EQ(0, esql.close(&*client, "b"));
}

// Lowers the memory a scrollable cursor keeps rows in, for cursors declared
// while it lives.
class MemoryBound {
 public:
  explicit MemoryBound(size_t bytes) : saved_(vdbsrv::Cursor::MemoryBound()) { vdbsrv::Cursor::SetMemoryBound(bytes); }
  ~MemoryBound() { vdbsrv::Cursor::SetMemoryBound(saved_); }

 private:
  size_t saved_;
};

// Rows kept past the memory bound come back from the cursor's temporary file
// with their values, in any order; an insensitive cursor still shows the rows
// as they were at the open, and a row read again replaces the kept one.
TEST_P(ScrollTest, RowsBeyondTheMemoryBoundComeBackFromTheTemporaryFile) {
  MemoryBound small(8 * 1024);
  const int rows = 6000;
  NumberedRows(rows);
  auto other = Connect();
  auto row = [&](int32_t kind, int32_t offset) {
    auto da = Block(1);
    int32_t rc = esql.fetch(&*client, "c", kind, offset, da->get(), nullptr, 0);
    return rc == 0 ? std::to_string(N(*da, 0)) + " " + da->Text(1) : "rc " + std::to_string(rc);
  };
  auto original = [](int n) { return std::to_string(n) + " row " + std::to_string(n); };
  const int positions[] = {1, rows, rows / 2, 2, rows - 1, 85, 86, 4321, 1};
  for (uint32_t flags : {uint32_t(CUR_READONLY | CUR_INSENSITIVE), uint32_t(CUR_READONLY), uint32_t(CUR_UPDATE)}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(0, client->Exec("update t set s = 'row ' || n where s = 'changed'")) << client->Message();
    ASSERT_EQ(0, client->Exec("commit"));
    int16_t s = Prepare("select n, s from t order by n");
    ASSERT_EQ(0, OpenCursor("c", s, flags)) << client->Message();
    EXPECT_EQ(original(rows), row(FETCH_ABSOLUTE, -1)) << "the last row, every row read";
    ASSERT_EQ(0, other->Exec("update t set s = 'changed' where n in (2, 5000)")) << other->Message();
    ASSERT_EQ(0, other->Exec("commit"));
    for (int p : positions) EXPECT_EQ(original(p), row(FETCH_ABSOLUTE, p)) << p;
    EXPECT_EQ(Range(4990, 5014), FetchBlock(FETCH_ABSOLUTE, 4990, 25));
    EXPECT_EQ(Range(4964, 4988), FetchBlock(FETCH_RELATIVE, -50, 25));
    // The current row again: read from the table unless the cursor is insensitive.
    bool insensitive = flags & CUR_INSENSITIVE;
    for (int p : {2, 5000}) {
      EXPECT_EQ(original(p), row(FETCH_ABSOLUTE, p));
      EXPECT_EQ(insensitive ? original(p) : std::to_string(p) + " changed", row(FETCH_RELATIVE, 0)) << p;
    }
    EXPECT_EQ(original(1), row(FETCH_ABSOLUTE, 1));
    for (int p : {2, 5000})
      EXPECT_EQ(insensitive ? original(p) : std::to_string(p) + " changed", row(FETCH_ABSOLUTE, p)) << p;
    EXPECT_EQ("rc 100", row(FETCH_ABSOLUTE, rows + 1));
    EXPECT_EQ(0, esql.close(&*client, "c"));
  }
}

// Jumps across a long result, far beyond the rows a cursor keeps, and back,
// land on the same rows for every kind of scrolling cursor; a row changed
// through the cursor stays changed when the cursor comes back to it. Where
// the store moves to a row itself (PostgreSQL) a far jump reads only the
// rows from its landing on, not the rows before it.
TEST_P(ScrollTest, FarJumpsAndBackReadOnlyTheRowsTheyLandOn) {
  MemoryBound small(16 * 1024);
  const int rows = 50000;
  NumberedRows(rows);
  struct Step {
    int32_t kind, offset;
    int block;
    std::vector<int> rows;
    bool far;  // far from every row read before
  } steps[] = {
      {FETCH_ABSOLUTE, 1, 10, Range(1, 10), false},
      {FETCH_ABSOLUTE, 40000, 25, Range(40000, 40024), true},
      {FETCH_RELATIVE, -50, 25, Range(39974, 39998), false},  // the prior block
      {FETCH_RELATIVE, 1, 25, Range(39999, 40023), false},
      {FETCH_RELATIVE, -20000, 25, Range(20023, 20047), true},
      {FETCH_RELATIVE, 0, 1, {20047}, false},
      {FETCH_ABSOLUTE, -1, 1, {rows}, true},                    // last
      {FETCH_RELATIVE, -1, 1, {rows - 1}, false},               // prior
      {FETCH_RELATIVE, 1, 25, {rows}, false},                   // next: a short block
      {FETCH_RELATIVE, 1, 1, {}, false},                        // past the end
      {FETCH_RELATIVE, -1, 3, {rows}, false},
      {FETCH_ABSOLUTE, -30000, 25, Range(20001, 20025), true},
      {FETCH_ABSOLUTE, 3, 25, Range(3, 27), true},               // back to the first rows
      {FETCH_RELATIVE, -1, 1, {26}, false},
      {FETCH_ABSOLUTE, rows + 1, 1, {}, true},
      {FETCH_RELATIVE, -2, 2, {rows - 1, rows}, false},
      {FETCH_ABSOLUTE, 45000, 1, {45000}, true},
      {FETCH_ABSOLUTE, 44000, 1, {44000}, true},                 // back beyond the window
      {FETCH_ABSOLUTE, 1, 1, {1}, true},                        // first
      {FETCH_RELATIVE, -1, 1, {}, false},                       // before the first row
      {FETCH_RELATIVE, 1, 1, {1}, false},
  };
  for (uint32_t flags : {uint32_t(CUR_READONLY), uint32_t(CUR_READONLY | CUR_INSENSITIVE), uint32_t(CUR_UPDATE)}) {
    SCOPED_TRACE(flags);
    int16_t s = Prepare("select n, s from t order by n");
    ASSERT_EQ(0, OpenCursor("c", s, flags)) << client->Message();
    int i = 0;
    for (const auto& st : steps) {
      SCOPED_TRACE("step " + std::to_string(i++));
      const uint64_t before = vdbsrv::RowsReceived();
      EXPECT_EQ(st.rows, FetchBlock(st.kind, st.offset, st.block));
      EXPECT_EQ(st.rows.empty() ? SQLE_NOTFOUND : 0, client->ca.sqlcode);
      // A block of the rows landed on, and a few before it when moving back.
      if (OnPostgres() && st.far) {
        EXPECT_LT(vdbsrv::RowsReceived() - before, 1000u);
      }
    }
    EXPECT_EQ(0, esql.close(&*client, "c"));
  }
  // A row changed through the cursor, then left far behind and come back to.
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE)) << client->Message();
  auto named = std::make_unique<Da>(lib, 1);
  named->Entry(0, DT_STRING, 41).Fill();
  std::memcpy((*named)[0].sqlname.data, "s", 1);
  (*named)[0].sqlname.length = 1;
  std::strcpy(static_cast<char*>((*named)[0].sqldata), "changed");
  auto text = [&](int32_t kind, int32_t offset) {
    auto da = Block(1);
    int32_t rc = esql.fetch(&*client, "c", kind, offset, da->get(), nullptr, 0);
    return rc == 0 ? std::to_string(N(*da, 0)) + " " + da->Text(1) : "rc " + std::to_string(rc);
  };
  for (int p : {30000, 10})
    EXPECT_EQ(std::to_string(p) + " row " + std::to_string(p), text(FETCH_ABSOLUTE, p));
  ASSERT_EQ(0, esql.update(&*client, "c", named->get())) << client->Message();
  EXPECT_EQ("10 changed", text(FETCH_ABSOLUTE, 10));
  EXPECT_EQ("49000 row 49000", text(FETCH_ABSOLUTE, 49000));
  EXPECT_EQ("1 row 1", text(FETCH_ABSOLUTE, 1));
  EXPECT_EQ(Range(1, 25), FetchBlock(FETCH_RELATIVE, 0, 25));
  EXPECT_EQ("10 changed", text(FETCH_ABSOLUTE, 10));
  EXPECT_EQ(0, esql.close(&*client, "c"));
  ASSERT_EQ(0, client->Exec("rollback"));
}

TEST_P(ScrollTest, PositioningWithoutDataMovesToTheCracks) {
  NumberedRows(10);
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("c", s));
  // First: row 1, then one back lands before the first row with 100.
  EXPECT_EQ(0, esql.fetch(&*client, "c", FETCH_ABSOLUTE, 1, nullptr, nullptr, 0));
  EXPECT_EQ(SQLE_NOTFOUND, esql.fetch(&*client, "c", FETCH_RELATIVE, -1, nullptr, nullptr, 0));
  EXPECT_EQ(std::vector<int>{1}, FetchBlock(FETCH_RELATIVE, 1, 1));
  // Last: row 10, then one on lands after the last row.
  EXPECT_EQ(0, esql.fetch(&*client, "c", FETCH_ABSOLUTE, -1, nullptr, nullptr, 0));
  EXPECT_EQ(SQLE_NOTFOUND, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, nullptr, nullptr, 0));
  EXPECT_EQ(std::vector<int>{10}, FetchBlock(FETCH_RELATIVE, -1, 1));
  // Moving to row 4 from row 10, then reading it.
  EXPECT_EQ(0, esql.fetch(&*client, "c", FETCH_RELATIVE, -6, nullptr, nullptr, 0));
  EXPECT_EQ(std::vector<int>({4, 5, 6}), FetchBlock(FETCH_RELATIVE, 0, 3));
}

TEST_P(ScrollTest, NoScrollCursorStreamsForwardOnly) {
  NumberedRows(30);
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_READONLY | CUR_NOSCROLL));
  EXPECT_EQ(Range(1, 25), FetchBlock(FETCH_RELATIVE, 1, 25));
  EXPECT_EQ(std::vector<int>{25}, FetchBlock(FETCH_RELATIVE, 0, 1)) << "the current row again";
  EXPECT_EQ(-668, esql.fetch_array(&*client, "c", FETCH_RELATIVE, -2, Block(1)->get(), nullptr, 0, 1));
  EXPECT_EQ(-668, esql.fetch_array(&*client, "c", FETCH_ABSOLUTE, -1, Block(1)->get(), nullptr, 0, 1));
  EXPECT_EQ(Range(28, 30), FetchBlock(FETCH_ABSOLUTE, 28, 25));
  EXPECT_TRUE(FetchBlock(FETCH_RELATIVE, 1, 25).empty());
}

TEST_P(ScrollTest, CursorLifecycleErrors) {
  NumberedRows(3);
  int16_t s = Prepare("select n, s from t");
  auto da = Block(1);
  EXPECT_EQ(-170, esql.fetch(&*client, "never", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  EXPECT_EQ(-170, esql.open(&*client, "never", nullptr, "VDB", &s, nullptr, nullptr, 0, CUR_READONLY));
  ASSERT_EQ(0, esql.declare(&*client, "c", nullptr, "VDB", &s, CUR_READONLY));
  EXPECT_EQ(-180, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  ASSERT_EQ(0, esql.open(&*client, "c", nullptr, "VDB", &s, nullptr, nullptr, 0, CUR_READONLY));
  EXPECT_EQ(-172, esql.open(&*client, "c", nullptr, "VDB", &s, nullptr, nullptr, 0, CUR_READONLY));
  EXPECT_EQ(0, esql.close(&*client, "c"));
  EXPECT_EQ(-180, esql.close(&*client, "c"));
  EXPECT_EQ(-180, esql.update(&*client, "c", da->get()));
  // Reopened after close, the cursor starts before the first row again.
  ASSERT_EQ(0, esql.open(&*client, "c", nullptr, "VDB", &s, nullptr, nullptr, 0, CUR_READONLY));
  EXPECT_EQ(0, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  EXPECT_EQ(SQLE_PROCEDURE_COMPLETE, esql.resume(&*client, "c"));
  // Names are found in any case; names that differ in more than case do not meet.
  ASSERT_EQ(0, esql.declare(&*client, "Cur_A", nullptr, "VDB", &s, CUR_READONLY));
  ASSERT_EQ(0, esql.open(&*client, "cUR_a", nullptr, "VDB", &s, nullptr, nullptr, 0, CUR_READONLY));
  EXPECT_EQ(0, esql.fetch(&*client, "CUR_A", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  EXPECT_EQ(1, N(*da, 0));
  EXPECT_EQ(-170, esql.fetch(&*client, "Cur_A_", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  EXPECT_EQ(-170, esql.fetch(&*client, "Cur_", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  EXPECT_EQ(0, esql.fetch(&*client, "cur_a", FETCH_RELATIVE, 1, da->get(), nullptr, 0));
  EXPECT_EQ(2, N(*da, 0)) << "the same cursor, one row on";
  EXPECT_EQ(0, esql.close(&*client, "CUR_a"));
  EXPECT_EQ(-180, esql.close(&*client, "cur_A"));
}

TEST_P(ScrollTest, FetchDescriptorMustMatchTheColumns) {
  NumberedRows(3);
  int16_t s = Prepare("select n, s from t");
  ASSERT_EQ(0, OpenCursor("c", s));
  Da small(lib, 1);
  small.Entry(0, DT_INT, 4).Fill();
  EXPECT_EQ(-642, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, small.get(), nullptr, 0));
  auto two = Block(1);
  EXPECT_EQ(-642, esql.fetch_array(&*client, "c", FETCH_RELATIVE, 1, two->get(), nullptr, 0, 2))
      << "two rows need four entries";
  Da noData(lib, 2);
  noData.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 41);
  EXPECT_EQ(SQLE_INVALID_PARAMETER, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, noData.get(), nullptr, 0));
  // Column 2 is text: into an integer entry it does not convert.
  Da wrong(lib, 2);
  wrong.Entry(0, DT_INT, 4).Entry(1, DT_INT, 4).Fill();
  EXPECT_EQ(-157, esql.fetch(&*client, "c", FETCH_ABSOLUTE, 1, wrong.get(), nullptr, 0));
}

TEST_P(ScrollTest, OrderByPositionSortsByTheFirstSelectedColumnOfAnUpdatableCursor) {
  // Stored in the reverse order of n, so rowid order and n order differ.
  Exec("create table t(n int not null, s varchar(40))");
  Exec("insert into t values (3, 'c'), (1, 'a'), (2, 'b')");
  for (uint32_t flags : {uint32_t(CUR_READONLY), uint32_t(CUR_UPDATE)}) {
    int16_t n = Prepare("select n, s from t order by 1");
    ASSERT_EQ(0, OpenCursor("c", n, flags)) << client->Message();
    EXPECT_EQ(Range(1, 3), FetchBlock(1, 1, 3)) << flags;
    // The refetch of the current row reads the same row again.
    auto one = Block(1);
    ASSERT_EQ(0, esql.fetch(&*client, "c", 2, 0, one->get(), nullptr, 0));
    EXPECT_EQ(3, N(*one, 0)) << flags;
    EXPECT_EQ(0, esql.close(&*client, "c"));
  }
}

INSTANTIATE_BACKENDS(ScrollTest);

}  // namespace
}  // namespace dblibtest

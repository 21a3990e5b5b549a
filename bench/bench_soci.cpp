// Peer: SOCI with its sqlite3 backend. Written as SOCI's documentation
// advises for speed: statements prepared once (session::prepare) and
// re-executed, bulk operations with vectors for many rows (into/use of
// std::vector, 100 rows a batch), bulk writes inside one transaction, long
// values through soci::blob. SOCI has no scrollable cursor, so it has no
// scroll cells.
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <string>
#include <vector>

#include "BenchCommon.h"

namespace {

using namespace vdbbench;

// Rows per bulk fetch or insert batch.
constexpr size_t kBulk = 100;

// Connection string for the sqlite3 backend, naming the benchmark file.
std::string Params() { return "db=" + DatabaseFile(); }

// Receives values that SOCI has already converted into C++ types, counting rows and summing ids
// for the checks.
struct RowReader {
  int64_t rows = 0, sumI = 0;
  double sumD = 0;
  size_t bytes = 0;
  void Read(long long i, const std::string& s, double d, const std::string& ts) {
    ++rows;
    sumI += i;
    sumD += d;
    bytes += s.size() + ts.size();
  }
};

// The statement is prepared anew in each iteration, with vectors bound as bulk into-targets of
// kBulk rows.
void Scan(benchmark::State& state) {
  soci::session sql(soci::sqlite3, Params());
  const int64_t n = CurrentSizes().scanRows;
  RowReader r;
  for (auto _ : state) {
    std::vector<long long> vi(kBulk);
    std::vector<std::string> vs(kBulk), vts(kBulk);
    std::vector<double> vd(kBulk);
    soci::statement st = (sql.prepare << kScanSql, soci::into(vi), soci::into(vs), soci::into(vd), soci::into(vts));
    st.execute();
    // Each fetch shrinks the vectors to the number of rows it read, so 250 rows come back as
    // batches of 100, 100 and 50.
    while (st.fetch()) {
      for (size_t k = 0; k < vi.size(); ++k) r.Read(vi[k], vs[k], vd[k], vts[k]);
      // Restores capacity, so the next fetch can again read up to kBulk rows.
      vi.resize(kBulk), vs.resize(kBulk), vd.resize(kBulk), vts.resize(kBulk);
    }
  }
  benchmark::DoNotOptimize(r.bytes);
  // rows and sumI accumulate, so the check holds only for a single pass over ids 1..n.
  Require(r.rows == n && r.sumI == n * (n + 1) / 2, "scan read wrong rows");
}

void Insert(benchmark::State& state) {
  soci::session sql(soci::sqlite3, Params());
  std::vector<RowValues> values;
  for (int64_t i = 1; i <= CurrentSizes().inserts; ++i) values.push_back(MakeRow(i));
  std::vector<long long> vi;
  std::vector<std::string> vs, vts;
  std::vector<double> vd;
  int64_t done = 0;
  for (auto _ : state) {
    soci::transaction tr(sql);
    // The vectors are given their full batch size before they are bound with use().
    vi.resize(kBulk), vs.resize(kBulk), vd.resize(kBulk), vts.resize(kBulk);
    soci::statement st = (sql.prepare << kInsertSql, soci::use(vi), soci::use(vs), soci::use(vd), soci::use(vts));
    for (size_t b = 0; b < values.size(); b += kBulk) {
      // The last batch may be short: 250 rows gives m = 100, 100, 50.
      const size_t m = std::min(kBulk, values.size() - b);
      vi.resize(m), vs.resize(m), vd.resize(m), vts.resize(m);
      for (size_t k = 0; k < m; ++k) {
        const RowValues& v = values[b + k];
        vi[k] = v.i, vs[k] = v.s, vd[k] = v.d, vts[k] = v.ts;
      }
      // Executes the prepared insert once for the current contents of the bound vectors.
      st.execute(true);
      done += static_cast<int64_t>(m);
    }
    // Discarding the rows keeps the table unchanged; done still accumulates, so its check holds
    // only for one iteration.
    tr.rollback();
  }
  Require(done == static_cast<int64_t>(values.size()), "inserts failed");
}

void Lookup(benchmark::State& state) {
  soci::session sql(soci::sqlite3, Params());
  const std::vector<int64_t> keys = LookupKeys(CurrentSizes().lookups, CurrentSizes().scanRows);
  RowReader r;
  for (auto _ : state) {
    long long key = 0, i = 0;
    std::string s, ts;
    double d = 0;
    // use(key) binds the variable itself, so assigning key before each execute changes the
    // looked-up value without re-preparing.
    soci::statement st =
        (sql.prepare << kLookupSql, soci::use(key), soci::into(i), soci::into(s), soci::into(d), soci::into(ts));
    for (int64_t k : keys) {
      key = k;
      // execute(true) reports whether a row was fetched into the bound variables, and only then is
      // the row counted.
      if (st.execute(true)) r.Read(i, s, d, ts);
    }
  }
  RequireLookupsFound(r.rows, r.sumI, keys);
}

void BlobBig(benchmark::State& state) {
  soci::session sql(soci::sqlite3, Params());
  const std::string value = BigBlobValue(CurrentSizes().bigBlob);
  std::string back;
  for (auto _ : state) {
    {
      soci::blob b(sql);
      b.write(0, value.data(), value.size());
      sql << kBigBlobUpdateSql, soci::use(b);
    }
    soci::blob b(sql);
    sql << kBigBlobSelectSql, soci::into(b);
    // The buffer is sized from the fetched blob's length before the bytes are copied out.
    back.resize(b.get_len());
    b.read(0, back.data(), back.size());
  }
  // Clears the large value so it does not stay in the file.
  sql << "update blobs set b = null where id = 1";
  Require(back == value, "blob read back differs");
}

void BlobSmall(benchmark::State& state) {
  soci::session sql(soci::sqlite3, Params());
  const Sizes& z = CurrentSizes();
  std::vector<std::string> values;
  for (int64_t k = 1; k <= z.smallBlobs; ++k) values.push_back(SmallBlobValue(k, z.smallBlobSize));
  int64_t rows = 0;
  size_t bytes = 0;
  std::string buf;
  for (auto _ : state) {
    soci::transaction tr(sql);
    {
      long long id = 0;
      // One blob object is bound once and rewritten for every row.
      soci::blob b(sql);
      soci::statement st = (sql.prepare << kSmallBlobInsertSql, soci::use(id), soci::use(b));
      for (size_t k = 0; k < values.size(); ++k) {
        id = static_cast<long long>(k + 1);
        // Trimming to zero first keeps a shorter value from carrying bytes left over from the
        // previous one.
        b.trim(0);
        b.write(0, values[k].data(), values[k].size());
        st.execute(true);
      }
    }
    long long id = 0;
    soci::blob b(sql);
    // Each fetch fills id and b with the next row's values.
    soci::statement st = (sql.prepare << kSmallBlobSelectSql, soci::into(id), soci::into(b));
    st.execute();
    while (st.fetch()) {
      ++rows;
      buf.resize(b.get_len());
      b.read(0, buf.data(), buf.size());
      bytes += buf.size();
    }
    // Rollback removes the inserted rows; rows and bytes keep counting, so the check after the
    // loop holds only for one pass.
    tr.rollback();
  }
  Require(rows == z.smallBlobs && bytes == static_cast<size_t>(z.smallBlobs * z.smallBlobSize),
          "small blobs read back wrong");
}

void Connect(benchmark::State& state) {
  const int64_t n = CurrentSizes().connects;
  const std::string params = Params();
  for (auto _ : state)
    for (int64_t k = 0; k < n; ++k) soci::session sql(soci::sqlite3, params);
}

}  // namespace

// No scroll case is registered, as SOCI has no scrollable cursor.
int main(int argc, char** argv) {
  return RunContender(argc, argv, SuiteCases({.scan = Scan, .insert = Insert, .lookup = Lookup, .blobBig = BlobBig,
                                              .blobSmall = BlobSmall, .connect = Connect}));
}

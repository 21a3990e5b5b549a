/*
 * Holds what every benchmark contender shares: workload sizes scaled by VDB_BENCH_SCALE,
 * deterministic generators of rows, blobs and keys, the database generator, and the driver that
 * runs one named workload under Google Benchmark and writes one result line. A contender builds
 * its Case list with SuiteCases and hands it to RunContender. The workloads read CurrentSizes,
 * MakeRow and the key lists, so every contender sees the same data and asks for the same rows, and
 * they check their answers with the Require helpers.
 */
#include "BenchCommon.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "dbsrv/Catalog.h"
#include "dbsrv/Database.h"

namespace vdbbench {

namespace {

// Rounds full times scale but never goes below least: full 1000 at scale 0.01 gives 10, raised to
// a least of 50.
int64_t Scaled(int64_t full, double scale, int64_t least) {
  return std::max<int64_t>(least, static_cast<int64_t>(std::llround(static_cast<double>(full) * scale)));
}

// An unset variable gives the fallback, while a set but empty one gives the empty string.
std::string Env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// Days from 1970-01-01 to y-m-d (proleptic Gregorian), and back.
int64_t DaysFromCivil(int y, int m, int d) {
  // Counts years from March, so the leap day falls last and one formula gives each month's first
  // day; January and February belong to the previous year.
  y -= m <= 2;
  // Eras of 400 years hold 146097 days; the subtraction makes the division round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: March 1 gives (0 + 2) / 5 = 0, and January 1 gives (153 * 10 + 2)
  // / 5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Tracing 1970-01-01 gives era 4, yoe 369, doy 306 and 719468 days in all, so the subtraction
  // makes that date day 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year of the era, with the leap days of the 4-, 100- and 400-year cycles taken out before
  // dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February count toward the civil year after the March-based one.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

uint64_t Mix(uint64_t x) {
  // Adds a constant, then mixes the bits with shifts and multiplies, so close inputs such as
  // consecutive row numbers give unrelated results.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Runs one or more statements; on failure it frees SQLite's message and throws it together with
// the statement text.
void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(std::string(sql) + ": " + text);
  }
}

}  // namespace

// Each size starts from its default in Sizes and is scaled with its own floor. scrollRows is
// capped at scanRows because the scroll reads rows of t, and edits is capped at a tenth of
// scrollRows.
Sizes Sizes::ForScale(double scale) {
  Sizes s;
  s.scale = scale;
  s.scanRows = Scaled(s.scanRows, scale, 2000);
  s.inserts = Scaled(s.inserts, scale, 200);
  s.lookups = Scaled(s.lookups, scale, 200);
  s.bigBlob = Scaled(s.bigBlob, scale, 100000);
  s.smallBlobs = Scaled(s.smallBlobs, scale, 50);
  s.scrollRows = std::min(s.scanRows, Scaled(s.scrollRows, scale, 1000));
  s.scrollMoves = Scaled(s.scrollMoves, scale, 100);
  s.connects = Scaled(s.connects, scale, 10);
  s.locates = Scaled(s.locates, scale, 10);
  s.edits = std::min(Scaled(s.edits, scale, 10), s.scrollRows / 10);
  s.farEdits = Scaled(s.farEdits, scale, 5);
  return s;
}

const Sizes& CurrentSizes() {
  // Read once per process; an unparsable value gives atof's 0, so every size falls to its floor.
  static const Sizes s = Sizes::ForScale(std::atof(Env("VDB_BENCH_SCALE", "1").c_str()));
  return s;
}

uint64_t Random::Next() {
  // Steps the running state by a fixed constant, then applies the same mixing as Mix, so a seed
  // always yields the same sequence.
  state_ += 0x9e3779b97f4a7c15ULL;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

RowValues MakeRow(int64_t i) {
  // Each row has its own stream, so that a row's values do not depend on
  // how many rows come before it.
  Random r(Mix(kSeed ^ static_cast<uint64_t>(i)));
  RowValues v;
  v.i = i;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const int64_t len = r.Between(8, 40);
  v.s.resize(static_cast<size_t>(len));
  // sizeof kLetters - 1 leaves out the terminating zero, so it is never drawn.
  for (auto& c : v.s) c = kLetters[r.Next() % (sizeof kLetters - 1)];
  // The quotient is exact in a double, since the integer needs under 31 bits and 1024 is a power
  // of two.
  v.d = static_cast<double>(r.Between(-1000000000, 1000000000)) / 1024.0;
  // A day within 30 * 365 days from 2000-01-01, so every date falls before 2030.
  const int64_t days = DaysFromCivil(2000, 1, 1) + r.Between(0, 30 * 365 - 1);
  const int64_t secs = r.Between(0, 86399);
  const int64_t micros = r.Between(0, 999999);
  int y, m, d;
  CivilFromDays(days, y, m, d);
  char ts[64];
  // For example, secs 3725 and micros 42 give "01:02:05.000042".
  std::snprintf(ts, sizeof ts, "%04d-%02d-%02d %02d:%02d:%02d.%06d", y, m, d, int(secs / 3600), int(secs / 60 % 60),
                int(secs % 60), int(micros));
  v.ts = ts;
  return v;
}

DateTime ParseTimestamp(std::string_view ts) {
  // "yyyy-mm-dd hh:nn:ss" and an optional fraction of up to six digits: a
  // field a separator, as an application's own parser would read it.
  DateTime t{};
  const char* p = ts.data();
  const char* end = p + ts.size();
  int* fields[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
  for (int* f : fields) {
    // from_chars takes no leading blanks; a field that does not start with a number stops the
    // parse, leaving it and every later field at zero.
    const auto r = std::from_chars(p, end, *f);
    if (r.ec != std::errc()) return t;
    // Skips exactly one character after each number, whatever that character is.
    p = r.ptr < end ? r.ptr + 1 : end;
  }
  // A fraction is read only when the character skipped after the seconds was a dot. For example,
  // ".25" gives 2 * 100000 + 5 * 10000 = 250000 microseconds, and digits past the sixth are
  // ignored.
  if (p > ts.data() && p[-1] == '.') {
    int scale = 100000;
    for (; p < end && *p >= '0' && *p <= '9' && scale > 0; ++p, scale /= 10) t.microsecond += (*p - '0') * scale;
  }
  return t;
}

std::string BigBlobValue(int64_t size) {
  // Gives the same bytes for a given size on each call, since the stream always starts at kSeed +
  // 1; a size that is not a multiple of 8 takes only the first bytes of the last word.
  std::string v(static_cast<size_t>(size), '\0');
  Random r(kSeed + 1);
  for (size_t k = 0; k < v.size(); k += 8) {
    uint64_t x = r.Next();
    std::memcpy(&v[k], &x, std::min<size_t>(8, v.size() - k));
  }
  return v;
}

std::string SmallBlobValue(int64_t k, int64_t size) {
  std::string v(static_cast<size_t>(size), '\0');
  // Each k has its own stream, so value k is the same in whatever order the values are written.
  Random r(Mix(kSeed + 2 + static_cast<uint64_t>(k)));
  for (size_t p = 0; p < v.size(); p += 8) {
    uint64_t x = r.Next();
    std::memcpy(&v[p], &x, std::min<size_t>(8, v.size() - p));
  }
  return v;
}

std::vector<int64_t> LookupKeys(int64_t count, int64_t rows) {
  // The fixed seed gives every contender the same keys in the same order; keys can repeat.
  Random r(kSeed + 3);
  std::vector<int64_t> keys(static_cast<size_t>(count));
  for (auto& k : keys) k = r.Between(1, rows);
  return keys;
}

std::vector<int64_t> LocateKeys(int64_t count, int64_t rows) {
  std::vector<int64_t> keys(static_cast<size_t>(count));
  // These are the centres of count equal slices of the rows: count 4 and rows 100 give 13, 38, 63
  // and 88, which are then shuffled.
  for (int64_t j = 0; j < count; ++j) keys[static_cast<size_t>(j)] = 1 + (2 * j + 1) * rows / (2 * count);
  Random r(kSeed + 5);
  // A Fisher-Yates shuffle with a fixed seed, so every contender searches for the keys in the same
  // order.
  for (size_t j = keys.size(); j > 1; --j) std::swap(keys[j - 1], keys[static_cast<size_t>(r.Between(0, static_cast<int64_t>(j) - 1))]);
  return keys;
}

std::vector<int32_t> ScrollPositions(int64_t count, int64_t rows) {
  Random r(kSeed + 4);
  std::vector<int32_t> pos(static_cast<size_t>(count));
  for (auto& p : pos) p = static_cast<int32_t>(r.Between(1, rows));
  return pos;
}

std::string ScrollSql(int64_t rows) {
  // The keys of t run from 1 to scanRows, so this selects min(rows, scanRows) rows, ordered by i.
  return "select i, s, d, ts from t where i <= " + std::to_string(rows) + " order by i";
}

void GenerateDatabase(const std::string& File, const Sizes& S) {
  // The server's catalog first, so that our own server accepts the file;
  // the peers see an ordinary SQLite database with a few extra tables.
  vdbsrv::CreateDatabase(File, "DBA", "SQL", vdbsrv::hcMin);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(File.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + File);
  }
  try {
    // Creates the tables in the file the server made, with blobs holding one row whose value is
    // null, and opens one transaction for all the row inserts.
    Exec(db,
         "create table t(i integer primary key, s varchar(40), d double, ts timestamp);"
         "create table ins(i int, s varchar(40), d double, ts timestamp);"
         "create table blobs(id integer primary key, b long binary);"
         "create table blobs2(id integer primary key, b long binary);"
         "insert into blobs(id, b) values (1, null);"
         "begin");
    sqlite3_stmt* st = nullptr;
    Require(sqlite3_prepare_v2(db, "insert into t(i, s, d, ts) values (?, ?, ?, ?)", -1, &st, nullptr) == SQLITE_OK,
            "prepare the generator's insert");
    for (int64_t i = 1; i <= S.scanRows; ++i) {
      RowValues v = MakeRow(i);
      sqlite3_bind_int64(st, 1, v.i);
      // SQLITE_STATIC is enough, because v outlives the step that reads the bindings and the reset
      // that follows it.
      sqlite3_bind_text(st, 2, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
      sqlite3_bind_double(st, 3, v.d);
      sqlite3_bind_text(st, 4, v.ts.data(), static_cast<int>(v.ts.size()), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) {
        // The statement is finalized before the throw, and the catch below closes the database.
        sqlite3_finalize(st);
        throw std::runtime_error(std::string("generate: ") + sqlite3_errmsg(db));
      }
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // analyze gathers statistics, so queries on the generated tables are planned with them.
    Exec(db, "commit; analyze");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  // Starting the database once completes what our server keeps in the file
  // (its catalog tables and views), so that every cell, whichever runs
  // first, opens the same schema.
  { vdbsrv::Database started(File, "bench", "bench", "", false); }
  // Folds the write-ahead log back into the main file and truncates it, so the database file alone
  // holds the data.
  if (sqlite3_open_v2(File.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
    sqlite3_exec(db, "pragma wal_checkpoint(truncate)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const std::vector<WorkloadInfo>& Workloads() {
  // Pairs each workload's name with the text that describes it.
  static const std::vector<WorkloadInfo> w = {
      {"scan", "scan: read every value of (INT, VARCHAR(40), DOUBLE, TIMESTAMP) rows"},
      {"dataset_scan", "dataset scan: the scan's rows through a dataset, every field of every record, with Next"},
      {"insert", "insert: prepared INSERTs with 4 parameters, one transaction"},
      {"lookup", "point lookups: prepared primary-key SELECT, one parameter"},
      {"blob_big", "blob: write and read back one large value"},
      {"blob_small", "blob: write and read back 2 kB values, one transaction"},
      {"dataset_blob", "dataset blob read: the large value (written before the timing) read whole with SaveToStream "
                       "through a dataset; raw: the same value read by its SELECT"},
      {"scroll", "scroll: random absolute moves in a scrollable cursor"},
      {"scroll_large", "scroll over every row of t: the scroll's moves in a cursor over the whole table (on demand: "
                       "named with --only, or at scale 10 and above)"},
      {"connect", "connect: connect/disconnect cycles"},
      {"locate", "locate: linear searches for keys spread over the scrollable cursor's rows (ordered by the key)"},
      {"edit", "edit: Edit/Post cycles through a dataset over the scrollable cursor's rows, each post committed "
               "alone; raw: select the row, compare it with the values read before, update it by rowid, one "
               "transaction per row"},
  };
  return w;
}

const std::string& DatabaseFile() {
  // Empty when VDB_BENCH_DB is unset, and RunContender then refuses to run.
  static const std::string f = Env("VDB_BENCH_DB");
  return f;
}

const std::string& NetworkTarget() {
  static const std::string t = Env("VDB_BENCH_PG");
  return t;
}

namespace {
// Set by RunContender from --variant= before any workload runs.
std::string gVariant;
}

const std::string& ContenderVariant() { return gVariant; }

// The workload name chooses the shape by its parts: "small" gives a tenth of the rows but at least
// 100, "large" gives the whole of t, and "x2" doubles the moves. For example, scrollRows 5000 with
// "scroll_small_x2" gives 500 rows and twice the moves.
void ScrollShape(const std::string& Workload, int64_t& Rows, int64_t& Moves) {
  const Sizes& s = CurrentSizes();
  Rows = s.scrollRows;
  Moves = s.scrollMoves;
  if (Workload.find("small") != std::string::npos) Rows = std::max<int64_t>(100, Rows / 10);
  if (Workload.find("large") != std::string::npos) Rows = s.scanRows;
  if (Workload.find("x2") != std::string::npos) Moves *= 2;
}

// "edit" uses spread keys within the first 1000 scroll rows. Any other name takes up to farEdits
// consecutive rows, starting a tenth of the way in (nine tenths for "edit_90k") and stopping at
// scrollRows; with scrollRows 100000 the runs start at 10001 and 90001.
std::vector<int64_t> EditRows(const std::string& Workload) {
  const Sizes& s = CurrentSizes();
  if (Workload == "edit") return LocateKeys(s.edits, std::min<int64_t>(1000, s.scrollRows));
  const int64_t First = (Workload == "edit_90k" ? s.scrollRows * 9 / 10 : s.scrollRows / 10) + 1;
  std::vector<int64_t> Rows;
  for (int64_t k = 0; k < s.farEdits && First + k <= s.scrollRows; ++k) Rows.push_back(First + k);
  return Rows;
}

void Require(bool Ok, const std::string& What) {
  if (!Ok) throw std::runtime_error(What);
}

// Requires exactly one row per key, with i values that sum to the sum of the keys.
void RequireLookupsFound(int64_t Rows, int64_t SumI, const std::vector<int64_t>& Keys) {
  int64_t want = 0;
  for (int64_t k : Keys) want += k;
  Require(Rows == static_cast<int64_t>(Keys.size()) && SumI == want, "lookups found wrong rows");
}

// Requires one row per move, with i values that sum to the sum of the positions.
void RequireScrollReached(int64_t Rows, int64_t SumI, int64_t Moves, const std::vector<int32_t>& Positions) {
  int64_t want = 0;
  for (int32_t p : Positions) want += p;
  Require(Rows == Moves && SumI == want, "scroll reached wrong rows");
}

// A plain workload joins only when the contender supplies it. Scroll and edit each expand into
// their named variants, and the lambda passes the name on so the function can pick its shape.
std::vector<Case> SuiteCases(const ContenderWorkloads& W) {
  std::vector<Case> cases;
  const std::pair<const char*, const std::function<void(benchmark::State&)>*> plain[] = {
      {"scan", &W.scan},         {"scan_steps", &W.scanSteps}, {"dataset_scan", &W.datasetScan}, {"insert", &W.insert},   {"lookup", &W.lookup},
      {"blob_big", &W.blobBig},  {"blob_small", &W.blobSmall}, {"dataset_blob", &W.datasetBlob},
      {"connect", &W.connect},   {"locate", &W.locate},
  };
  for (const auto& [name, fn] : plain)
    if (*fn) cases.push_back({name, *fn});
  if (W.scroll) {
    for (const char* w : {"scroll", "scroll_x2", "scroll_small", "scroll_small_x2", "scroll_large", "scroll_large_x2"})
      cases.push_back({w, [Scroll = W.scroll, w](benchmark::State& s) { Scroll(s, w); }});
  }
  if (W.edit) {
    for (const char* w : {"edit", "edit_10k", "edit_90k"})
      cases.push_back({w, [Edit = W.edit, w](benchmark::State& s) { Edit(s, w); }});
  }
  return cases;
}

namespace {

// Keeps the fastest and the mean time of the repetitions; errors win.
class ResultReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      if (r.error_occurred) {
        // An errored run keeps the last message and is left out of the timings; Line then reports
        // the error whatever else succeeded.
        error_ = r.error_message.empty() ? "failed" : r.error_message;
        continue;
      }
      // Time per iteration, with iterations taken as at least 1 so that a run with none does not
      // divide by zero.
      const double t = r.real_accumulated_time / static_cast<double>(std::max<int64_t>(1, r.iterations));
      // The first timed run sets the minimum, and later runs can only lower it.
      min_ = count_ == 0 ? t : std::min(min_, t);
      sum_ += t;
      ++count_;
    }
  }
  std::string Line() const {
    if (!error_.empty()) return "error " + error_;
    if (count_ == 0) return "error no run";
    char buf[64];
    // For example, "ok 0.812000000 0.845000000" gives the fastest and the mean time per iteration.
    std::snprintf(buf, sizeof buf, "ok %.9f %.9f", min_, sum_ / count_);
    return buf;
  }

 private:
  double min_ = 0, sum_ = 0;
  int count_ = 0;
  std::string error_;
};

}  // namespace

// The first argument not starting with '-' names the workload, --list and --variant= are taken
// here, and everything else goes to Google Benchmark, the program name included.
int RunContender(int argc, char** argv, const std::vector<Case>& Cases) {
  std::vector<char*> args;
  std::string workload;
  bool list = false;
  for (int k = 0; k < argc; ++k) {
    std::string a = argv[k];
    if (k > 0 && a == "--list") list = true;
    else if (k > 0 && a.rfind("--variant=", 0) == 0) gVariant = a.substr(10);
    else if (k > 0 && a[0] != '-' && workload.empty()) workload = a;
    else args.push_back(argv[k]);
  }
  if (list) {
    for (const Case& c : Cases) std::printf("%s\n", c.workload.c_str());
    return 0;
  }
  const Case* chosen = nullptr;
  for (const Case& c : Cases)
    if (c.workload == workload) chosen = &c;
  const std::string resultFile = Env("VDB_BENCH_RESULT");
  // Replaces the content of the VDB_BENCH_RESULT file with the line, or prints it when that
  // variable is unset.
  auto writeResult = [&](const std::string& line) {
    if (resultFile.empty()) {
      std::printf("%s\n", line.c_str());
      return;
    }
    std::ofstream(resultFile) << line << "\n";
  };
  if (!chosen) {
    writeResult("error unknown workload '" + workload + "'");
    // Exit 2 means a setup error; a workload that throws still exits 0, with its error in the
    // result line.
    return 2;
  }
  if (DatabaseFile().empty()) {
    writeResult("error VDB_BENCH_DB is not set");
    return 2;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // VDB_BENCH_REPS defaults to 3; a value that is zero, negative or unparsable gives 1.
  const int reps = std::max(1, std::atoi(Env("VDB_BENCH_REPS", "3").c_str()));
  auto fn = chosen->run;
  // Each repetition runs the workload once, timed by the wall clock, and an exception becomes that
  // run's error instead of ending the process.
  benchmark::RegisterBenchmark(workload.c_str(),
                               [fn](benchmark::State& state) {
                                 try {
                                   fn(state);
                                 } catch (const std::exception& e) {
                                   state.SkipWithError(e.what());
                                 }
                               })
      ->Iterations(1)
      ->Repetitions(reps)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  ResultReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  writeResult(reporter.Line());
  return 0;
}

}  // namespace vdbbench

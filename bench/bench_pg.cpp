// The scan, lookup and insert workloads against a PostgreSQL server: libpq's
// own loop (the baseline) against the client library (bench_dblib) and
// TAsaSQL (bench_asasql, with and without exact row counts), every cell a
// process of its own as the suite runs them. The server is a cluster of this
// program's own, made in a temporary directory and removed at the end,
// holding the suite's rows of table t.
//
//   bench_pg [--reps N] [--markdown FILE] [--log FILE] [--timeout SECONDS]
//   bench_pg WORKLOAD          (libpq's cell, as the driver runs it)
//   bench_pg --serve           (loads the cluster, prints the environment
//                               that points a contender at it, and keeps it
//                               until standard input ends: for profiling
//                               one cell by hand)
//
// The table goes to standard output; --markdown also writes it as a section
// of bench/RESULTS.md (vdb_bench runs this program and takes that section).
// VDB_BENCH_SCALE and VDB_BENCH_REPS as for the suite.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchCells.h"
#include "BenchCommon.h"
#include "PgServer.h"

namespace {

namespace fs = std::filesystem;
using namespace vdbbench;

// libpq's connection string of the cells' database, from the driver.
constexpr const char* kLibpqEnv = "VDB_BENCH_PG_LIBPQ";

// Owns one libpq connection. The constructor fails unless the connection reached CONNECTION_OK,
// and the destructor finishes it.
struct Conn {
  PGconn* c = nullptr;
  explicit Conn(const std::string& params) : c(PQconnectdb(params.c_str())) {
    // PQconnectdb returns a connection object even when the connection fails, so both the status
    // and the error message come from it.
    Require(PQstatus(c) == CONNECTION_OK, std::string("connect: ") + PQerrorMessage(c));
  }
  ~Conn() { PQfinish(c); }
  // Copying is deleted so PQfinish runs once per connection. Returning a Conn from CellConnection
  // relies on C++17's guaranteed elision of the returned temporary.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  void Exec(const std::string& sql) {
    // The result is cleared before the status is tested. The error text is read from the
    // connection, not from the result.
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    // Both statuses count as success, because statements that return rows report PGRES_TUPLES_OK.
    Require(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK, sql + ": " + PQerrorMessage(c));
  }
  void Prepare(const char* name, const char* sql, int params) {
    // The null type array leaves parameter types to the server. The statement is kept under name
    // for PQexecPrepared.
    PGresult* r = PQprepare(c, name, sql, params, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    Require(ok, std::string("prepare: ") + PQerrorMessage(c));
  }
};

// The connection string comes from the environment the driver sets for each cell. An unset or
// empty variable fails.
Conn CellConnection() {
  const char* params = std::getenv(kLibpqEnv);
  Require(params && *params, std::string(kLibpqEnv) + " is not set (run by bench_pg)");
  return Conn(params);
}

// The suite's SQL with libpq's parameter markers.
std::string Dollars(const char* sql) {
  std::string out;
  int n = 0;
  // Numbers the markers in order, so "a = ? and b = ?" becomes "a = $1 and b = $2".
  for (const char* p = sql; *p; ++p) out += *p == '?' ? "$" + std::to_string(++n) : std::string(1, *p);
  return out;
}

// Every value of a result row converted as an application would, with the
// conversions the engine itself uses on the server's texts.
struct Reader {
  int64_t rows = 0, sumI = 0;
  double sumD = 0;
  int64_t sumYear = 0;
  std::string s;
  void Read(PGresult* r, int row) {
    ++rows;
    // Views each value by PQgetlength rather than by its terminator.
    auto text = [&](int c) { return std::string_view(PQgetvalue(r, row, c), static_cast<size_t>(PQgetlength(r, row, c))); };
    int64_t i = 0;
    std::string_view v = text(0);
    // from_chars leaves i at 0 if the text does not parse; the same holds for d below.
    std::from_chars(v.data(), v.data() + v.size(), i);
    sumI += i;
    s.assign(text(1));
    double d = 0;
    v = text(2);
    std::from_chars(v.data(), v.data() + v.size(), d);
    sumD += d;
    // Only the year of the parsed timestamp is summed.
    sumYear += ParseTimestamp(text(3)).year;
  }
};

void Load(Conn& c, const Sizes& S) {
  // Table t holds the scanned rows, and ins is created empty beside it.
  c.Exec("create table t(i bigint primary key, s varchar(40), d double precision, ts timestamp)");
  c.Exec("create table ins(i bigint, s varchar(40), d double precision, ts timestamp)");
  // Starts COPY in text format: one line per row, with columns separated by tabs.
  PGresult* r = PQexec(c.c, "copy t(i, s, d, ts) from stdin");
  Require(PQresultStatus(r) == PGRES_COPY_IN, "copy");
  PQclear(r);
  std::string chunk;
  char d[40];
  for (int64_t i = 1; i <= S.scanRows; ++i) {
    const RowValues v = MakeRow(i);
    // %.17g writes enough digits for the double to read back unchanged.
    std::snprintf(d, sizeof d, "%.17g", v.d);
    chunk += std::to_string(v.i) + "\t" + v.s + "\t" + d + "\t" + v.ts + "\n";
    // Rows are sent in chunks of a little over 1 MiB (1 << 20 bytes), and the rest goes at the
    // last row. With scanRows 0 no data is sent and the COPY ends empty.
    if (chunk.size() > (1 << 20) || i == S.scanRows) {
      // PQputCopyData returns 1 when the data was queued.
      Require(PQputCopyData(c.c, chunk.data(), static_cast<int>(chunk.size())) == 1, "copy data");
      chunk.clear();
    }
  }
  Require(PQputCopyEnd(c.c, nullptr) == 1, "copy end");
  // After PQputCopyEnd, PQgetResult reads the COPY's own result, which must be PGRES_COMMAND_OK.
  r = PQgetResult(c.c);
  Require(PQresultStatus(r) == PGRES_COMMAND_OK, std::string("copy: ") + PQerrorMessage(c.c));
  PQclear(r);
  // Gathers statistics over the loaded tables before any cell runs.
  c.Exec("vacuum analyze");
}

// ---- libpq's cells (this program run as a contender) ----

void LibpqScan(benchmark::State& state) {
  Conn c = CellConnection();
  // Prepared once, outside the timed loop. Each iteration executes it and reads every row of the
  // result.
  c.Prepare("scan", kScanSql, 0);
  Reader rd;
  for (auto _ : state) {
    // libpq holds the whole result in memory before any row is read.
    PGresult* r = PQexecPrepared(c.c, "scan", 0, nullptr, nullptr, nullptr, 0);
    Require(PQresultStatus(r) == PGRES_TUPLES_OK, "scan");
    for (int row = 0, n = PQntuples(r); row < n; ++row) rd.Read(r, row);
    PQclear(r);
  }
  const int64_t n = CurrentSizes().scanRows;
  Require(rd.rows == n && rd.sumI == n * (n + 1) / 2, "scan read wrong rows");
}

void LibpqLookup(benchmark::State& state) {
  Conn c = CellConnection();
  // Prepared with one parameter, the suite's marker rewritten as $1.
  c.Prepare("lookup", Dollars(kLookupSql).c_str(), 1);
  const std::vector<int64_t> keys = LookupKeys(CurrentSizes().lookups, CurrentSizes().scanRows);
  Reader rd;
  std::string key;
  for (auto _ : state) {
    for (int64_t k : keys) {
      // The key is sent as text, and each lookup must return exactly one row.
      key = std::to_string(k);
      const char* v = key.c_str();
      PGresult* r = PQexecPrepared(c.c, "lookup", 1, &v, nullptr, nullptr, 0);
      Require(PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1, "lookup");
      rd.Read(r, 0);
      PQclear(r);
    }
  }
  RequireLookupsFound(rd.rows, rd.sumI, keys);
}

void LibpqInsert(benchmark::State& state) {
  Conn c = CellConnection();
  c.Prepare("insert", Dollars(kInsertSql).c_str(), 4);
  std::vector<RowValues> values;
  for (int64_t i = 1; i <= CurrentSizes().inserts; ++i) values.push_back(MakeRow(i));
  std::string i, d;
  char buf[40];
  for (auto _ : state) {
    // Each iteration's inserts run in one transaction that is rolled back, so every iteration
    // inserts into the same starting table.
    c.Exec("begin");
    for (const RowValues& v : values) {
      i = std::to_string(v.i);
      // The double is sent as text with %.17g, as in Load.
      std::snprintf(buf, sizeof buf, "%.17g", v.d);
      d = buf;
      const char* p[4] = {i.c_str(), v.s.c_str(), d.c_str(), v.ts.c_str()};
      PGresult* r = PQexecPrepared(c.c, "insert", 4, p, nullptr, nullptr, 0);
      Require(PQresultStatus(r) == PGRES_COMMAND_OK, std::string("insert: ") + PQerrorMessage(c.c));
      PQclear(r);
    }
    c.Exec("rollback");
  }
}

// ---- the driver ----

struct Options {
  // Repetitions per cell, passed to the contenders in VDB_BENCH_REPS.
  int reps = 3;
  int timeout = 900;  // seconds a cell may take
  std::string markdown;
  // Child output is written here, and RunCell appends a heading for each cell. The default
  // discards it all.
  std::string log = "/dev/null";
  bool serve = false;
};

struct Contender {
  const char* title;
  const char* program;
  const char* variant;
};

// The order fixes the table's columns, and the first entry is the baseline that Drive reads as
// cells[0]. The two TAsaSQL entries run one program with different --variant values.
constexpr Contender kContenders[] = {
    {"libpq", "bench_pg", ""},
    {"client library", "bench_dblib", ""},
    {"TAsaSQL", "bench_asasql", "rowcounts-on"},
    {"TAsaSQL rc off", "bench_asasql", "rowcounts-off"},
};

struct CellResult {
  bool ok = false;
  double seconds = 0;
  // Peak resident set of the child in kB, as reported by RunChild.
  long rssKb = 0;
  std::string error;
};

CellResult RunCell(const Options& o, const Contender& c, const std::string& workload,
                   const std::vector<std::pair<std::string, std::string>>& env) {
  // Contender programs are found beside this executable, through /proc/self/exe.
  const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  // The child writes its result line to this file, named by this process's id.
  const std::string result = fs::temp_directory_path() / ("vdb-bench-pg-" + std::to_string(getpid()));
  std::vector<std::pair<std::string, std::string>> cellEnv = env;
  cellEnv.emplace_back("VDB_BENCH_RESULT", result);
  std::vector<std::string> args = {workload};
  if (*c.variant) args.push_back(std::string("--variant=") + c.variant);
  std::ofstream(o.log, std::ios::app) << "\n== PostgreSQL " << c.title << " / " << workload << "\n";
  CellResult cell;
  // Removed before the run so a result left by an earlier cell is not read as this one's.
  fs::remove(result);
  const int rc = RunChild((dir / c.program).string(), args, cellEnv, o.log, o.timeout, cell.rssKb);
  const std::string line = Trim(ReadFile(result));
  fs::remove(result);
  double mean = 0;
  // A line "ok S M" gives the seconds. Any other non-empty line is an error whose text follows the
  // first space, or the whole line if it has no space, since npos + 1 is 0. With no line at all,
  // rc -2 is read as a timeout.
  if (line.rfind("ok ", 0) == 0) cell.ok = std::sscanf(line.c_str(), "ok %lf %lf", &cell.seconds, &mean) == 2;
  else if (!line.empty()) cell.error = line.substr(line.find(' ') + 1);
  else cell.error = rc == -2 ? "timed out" : "exit status " + std::to_string(rc) + " without a result";
  return cell;
}

// Shortens round counts: 2000000 gives "2M", 25000 gives "25k", 1500000 gives "1500k", and 1500
// stays "1500".
std::string Count(int64_t n) {
  if (n >= 1000000 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

int Drive(const Options& o) {
  const Sizes& S = CurrentSizes();
  const double loadBefore = LoadAverage();
  std::string why;
  // Returns null, with the reason in why, when no cluster can be had.
  pgtest::PgServer* server = pgtest::PgServer::Instance(why);
  if (!server) {
    std::fprintf(stderr, "bench_pg: no PostgreSQL cluster: %s\n", why.c_str());
    return 1;
  }
  struct Row {
    std::string workload, title;
    std::vector<CellResult> cells;  // by contender
  };
  // One row per workload. Cells are appended in kContenders order, so cell k belongs to contender
  // k.
  std::vector<Row> rows = {{"scan", "scan " + Count(S.scanRows) + " rows", {}},
                           {"lookup", "lookup " + Count(S.lookups), {}},
                           {"insert", "insert " + Count(S.inserts), {}}};
  std::string version;
  try {
    const std::string db = server->NewDatabase();
    Require(!db.empty(), "create database");
    Conn c(server->LibpqString(db));
    // PQparameterStatus can return null, and a null result is shown as "?".
    version = PQparameterStatus(c.c, "server_version") ? PQparameterStatus(c.c, "server_version") : "?";
    std::fprintf(stderr, "bench_pg: loading %lld rows\n", static_cast<long long>(S.scanRows));
    Load(c, S);
    // VDB_BENCH_DB only has to be set: the contenders connect to VDB_BENCH_PG.
    const std::vector<std::pair<std::string, std::string>> env = {{"VDB_BENCH_PG", server->Target(db)},
                                                                  {kLibpqEnv, server->LibpqString(db)},
                                                                  {"VDB_BENCH_DB", "postgresql"},
                                                                  {"VDB_BENCH_REPS", std::to_string(o.reps)}};
    // In serve mode the environment is printed as shell exports and the cluster is kept until
    // standard input ends. No cells are run.
    if (o.serve) {
      for (const auto& [k, v] : env) std::printf("export %s='%s'\n", k.c_str(), v.c_str());
      std::fflush(stdout);
      while (std::getchar() != EOF) {
      }
      return 0;
    }
    // Cells run one at a time, each in a process of its own.
    for (Row& r : rows) {
      for (const Contender& k : kContenders) {
        std::fprintf(stderr, "bench_pg: %-8s %-16s ", r.workload.c_str(), k.title);
        std::fflush(stderr);
        r.cells.push_back(RunCell(o, k, r.workload, env));
        const CellResult& cell = r.cells.back();
        if (cell.ok) std::fprintf(stderr, "%10s  %s\n", FormatTime(cell.seconds).c_str(), FormatMb(cell.rssKb).c_str());
        else std::fprintf(stderr, "ERROR %s\n", cell.error.c_str());
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pg: %s\n", e.what());
    return 1;
  }
  const double loadAfter = LoadAverage();

  // The table, the goals, the errors.
  std::ostringstream table, goals, errors;
  table << "| workload |";
  for (const Contender& k : kContenders) table << " " << k.title << " |";
  table << "\n| --- |";
  for (size_t k = 0; k < std::size(kContenders); ++k) table << " ---: |";
  table << "\n";
  for (const Row& r : rows) {
    // cells[0] is libpq's cell, the base of every ratio.
    const CellResult& base = r.cells[0];
    table << "| " << r.title << " |";
    for (size_t k = 0; k < r.cells.size(); ++k) {
      const CellResult& cell = r.cells[k];
      if (!cell.ok) {
        table << " error |";
        errors << "- PostgreSQL " << r.workload << " / " << kContenders[k].title << ": " << cell.error << "\n";
        continue;
      }
      table << " " << FormatTime(cell.seconds);
      // A ratio is shown only for the other contenders, and only when the base cell succeeded with
      // a positive time.
      if (k > 0 && base.ok && base.seconds > 0) table << " " << FormatRatio(cell.seconds / base.seconds);
      table << " " << FormatMb(cell.rssKb) << " |";
      // Scan and lookup within 1.3 of libpq; the insert has no goal.
      if (k == 0 || r.workload == "insert") continue;
      if (!base.ok || base.seconds <= 0) {
        goals << "- PostgreSQL " << r.title << ", " << kContenders[k].title << ": not measured (libpq's cell failed)\n";
        continue;
      }
      // For example, 1.20 s against libpq's 1.00 s gives ratio 1.20, which meets the 1.3 goal,
      // while 1.40 s would be MISSED.
      const double ratio = cell.seconds / base.seconds;
      char line[200];
      std::snprintf(line, sizeof line, "- PostgreSQL %s, %s: ratio %.2f to libpq, goal <= 1.3: %s\n", r.title.c_str(),
                    kContenders[k].title, ratio, ratio <= 1.3 ? "met" : "MISSED");
      goals << line;
    }
    table << "\n";
  }
  char head[400];
  std::snprintf(head, sizeof head,
                "- PostgreSQL %s on 127.0.0.1, a cluster of the run's own; scale %g; the fastest of %d repetition(s) "
                "per cell; every cell ran in a process of its own; load average %.2f before, %.2f after\n",
                version.c_str(), S.scale, o.reps, loadBefore, loadAfter);
  std::ostringstream md;
  md << "## The PostgreSQL backend beside libpq\n\n"
        "`bench_pg` (run by the suite, or alone): table t of the suite's rows loaded with COPY into a cluster of "
        "its own (initdb in a temporary directory, as for the tests), the contenders connected through "
        "`LINKS=tcpip(host=127.0.0.1;port=P);DBN=D`. libpq's own loop is the baseline: prepared statements, text "
        "results converted to integer, string, double and the timestamp's fields. Cell: time of the whole "
        "workload, its ratio to libpq, the process's peak RSS.\n\n"
     << head << "\n"
     << table.str() << "\n"
     << goals.str();
  if (!errors.str().empty()) md << "\nErrors:\n\n" << errors.str();
  std::fputs(md.str().c_str(), stdout);
  // The file is rewritten, not appended to.
  if (!o.markdown.empty()) std::ofstream(o.markdown, std::ios::trunc) << md.str();
  // The exit status is 1 when any cell failed and 0 otherwise.
  return errors.str().empty() ? 0 : 1;
}

// A contender's call names a workload first (or asks for --list).
bool IsDriverCall(int argc, char** argv) {
  // With no arguments the program drives the suite.
  if (argc < 2) return true;
  const std::string a = argv[1];
  // Options and a bare number, taken as a repetition count, go to the driver, while a workload
  // name or --list goes to the contender path. So "scan" runs libpq's cell, and "5" drives with 5
  // repetitions.
  return a != "--list" && (a[0] == '-' || std::isdigit(static_cast<unsigned char>(a[0])));
}

}  // namespace

int main(int argc, char** argv) {
  if (!IsDriverCall(argc, argv))
    return RunContender(argc, argv, SuiteCases({.scan = LibpqScan, .insert = LibpqInsert, .lookup = LibpqLookup}));
  Options o;
  // The environment's repetition count is read first, so a later --reps or bare number overrides
  // it.
  if (const char* e = std::getenv("VDB_BENCH_REPS")) o.reps = std::max(1, std::atoi(e));
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    // Returns "" when an option has no value. atoi then gives 0, and max raises it to 1.
    auto next = [&]() -> std::string { return k + 1 < argc ? argv[++k] : ""; };
    if (a == "--reps") o.reps = std::max(1, std::atoi(next().c_str()));
    else if (a == "--markdown") o.markdown = next();
    else if (a == "--log") o.log = next();
    else if (a == "--serve") o.serve = true;
    else if (a == "--timeout") o.timeout = std::max(1, std::atoi(next().c_str()));
    else if (std::isdigit(static_cast<unsigned char>(a[0]))) o.reps = std::max(1, std::atoi(a.c_str()));
    else {
      // Any other argument prints the usage and exits with status 2.
      std::fprintf(stderr, "usage: bench_pg [--reps N] [--markdown FILE] [--log FILE] [--timeout SECONDS] | bench_pg --serve | bench_pg WORKLOAD\n");
      return 2;
    }
  }
  return Drive(o);
}

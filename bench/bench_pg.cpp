// The scan, lookup and insert workloads against a PostgreSQL server: libpq's
// own loop (the baseline, timed in this process) against the client library
// (bench_dblib) and TAsaSQL (bench_asasql, with and without exact row
// counts), each of those cells a process of its own as the suite runs them.
// The server is a cluster of this program's own, made in a temporary
// directory and removed at the end, holding the suite's rows of table t.
// Run by itself: bench_pg [REPS]; VDB_BENCH_SCALE as for the suite.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "PgServer.h"

namespace {

using namespace vdbbench;
using Clock = std::chrono::steady_clock;

struct Conn {
  PGconn* c = nullptr;
  explicit Conn(const std::string& params) : c(PQconnectdb(params.c_str())) {
    Require(PQstatus(c) == CONNECTION_OK, std::string("connect: ") + PQerrorMessage(c));
  }
  ~Conn() { PQfinish(c); }
  void Exec(const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    Require(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK, sql + ": " + PQerrorMessage(c));
  }
  void Prepare(const char* name, const char* sql, int params) {
    PGresult* r = PQprepare(c, name, sql, params, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    Require(ok, std::string("prepare: ") + PQerrorMessage(c));
  }
};

// The suite's SQL with libpq's parameter markers.
std::string Dollars(const char* sql) {
  std::string out;
  int n = 0;
  for (const char* p = sql; *p; ++p) out += *p == '?' ? "$" + std::to_string(++n) : std::string(1, *p);
  return out;
}

// Every value of a result row converted as an application would.
struct Reader {
  int64_t rows = 0, sumI = 0;
  double sumD = 0;
  int64_t sumYear = 0;
  std::string s;
  void Read(PGresult* r, int row) {
    ++rows;
    sumI += std::strtoll(PQgetvalue(r, row, 0), nullptr, 10);
    s.assign(PQgetvalue(r, row, 1), static_cast<size_t>(PQgetlength(r, row, 1)));
    sumD += std::strtod(PQgetvalue(r, row, 2), nullptr);
    sumYear += ParseTimestamp(PQgetvalue(r, row, 3)).year;
  }
};

void Load(Conn& c, const Sizes& S) {
  c.Exec("create table t(i bigint primary key, s varchar(40), d double precision, ts timestamp)");
  c.Exec("create table ins(i bigint, s varchar(40), d double precision, ts timestamp)");
  PGresult* r = PQexec(c.c, "copy t(i, s, d, ts) from stdin");
  Require(PQresultStatus(r) == PGRES_COPY_IN, "copy");
  PQclear(r);
  std::string chunk;
  char d[40];
  for (int64_t i = 1; i <= S.scanRows; ++i) {
    const RowValues v = MakeRow(i);
    std::snprintf(d, sizeof d, "%.17g", v.d);
    chunk += std::to_string(v.i) + "\t" + v.s + "\t" + d + "\t" + v.ts + "\n";
    if (chunk.size() > (1 << 20) || i == S.scanRows) {
      Require(PQputCopyData(c.c, chunk.data(), static_cast<int>(chunk.size())) == 1, "copy data");
      chunk.clear();
    }
  }
  Require(PQputCopyEnd(c.c, nullptr) == 1, "copy end");
  r = PQgetResult(c.c);
  Require(PQresultStatus(r) == PGRES_COMMAND_OK, std::string("copy: ") + PQerrorMessage(c.c));
  PQclear(r);
  c.Exec("analyze");
}

double Best(int reps, const std::function<void()>& run) {
  double best = 1e300;
  for (int k = 0; k < reps; ++k) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

double LibpqScan(Conn& c, const Sizes& S, int reps) {
  c.Prepare("scan", kScanSql, 0);
  Reader rd;
  const double t = Best(reps, [&] {
    PGresult* r = PQexecPrepared(c.c, "scan", 0, nullptr, nullptr, nullptr, 0);
    Require(PQresultStatus(r) == PGRES_TUPLES_OK, "scan");
    for (int row = 0, n = PQntuples(r); row < n; ++row) rd.Read(r, row);
    PQclear(r);
  });
  Require(rd.rows == S.scanRows * reps && rd.sumI == reps * S.scanRows * (S.scanRows + 1) / 2, "scan read wrong rows");
  return t;
}

double LibpqLookup(Conn& c, const Sizes& S, int reps) {
  c.Prepare("lookup", Dollars(kLookupSql).c_str(), 1);
  const std::vector<int64_t> keys = LookupKeys(S.lookups, S.scanRows);
  Reader rd;
  std::string key;
  const double t = Best(reps, [&] {
    for (int64_t k : keys) {
      key = std::to_string(k);
      const char* v = key.c_str();
      PGresult* r = PQexecPrepared(c.c, "lookup", 1, &v, nullptr, nullptr, 0);
      Require(PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1, "lookup");
      rd.Read(r, 0);
      PQclear(r);
    }
  });
  Require(rd.rows == static_cast<int64_t>(keys.size()) * reps, "lookups failed");
  return t;
}

double LibpqInsert(Conn& c, const Sizes& S, int reps) {
  c.Prepare("insert", Dollars(kInsertSql).c_str(), 4);
  std::vector<RowValues> values;
  for (int64_t i = 1; i <= S.inserts; ++i) values.push_back(MakeRow(i));
  return Best(reps, [&] {
    c.Exec("begin");
    std::string i, d;
    char buf[40];
    for (const RowValues& v : values) {
      i = std::to_string(v.i);
      std::snprintf(buf, sizeof buf, "%.17g", v.d);
      d = buf;
      const char* p[4] = {i.c_str(), v.s.c_str(), d.c_str(), v.ts.c_str()};
      PGresult* r = PQexecPrepared(c.c, "insert", 4, p, nullptr, nullptr, 0);
      Require(PQresultStatus(r) == PGRES_COMMAND_OK, std::string("insert: ") + PQerrorMessage(c.c));
      PQclear(r);
    }
    c.Exec("rollback");
  });
}

// A cell of a contender program: its fastest repetition, or the error.
std::string Contender(const std::string& program, const std::string& workload, const std::string& variant,
                      double& seconds) {
  const std::string dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  const std::string result = std::filesystem::temp_directory_path() / ("vdb-bench-pg-" + std::to_string(getpid()));
  setenv("VDB_BENCH_RESULT", result.c_str(), 1);
  const std::string cmd = "'" + dir + "/" + program + "' " + workload +
                          (variant.empty() ? "" : " --variant=" + variant) + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(result);
  std::string word;
  in >> word;
  std::filesystem::remove(result);
  if (status != 0 || word != "ok") {
    std::string rest;
    std::getline(in, rest);
    return word.empty() ? "did not run" : word + rest;
  }
  in >> seconds;
  return {};
}

std::string Time(double s) {
  char b[32];
  if (s >= 1) std::snprintf(b, sizeof b, "%.2f s", s);
  else std::snprintf(b, sizeof b, "%.0f ms", s * 1e3);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const Sizes& S = CurrentSizes();
  std::string why;
  pgtest::PgServer* server = pgtest::PgServer::Instance(why);
  if (!server) {
    std::fprintf(stderr, "bench_pg: no PostgreSQL cluster: %s\n", why.c_str());
    return 1;
  }
  try {
    const std::string db = server->NewDatabase();
    Require(!db.empty(), "create database");
    Conn c(server->LibpqString(db));
    Load(c, S);
    // The contenders connect with these; VDB_BENCH_DB only has to be set.
    setenv("VDB_BENCH_PG", server->Target(db).c_str(), 1);
    setenv("VDB_BENCH_DB", "postgresql", 1);
    setenv("VDB_BENCH_REPS", std::to_string(reps).c_str(), 1);

    struct Row {
      const char* workload;
      std::string title;
      double libpq;
    };
    const Row rows[] = {
        {"scan", "scan " + std::to_string(S.scanRows) + " rows", LibpqScan(c, S, reps)},
        {"lookup", "lookup " + std::to_string(S.lookups), LibpqLookup(c, S, reps)},
        {"insert", "insert " + std::to_string(S.inserts), LibpqInsert(c, S, reps)},
    };
    std::printf("| workload | libpq | client library | TAsaSQL | TAsaSQL rc off |\n| --- | ---: | ---: | ---: | ---: |\n");
    for (const Row& r : rows) {
      std::string line = "| " + r.title + " | " + Time(r.libpq);
      for (auto [program, variant] : {std::pair<const char*, const char*>{"bench_dblib", ""},
                                      {"bench_asasql", ""},
                                      {"bench_asasql", "rowcounts-off"}}) {
        double s = 0;
        const std::string error = Contender(program, r.workload, variant, s);
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, " x%.2f", s / r.libpq);
        line += " | " + (error.empty() ? Time(s) + ratio : "error: " + error);
      }
      std::printf("%s |\n", line.c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pg: %s\n", e.what());
    return 1;
  }
  return 0;
}

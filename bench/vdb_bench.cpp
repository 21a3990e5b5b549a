// The suite's driver: generates the seeded benchmark database, runs every
// workload of every contender in a child process of its own (so that each
// cell's peak memory is its own), and prints one table of times, ratios to
// raw SQLite and peak RSS, followed by the goals and whether they are met.
//
//   vdb_bench [--scale S] [--reps N] [--results FILE] [--notes FILE] [--only w1,w2]
//             [--contenders c1,c2] [--timeout SECONDS]
//   vdb_bench --generate FILE [--scale S]
//   vdb_bench --write-script FILE [--scale S]
//
// Besides the contenders' table it times vdbsql's \import and \dump against
// the sqlite3 shell's .import and .dump, both tools' start-up to a first
// result and a script of small statements (workloads "import", "dump",
// "startup" and "script" for --only; skipped when the shell is not
// installed), and runs bench_pg, the same contenders against a PostgreSQL
// server of its own beside libpq (workload "pg" for --only; skipped when
// bench_pg is not built), whose table is a section of its own.
//
// --write-script only writes the script of small statements of the
// "script" cell, for profiling the tools by hand (vdbsql NEW.db -f FILE).
// --generate only writes the database, for running one contender by hand
// (VDB_BENCH_DB=FILE bench_dblib insert), e.g. under perf.
//
// VDB_BENCH_SCALE and VDB_BENCH_REPS give the defaults of --scale and --reps.
// --notes names the hand-kept text appended to the results (by default
// RESULTS.notes.md beside them).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchCells.h"
#include "BenchCommon.h"

namespace {

namespace fs = std::filesystem;
using namespace vdbbench;

// A contender: a program of the bench build and the variant it is run with.
struct Contender {
  std::string key;      // for --contenders
  std::string title;    // column heading
  std::string program;  // executable in the driver's directory
  std::string variant;  // --variant= argument, may be empty
  bool ours;            // judged against the goals
  bool peer;            // a library our users might pick instead
  bool present = false;
  std::vector<std::string> workloads;  // what it supports
};

std::vector<Contender> AllContenders() {
  return {
      {"raw", "raw SQLite", "bench_raw", "", false, false, false, {}},
      {"dblib", "client library", "bench_dblib", "", true, false, false, {}},
      {"asasql", "TAsaSQL", "bench_asasql", "rowcounts-on", true, false, false, {}},
      {"asasql-norc", "TAsaSQL rc off", "bench_asasql", "rowcounts-off", true, false, false, {}},
      {"driver", "driver scan", "bench_driver", "", true, false, false, {}},
      {"qt", "Qt 6 SQL", "bench_qt", "", false, true, false, {}},
      {"soci", "SOCI", "bench_soci", "", false, true, false, {}},
      {"sqlitecpp", "SQLiteCpp", "bench_sqlitecpp", "", false, true, false, {}},
  };
}

// The outcome of one cell.
struct Cell {
  bool ran = false;
  bool ok = false;
  double seconds = 0;  // fastest repetition
  double mean = 0;
  double cpu = 0;  // user and system time of the fastest repetition (whole-process cells)
  long rssKb = 0;
  std::string error;
};

struct Options {
  double scale = 1;
  int reps = 5;  // the fastest of five: the least disturbed by other work on the machine
  std::string results;
  std::string notes;
  std::vector<std::string> only;
  std::vector<std::string> contenders;
  int timeout = 600;
  std::string generate;
  std::string script;
};

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}





std::string FormatPerOp(double s) {
  char b[32];
  if (s >= 1e-3) std::snprintf(b, sizeof b, "%.2f ms", s * 1e3);
  else if (s >= 1e-6) std::snprintf(b, sizeof b, "%.2f us", s * 1e6);
  else std::snprintf(b, sizeof b, "%.0f ns", s * 1e9);
  return b;
}



std::string Machine(std::string& cpu, int& cores) {
  cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) {
      cpu = Trim(line.substr(line.find(':') + 2));
      break;
    }
  }
  if (cpu.empty()) cpu = "unknown CPU";
  return cpu;
}



std::string Pad(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// The workload sizes as the table's first column says them.
std::string SizeText(const std::string& w, const Sizes& z) {
  auto k = [](int64_t n) {
    char b[32];
    if (n >= 1000000 && n % 1000000 == 0) std::snprintf(b, sizeof b, "%lldM", static_cast<long long>(n / 1000000));
    else if (n >= 1000 && n % 1000 == 0) std::snprintf(b, sizeof b, "%lldk", static_cast<long long>(n / 1000));
    else std::snprintf(b, sizeof b, "%lld", static_cast<long long>(n));
    return std::string(b);
  };
  if (w == "scan") return "scan " + k(z.scanRows) + " rows";
  if (w == "dataset_scan") return "dataset scan " + k(z.scanRows) + " rows";
  if (w == "insert") return "insert " + k(z.inserts);
  if (w == "lookup") return "lookup " + k(z.lookups);
  if (w == "blob_big") {
    char b[48];
    std::snprintf(b, sizeof b, "blob 1 x %.1f MB", static_cast<double>(z.bigBlob) / (1 << 20));
    return b;
  }
  if (w == "dataset_blob") {
    char b[48];
    std::snprintf(b, sizeof b, "dataset blob read %.1f MB", static_cast<double>(z.bigBlob) / (1 << 20));
    return b;
  }
  if (w == "blob_small") return "blob " + k(z.smallBlobs) + " x 2 kB";
  if (w == "scroll") return "scroll " + k(z.scrollMoves) + " in " + k(z.scrollRows);
  if (w == "scroll_large") return "scroll " + k(z.scrollMoves) + " in " + k(z.scanRows);
  if (w == "connect") return "connect " + k(z.connects);
  if (w == "locate") return "locate " + k(z.locates) + " in " + k(z.scrollRows);
  if (w == "edit") return "edit " + k(z.edits) + " in " + k(z.scrollRows);
  return w;
}

// The cells that ran: workload -> contender key -> cell.
using CellMap = std::map<std::string, std::map<std::string, Cell>>;

// What the suite prints and writes once every cell ran.
struct Report {
  std::vector<std::vector<std::string>> table;  // one row per workload, the heading first
  std::vector<std::string> goals;
  std::vector<std::string> scrollLines;
  std::vector<std::string> errors;
  std::vector<std::string> skipped;  // contender programs not built
  // vdbsql against the sqlite3 shell: its table, goals, or why it was skipped.
  std::vector<std::vector<std::string>> toolTable;
  std::vector<std::string> toolGoals;
  std::string toolSkipped;
  // bench_pg's section (markdown), or why it did not run.
  std::string pgSection;
  std::string pgSkipped;
  std::string cpu;
  int cores = 0;
  double loadBefore = 0;
  double loadAfter = 0;
  std::string took;  // how long the suite ran
};

// Options from the environment and the command line; false after printing
// the usage.
bool ParseOptions(int argc, char** argv, Options& o) {
  if (const char* e = std::getenv("VDB_BENCH_SCALE")) o.scale = std::atof(e);
  if (const char* e = std::getenv("VDB_BENCH_REPS")) o.reps = std::atoi(e);
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    auto next = [&]() -> std::string {
      if (k + 1 >= argc) {
        std::fprintf(stderr, "vdb_bench: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++k];
    };
    if (a == "--scale") o.scale = std::atof(next().c_str());
    else if (a == "--reps") o.reps = std::atoi(next().c_str());
    else if (a == "--results") o.results = next();
    else if (a == "--notes") o.notes = next();
    else if (a == "--only") o.only = SplitCommas(next());
    else if (a == "--contenders") o.contenders = SplitCommas(next());
    else if (a == "--timeout") o.timeout = std::atoi(next().c_str());
    else if (a == "--generate") o.generate = next();
    else if (a == "--write-script") o.script = next();
    else {
      std::fprintf(stderr, "usage: vdb_bench [--scale S] [--reps N] [--results FILE] [--notes FILE] [--only w,..] "
                           "[--contenders c,..] [--timeout SECONDS] | --generate FILE [--scale S] | --write-script FILE [--scale S]\n");
      return false;
    }
  }
  if (o.scale <= 0) o.scale = 1;
  if (o.reps < 1) o.reps = 1;
  if (o.scale <= 0) o.scale = 1;
  if (o.reps < 1) o.reps = 1;
  return true;
}

// The contenders the options ask for, each asked for the workloads it runs;
// the programs that are not built go to Skipped.
std::vector<Contender> FindContenders(const fs::path& binDir, const Options& o, std::vector<std::string>& skipped) {
  std::vector<Contender> contenders = AllContenders();
  for (Contender& c : contenders) {
    if (!o.contenders.empty() && !Contains(o.contenders, c.key)) continue;
    const fs::path p = binDir / c.program;
    if (!fs::exists(p)) {
      if (!Contains(skipped, c.program)) skipped.push_back(c.program);
      continue;
    }
    long rss = 0;
    std::string out;
    std::vector<std::string> args = {"--list"};
    if (RunChild(p.string(), args, {}, "/dev/null", 60, rss, &out) == 0) {
      c.present = true;
      std::stringstream in(out);
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) c.workloads.push_back(line);
    }
  }
  return contenders;
}

// Generates the suite's database at Db, saying so on stderr; false when it
// cannot.
bool GenerateSuiteDatabase(const std::string& db, const Sizes& z, double scale, const std::string& log) {
  std::fprintf(stderr, "vdb_bench: generating %lld rows into %s (scale %g)\n", static_cast<long long>(z.scanRows),
               db.c_str(), scale);
  auto t0 = std::chrono::steady_clock::now();
  try {
    GenerateDatabase(db, z);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vdb_bench: cannot generate the database: %s\n", e.what());
    return false;
  }
  std::fprintf(stderr, "vdb_bench: generated in %.1f s; child logs in %s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), log.c_str());
  return true;
}

// Runs every workload of every present contender in a child process on the
// database Db; child output goes to Log.
CellMap RunCells(const Options& o, const fs::path& binDir, const std::vector<Contender>& contenders,
                 const fs::path& work, const std::string& db, const std::string& log) {
  // Cells: contender x workload (the scroll shapes and the step pass are
  // extra workloads behind the table's lines).
  std::vector<std::string> runList;
  for (const WorkloadInfo& w : Workloads()) {
    if (!o.only.empty() && !Contains(o.only, w.name)) continue;
    if (std::string(w.name) == "scroll_large") {
      // Minutes at scale 10: only when asked for.
      if (!Contains(o.only, w.name) && o.scale < 10) continue;
      // Its growth is told against the small cursor's moves.
      for (const char* s : {"scroll_small", "scroll_small_x2"})
        if (!Contains(runList, s)) runList.push_back(s);
      runList.push_back(w.name);
      runList.push_back("scroll_large_x2");
      continue;
    }
    runList.push_back(w.name);
    if (std::string(w.name) == "scan") runList.push_back("scan_steps");
    if (std::string(w.name) == "scroll")
      for (const char* s : {"scroll_x2", "scroll_small", "scroll_small_x2"}) runList.push_back(s);
    if (std::string(w.name) == "edit")
      for (const char* s : {"edit_10k", "edit_90k"}) runList.push_back(s);
  }
  CellMap cells;
  const std::string resultFile = (work / "result.txt").string();
  for (const std::string& w : runList) {
    for (const Contender& c : contenders) {
      if (!c.present || !Contains(c.workloads, w)) continue;
      std::fprintf(stderr, "vdb_bench: %-16s %-16s ", w.c_str(), c.title.c_str());
      std::fflush(stderr);
      std::remove(resultFile.c_str());
      std::vector<std::string> args = {w};
      if (!c.variant.empty()) args.push_back("--variant=" + c.variant);
      std::ofstream(log, std::ios::app) << "\n== " << c.title << " / " << w << "\n";
      Cell cell;
      cell.ran = true;
      // An edit cell runs for minutes (every post reopens the 100k-row
      // cursor): once is enough.
      const int reps = w.rfind("edit", 0) == 0 ? 1 : o.reps;
      char scale[32];
      std::snprintf(scale, sizeof scale, "%g", o.scale);
      int rc = RunChild((binDir / c.program).string(), args,
                        {{"VDB_BENCH_DB", db},
                         {"VDB_BENCH_SCALE", scale},
                         {"VDB_BENCH_REPS", std::to_string(reps)},
                         {"VDB_BENCH_RESULT", resultFile},
                         {"TMPDIR", work.string()}},
                        log, o.timeout, cell.rssKb);
      const std::string line = Trim(ReadFile(resultFile));
      if (line.rfind("ok ", 0) == 0) {
        cell.ok = std::sscanf(line.c_str(), "ok %lf %lf", &cell.seconds, &cell.mean) == 2;
      } else if (!line.empty()) {
        cell.error = line.substr(line.find(' ') + 1);
      } else {
        cell.error = rc == -2 ? "timed out" : "exit status " + std::to_string(rc) + " without a result";
      }
      if (cell.ok) std::fprintf(stderr, "%10s  %s\n", FormatTime(cell.seconds).c_str(), FormatMb(cell.rssKb).c_str());
      else std::fprintf(stderr, "ERROR %s\n", cell.error.c_str());
      cells[w][c.key] = cell;
    }
  }
  return cells;
}

// The table, the goals and the errors of the cells.
Report BuildReport(const Sizes& z, const std::vector<Contender>& contenders, const CellMap& cells) {
  Report rep;
  std::vector<std::vector<std::string>>& table = rep.table;
  std::vector<const Contender*> shown;
  for (const Contender& c : contenders)
    if (c.present) shown.push_back(&c);

  auto cellOf = [&](const std::string& w, const std::string& key) -> const Cell* {
    auto a = cells.find(w);
    if (a == cells.end()) return nullptr;
    auto b = a->second.find(key);
    return b == a->second.end() ? nullptr : &b->second;
  };
  auto ratioOf = [&](const std::string& w, const std::string& key, double& r) {
    const Cell* base = cellOf(w, "raw");
    const Cell* c = cellOf(w, key);
    if (!base || !c || !base->ok || !c->ok || base->seconds <= 0) return false;
    r = c->seconds / base->seconds;
    return true;
  };

  // Rows of text cells: heading first.
  {
    std::vector<std::string> head = {"workload"};
    for (const Contender* c : shown) head.push_back(c->title);
    table.push_back(head);
  }
  for (const WorkloadInfo& w : Workloads()) {
    if (!cells.count(w.name)) continue;
    std::vector<std::string> row = {SizeText(w.name, z)};
    for (const Contender* c : shown) {
      const Cell* cell = cellOf(w.name, c->key);
      if (!cell) {
        row.push_back("n/a");
        continue;
      }
      if (!cell->ok) {
        row.push_back("error");
        continue;
      }
      std::string text = FormatTime(cell->seconds);
      double r;
      if (c->key != "raw" && ratioOf(w.name, c->key, r)) text += " " + FormatRatio(r);
      text += " " + FormatMb(cell->rssKb);
      row.push_back(text);
    }
    table.push_back(row);
  }

  // Goals.
  std::vector<std::string>& goals = rep.goals;
  auto verdict = [](bool met) { return met ? std::string("met") : std::string("MISSED"); };
  auto fasterThanPeers = [&](const std::string& w, const std::string& key, std::string& slower) {
    const Cell* me = cellOf(w, key);
    if (!me || !me->ok) return false;
    bool all = true;
    for (const Contender* p : shown) {
      if (!p->peer) continue;
      const Cell* pc = cellOf(w, p->key);
      if (pc && pc->ok && pc->seconds <= me->seconds) {
        all = false;
        slower += (slower.empty() ? "" : ", ") + p->title;
      }
    }
    return all;
  };
  auto ratioGoal = [&](const std::string& w, const std::string& key, double limit, bool peers) {
    // A workload left out of the run (--only) has no goal line.
    if (!cells.count(w)) return;
    const Contender* c = nullptr;
    for (const Contender* s : shown)
      if (s->key == key) c = s;
    if (!c) return;
    double r;
    if (!ratioOf(w, key, r)) {
      const Cell* cell = cellOf(w, key);
      goals.push_back(SizeText(w, z) + ", " + c->title + ": not measured" +
                      (cell && !cell->error.empty() ? " (" + cell->error + ")" : ""));
      return;
    }
    char b[160];
    std::snprintf(b, sizeof b, "%s, %s: ratio %.2f, goal <= %.1f: %s", SizeText(w, z).c_str(), c->title.c_str(), r,
                  limit, verdict(r <= limit).c_str());
    std::string line = b;
    if (peers) {
      std::string beaten;
      bool ok = fasterThanPeers(w, key, beaten);
      line += ok ? "; faster than every peer: met" : "; faster than every peer: MISSED (not faster than " + beaten + ")";
    }
    goals.push_back(line);
  };
  ratioGoal("scan", "dblib", 1.3, true);
  ratioGoal("scan", "asasql", 1.3, true);
  ratioGoal("scan", "asasql-norc", 1.3, true);
  // The dataset over the same rows (the TAsaSQL columns run TAsaDataset).
  ratioGoal("dataset_scan", "asasql", 2.0, true);
  ratioGoal("dataset_scan", "asasql-norc", 2.0, true);
  // Locate through a TAsaDataset (the TAsaSQL columns run it).
  ratioGoal("locate", "asasql", 2.0, false);
  ratioGoal("locate", "asasql-norc", 2.0, false);
  // The client library inserts within 1.3; the component within 1.5 and
  // looks up within 1.3 with row counts on or off.
  for (const char* k : {"dblib", "asasql", "asasql-norc"}) ratioGoal("insert", k, k == std::string("dblib") ? 1.3 : 1.5, true);
  for (const char* k : {"dblib", "asasql", "asasql-norc"}) ratioGoal("lookup", k, k == std::string("dblib") ? 1.5 : 1.3, true);
  for (const char* w : {"blob_big", "blob_small"})
    for (const char* k : {"dblib", "asasql", "asasql-norc"}) ratioGoal(w, k, k == std::string("dblib") ? 3.0 : 1.5, false);
  // The dataset's blob field holds one more copy of the value (the record's
  // cache) than the statement's own blob read and write.
  for (const char* k : {"asasql", "asasql-norc"}) {
    const Cell* ds = cellOf("dataset_blob", k);
    const Cell* sql = cellOf("blob_big", k);
    if (ds && sql && ds->ok && sql->ok) {
      const long copyKb = static_cast<long>(z.bigBlob / 1024);
      char b[200];
      std::snprintf(b, sizeof b, "%s, %s: peak %ld MB, the TAsaSQL blob cell's %ld MB + one copy (%ld MB) at most: %s",
                    SizeText("dataset_blob", z).c_str(), k, ds->rssKb / 1024, sql->rssKb / 1024, copyKb / 1024,
                    verdict(ds->rssKb <= sql->rssKb + copyKb).c_str());
      goals.push_back(b);
    }
  }
  // The driver's cursor getters against the statement they read from.
  {
    const Cell* drv = cellOf("scan", "driver");
    const Cell* asa = cellOf("scan", "asasql");
    if (drv && asa && drv->ok && asa->ok) {
      char b[160];
      const double r = drv->seconds / asa->seconds;
      std::snprintf(b, sizeof b, "%s, driver scan: %.2f x the TAsaSQL scan, goal <= 1.1: %s",
                    SizeText("scan", z).c_str(), r, verdict(r <= 1.1).c_str());
      goals.push_back(b);
    }
  }
  // Exact row counts at open against a bare stepping pass.
  {
    const Cell* on = cellOf("scan", "asasql");
    const Cell* off = cellOf("scan", "asasql-norc");
    const Cell* steps = cellOf("scan_steps", "raw");
    if (on && off && steps && on->ok && off->ok && steps->ok) {
      const double extra = on->seconds - off->seconds;
      goals.push_back("scan, TAsaSQL exact row counts: cost " + FormatTime(std::max(0.0, extra)) +
                      " over row counts off; a raw stepping pass without columns takes " +
                      FormatTime(steps->seconds) + ": " + verdict(extra <= steps->seconds));
    }
  }
  // Scroll: the cost of one more move, at the cursor's size and at a tenth
  // of it. Both runs at a size read the same rows into the cursor, so the
  // difference of the 2x run and the 1x run is the cost of the moves alone.
  std::vector<std::string>& scrollLines = rep.scrollLines;
  // One move in the small cursor and in the cursor of workload big; false
  // when a cell is missing.
  auto moveCosts = [&](const Contender* c, const std::string& big, double& smallMove, double& bigMove,
                       long& peakKb) {
    const Cell* a = cellOf(big, c->key);
    const Cell* a2 = cellOf(big + "_x2", c->key);
    const Cell* b = cellOf("scroll_small", c->key);
    const Cell* b2 = cellOf("scroll_small_x2", c->key);
    if (!a || !a2 || !b || !b2 || !a->ok || !a2->ok || !b->ok || !b2->ok) return false;
    const double moves = static_cast<double>(z.scrollMoves);
    bigMove = std::max(1e-9, (a2->seconds - a->seconds) / moves);
    smallMove = std::max(1e-9, (b2->seconds - b->seconds) / moves);
    peakKb = std::max(a->rssKb, a2->rssKb);
    return true;
  };
  for (const Contender* c : shown) {
    double small, big;
    long peakKb;
    if (!moveCosts(c, "scroll", small, big, peakKb)) continue;
    const double growth = big / small;
    char line[256];
    std::snprintf(line, sizeof line, "%s: one move costs %s at %lld rows and %s at %lld rows (growth %.2f)",
                  c->title.c_str(), FormatPerOp(small).c_str(), static_cast<long long>(std::max<int64_t>(100, z.scrollRows / 10)),
                  FormatPerOp(big).c_str(), static_cast<long long>(z.scrollRows), growth);
    std::string text = line;
    // Ten times the rows: O(log n) grows the per-move cost by about
    // log(n)/log(n/10) (1.2 here), O(n) by 10. Allow noise up to 3.
    if (c->ours) text += std::string(", goal O(log n) per move (growth <= 3): ") + verdict(growth <= 3.0);
    scrollLines.push_back(text);
  }
  // The cursor over the whole table: one move costs about what it costs in
  // the small cursor, and what the cursor keeps stays out of memory.
  for (const Contender* c : shown) {
    double small, big;
    long peakKb;
    if (!moveCosts(c, "scroll_large", small, big, peakKb)) continue;
    const double growth = big / small;
    const double peakMb = static_cast<double>(peakKb) / 1024;
    char line[320];
    std::snprintf(line, sizeof line,
                  "%s, whole table: one move costs %s at %lld rows and %s at %lld rows (growth %.2f); peak RSS %.0f MB",
                  c->title.c_str(), FormatPerOp(small).c_str(),
                  static_cast<long long>(std::max<int64_t>(100, z.scrollRows / 10)), FormatPerOp(big).c_str(),
                  static_cast<long long>(z.scanRows), growth, peakMb);
    std::string text = line;
    if (c->ours)
      text += std::string(", goal growth <= 1.5: ") + verdict(growth <= 1.5) +
              ", goal peak < 200 MB: " + verdict(peakMb < 200);
    scrollLines.push_back(text);
  }
  // Edit: the cost of one post on a row among the first 1,000, a tenth and
  // nine tenths into the cursor (every post reopens the cursor and moves
  // back to the record's row).
  for (const Contender* c : shown) {
    const Cell* near = cellOf("edit", c->key);
    const Cell* tenth = cellOf("edit_10k", c->key);
    const Cell* far = cellOf("edit_90k", c->key);
    if (!near || !tenth || !far || !near->ok || !tenth->ok || !far->ok) continue;
    const double a = near->seconds / static_cast<double>(std::max<int64_t>(1, z.edits));
    const double b = tenth->seconds / static_cast<double>(std::max<int64_t>(1, z.farEdits));
    const double d = far->seconds / static_cast<double>(std::max<int64_t>(1, z.farEdits));
    char line[320];
    std::snprintf(line, sizeof line,
                  "edit, %s: one Edit/Post costs %s on rows 1..%lld, %s at row %lld and %s at row %lld (x%.1f)",
                  c->title.c_str(), FormatPerOp(a).c_str(), static_cast<long long>(std::min<int64_t>(1000, z.scrollRows)),
                  FormatPerOp(b).c_str(), static_cast<long long>(z.scrollRows / 10 + 1), FormatPerOp(d).c_str(),
                  static_cast<long long>(z.scrollRows * 9 / 10 + 1), d / std::max(1e-12, a));
    goals.push_back(line);
  }
  for (const char* k : {"dblib", "asasql", "asasql-norc"}) {
    const Cell* cell = cellOf("connect", k);
    const Contender* c = nullptr;
    for (const Contender* s : shown)
      if (s->key == k) c = s;
    if (!c || !cell) continue;
    if (!cell->ok) {
      goals.push_back("connect, " + c->title + ": not measured (" + cell->error + ")");
      continue;
    }
    const double per = cell->seconds / static_cast<double>(z.connects);
    goals.push_back("connect, " + c->title + ": " + FormatPerOp(per) + " per cycle, goal < 2 ms: " +
                    verdict(per < 2e-3));
  }

  std::vector<std::string>& errors = rep.errors;
  for (const auto& [w, byContender] : cells)
    for (const auto& [k, cell] : byContender)
      if (cell.ran && !cell.ok) errors.push_back(w + " / " + k + ": " + cell.error);
  return rep;
}

// vdbsql against the sqlite3 shell: \import of a CSV of the suite's rows
// into a table, and \dump of that table, each beside .import and .dump on
// the same file and the same rows. Both tools are timed as whole processes
// (start, connect, work, exit); the databases are made before, untimed.
// The repetitions are capped at three: an import of 1M rows takes seconds.

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// The suite's rows 1..Rows as CSV without a header (no value needs quotes).
bool WriteCsv(const std::string& path, int64_t rows) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (int64_t i = 1; i <= rows; ++i) {
    const RowValues v = MakeRow(i);
    std::fprintf(f, "%lld,%s,%.17g,%s\n", static_cast<long long>(v.i), v.s.c_str(), v.d, v.ts.c_str());
  }
  return std::fclose(f) == 0;
}

// s as one word of the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs Command through the shell Reps times, Prepare (untimed) before each;
// the fastest repetition's wall and CPU time, the largest peak RSS.
Cell TimeCommand(const std::string& prepare, const std::string& command, int reps, const std::string& log,
                 int timeout) {
  Cell cell;
  cell.ran = true;
  double total = 0;
  for (int r = 0; r < reps; ++r) {
    long rss = 0;
    if (!prepare.empty() && RunChild("/bin/sh", {"-c", prepare}, {}, log, timeout, rss) != 0) {
      cell.error = "preparing failed: " + prepare;
      return cell;
    }
    std::ofstream(log, std::ios::app) << "\n== " << command << "\n";
    double cpu = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = RunChild("/bin/sh", {"-c", "exec " + command}, {}, log, timeout, rss, nullptr, &cpu);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) {
      cell.error = rc == -2 ? "timed out" : "exit status " + std::to_string(rc) + ": " + command;
      return cell;
    }
    if (r == 0 || s < cell.seconds) {
      cell.seconds = s;
      cell.cpu = cpu;
    }
    cell.rssKb = std::max(cell.rssKb, rss);
    total += s;
  }
  cell.mean = total / reps;
  cell.ok = true;
  return cell;
}

// 10,000 statements at scale 1.
int64_t ScriptStatements(const Options& o) { return std::max<int64_t>(500, std::llround(10000 * o.scale)); }

// The script of small statements both tools run: blocks of 100, each a
// table created with an index, 50 inserts, 30 point selects, 17 updates and
// the previous block's table dropped. Every statement is one line in the SQL
// both understand.
bool WriteScript(const std::string& path, int64_t statements) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  Random r(20261213);
  int64_t written = 0;
  for (int64_t b = 0; written < statements; ++b) {
    auto line = [&](const std::string& sql) {
      if (written++ < statements) std::fprintf(f, "%s;\n", sql.c_str());
    };
    const std::string t = "s" + std::to_string(b);
    line("create table " + t + " (id integer primary key, name varchar(40), qty integer, price double)");
    line("create index " + t + "_qty on " + t + " (qty)");
    int64_t rows = 0;
    for (int k = 0; k < 97; ++k) {
      const int slot = k % 5;  // inserts at 0, 2, 4 of five; a select at 1, an update at 3 (then the rest)
      if (rows < 50 && (slot % 2 == 0 || k >= 90)) {
        ++rows;
        char v[160];
        std::snprintf(v, sizeof v, "insert into %s values (%lld, 'item %lld', %lld, %.2f)", t.c_str(),
                      static_cast<long long>(rows), static_cast<long long>(r.Between(1, 1000000)),
                      static_cast<long long>(r.Between(0, 500)), static_cast<double>(r.Between(100, 99999)) / 100);
        line(v);
      } else if (slot == 1 || (slot == 3 && k % 10 == 3)) {
        line("select name, qty, price from " + t + " where id = " + std::to_string(r.Between(1, rows)));
      } else {
        line("update " + t + " set qty = qty + 1, price = price * 1.01 where id = " + std::to_string(r.Between(1, rows)));
      }
    }
    line(b > 0 ? "drop table s" + std::to_string(b - 1) : "select count(*) from " + t);
  }
  return std::fclose(f) == 0;
}

// vdbsql's start-up to a first result (a point select on an existing
// database) and a script of small statements, each beside the sqlite3 shell
// on a file in WAL mode with SQLite's default synchronous setting (FULL), the
// one our server keeps: each committed statement is synced by both, and
// vdbsql syncs its transaction log as well. Whole processes, as the other
// tool cells.
void RunStatementCells(const Options& o, const std::string& shell, const std::string& vdbsql,
                       const std::string& vdbinit, const fs::path& work, const std::string& log, CellMap& cells) {
  const std::string ours = (work / "statements.db").string();
  const std::string theirs = (work / "statements.sqlite").string();
  const std::string ddl = "create table t(i integer primary key, s varchar(40), d double, ts timestamp)";
  const std::string row = "insert into t values (1, 'one', 1.5, '2026-12-13 10:00:00')";
  const std::string newOurs = "rm -f " + Quoted(ours) + " " + Quoted(ours) + "-* " +
                              Quoted(fs::path(ours).replace_extension(".log").string()) + " && " + Quoted(vdbinit) +
                              " -hc min " + Quoted(ours) + " >/dev/null && " + Quoted(vdbsql) + " " + Quoted(ours) +
                              " -c " + Quoted(ddl) + " -c " + Quoted(row);
  const std::string newTheirs = "rm -f " + Quoted(theirs) + " " + Quoted(theirs) + "-* && " + Quoted(shell) + " " +
                                Quoted(theirs) + " 'pragma journal_mode=wal' " + Quoted(ddl) + " " + Quoted(row) +
                                " >/dev/null";
  const std::string first = "select i, s, d, ts from t where i = 1";
  const std::string script = (work / "statements.sql").string();
  if (!WriteScript(script, ScriptStatements(o))) return;
  struct Step {
    const char* workload;
    const char* tool;
    std::string prepare, command;
    int reps;
  };
  // Start-up runs are short: more of them find the undisturbed one.
  const int startReps = std::max(o.reps, 20);
  const int scriptReps = std::min(o.reps, 2);
  const std::vector<Step> steps = {
      {"startup", "sqlite3", newTheirs, Quoted(shell) + " " + Quoted(theirs) + " " + Quoted(first) + " >/dev/null", 0},
      {"startup", "vdbsql", newOurs, Quoted(vdbsql) + " " + Quoted(ours) + " -c " + Quoted(first) + " >/dev/null", 0},
      {"script", "sqlite3", newTheirs, Quoted(shell) + " " + Quoted(theirs) + " < " + Quoted(script) + " >/dev/null",
       1},
      {"script", "vdbsql", newOurs, Quoted(vdbsql) + " " + Quoted(ours) + " -f " + Quoted(script) + " >/dev/null", 1},
  };
  for (const Step& st : steps) {
    if (!o.only.empty() && !Contains(o.only, st.workload)) continue;
    std::fprintf(stderr, "vdb_bench: %-16s %-16s ", st.workload, st.tool);
    std::fflush(stderr);
    // The start-up's database is made once; the script's anew before each run.
    Cell cell;
    if (st.reps == 0) {
      long rss = 0;
      if (RunChild("/bin/sh", {"-c", st.prepare}, {}, log, o.timeout, rss) != 0) {
        cell.ran = true;
        cell.error = "preparing failed: " + st.prepare;
      } else {
        cell = TimeCommand("", st.command, startReps, log, o.timeout);
      }
    } else {
      cell = TimeCommand(st.prepare, st.command, scriptReps, log, o.timeout);
    }
    if (cell.ok) std::fprintf(stderr, "%10s  %s\n", FormatTime(cell.seconds).c_str(), FormatMb(cell.rssKb).c_str());
    else std::fprintf(stderr, "ERROR %s\n", cell.error.c_str());
    cells[st.workload][st.tool] = cell;
  }
  std::remove(script.c_str());
}

// The tool cells: "import"/"dump" x "sqlite3"/"vdbsql", and vdbsql's at a
// tenth of the rows ("import_tenth", "dump_tenth") for the memory's growth.
CellMap RunToolCells(const Options& o, const fs::path& binDir, const fs::path& work, const Sizes& z,
                     const std::string& log, std::string& skipped) {
  CellMap cells;
  const std::string shell = FindOnPath("sqlite3");
  const std::string vdbsql = (binDir / "vdbsql").string();
  const std::string vdbinit = (binDir / "vdbinit").string();
  if (shell.empty()) {
    skipped = "the sqlite3 shell is not installed (scripts/install-deps.sh installs it): the rows are skipped";
    return cells;
  }
  if (!fs::exists(vdbsql) || !fs::exists(vdbinit)) {
    skipped = "vdbsql or vdbinit is not built: the rows are skipped";
    return cells;
  }
  RunStatementCells(o, shell, vdbsql, vdbinit, work, log, cells);
  if (!o.only.empty() && !Contains(o.only, "import") && !Contains(o.only, "dump")) return cells;
  const int reps = std::min(o.reps, 3);
  const std::string ddl = "create table t(i integer primary key, s varchar(40), d double, ts timestamp)";
  for (const bool tenth : {false, true}) {
    const int64_t rows = tenth ? std::max<int64_t>(1000, z.scanRows / 10) : z.scanRows;
    const std::string suffix = tenth ? "_tenth" : "";
    const std::string csv = (work / ("rows" + suffix + ".csv")).string();
    const std::string ours = (work / ("import" + suffix + ".db")).string();
    const std::string theirs = (work / ("import" + suffix + ".sqlite")).string();
    const std::string dump = (work / "dump.sql").string();
    std::fprintf(stderr, "vdb_bench: writing %lld rows as CSV\n", static_cast<long long>(rows));
    if (!WriteCsv(csv, rows)) {
      skipped = "cannot write " + csv;
      return cells;
    }
    // A fresh database with the empty table before each import.
    const std::string newOurs = "rm -f " + Quoted(ours) + " " + Quoted(ours) + "-* " + Quoted(fs::path(ours).replace_extension(".log").string()) +
                                " && " + Quoted(vdbinit) + " -hc min " + Quoted(ours) + " >/dev/null && " +
                                Quoted(vdbsql) + " " + Quoted(ours) + " -c " + Quoted(ddl);
    const std::string newTheirs = "rm -f " + Quoted(theirs) + " && " + Quoted(shell) + " " + Quoted(theirs) + " " +
                                  Quoted(ddl);
    struct Step {
      const char* workload;
      const char* tool;
      std::string prepare, command;
      bool ours;
    };
    const std::vector<Step> steps = {
        {"import", "sqlite3", newTheirs, Quoted(shell) + " " + Quoted(theirs) + " " + Quoted(".import --csv " + csv + " t"),
         false},
        {"import", "vdbsql", newOurs, Quoted(vdbsql) + " " + Quoted(ours) + " -c " + Quoted("\\import " + csv + " t --csv") +
                                          " >/dev/null",
         true},
        {"dump", "sqlite3", "", Quoted(shell) + " " + Quoted(theirs) + " '.dump t' > " + Quoted(dump), false},
        {"dump", "vdbsql", "", Quoted(vdbsql) + " " + Quoted(ours) + " -c '\\dump t' > " + Quoted(dump), true},
    };
    for (const Step& st : steps) {
      if (!o.only.empty() && !Contains(o.only, st.workload)) continue;
      if (tenth && !st.ours) continue;
      const std::string name = st.workload + suffix;
      std::fprintf(stderr, "vdb_bench: %-16s %-16s ", name.c_str(), st.tool);
      std::fflush(stderr);
      // The dump reads what the last import left; the import runs first.
      Cell cell = TimeCommand(st.prepare, st.command, tenth ? 1 : reps, log, o.timeout);
      if (cell.ok) std::fprintf(stderr, "%10s  %s\n", FormatTime(cell.seconds).c_str(), FormatMb(cell.rssKb).c_str());
      else std::fprintf(stderr, "ERROR %s\n", cell.error.c_str());
      cells[name][st.tool] = cell;
    }
    std::remove(csv.c_str());
    std::remove(dump.c_str());
  }
  return cells;
}

// The tool cells as a table and goals; InsertRatio is the client library's
// insert cell (0 when not measured), beside which the import's ratio stands.
void BuildToolReport(const Options& o, const Sizes& z, const CellMap& cells, double insertRatio, Report& rep) {
  auto cellOf = [&](const std::string& w, const std::string& tool) -> const Cell* {
    auto a = cells.find(w);
    if (a == cells.end()) return nullptr;
    auto b = a->second.find(tool);
    return b == a->second.end() ? nullptr : &b->second;
  };
  const std::string rows = SizeText("scan", z).substr(5);  // "1M rows"
  auto text = [](const Cell* c, const Cell* base) {
    if (!c) return std::string("n/a");
    if (!c->ok) return std::string("error");
    std::string t = FormatTime(c->seconds);
    if (base && base->ok && base->seconds > 0) t += " " + FormatRatio(c->seconds / base->seconds);
    t += " " + FormatMb(c->rssKb) + ", CPU " + FormatTime(c->cpu);
    if (base && base->ok && base->cpu > 0) t += " " + FormatRatio(c->cpu / base->cpu);
    return t;
  };
  for (const auto& [w, byTool] : cells)
    for (const auto& [tool, cell] : byTool)
      if (cell.ran && !cell.ok) rep.errors.push_back(w + " / " + tool + ": " + cell.error);
  rep.toolTable.push_back({"workload", "sqlite3 shell", "vdbsql"});
  for (const char* w : {"import", "dump"}) {
    const Cell* shell = cellOf(w, "sqlite3");
    const Cell* ours = cellOf(w, "vdbsql");
    if (!shell && !ours) continue;
    const std::string name = std::string(w == std::string("import") ? "import of a CSV of " : "dump of ") + rows;
    rep.toolTable.push_back({name, text(shell, nullptr), text(ours, shell)});
    if (!shell || !ours || !shell->ok || !ours->ok) {
      rep.toolGoals.push_back(name + ", vdbsql: not measured");
      continue;
    }
    const double r = ours->seconds / shell->seconds;
    char b[256];
    if (w == std::string("dump")) {
      std::snprintf(b, sizeof b, "%s, vdbsql: ratio %.2f to the sqlite3 shell, goal <= 1.5: %s", name.c_str(), r,
                    r <= 1.5 ? "met" : "MISSED");
    } else {
      char insert[96] = "insert, client library: not measured in this run";
      if (insertRatio > 0)
        std::snprintf(insert, sizeof insert, "insert, client library: ratio %.2f, goal <= 1.3: %s", insertRatio,
                      insertRatio <= 1.3 ? "met" : "not yet");
      std::snprintf(b, sizeof b, "%s, vdbsql: ratio %.2f to the sqlite3 shell; goal <= 1.5 once the insert path meets "
                    "its goal (%s)", name.c_str(), r, insert);
    }
    rep.toolGoals.push_back(b);
    const Cell* small = cellOf(std::string(w) + "_tenth", "vdbsql");
    if (small && small->ok && small->rssKb > 0) {
      const double growth = static_cast<double>(ours->rssKb) / static_cast<double>(small->rssKb);
      std::snprintf(b, sizeof b, "%s, vdbsql memory: peak RSS %s at a tenth of the rows, %s at all (growth %.2f), "
                    "goal flat (growth <= 1.5): %s", w, FormatMb(small->rssKb).c_str(), FormatMb(ours->rssKb).c_str(),
                    growth, growth <= 1.5 ? "met" : "MISSED");
      rep.toolGoals.push_back(b);
    }
  }
  const int64_t statements = ScriptStatements(o);
  for (const char* w : {"startup", "script"}) {
    const Cell* shell = cellOf(w, "sqlite3");
    const Cell* ours = cellOf(w, "vdbsql");
    if (!shell && !ours) continue;
    const bool startup = w == std::string("startup");
    const std::string name = startup ? std::string("start-up to a first result")
                                     : "script of " + std::to_string(statements) + " small statements";
    rep.toolTable.push_back({name, text(shell, nullptr), text(ours, shell)});
    if (!ours || !ours->ok || (!startup && (!shell || !shell->ok))) {
      rep.toolGoals.push_back(name + ", vdbsql: not measured");
      continue;
    }
    char b[320];
    if (startup) {
      std::snprintf(b, sizeof b, "%s, vdbsql: %s (the sqlite3 shell %s), goal <= 5 ms: %s", name.c_str(),
                    FormatTime(ours->seconds).c_str(), shell && shell->ok ? FormatTime(shell->seconds).c_str() : "n/a",
                    ours->seconds <= 5e-3 ? "met" : "MISSED");
    } else {
      const double r = ours->seconds / shell->seconds;
      std::snprintf(b, sizeof b, "%s, vdbsql: ratio %.2f to the sqlite3 shell in WAL mode with the same synchronous "
                    "setting (vdbsql also syncs its transaction log at each commit), goal <= 1.3: %s; CPU ratio %.2f",
                    name.c_str(), r, r <= 1.3 ? "met" : "MISSED", shell->cpu > 0 ? ours->cpu / shell->cpu : 0.0);
    }
    rep.toolGoals.push_back(b);
  }
}

// bench_pg's section: the PostgreSQL cells, each in a process of its own
// under that program (which starts and removes its own cluster). Answers the
// section, or empty with the reason in Skipped.
std::string RunPgSection(const Options& o, const fs::path& binDir, const fs::path& work, const std::string& log,
                         std::string& skipped, std::vector<std::string>& errors) {
  const fs::path program = binDir / "bench_pg";
  if (!fs::exists(program)) {
    skipped = "bench_pg is not built";
    return {};
  }
  std::fprintf(stderr, "vdb_bench: the PostgreSQL cells (bench_pg)\n");
  const std::string md = (work / "pg.md").string();
  char scale[32];
  std::snprintf(scale, sizeof scale, "%g", o.scale);
  long rss = 0;
  // Twelve cells, each bounded by the timeout.
  const int rc = RunChild(program.string(),
                          {"--reps", std::to_string(o.reps), "--markdown", md, "--log", log, "--timeout",
                           std::to_string(o.timeout)},
                          {{"VDB_BENCH_SCALE", scale}, {"TMPDIR", work.string()}}, log, o.timeout * 13, rss);
  std::string section = ReadFile(md);
  if (section.empty()) {
    skipped = "bench_pg failed (exit status " + std::to_string(rc) + "; see bench.log)";
    errors.push_back("pg: " + skipped);
  } else if (rc != 0) {
    errors.push_back("pg: a PostgreSQL cell failed (see its section)");
  }
  return section;
}

// The report as the terminal shows it.
std::string ReportText(const Options& o, const Report& rep) {
  const std::vector<std::vector<std::string>>& table = rep.table;
  std::vector<size_t> widths(table[0].size(), 0);
  for (const auto& row : table)
    for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
  std::ostringstream text;
  text << "\nVantorDB benchmark suite, " << UtcNow() << "\n";
  text << "machine: " << rep.cores << " cores (nproc), " << rep.cpu << "; load average " << rep.loadBefore
       << " before, " << rep.loadAfter << " after\n";
  text << "SQLite " << sqlite3_libversion() << ", scale " << o.scale << ", fastest of " << o.reps
       << " repetitions per cell, each cell in its own process; cell = time, ratio to raw SQLite, peak RSS\n\n";
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t k = 0; k < table[r].size(); ++k) text << Pad(table[r][k], widths[k] + 2);
    text << "\n";
  }
  if (!rep.skipped.empty()) {
    text << "\nskipped (not built: library not found when configured):";
    for (const auto& s : rep.skipped) text << " " << s;
    text << "\n";
  }
  if (!rep.toolTable.empty() || !rep.toolSkipped.empty()) {
    text << "\nvdbsql against the sqlite3 shell (whole processes; fastest of up to 3):\n";
    if (!rep.toolSkipped.empty()) text << "  " << rep.toolSkipped << "\n";
    for (const auto& row : rep.toolTable) {
      text << " ";
      for (const auto& c : row) text << " " << Pad(c, 34);
      text << "\n";
    }
  }
  if (!rep.pgSection.empty()) text << "\n" << rep.pgSection;
  if (!rep.pgSkipped.empty()) text << "\nThe PostgreSQL backend beside libpq: " << rep.pgSkipped << "\n";
  text << "\ngoals:\n";
  for (const auto& g : rep.goals) text << "  " << g << "\n";
  for (const auto& g : rep.scrollLines) text << "  scroll, " << g << "\n";
  for (const auto& g : rep.toolGoals) text << "  " << g << "\n";
  if (!rep.errors.empty()) {
    text << "\nerrors:\n";
    for (const auto& e : rep.errors) text << "  " << e << "\n";
  }
  text << "\nsuite ran " << rep.took << "\n";
  return text.str();
}

// The report as bench/RESULTS.md keeps it, with the hand-kept notes.
void WriteResults(const Options& o, const Report& rep) {
  const std::vector<std::vector<std::string>>& table = rep.table;
  std::ofstream md(o.results, std::ios::trunc);
  md << "# Benchmark results\n\n";
  md << "Written by `make bench` (bench/vdb_bench.cpp); the text after the tables is kept by hand in "
        "bench/RESULTS.notes.md and appended.\n\n";
  md << "- date: " << UtcNow() << "\n";
  md << "- machine: " << rep.cores << " cores (`nproc`), " << rep.cpu << "\n";
  md << "- load average: " << rep.loadBefore << " before the run, " << rep.loadAfter << " after";
  if (std::max(rep.loadBefore, rep.loadAfter) > 0.75 * rep.cores)
    md << " - **taken on a shared " << rep.cores << "-core machine while other work (builds and tests) ran on it**: "
          "ratios within one run are comparable, absolute times are pessimistic and noisy; the profiles below "
          "count instructions (callgrind), which the load does not change";
  md << "\n";
  md << "- SQLite " << sqlite3_libversion() << "; scale " << o.scale << "; the fastest of " << o.reps
     << " repetitions per cell; every cell ran in a process of its own; the suite took " << rep.took << "\n";
  md << "- cell: time of the whole workload, its ratio to raw SQLite, the process's peak RSS\n\n";
  md << "|";
  for (const auto& h : table[0]) md << " " << h << " |";
  md << "\n|";
  for (size_t k = 0; k < table[0].size(); ++k) md << (k == 0 ? " --- |" : " ---: |");
  md << "\n";
  for (size_t r = 1; r < table.size(); ++r) {
    md << "|";
    for (const auto& c : table[r]) md << " " << c << " |";
    md << "\n";
  }
  if (!rep.skipped.empty()) {
    md << "\nSkipped (library not found when the bench build was configured):";
    for (const auto& s : rep.skipped) md << " " << s;
    md << "\n";
  }
  if (!rep.toolTable.empty() || !rep.toolSkipped.empty()) {
    md << "\n## vdbsql against the sqlite3 shell\n\n";
    md << "`\\import FILE t --csv` and `\\dump t` against the shell's `.import --csv FILE t` and `.dump t`, on the "
          "same CSV (the suite's rows) and the table each tool imported it into; each timed as a whole process "
          "(start, connect, work, exit), the fastest of up to 3 runs; a fresh database with the empty table is made "
          "untimed before each import. Start-up: `vdbsql FILE -c SQL` against `sqlite3 FILE SQL`, a point select on an "
          "existing database, the fastest of 20 runs. Script: `vdbsql FILE -f SCRIPT` against `sqlite3 FILE < SCRIPT`, "
          "small statements each committed on its own (creates, inserts, point selects, updates, drops) on a new "
          "database, the shell's in WAL mode with SQLite's default synchronous setting (FULL) as our server keeps it; "
          "vdbsql also writes and syncs its transaction log at each commit. Cell: wall time, ratio to the shell, peak "
          "RSS, CPU time (user and system) and its ratio.\n\n";
    if (!rep.toolSkipped.empty()) md << "Skipped: " << rep.toolSkipped << ".\n";
    for (size_t r = 0; r < rep.toolTable.size(); ++r) {
      md << "|";
      for (const auto& c : rep.toolTable[r]) md << " " << c << " |";
      md << "\n";
      if (r == 0) md << "| --- | ---: | ---: |\n";
    }
  }
  if (!rep.pgSection.empty()) md << "\n" << rep.pgSection;
  if (!rep.pgSkipped.empty()) md << "\n## The PostgreSQL backend beside libpq\n\nSkipped: " << rep.pgSkipped << ".\n";
  md << "\n## Goals\n\n";
  for (const auto& g : rep.goals) md << "- " << g << "\n";
  for (const auto& g : rep.scrollLines) md << "- scroll, " << g << "\n";
  for (const auto& g : rep.toolGoals) md << "- " << g << "\n";
  if (!rep.errors.empty()) {
    md << "\n## Errors\n\n";
    for (const auto& e : rep.errors) md << "- " << e << "\n";
  }
  const fs::path notes =
      o.notes.empty() ? fs::path(o.results).parent_path() / "RESULTS.notes.md" : fs::path(o.notes);
  if (fs::exists(notes)) md << "\n" << ReadFile(notes.string());
  std::fprintf(stderr, "vdb_bench: wrote %s\n", o.results.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  const Sizes z = Sizes::ForScale(o.scale);
  if (!o.script.empty()) return WriteScript(o.script, ScriptStatements(o)) ? 0 : 1;
  if (!o.generate.empty()) {
    try {
      GenerateDatabase(o.generate, z);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vdb_bench: cannot generate %s: %s\n", o.generate.c_str(), e.what());
      return 1;
    }
    return 0;
  }
  const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
  const auto started = std::chrono::steady_clock::now();
  const double loadBefore = LoadAverage();
  std::vector<std::string> skipped;
  const std::vector<Contender> contenders = FindContenders(binDir, o, skipped);

  // The database, generated fresh into a private directory.
  char tmpl[] = "/tmp/vdb-bench-XXXXXX";
  const char* tmp = mkdtemp(tmpl);
  if (!tmp) {
    std::perror("vdb_bench: mkdtemp");
    return 1;
  }
  const fs::path work(tmp);
  const std::string db = (work / "bench.db").string();
  const std::string log = (fs::path(binDir).parent_path() / "bench.log").string();
  std::ofstream(log, std::ios::trunc) << "vdb_bench log " << UtcNow() << "\n";
  // The PostgreSQL cells alone need no SQLite database.
  const bool pgOnly = o.only.size() == 1 && o.only[0] == "pg";
  if (!pgOnly && !GenerateSuiteDatabase(db, z, o.scale, log)) return 1;

  const CellMap cells = pgOnly ? CellMap() : RunCells(o, binDir, contenders, work, db, log);
  const bool pg = o.only.empty() || Contains(o.only, "pg");
  std::string pgSkipped;
  std::vector<std::string> pgErrors;
  const std::string pgSection = pg ? RunPgSection(o, binDir, work, log, pgSkipped, pgErrors) : std::string();
  std::string toolSkipped;
  const bool tools = o.only.empty() || Contains(o.only, "import") || Contains(o.only, "dump") ||
                     Contains(o.only, "startup") || Contains(o.only, "script");
  const CellMap toolCells = tools ? RunToolCells(o, binDir, work, z, log, toolSkipped) : CellMap();
  std::error_code ec;
  fs::remove_all(work, ec);

  Report rep = BuildReport(z, contenders, cells);
  rep.skipped = std::move(skipped);
  rep.pgSection = pgSection;
  rep.pgSkipped = pgSkipped;
  rep.errors.insert(rep.errors.end(), pgErrors.begin(), pgErrors.end());
  if (tools) {
    double insertRatio = 0;
    const auto ins = cells.find("insert");
    const auto raw = ins == cells.end() ? nullptr : &ins->second;
    if (raw && raw->count("raw") && raw->count("dblib") && raw->at("raw").ok && raw->at("dblib").ok)
      insertRatio = raw->at("dblib").seconds / raw->at("raw").seconds;
    BuildToolReport(o, z, toolCells, insertRatio, rep);
    rep.toolSkipped = toolSkipped;
  }
  Machine(rep.cpu, rep.cores);
  rep.loadBefore = loadBefore;
  rep.loadAfter = LoadAverage();
  char took[64];
  std::snprintf(took, sizeof took, "%.1f minutes",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60);
  rep.took = took;
  std::fputs(ReportText(o, rep).c_str(), stdout);
  if (!o.results.empty()) WriteResults(o, rep);
  return rep.errors.empty() ? 0 : 1;
}

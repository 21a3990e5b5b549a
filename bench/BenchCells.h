// What the suite's drivers (vdb_bench, bench_pg) share to run a cell: its
// child process, timed from outside for its peak memory, and the way its
// figures are written in the tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vdbbench {

// Runs Program with Args, its output appended to Log; answers its exit
// status (-2 when it was killed after Timeout seconds) and fills RssKb with
// its peak resident set. Stdout, when given, receives its standard output
// instead of the log; CpuSeconds its user and system time.
int RunChild(const std::string& Program, const std::vector<std::string>& Args,
             const std::vector<std::pair<std::string, std::string>>& Env, const std::string& Log, int Timeout,
             long& RssKb, std::string* Stdout = nullptr, double* CpuSeconds = nullptr);

std::string ReadFile(const std::string& path);
// Without trailing blanks and line ends.
std::string Trim(std::string s);

// "809 ms", "1.52 s", "x1.88", "9 MB" as the tables write them.
std::string FormatTime(double seconds);
std::string FormatRatio(double r);
std::string FormatMb(long kb);

// The machine's one-minute load average, and the time now ("2026-12-13 17:06 UTC").
double LoadAverage();
std::string UtcNow();

}  // namespace vdbbench

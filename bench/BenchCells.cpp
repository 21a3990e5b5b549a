/*
 * Runs one benchmark cell as a child process and writes its figures as the tables show them.
 * RunChild forks, points the child's output at a log or a capture file, execs the program and
 * polls for its end with wait4, which also yields peak memory and CPU time. The Format helpers
 * turn seconds, ratios and kilobytes into table text, and LoadAverage and UtcNow describe the
 * machine and time of a run.
 */
#include "BenchCells.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace vdbbench {

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

int RunChild(const std::string& Program, const std::vector<std::string>& Args,
             const std::vector<std::pair<std::string, std::string>>& Env, const std::string& Log, int Timeout,
             long& RssKb, std::string* Stdout, double* CpuSeconds) {
  // The capture file sits beside the log; it is truncated on each run, so that the text read back
  // holds only this child's output.
  std::string captured = Log + ".out";
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // This runs in the child only, so the variables reach the program and leave the parent's
    // environment as it was.
    for (const auto& [k, v] : Env) setenv(k.c_str(), v.c_str(), 1);
    int out = open(Stdout ? captured.c_str() : Log.c_str(), O_WRONLY | O_CREAT | (Stdout ? O_TRUNC : O_APPEND), 0644);
    int err = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Program.c_str(), argv.data());
    // _exit skips the atexit handlers and stream flushes inherited from the parent; status 127
    // tells the parent that exec failed.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Timeout);
  int status = 0;
  rusage ru{};
  // Looks often at first, so that the end of a short child (a start-up of a
  // few milliseconds) is seen when it comes, then every 20 ms.
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    pid_t r = wait4(pid, &status, WNOHANG, &ru);
    if (r == pid) break;
    // A failed wait answers -1 without killing the child.
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      // The killed child is reaped with a blocking wait, so it leaves no zombie, and its peak
      // memory is still reported.
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &ru);
      RssKb = ru.ru_maxrss;
      return -2;
    }
    std::this_thread::sleep_for(pause);
    // The pauses run 100, 200, 400 µs and onward, doubling until the ninth pause is capped at 20
    // ms.
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  RssKb = ru.ru_maxrss;
  if (CpuSeconds)
    *CpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  if (Stdout) *Stdout = ReadFile(captured);
  // A child ended by a signal gives 128 plus the signal number, so SIGKILL gives 137, the way
  // shells report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string FormatTime(double s) {
  char b[32];
  // For example, 12.3 gives "12.3 s", 1.523 gives "1.52 s", 0.809 gives "809 ms", 0.0042 gives
  // "4.2 ms" and 0.0005 gives "500 us".
  if (s >= 10) std::snprintf(b, sizeof b, "%.1f s", s);
  else if (s >= 1) std::snprintf(b, sizeof b, "%.2f s", s);
  else if (s >= 0.01) std::snprintf(b, sizeof b, "%.0f ms", s * 1e3);
  else if (s >= 0.001) std::snprintf(b, sizeof b, "%.1f ms", s * 1e3);
  else std::snprintf(b, sizeof b, "%.0f us", s * 1e6);
  return b;
}

std::string FormatRatio(double r) {
  char b[32];
  std::snprintf(b, sizeof b, "x%.2f", r);
  return b;
}

std::string FormatMb(long kb) {
  char b[32];
  // For example, 9216 kB gives "9 MB".
  std::snprintf(b, sizeof b, "%.0f MB", static_cast<double>(kb) / 1024.0);
  return b;
}

double LoadAverage() {
  double l = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    // A missing or unreadable file gives 0.
    if (std::fscanf(f, "%lf", &l) != 1) l = 0;
    std::fclose(f);
  }
  return l;
}

std::string UtcNow() {
  std::time_t t = std::time(nullptr);
  char b[64];
  // gmtime renders the time in UTC, whatever the machine's time zone is.
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
  return b;
}

}  // namespace vdbbench

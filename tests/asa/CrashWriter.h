// The parent's side of a writer process that a crash test kills: the pipe
// the writer reports its commits on, the writer's start, and the seed of the
// kill moments.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace asatest {

// Reads the writer's reports: 8-byte numbers, each the highest it committed.
class ReportPipe {
 public:
  ReportPipe() {
    if (pipe2(Fds, O_CLOEXEC) != 0) Fds[0] = Fds[1] = -1;
  }
  ~ReportPipe() {
    CloseWriteEnd();
    if (Fds[0] >= 0) close(Fds[0]);
  }
  ReportPipe(const ReportPipe&) = delete;
  ReportPipe& operator=(const ReportPipe&) = delete;
  bool Ok() const { return Fds[0] >= 0; }
  int WriteEnd() const { return Fds[1]; }
  void CloseWriteEnd() {
    if (Fds[1] >= 0) close(Fds[1]);
    Fds[1] = -1;
  }
  // Waits up to TimeoutMs for more reports; answers false at end of file.
  bool Read(int TimeoutMs) {
    pollfd P{Fds[0], POLLIN, 0};
    if (poll(&P, 1, TimeoutMs) <= 0) return true;
    char Chunk[512];
    ssize_t N = read(Fds[0], Chunk, sizeof Chunk);
    if (N <= 0) return N < 0 && errno == EINTR;
    Pending.append(Chunk, static_cast<size_t>(N));
    while (Pending.size() >= sizeof(int64_t)) {
      std::memcpy(&Last, Pending.data(), sizeof Last);
      Pending.erase(0, sizeof Last);
      ++Count;
    }
    return true;
  }

  int64_t Last = 0;  // highest number reported
  int Count = 0;     // reports received

 private:
  int Fds[2];
  std::string Pending;  // bytes of a report not complete yet
};

// Starts Program with Args and the pipe's write end as its last argument;
// the write end is the one descriptor it keeps open across exec. Answers its
// process id, -1 when it could not start.
inline pid_t StartWriter(const std::string& Program, std::vector<std::string> Args, ReportPipe& Pipe) {
  Args.insert(Args.begin(), Program);
  Args.push_back(std::to_string(Pipe.WriteEnd()));
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe.WriteEnd(), Pipe.WriteEnd());
  pid_t Pid = -1;
  int Rc = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  return Rc == 0 ? Pid : -1;
}

// Kills the writer after a random number of reports (none: while it
// starts), a random moment later, inside whatever it does then, and drains
// what it reported before it died. Answers whether SIGKILL ended it (not an
// end of its own).
inline bool KillAtRandom(pid_t Pid, ReportPipe& Pipe, std::mt19937& Random) {
  // Dup2 onto itself cleared close-on-exec for the writer only; the parent's
  // copy goes so that the end of the writer is the end of the pipe.
  Pipe.CloseWriteEnd();
  const int Reports = std::uniform_int_distribution<int>(0, 8)(Random);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool Alive = true;
  while (Alive && Pipe.Count < Reports && std::chrono::steady_clock::now() < Deadline) Alive = Pipe.Read(50);
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(Random)));
  kill(Pid, SIGKILL);
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid) return false;
  const auto DrainEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Pipe.Read(100) && std::chrono::steady_clock::now() < DrainEnd) {
  }
  return WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
}

// The seed of the kill moments: VDB_CRASH_SEED when it is set, else a fresh one.
inline uint32_t CrashSeed() {
  if (const char* Text = std::getenv("VDB_CRASH_SEED"); Text != nullptr && *Text != '\0')
    return static_cast<uint32_t>(std::strtoul(Text, nullptr, 10));
  return std::random_device{}();
}

}  // namespace asatest

// One vdbsql on the slave side of a pseudo-terminal, driven through its
// master: keys in, the screen's byte stream out.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vdbsqltest {

class TTerminal {
 public:
  TTerminal(const std::string& Tool, const std::vector<std::string>& Args, const std::string& Home) {
    std::vector<std::string> All = {Tool};
    All.insert(All.end(), Args.begin(), Args.end());
    FPid = ::forkpty(&FMaster, nullptr, nullptr, nullptr);
    if (FPid == 0) {
      ::setenv("HOME", Home.c_str(), 1);
      ::setenv("TERM", "xterm", 1);
      std::vector<char*> Argv;
      for (auto& A : All) Argv.push_back(A.data());
      Argv.push_back(nullptr);
      ::execv(Tool.c_str(), Argv.data());
      ::_exit(127);
    }
  }
  ~TTerminal() {
    if (FPid > 0 && Status() < 0) {
      ::kill(FPid, SIGKILL);
      Wait();
    }
    if (FMaster >= 0) ::close(FMaster);
  }

  bool Started() const { return FPid > 0; }
  void Send(const std::string& Keys) {
    size_t Done = 0;
    while (Done < Keys.size()) {
      ssize_t N = ::write(FMaster, Keys.data() + Done, Keys.size() - Done);
      if (N <= 0) return;
      Done += static_cast<size_t>(N);
    }
  }
  void Interrupt() { ::kill(FPid, SIGINT); }

  // Reads until Text shows after what earlier calls consumed; false after
  // 30 s or at the end of the output.
  bool Expect(const std::string& Text) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (size_t At = FOut.find(Text, FSeen); At != std::string::npos) {
        FSeen = At + Text.size();
        return true;
      }
      const int Left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now()).count());
      if (Left <= 0 || !ReadSome(Left)) return false;
    }
  }
  // Waits for the tool to end and answers its exit status (-1 when it
  // has not ended within 30 s).
  int Wait() {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Status() < 0 && std::chrono::steady_clock::now() < End) ReadSome(100);
    return FStatus;
  }
  const std::string& Output() const { return FOut; }

 private:
  bool ReadSome(int Ms) {
    pollfd P{FMaster, POLLIN, 0};
    const int R = ::poll(&P, 1, Ms);
    if (R < 0) return errno == EINTR;
    if (R == 0) return true;
    char Buf[4096];
    ssize_t N = ::read(FMaster, Buf, sizeof Buf);
    if (N <= 0) return false;  // EIO: the slave side has closed
    FOut.append(Buf, static_cast<size_t>(N));
    return true;
  }
  int Status() {
    if (FStatus >= 0) return FStatus;
    int S = 0;
    if (::waitpid(FPid, &S, WNOHANG) == FPid) FStatus = WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
    return FStatus;
  }

  int FMaster = -1;
  pid_t FPid = -1;
  int FStatus = -1;
  std::string FOut;
  size_t FSeen = 0;
};

}  // namespace vdbsqltest

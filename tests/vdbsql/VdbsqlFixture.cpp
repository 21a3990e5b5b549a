/*
 * Gives each test its own temporary directory holding a fresh database, and runs vdbsql or a bash
 * script as child processes, collecting their output and exit status. SetUp must run first, since
 * NewDatabase and WriteFile build their paths from Dir, and TearDown deletes the whole directory
 * afterwards. Run spawns the tool with three pipes and writes all of its input before reading
 * anything. It then polls stdout and stderr together until both are closed, and can call back once
 * a chosen text has appeared. RunScript instead goes through popen with stderr merged into stdout.
 */
#include "VdbsqlFixture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vdbsqltest {

namespace fs = std::filesystem;

void VdbsqlTest::SetUp() {
  // The process id, a counter shared across tests and a random number together keep the name
  // unique, both for tests in this process and for test binaries running in parallel.
  static std::atomic<int> Counter{0};
  std::random_device Rd;
  fs::path P = fs::temp_directory_path() /
               ("vdbsql-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++) + "-" + std::to_string(Rd()));
  fs::create_directories(P);
  // The trailing "/" lets later code form paths as Dir + Name.
  Dir = P.string() + "/";
  // This must come after Dir is set, because NewDatabase puts the file inside Dir.
  Db = NewDatabase();
}

void VdbsqlTest::TearDown() {
  std::error_code Ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  fs::remove_all(Dir, Ec);
}

std::string VdbsqlTest::BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

TRun VdbsqlTest::RunScript(const std::string& Script, const std::string& Env) {
  const std::string Build = fs::path(BinDir()).parent_path().string();
  // The script path and build directory are single-quoted for the shell, and Env is put in front
  // as assignments, e.g. "NAME=value bash '…' '…' 2>&1".
  const std::string Cmd = Env + " bash '" VDBSQL_SOURCE_DIR "/scripts/" + Script + "' '" + Build + "' 2>&1";
  TRun R;
  if (FILE* P = ::popen(Cmd.c_str(), "r")) {
    char Buf[4096];
    size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) R.Out.append(Buf, N);
    const int Status = ::pclose(P);
    // A child killed by a signal maps to 128 plus its number, so SIGKILL (9) gives 137. If popen
    // fails, Status keeps its -1.
    R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  }
  return R;
}

std::string VdbsqlTest::NewDatabase(const std::string& Name) {
  const std::string File = Dir + Name;
  const std::string Cmd = "'" + BinDir() + "/vdbinit' -hc min '" + File + "' >/dev/null";
  // EXPECT rather than ASSERT, so the path is still returned when vdbinit fails.
  EXPECT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
  return File;
}

std::string VdbsqlTest::WriteFile(const std::string& Name, const std::string& Text) {
  const std::string File = Dir + Name;
  std::ofstream(File, std::ios::binary) << Text;
  return File;
}

TRun VdbsqlTest::Setup(const std::string& Script) {
  // Each call overwrites the same setup.sql in Dir.
  TRun R = Run({Db, "-f", WriteFile("setup.sql", Script)});
  EXPECT_EQ(R.Status, 0) << R.Err;
  return R;
}

TRun VdbsqlTest::Run(const std::vector<std::string>& Args, const TRunOptions& Options) {
  TRun Result;
  int In[2], Out[2], Err[2];
  if (::pipe(In) || ::pipe(Out) || ::pipe(Err)) {
    ADD_FAILURE() << "pipe failed";
    return Result;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
  // The child keeps only fds 0, 1 and 2. If it also kept In[1], its own stdin would never reach
  // end of file.
  for (int Fd : {In[0], In[1], Out[0], Out[1], Err[0], Err[1]}) posix_spawn_file_actions_addclose(&Actions, Fd);
  const std::string Tool = BinDir() + "/vdbsql";
  std::vector<std::string> All = {Tool};
  All.insert(All.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  // Argv points into All, so All must outlive posix_spawn.
  for (auto& A : All) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  const int Rc = posix_spawn(&Pid, Tool.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(In[0]);
  ::close(Out[1]);
  ::close(Err[1]);
  // The parent has already closed the child's pipe ends, so only the parent's ends need closing
  // here.
  if (Rc != 0) {
    ADD_FAILURE() << "cannot start " << Tool;
    ::close(In[1]);
    ::close(Out[0]);
    ::close(Err[0]);
    return Result;
  }
  // The input is small: written at once, then closed so the tool sees its end.
  ::signal(SIGPIPE, SIG_IGN);
  size_t Written = 0;
  while (Written < Options.Stdin.size()) {
    ssize_t N = ::write(In[1], Options.Stdin.data() + Written, Options.Stdin.size() - Written);
    if (N <= 0) break;
    Written += static_cast<size_t>(N);
  }
  ::close(In[1]);
  // With no WaitFor text, Seen starts true, so OnSeen is never called.
  bool Seen = Options.WaitFor.empty();
  pollfd Fds[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  int Open = 2;
  while (Open > 0) {
    // Both pipes silent for 30 s makes the test fail and the child get SIGKILL. waitpid below
    // still reaps it, which gives status 137.
    if (::poll(Fds, 2, 30000) <= 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "vdbsql gave no output for 30 s";
      ::kill(Pid, SIGKILL);
      break;
    }
    for (int I = 0; I < 2; ++I) {
      // POLLHUP is read as well, so a closed pipe yields read() == 0. Setting its fd to -1 then
      // makes poll skip it.
      if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP))) continue;
      char Buf[4096];
      ssize_t N = ::read(Fds[I].fd, Buf, sizeof Buf);
      if (N <= 0) {
        ::close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
        continue;
      }
      (I == 0 ? Result.Out : Result.Err).append(Buf, static_cast<size_t>(N));
    }
    // The search covers all output gathered so far, so a text split across two reads still
    // matches. OnSeen runs at most once and gets the pid, e.g. to send the tool a signal.
    if (!Seen && (Result.Out.find(Options.WaitFor) != std::string::npos ||
                  Result.Err.find(Options.WaitFor) != std::string::npos)) {
      Seen = true;
      if (Options.OnSeen) Options.OnSeen(Pid);
    }
  }
  for (auto& F : Fds)
    if (F.fd >= 0) ::close(F.fd);
  int Status = 0;
  // Retries when a signal interrupts waitpid.
  while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return Result;
}

}  // namespace vdbsqltest

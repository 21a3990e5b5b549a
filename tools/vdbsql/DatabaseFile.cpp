/*
 * Creates a new database by running the separate vdbinit program and waiting for it to exit. It
 * uses the vdbinit in the running executable's directory, found through /proc/self/exe; otherwise
 * posix_spawnp searches PATH. The child's standard output goes to /dev/null, while its standard
 * error is inherited.
 */
#include "DatabaseFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vdbsql {

bool CreateDatabaseFile(const std::string& File, const std::string& User, const std::string& Password) {
  namespace fs = std::filesystem;
  // Databases are made by vdbinit, which is built and installed beside this tool.
  std::string Tool = "vdbinit";
  std::error_code Ec;
  fs::path Self = fs::read_symlink("/proc/self/exe", Ec);
  if (!Ec && fs::exists(Self.parent_path() / "vdbinit")) Tool = (Self.parent_path() / "vdbinit").string();
  // The DBA's name and password go to vdbinit as one argument, joined by a comma.
  const std::string Dba = User + "," + Password;
  std::vector<std::string> Args = {Tool, "-dba", Dba, File};
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  int Rc = posix_spawnp(&Pid, Tool.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Rc != 0) {
    std::fprintf(stderr, "vdbsql: cannot run vdbinit to create %s\n", File.c_str());
    return false;
  }
  int WaitStatus = 0;
  // Waits again when a signal interrupts waitpid, so the exit status is read in every case.
  while (::waitpid(Pid, &WaitStatus, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(WaitStatus) || WEXITSTATUS(WaitStatus) != 0) {
    std::fprintf(stderr, "vdbsql: could not create %s\n", File.c_str());
    return false;
  }
  return true;
}

}  // namespace vdbsql

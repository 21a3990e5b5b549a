#include "dbsrv/NetworkDump.h"

#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/NetworkRefusal.h"
#include "dbsrv/Store.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace vdbsrv {

namespace {

// How often the wait for the program looks at the connection's cancel.
constexpr int kPollTick = 50;  // milliseconds
// What is kept of the program's messages: the end, where its error is.
constexpr size_t kMostMessageBytes = 2000;
// Bytes of the database's name in the copy's name: the name with its
// extension fits the 70 bytes of the SQLCA's message field.
constexpr size_t kMostNameBytes = 60;

// Our environment with the connection's settings in place of ours.
std::vector<std::string> ChildEnvironment(const Store::Environment& settings) {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool replaced =
        std::any_of(settings.begin(), settings.end(), [&](const auto& s) { return s.first == name; });
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [name, value] : settings) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The database's name as a file name: bytes that could leave the directory
// or upset a shell become '_'.
std::string CopyName(const std::string& database) {
  std::string name = database.substr(0, kMostNameBytes);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.' || u >= 0x80)) c = '_';
  }
  if (name.empty() || name[0] == '.') name.insert(0, "database");
  return name + ".dump";
}

// The program's messages on one line: its continuation lines and tabs
// become single blanks.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A started program: stopped and reaped when the wait for it ends early.
class Child {
 public:
  Child(pid_t pid, int output) : pid_(pid), output_(output) {}
  ~Child() {
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      Reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads its output until it closes it, looking at the connection between
  // reads; keeps the end of what it wrote.
  std::string Drain(Connection& connection) {
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd p{output_, POLLIN, 0};
      const int ready = ::poll(&p, 1, kPollTick);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0) {
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        if (text.size() > 2 * kMostMessageBytes) text.erase(0, text.size() - kMostMessageBytes);
      }
      connection.CheckWaiting();
    }
    if (text.size() > kMostMessageBytes) text.erase(0, text.size() - kMostMessageBytes);
    return text;
  }

  // Its exit status as waitpid gives it; -1 when it cannot be known.
  int Reap() {
    int status = -1;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_;
  int output_;
};

Error DumpFailure(const std::string& output, int status) {
  std::string text = OneLine(output);
  if (text.empty()) {
    text = WIFSIGNALED(status) ? std::string(kDumpProgram) + " was stopped by signal " + std::to_string(WTERMSIG(status))
                               : std::string(kDumpProgram) + " failed with exit status " +
                                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
  }
  if (text.find("connection to server") != std::string::npos) return NetworkRefusal(text);
  if (text.find("permission denied") != std::string::npos) return WithServerText(errPermissionDenied, text);
  return MakeError(errRuntime, text);
}

}  // namespace

std::string DumpNetworkDatabase(Connection& connection, const std::string& file) {
  const Store::Environment settings = connection.Storage().ClientEnvironment();
  std::string database;
  for (const auto& [name, value] : settings)
    if (name == "PGDATABASE") database = value;

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0)
    throw ServerError(errRuntime, std::string("cannot start ") + kDumpProgram + ": " + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  // Never asks for a password on a terminal: the connection's is given.
  std::vector<std::string> args = {kDumpProgram, "--format=custom", "--no-password", "--file=" + file};
  std::vector<std::string> env = ChildEnvironment(settings);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, kDumpProgram, &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (rc != 0) {
    ::close(output[0]);
    if (rc == ENOENT)
      throw ServerError(errRuntime, std::string(kDumpProgram) +
                                        " is not installed (Debian's postgresql-client has it): the backup of a "
                                        "network server's database runs it");
    throw ServerError(errRuntime, std::string("cannot start ") + kDumpProgram + ": " + std::strerror(rc));
  }

  Child child(pid, output[0]);
  const std::string messages = child.Drain(connection);
  const int status = child.Reap();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return CopyName(database);
  throw ServerError(DumpFailure(messages, status));
}

}  // namespace vdbsrv

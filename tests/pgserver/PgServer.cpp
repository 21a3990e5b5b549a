/*
 * Starts one private PostgreSQL cluster per process, on first request, and hands tests connection
 * strings and new databases in it. Instance starts the cluster once through Start, which first
 * removes clusters under /tmp whose recorded owner process is gone, then runs initdb and pg_ctl as
 * shell commands, switching to the postgres user when running as root. Exec keeps one admin libpq
 * connection behind a mutex and reconnects when it has dropped; NewDatabase, Psql and Restore
 * build on the port and the dba/sql credentials fixed at start. The destructor closes that
 * connection, stops the server and deletes the whole directory.
 */
#include "PgServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace pgtest {

namespace {

// A port nobody listens on now (bound once, then given back).
int FreePort() {
  // Binding with port 0 (the zeroed address) lets the kernel choose a port, which getsockname then
  // reads back; any failure yields 0.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// The newest installed server's program directory.
std::string FindBin() {
  // Picks the greatest bin path by plain string comparison, among those holding both initdb and
  // pg_ctl; empty when none exists or the directory cannot be read.
  std::string best;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    fs::path bin = e.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
  }
  return best;
}

// A process as "pid start-time": the start time (in clock ticks since boot)
// tells a reused pid from the process that wrote the record. Empty when
// there is no such process.
std::string ProcessStamp(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  // The command name in parentheses may hold blanks: count fields after it.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  // The fields after the name start with field 3 (the state), and close + 2 skips the ") " before
  // it; field 22 is the start time.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) return std::to_string(pid) + " " + field;
  return {};
}

// Stays null when Start failed, and gWhy then keeps the reason for every later caller.
std::unique_ptr<PgServer> gServer;
std::string gWhy;

}  // namespace

PgServer* PgServer::Instance(std::string& why) {
  static std::once_flag once;
  // call_once makes the first caller start the server; later callers get the same pointer or the
  // same null and reason, without a retry.
  std::call_once(once, [] {
    std::unique_ptr<PgServer> s(new PgServer);
    if (s->Start(gWhy)) gServer = std::move(s);
  });
  why = gWhy;
  return gServer.get();
}

int PgServer::Run(const std::string& command) const {
  // Output of every command goes to commands.log; a command killed by a signal answers -1 instead
  // of an exit code.
  int status = std::system((runAs_ + command + " >>" + root_ + "/commands.log 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PgServer::Start(std::string& why) {
  bin_ = FindBin();
  if (bin_.empty()) {
    why = "no initdb under /usr/lib/postgresql (scripts/install-deps.sh installs it)";
    return false;
  }
  RemoveLeftovers(bin_);
  char tmpl[] = "/tmp/vdb-pg-XXXXXX";
  if (!mkdtemp(tmpl)) {
    why = "no temporary directory";
    return false;
  }
  root_ = tmpl;
  // Before anything else: a cluster whose maker dies is found by this record.
  std::ofstream(root_ + "/owner") << ProcessStamp(getpid()) << "\n";
  // As root the directory and the files below go to postgres, and runAs_ prefixes every later Run
  // with runuser.
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (!pw) {
      why = "running as root and there is no postgres user";
      return false;
    }
    if (chown(root_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      why = "cannot give " + root_ + " to postgres";
      return false;
    }
    runAs_ = "runuser -u postgres -- ";
  }
  chmod(root_.c_str(), 0700);
  {
    // This password is the one LibpqString, Psql, Restore and ConnectString all use for dba.
    std::ofstream(root_ + "/pw") << "sql\n";
    std::ofstream(root_ + "/commands.log");
    if (!runAs_.empty()) {
      const passwd* pw = getpwnam("postgres");
      if (chown((root_ + "/pw").c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
          chown((root_ + "/commands.log").c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why = "cannot give the files to postgres";
        return false;
      }
    }
  }
  if (Run(bin_ + "/initdb -D " + root_ + "/data -U dba --pwfile=" + root_ +
          "/pw -A scram-sha-256 --no-sync -E UTF8 --locale=C.UTF-8") != 0) {
    why = "initdb failed (see " + root_ + "/commands.log)";
    return false;
  }
  // Another program may take the port between the look and the start: a few tries.
  for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
    port_ = FreePort();
    // The Unix socket goes into root_, TCP listens on loopback only, and the durability settings
    // are off for speed.
    started_ = Run(bin_ + "/pg_ctl -D " + root_ + "/data -l " + root_ + "/server.log -w -t 60 -o \"-p " +
                   std::to_string(port_) + " -k " + root_ +
                   " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off\" start") == 0;
  }
  if (!started_) why = "pg_ctl start failed (see " + root_ + "/server.log)";
  return started_;
}

int PgServer::RemoveLeftovers(const std::string& bin) {
  int removed = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/tmp", ec)) {
    const std::string dir = e.path().string();
    if (e.path().filename().string().rfind("vdb-pg-", 0) != 0) continue;
    std::ifstream in(dir + "/owner");
    std::string stamp;
    // No record (yet): another program's cluster being made, or not ours to judge.
    if (!std::getline(in, stamp) || stamp.empty()) continue;
    // atol reads only the leading pid of the "pid start-time" stamp; a live process with the same
    // stamp means the cluster is still in use, so it is kept.
    const pid_t pid = static_cast<pid_t>(std::atol(stamp.c_str()));
    if (pid <= 0 || ProcessStamp(pid) == stamp) continue;
    if (fs::exists(dir + "/data/postmaster.pid", ec)) {
      std::string runAs;
      if (geteuid() == 0 && getpwnam("postgres")) runAs = "runuser -u postgres -- ";
      // Stopped in immediate mode, as the postgres user when running as root, before its directory
      // is deleted.
      const std::string stop = runAs + bin + "/pg_ctl -D " + dir + "/data -m immediate -w stop >/dev/null 2>&1";
      if (std::system(stop.c_str()) != 0 && fs::exists(dir + "/data/postmaster.pid", ec)) {
        // pg_ctl refused (a damaged data directory): end the postmaster by its pid.
        std::ifstream pidFile(dir + "/data/postmaster.pid");
        long postmaster = 0;
        if (pidFile >> postmaster && postmaster > 0) kill(static_cast<pid_t>(postmaster), SIGQUIT);
      }
    }
    fs::remove_all(dir, ec);
    // Only directories removed without an error are counted.
    if (!ec) ++removed;
  }
  return removed;
}

PgServer::~PgServer() {
  // The admin connection goes first, then the server is stopped only when it started; the
  // directory is removed either way.
  if (admin_) PQfinish(admin_);
  if (started_) Run(bin_ + "/pg_ctl -D " + root_ + "/data -m immediate -w stop");
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string PgServer::NewDatabase(const std::string& owner) {
  // Shared by all callers, so names run test1, test2 and so on; the result is empty when create
  // database fails.
  static std::atomic<int> counter{0};
  std::string name = "test" + std::to_string(++counter);
  // One statement on a kept connection: cheaper than a createdb process.
  return Exec("create database " + name + (owner.empty() ? "" : " owner " + owner)) ? name : std::string();
}

bool PgServer::Exec(const std::string& sql) {
  std::lock_guard<std::mutex> hold(adminLock_);
  // Reconnects when there is no connection or it is no longer OK; the lock keeps concurrent
  // callers on one connection.
  if (!admin_ || PQstatus(admin_) != CONNECTION_OK) {
    if (admin_) PQfinish(admin_);
    admin_ = PQconnectdb(LibpqString().c_str());
  }
  PGresult* r = PQexec(admin_, sql.c_str());
  // Both a plain command and one returning rows count as success.
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  return ok;
}

std::string PgServer::LibpqString(const std::string& database) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database +
         " user=dba password=sql connect_timeout=10";
}

int PgServer::Psql(const std::string& database, const std::string& sql) const {
  std::string quoted = "'";
  // Wraps the SQL in single quotes for the shell, turning each ' into '\'' so that it's becomes
  // 'it'\''s'.
  for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return Run("env PGPASSWORD=sql " + bin_ + "/psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(port_) +
             " -U dba -d " + database + " -c " + quoted);
}

std::string PgServer::Restore(const std::string& database, const std::string& file) const {
  // Not as the cluster's owner: the file is the test's, and pg_restore is a client.
  const std::string command = "env PGPASSWORD=sql " + bin_ + "/pg_restore --single-transaction -h 127.0.0.1 -p " +
                              std::to_string(port_) + " -U dba -d " + database + " '" + file + "' 2>&1";
  std::string output;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "pg_restore did not start";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  const int status = ::pclose(p);
  // Success answers an empty string; a failure answers pg_restore's own output, or its status when
  // it printed nothing.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return output.empty() ? "pg_restore failed with status " + std::to_string(status) : output;
}

std::string PgServer::ConnectString(const std::string& database) const {
  // The credentials match the dba user and password set up in Start; Target supplies the host,
  // port and database.
  return "UID=dba;PWD=sql;" + Target(database);
}

std::string PgServer::Target(const std::string& database) const {
  return "LINKS=tcpip(host=127.0.0.1;port=" + std::to_string(port_) + ");DBN=" + database;
}

}  // namespace pgtest

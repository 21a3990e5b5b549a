// Delivery latency of server alerts: the time from TAsaAlert::Send to the
// receiving component's OnReceive, over 1,000 messages (VDB_ALERT_MESSAGES
// changes the count), once between two components of this process and once
// from a second process serving the same database with an engine of its own.
// A receiver in this process is woken by the send; one in another process
// sees the message at its next look at the alert tables, so the difference
// between the two medians is the share of the server's polling.
// Then the same two processes on one database of a PostgreSQL server (a
// cluster the program starts itself, as the tests do), where a receiver is
// woken by the server's notification.
//
//   bench_alerts            prints median and 99th percentile of each case
//                           (VDB_SKIP_POSTGRESQL=1: the embedded ones only)
//
// Each message is sent after a random pause of up to one polling interval,
// so that sends fall anywhere in the receiver's polling cycle (a sender
// paced by the receiver would always send right after a poll).
//
// A program of its own, not one of the suite's contenders: it measures the
// alert component, not a way to reach the database.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <csignal>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PgServer.h"
#include "asa/alerts/VdbAlert.h"
#include "dbsrv/Alerts.h"
#include "dbsrv/Catalog.h"
#include "rtl/Threads.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kName = "latency";

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Links: "" for an embedded database file Db, else the LINKS of a
// PostgreSQL server and Db the name of a database on it.
std::unique_ptr<vdb::TAsaSession> Connect(const std::string& Db, const std::string& Engine,
                                          const std::string& Links = "") {
  auto S = std::make_unique<vdb::TAsaSession>(nullptr);
  S->SetLibraryFile("dblib7.dll");
  if (Links.empty()) {
    S->SetServerType(vdb::stServer);
    S->SetLoginEngineName(Engine);
    S->SetLoginUser("DBA");
    S->SetLoginPassword("SQL");
  } else {
    S->SetServerType(vdb::stClient);
    S->SetClientParams(Links);
    S->SetLoginUser("dba");
    S->SetLoginPassword("sql");
  }
  S->SetLoginDatabase(Db);
  S->Open();
  return S;
}

// Sleeps a random time of up to one polling interval.
void PauseUpToOnePoll(std::mt19937& Random) {
  std::uniform_int_distribution<int> Us(0, static_cast<int>(vdbsrv::AlertStore::kPollInterval.count() * 1000));
  std::this_thread::sleep_for(std::chrono::microseconds(Us(Random)));
}

// Sends Count messages whose text is the steady clock at the send; reads
// one byte from In before each (so that no message waits behind the
// previous one), then pauses up to one polling interval at random.
void SendMessages(vdb::TAsaAlert& Sender, int Count, int In) {
  std::mt19937 Random(20261212);
  for (int I = 0; I < Count; ++I) {
    char Go;
    if (::read(In, &Go, 1) != 1) return;
    PauseUpToOnePoll(Random);
    Sender.Send(kName, std::to_string(NowNs()), I);
  }
}

// The receiving side: a component on Session that records each message's
// latency and tells Ready (when given) that it may send the next one.
struct TReceiver {
  vdb::TAsaAlert Alert{nullptr};
  std::vector<double> LatencyMs;
  int Ready = -1;

  explicit TReceiver(vdb::TAsaSession& Session) {
    Alert.SetSession(&Session);
    Alert.SetMessageNames(kName);
    Alert.SetOnReceive([this](vcl::TObject*, const std::string&, const std::string& Msg, int32_t) {
      LatencyMs.push_back(static_cast<double>(NowNs() - std::stoll(Msg)) / 1e6);
      if (Ready >= 0 && ::write(Ready, "g", 1) != 1) Ready = -1;
    });
    Alert.Start();
  }
  void PumpUntil(size_t Count, std::chrono::seconds Limit) {
    const auto Deadline = Clock::now() + Limit;
    while (LatencyMs.size() < Count && Clock::now() < Deadline) vcl::CheckSynchronize(5);
  }
};

struct TStats {
  double Median;
  double P99;
  double Max;
};

TStats Summarise(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  auto At = [&](double Q) { return V[std::min(V.size() - 1, static_cast<size_t>(Q * static_cast<double>(V.size())))]; };
  return {At(0.5), At(0.99), V.back()};
}

int RunSender(const std::string& Db, const std::string& Links, int Count) {
  auto Session = Connect(Db, "benchsender", Links);
  vdb::TAsaAlert Sender(nullptr);
  Sender.SetSession(Session.get());
  SendMessages(Sender, Count, STDIN_FILENO);
  return 0;
}

// Waits until a subscriber for the benchmark's name exists on the server.
bool AwaitSubscriber(vdb::TAsaAlert& Probe) {
  const auto Deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < Deadline) {
    try {
      Probe.Send(kName, std::to_string(NowNs()), -1);
      return true;
    } catch (const vdb::EAsaAlertException&) {
      vcl::CheckSynchronize(5);
    }
  }
  return false;
}

// Two processes: this program again as the sender, on a session of its own
// to the same database (Links as for Connect), fed through a pipe.
bool TwoProcesses(vdb::TAsaSession& Session, const std::string& Db, const std::string& Links, int Count,
                  TStats& Out) {
  TReceiver Receiver(Session);
  vdb::TAsaAlert Probe(nullptr);
  Probe.SetSession(&Session);
  if (!AwaitSubscriber(Probe)) return false;
  Receiver.PumpUntil(1, std::chrono::seconds(20));
  Receiver.LatencyMs.clear();
  int Pipe[2];
  if (::pipe(Pipe) != 0) return false;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  std::string Self = fs::read_symlink("/proc/self/exe").string();
  std::string CountText = std::to_string(Count);
  std::vector<char*> Args = {Self.data(), const_cast<char*>("--send"), const_cast<char*>(Db.c_str()),
                             const_cast<char*>(Links.c_str()), CountText.data(), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Self.c_str(), &Actions, nullptr, Args.data(), environ) != 0) return false;
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[0]);
  Receiver.Ready = Pipe[1];
  if (::write(Pipe[1], "g", 1) != 1) return false;
  Receiver.PumpUntil(static_cast<size_t>(Count), std::chrono::seconds(Count));
  Receiver.Ready = -1;
  ::close(Pipe[1]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  Receiver.Alert.Stop();
  if (Receiver.LatencyMs.size() < static_cast<size_t>(Count)) {
    std::fprintf(stderr, "two processes%s: %zu of %d messages arrived\n", Links.empty() ? "" : " on PostgreSQL",
                 Receiver.LatencyMs.size(), Count);
    return false;
  }
  Out = Summarise(Receiver.LatencyMs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--send") return RunSender(argv[2], argv[3], std::atoi(argv[4]));

  // The sender may have gone when the last "go on" is written.
  std::signal(SIGPIPE, SIG_IGN);
  int Count = 1000;
  if (const char* N = std::getenv("VDB_ALERT_MESSAGES")) Count = std::max(10, std::atoi(N));
  const fs::path Dir = fs::temp_directory_path() / ("bench_alerts-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const std::string Db = (Dir / "alerts.db").string();
  vdbsrv::CreateDatabase(Db);
  auto Session = Connect(Db, "benchreceiver");

  // One process: a second component posts on a session of its own.
  TStats Local{};
  {
    auto SenderSession = Connect(Db, "benchreceiver");
    vdb::TAsaAlert Sender(nullptr);
    Sender.SetSession(SenderSession.get());
    TReceiver Receiver(*Session);
    if (!AwaitSubscriber(Sender)) return 1;
    Receiver.PumpUntil(1, std::chrono::seconds(20));
    Receiver.LatencyMs.clear();
    // Both sides in the main thread: send, then serve the queue until the
    // message arrived.
    std::mt19937 Random(20261212);
    for (int I = 0; I < Count; ++I) {
      PauseUpToOnePoll(Random);
      Sender.Send(kName, std::to_string(NowNs()), I);
      Receiver.PumpUntil(static_cast<size_t>(I + 1), std::chrono::seconds(20));
    }
    Receiver.Alert.Stop();
    if (Receiver.LatencyMs.size() < static_cast<size_t>(Count)) {
      std::fprintf(stderr, "one process: %zu of %d messages arrived\n", Receiver.LatencyMs.size(), Count);
      return 1;
    }
    Local = Summarise(Receiver.LatencyMs);
  }

  TStats Remote{};
  if (!TwoProcesses(*Session, Db, "", Count, Remote)) return 1;
  Session.reset();
  std::error_code Ec;
  fs::remove_all(Dir, Ec);

  const double Poll = static_cast<double>(vdbsrv::AlertStore::kPollInterval.count());
  std::printf("alert delivery, Send to OnReceive, %d messages, server polling interval %.0f ms\n", Count, Poll);
  std::printf("  one process:   median %.2f ms, p99 %.2f ms, max %.2f ms\n", Local.Median, Local.P99, Local.Max);
  std::printf("  two processes: median %.2f ms, p99 %.2f ms, max %.2f ms\n", Remote.Median, Remote.P99, Remote.Max);
  std::printf("  polling's share of the two-process median: %.0f %% (%.2f ms of %.2f ms)\n",
              Remote.Median > 0 ? 100.0 * (Remote.Median - Local.Median) / Remote.Median : 0.0,
              Remote.Median - Local.Median, Remote.Median);
  std::printf("  goal: two-process median under 100 ms: %s\n", Remote.Median < 100.0 ? "met" : "MISSED");

  // The same two processes on one PostgreSQL database.
  if (pgtest::PgServer::Skipped()) return 0;
  std::string Why;
  pgtest::PgServer* Server = pgtest::PgServer::Instance(Why);
  if (!Server) {
    std::fprintf(stderr, "PostgreSQL: %s\n", Why.c_str());
    return 1;
  }
  const std::string PgDb = Server->NewDatabase();
  const std::string Target = Server->Target(PgDb);
  const std::string Links = Target.substr(0, Target.find(";DBN="));
  TStats Pg{};
  {
    auto PgSession = Connect(PgDb, "", Links);
    if (!TwoProcesses(*PgSession, PgDb, Links, Count, Pg)) return 1;
  }
  std::printf("  two processes on PostgreSQL (notified): median %.2f ms, p99 %.2f ms, max %.2f ms\n", Pg.Median,
              Pg.P99, Pg.Max);
  std::printf("  goal: PostgreSQL median under 20 ms: %s\n", Pg.Median < 20.0 ? "met" : "MISSED");
  return 0;
}

// Per test, on either backend (INSTANTIATE_BACKENDS): a connected
// application session on a fresh database, the exceptions the application's
// handler was given, and waits that serve the main thread's queue up to a
// deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/alerts/VdbAlert.h"

struct pg_conn;

namespace alerttest {

// Ends the process when a test outlives its limit: a hang fails loudly
// instead of stalling the suite.
class TWatchdog {
 public:
  TWatchdog(std::chrono::seconds Limit, std::string What);
  ~TWatchdog();
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

class AlertTest : public asatest::AsaSqlTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A component on Session (or on S) receiving Names.
  std::unique_ptr<vdb::TAsaAlert> NewAlert(const std::string& Names, vdb::TAsaSession* S = nullptr);
  // Serves the main thread's queue until Done answers true or the deadline
  // passes; answers Done().
  static bool PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit = std::chrono::seconds(20));
  // Subscribers the server holds for the test database, read beside the
  // engine (from its file, or from PostgreSQL's tables).
  int32_t Subscribers();
  // Waits until the server holds at least N subscribers.
  bool AwaitSubscribers(int32_t N);
  // The handle of the newest subscriber.
  int32_t NewestHandle();
  // Messages waiting on the server.
  int32_t WaitingMessages();
  // The user name the server knows the test's login by.
  std::string User() const { return OnPostgres() ? "dba" : "DBA"; }
  // What connects another process to the test database.
  std::string PeerConnectString() const;

  std::vector<std::string> Reported;  // messages the application's handler received
  std::vector<int32_t> ReportedCodes;

 private:
  // The first value of SQL over the alert tables: the file's, or
  // PostgreSQL's read through a connection of the test's own.
  int32_t Count(const std::string& SQL);
  pg_conn* FProbe = nullptr;
};

}  // namespace alerttest

// Per test: a connected application session on a fresh database, the
// exceptions the application's handler was given, and waits that serve the
// main thread's queue up to a deadline.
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

#include "AsaFixture.h"
#include "asa/alerts/VdbAlert.h"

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

class AlertTest : public asatest::AsaTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A component on Session (or on S) receiving Names.
  std::unique_ptr<vdb::TAsaAlert> NewAlert(const std::string& Names, vdb::TAsaSession* S = nullptr);
  // Serves the main thread's queue until Done answers true or the deadline
  // passes; answers Done().
  static bool PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit = std::chrono::seconds(20));
  // Subscribers the server holds for the test database, read from its file.
  int32_t Subscribers();
  // Waits until the server holds at least N subscribers.
  bool AwaitSubscribers(int32_t N);
  // The handle of the newest subscriber.
  int32_t NewestHandle();
  // Messages waiting on the server.
  int32_t WaitingMessages();

  std::unique_ptr<vdb::TAsaSession> Session;
  std::vector<std::string> Reported;  // messages the application's handler received
  std::vector<int32_t> ReportedCodes;
};

}  // namespace alerttest

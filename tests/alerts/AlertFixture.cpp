#include "AlertFixture.h"

#include <cstdio>
#include <cstdlib>

#include "dbsrv/Alerts.h"
#include "rtl/Application.h"
#include "rtl/Threads.h"

namespace alerttest {

TWatchdog::TWatchdog(std::chrono::seconds Limit, std::string What)
    : FThread([this, Limit, What = std::move(What)] {
        std::unique_lock<std::mutex> Lock(FLock);
        if (!FDone.wait_for(Lock, Limit, [this] { return FFinished; })) {
          std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", What.c_str(),
                       static_cast<long long>(Limit.count()));
          std::_Exit(3);
        }
      }) {}

TWatchdog::~TWatchdog() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FFinished = true;
  }
  FDone.notify_all();
  FThread.join();
}

void AlertTest::SetUp() {
  AsaTest::SetUp();
  Session = NewSession("dblib7.dll");
  Session->Open();
  vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& E) {
    Reported.push_back(E.Message());
    auto* A = dynamic_cast<const vdb::EAsaAlertException*>(&E);
    ReportedCodes.push_back(A ? A->ErrorCode() : 0);
  };
}

void AlertTest::TearDown() {
  vcl::Application->OnException = nullptr;
  Session.reset();
  AsaTest::TearDown();
}

std::unique_ptr<vdb::TAsaAlert> AlertTest::NewAlert(const std::string& Names, vdb::TAsaSession* S) {
  auto A = std::make_unique<vdb::TAsaAlert>(nullptr);
  A->SetSession(S ? S : Session.get());
  A->SetMessageNames(Names);
  return A;
}

bool AlertTest::PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= Deadline) return false;
    vcl::CheckSynchronize(10);
  }
  return true;
}

int32_t AlertTest::Subscribers() {
  return std::atoi(
      FileScalar(vdbsrv::AlertStore::PathFor(Db), "select count(*) from vdbsys_alert_subscriber").c_str());
}

bool AlertTest::AwaitSubscribers(int32_t N) {
  return PumpUntil([&] { return Subscribers() >= N; });
}

int32_t AlertTest::NewestHandle() {
  return std::atoi(
      FileScalar(vdbsrv::AlertStore::PathFor(Db), "select max(handle) from vdbsys_alert_subscriber").c_str());
}

int32_t AlertTest::WaitingMessages() {
  return std::atoi(FileScalar(vdbsrv::AlertStore::PathFor(Db), "select count(*) from vdbsys_alert_message").c_str());
}

}  // namespace alerttest

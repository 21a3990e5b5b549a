/*
 * Helpers for the alert tests, which run against either SQL Anywhere or Postgres. A watchdog
 * thread ends the whole process when a test outlives its limit. SetUp records each exception the
 * application reports, together with its alert error code. Count reads one integer from the alert
 * tables, either from the alert store file or through a libpq connection opened on first use.
 * PumpUntil processes pending synchronized calls until a condition holds, and the subscriber
 * helpers use it to wait for sessions to register.
 */
#include "AlertFixture.h"

#include <cstdio>
#include <cstdlib>

#include <libpq-fe.h>

#include "PgServer.h"
#include "dbsrv/Alerts.h"
#include "rtl/Application.h"
#include "rtl/Threads.h"

// The shared session fixture instantiates its own suite, whose tests live
// in the SQL Anywhere tests, not here.
namespace asatest {
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AsaSqlTest);
}  // namespace asatest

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
  AsaSqlTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  // Message and code are pushed together, so Reported and ReportedCodes stay the same length;
  // exceptions that are not alert exceptions record code 0.
  vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& E) {
    Reported.push_back(E.Message());
    auto* A = dynamic_cast<const vdb::EAsaAlertException*>(&E);
    ReportedCodes.push_back(A ? A->ErrorCode() : 0);
  };
}

void AlertTest::TearDown() {
  // The handler captures this, so it is removed before the fixture goes away.
  vcl::Application->OnException = nullptr;
  if (FProbe) PQfinish(FProbe);
  FProbe = nullptr;
  AsaSqlTest::TearDown();
}

std::string AlertTest::PeerConnectString() const {
  // The other process serves the file with an engine of its own.
  return OnPostgres() ? PgConnectString() : "uid=DBA;pwd=SQL;eng=testpeer;dbf=" + Db;
}

int32_t AlertTest::Count(const std::string& SQL) {
  // atoi yields 0 for an empty or non-numeric scalar.
  if (!OnPostgres()) return std::atoi(FileScalar(vdbsrv::AlertStore::PathFor(Db), SQL).c_str());
  if (!FProbe) {
    std::string Why;
    FProbe = PQconnectdb(pgtest::PgServer::Instance(Why)->LibpqString(PgDatabase()).c_str());
  }
  // Before the first alert call the tables may not exist: nothing is there.
  std::string Query = "select (" + SQL + ")::integer";
  // Inserts the schema before the first table name only, e.g. "from vdbsys_alert_subscriber"
  // becomes "from vdbsys.vdbsys_alert_subscriber".
  Query.replace(Query.find("vdbsys_alert"), 0, "vdbsys.");
  PGresult* R = PQexec(FProbe, Query.c_str());
  // A failed query (tables not yet created) or a NULL result, such as max over no rows, counts as
  // 0.
  const int32_t N = PQresultStatus(R) == PGRES_TUPLES_OK && !PQgetisnull(R, 0, 0) ? std::atoi(PQgetvalue(R, 0, 0)) : 0;
  PQclear(R);
  return N;
}

std::unique_ptr<vdb::TAsaAlert> AlertTest::NewAlert(const std::string& Names, vdb::TAsaSession* S) {
  auto A = std::make_unique<vdb::TAsaAlert>(nullptr);
  // Without S, the alert uses the fixture's own session.
  A->SetSession(S ? S : Session.get());
  A->SetMessageNames(Names);
  return A;
}

bool AlertTest::PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= Deadline) return false;
    // The deadline is checked only between pumps, and each pump waits at most 10 ms for
    // synchronized calls, which lets alert events reach this thread while it waits.
    vcl::CheckSynchronize(10);
  }
  return true;
}

int32_t AlertTest::Subscribers() { return Count("select count(*) from vdbsys_alert_subscriber"); }

bool AlertTest::AwaitSubscribers(int32_t N) {
  return PumpUntil([&] { return Subscribers() >= N; });
}

int32_t AlertTest::NewestHandle() { return Count("select max(handle) from vdbsys_alert_subscriber"); }

int32_t AlertTest::WaitingMessages() { return Count("select count(*) from vdbsys_alert_message"); }

}  // namespace alerttest

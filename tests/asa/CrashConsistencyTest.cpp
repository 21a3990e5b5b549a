// A writer process killed with SIGKILL at random moments: after every kill a
// fresh session must find every row the writer reported committed, no torn
// batch, and a database that passes SQLite's integrity check. The moments
// come from a seed the test prints; VDB_CRASH_SEED=<seed> replays a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "AsaFixture.h"
#include "CrashWriter.h"
#include "dbsrv/ConnectString.h"
#include "dbsrv/Server.h"

namespace {

constexpr int kKills = 24;

using asatest::ReportPipe;

class CrashConsistencyTest : public asatest::AsaTest {
 protected:
  // The single integer a query answers, read through a statement.
  static int64_t Value(vdb::TAsaSession& S, const std::string& SQL) {
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(&S);
    Q.SetWantExceptions(true);
    if (!Q.OpenRead(SQL, {})) return -1;
    return Q.GetFieldValue(0).AsInt64();
  }

  // Starts the writer at First; answers its process id.
  pid_t StartChild(int64_t First, ReportPipe& Pipe) {
    return asatest::StartWriter(VDB_CRASH_CHILD, {"dblib7.dll", Db, std::to_string(First)}, Pipe);
  }
};

TEST_F(CrashConsistencyTest, EveryReportedCommitSurvivesSigkill) {
  {
    auto S = NewSession();
    S->Open();
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(S.get());
    Q.SetWantExceptions(true);
    ASSERT_TRUE(Q.Execute("create table t(n int primary key, batch int not null, size int not null)", {}));
    S->Close();
  }
  StopEngines();

  const uint32_t Seed = asatest::CrashSeed();
  std::printf("crash test seed %u (VDB_CRASH_SEED=%u replays it)\n", Seed, Seed);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(Seed));
  SCOPED_TRACE("seed " + std::to_string(Seed));
  std::mt19937 Random(Seed);
  int64_t Committed = 0;  // rows the database holds, all numbered 1..Committed
  int Reported = 0;       // reports over all children
  for (int Kill = 0; Kill < kKills; ++Kill) {
    SCOPED_TRACE("kill " + std::to_string(Kill));
    ReportPipe Pipe;
    ASSERT_TRUE(Pipe.Ok());
    const pid_t Pid = StartChild(Committed + 1, Pipe);
    ASSERT_GT(Pid, 0);
    ASSERT_TRUE(asatest::KillAtRandom(Pid, Pipe, Random)) << "the writer ended on its own";
    Reported += Pipe.Count;

    ASSERT_EQ("ok", FileScalar(Db, "PRAGMA integrity_check"));

    // A fresh session opens the database the killed writer left behind and
    // finds every reported row, no gap and no batch committed in part.
    auto S = NewSession();
    S->Open();
    const int64_t Max = Value(*S, "select coalesce(max(n), 0) from t");
    if (Pipe.Count > 0) {
      ASSERT_GE(Max, Pipe.Last) << "a reported commit is missing";
    }
    EXPECT_EQ(Max, Value(*S, "select count(*) from t")) << "a gap among the numbers";
    EXPECT_EQ(0, Value(*S, "select count(*) from (select batch from t group by batch, size having count(*) <> size)"))
        << "a batch committed in part";
    S->Close();
    StopEngines();
    Committed = Max;
  }
  EXPECT_GT(Reported, kKills) << "the writer hardly ever committed before it was killed";
}

}  // namespace

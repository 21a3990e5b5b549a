// A writer process posting edits and appends through a TAsaDataset, killed
// with SIGKILL at random moments: after every kill a fresh session must find
// every post the writer reported, each row holding exactly what the posts up
// to the last one on disk gave it, and a database that passes SQLite's
// integrity check. The moments come from a seed the test prints;
// VDB_CRASH_SEED=<seed> replays a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "AsaFixture.h"
#include "CrashWriter.h"

namespace asatest {
namespace {

constexpr int kKills = 12;
constexpr int64_t kRows = 50;

class DatasetCrashTest : public AsaTest {
 protected:
  // The single integer a query answers.
  static int64_t Value(vdb::TAsaSession& S, const std::string& SQL) {
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(&S);
    Q.SetWantExceptions(true);
    if (!Q.OpenRead(SQL, {})) return -1;
    return Q.GetFieldValue(0).AsInt64();
  }

  // What row Id must hold after the posts 1..Last: the last number that
  // edited it, 0 when none did.
  static int64_t Expected(int64_t Id, int64_t Last) {
    for (int64_t N = Last; N > 0; --N)
      if (N % 4 != 0 && N % kRows + 1 == Id) return N;
    return 0;
  }
};

TEST_F(DatasetCrashTest, EveryReportedPostSurvivesSigkill) {
  {
    auto S = NewSession();
    S->Open();
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(S.get());
    Q.SetWantExceptions(true);
    ASSERT_TRUE(Q.Execute("create table e(id int primary key, v int not null)", {}));
    ASSERT_TRUE(Q.Execute("insert into e with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
                              std::to_string(kRows) + ") select i, 0 from r",
                          {}));
    S->Commit();
    S->Close();
  }
  StopEngines();

  const uint32_t Seed = CrashSeed();
  std::printf("dataset crash test seed %u (VDB_CRASH_SEED=%u replays it)\n", Seed, Seed);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(Seed));
  SCOPED_TRACE("seed " + std::to_string(Seed));
  std::mt19937 Random(Seed);
  int64_t Posted = 0;  // the highest number on disk
  int Reported = 0;    // reports over all writers
  for (int Kill = 0; Kill < kKills; ++Kill) {
    SCOPED_TRACE("kill " + std::to_string(Kill));
    ReportPipe Pipe;
    ASSERT_TRUE(Pipe.Ok());
    const pid_t Pid = StartWriter(VDB_DATASET_CRASH_CHILD, {"dblib7.dll", Db, std::to_string(Posted + 1)}, Pipe);
    ASSERT_GT(Pid, 0);
    ASSERT_TRUE(KillAtRandom(Pid, Pipe, Random)) << "the writer ended on its own";
    Reported += Pipe.Count;

    ASSERT_EQ("ok", FileScalar(Db, "PRAGMA integrity_check"));

    // Posts are numbered in order and each commits alone: the highest number
    // on disk tells what every row holds.
    auto S = NewSession();
    S->Open();
    const int64_t Last = Value(*S, "select max(v) from e");
    if (Pipe.Count > 0) {
      ASSERT_GE(Last, Pipe.Last) << "a reported post is missing";
    }
    ASSERT_GE(Last, Posted) << "a post on disk went away";
    EXPECT_EQ(Last / 4, Value(*S, "select count(*) from e where id > 100000")) << "an append is missing";
    EXPECT_EQ(0, Value(*S, "select count(*) from e where id > 100000 and v <> id - 100000"));
    for (int64_t Id = 1; Id <= kRows; ++Id)
      EXPECT_EQ(Expected(Id, Last), Value(*S, "select v from e where id = " + std::to_string(Id))) << "row " << Id;
    S->Close();
    StopEngines();
    Posted = Last;
  }
  EXPECT_GT(Reported, kKills) << "the writer hardly ever posted before it was killed";
}

}  // namespace
}  // namespace asatest

// Login time: a right password against a wrong one and an unknown user, the
// median of 200 tries each, at the default hash cost and at the cheapest.
// The three medians of one cost should be close (a wrong guess must not
// answer measurably sooner than a right one); the default cost's median is
// what a login costs.
//
//   bench_login [benchmark flags]
//
// A program of its own, not one of the suite's contenders.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

#include "dbsrv/Catalog.h"
#include "dbsrv/ConnectString.h"
#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Server.h"

namespace {

namespace fs = std::filesystem;

// One database per hash cost, served by an engine that stays up.
struct LoginDatabase {
  fs::path Dir;
  std::string File, Engine;
  explicit LoginDatabase(vdbsrv::HashCost Cost) {
    std::string Name = std::string("bench_login_") + vdbsrv::HashCostName(Cost) + "_" + std::to_string(::getpid());
    Dir = fs::temp_directory_path() / Name;
    fs::create_directories(Dir);
    File = (Dir / "login.db").string();
    Engine = Name;
    vdbsrv::CreateDatabase(File, "DBA", "SQL", Cost);
    vdbsrv::Server::Instance().StartEngine(vdbsrv::ParseConnectString("eng=" + Engine + ";dbf=" + File), "7.0");
  }
  ~LoginDatabase() {
    try {
      vdbsrv::Server::Instance().StopEngine(vdbsrv::ParseConnectString("eng=" + Engine), nullptr);
    } catch (const vdbsrv::ServerError&) {
    }
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
};

LoginDatabase& DatabaseFor(vdbsrv::HashCost Cost) {
  static LoginDatabase Min(vdbsrv::hcMin);
  static LoginDatabase Default(vdbsrv::hcInteractive);
  return Cost == vdbsrv::hcMin ? Min : Default;
}

enum Attempt { kRight, kWrong, kUnknownUser };

void BM_Login(benchmark::State& State) {
  auto Cost = static_cast<vdbsrv::HashCost>(State.range(0));
  auto What = static_cast<Attempt>(State.range(1));
  LoginDatabase& Db = DatabaseFor(Cost);
  const std::string User = What == kUnknownUser ? "nobody" : "DBA";
  const std::string Password = What == kRight ? "SQL" : "SQM";
  const vdbsrv::ConnectParams Params =
      vdbsrv::ParseConnectString("uid=" + User + ";pwd=" + Password + ";eng=" + Db.Engine);
  for (auto _ : State) {
    try {
      auto C = vdbsrv::Server::Instance().Connect(Params, "7.0");
      vdbsrv::Server::Instance().Disconnect(C);
      if (What != kRight) State.SkipWithError("a wrong login succeeded");
    } catch (const vdbsrv::ServerError& E) {
      if (What == kRight || E.Code() != vdbsrv::errInvalidLogon) State.SkipWithError(E.what());
    }
  }
}

void Cases(benchmark::internal::Benchmark* B) {
  B->ArgNames({"cost", "attempt"});
  for (int Cost : {vdbsrv::hcInteractive, vdbsrv::hcMin})
    for (int What : {kRight, kWrong, kUnknownUser}) B->Args({Cost, What});
}

// Each try is one repetition, so that the median is over the tries.
BENCHMARK(BM_Login)
    ->Apply(Cases)
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

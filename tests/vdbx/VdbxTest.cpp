// vdbx as a user runs it: the driver loaded by file name, the trace, the
// transaction steps, the server's errors and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "dbsrv/Catalog.h"
#include "rtl/FileUtils.h"
#include "rtl/Windows.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Quote(const std::string& S) {
  std::string R = "'";
  for (char C : S) R += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return R + "'";
}

class VdbxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> Counter{0};
    std::random_device Rd;
    fs::path P = fs::temp_directory_path() / ("vdbx-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(Counter++) + "-" + std::to_string(Rd()));
    fs::create_directories(P);
    Dir = P.string() + "/";
    Db = Dir + "test.db";
    vdbsrv::CreateDatabase(Db);
  }
  void TearDown() override {
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }

  // Runs the vdbx beside this test binary with Args (already quoted).
  TRun Vdbx(const std::string& Args) {
    const std::string Exe = vcl::ExtractFilePath(vcl::GetModuleFileName(nullptr)) + "vdbx";
    const std::string ErrFile = Dir + "stderr.txt";
    TRun R;
    const std::string Cmd = Quote(Exe) + " " + Args + " 2>" + Quote(ErrFile);
    if (FILE* P = ::popen(Cmd.c_str(), "r")) {
      char Buf[512];
      size_t N;
      while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) R.Out.append(Buf, N);
      const int Status = ::pclose(P);
      R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    std::ifstream In(ErrFile);
    std::stringstream S;
    S << In.rdbuf();
    R.Err = S.str();
    return R;
  }

  std::string Dir;
  std::string Db;
};

TEST_F(VdbxTest, ConnectsRunsTransactionsAndPrintsTheTrace) {
  const TRun R = Vdbx("--driver libdbexpvdb.so --vendor-lib dblib7.dll --database " +
                      Quote("DBF=" + Db + ";TrimBlanks=on") + " -u DBA -p SQL --trace begin rollback begin commit info");
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err,
            "trace: VDB - Connect\n"
            "trace: VDB - StartTransaction\n"
            "trace: VDB - Rollback\n"
            "trace: VDB - StartTransaction\n"
            "trace: VDB - Commit\n"
            "trace: VDB - Disconnect\n");
  EXPECT_EQ(R.Out.rfind("connected\nbegin: ok\nrollback: ok\nbegin: ok\ncommit: ok\nserver version: ", 0), 0u)
      << R.Out;
  EXPECT_NE(R.Out.find("auto-commit: on\nisolation: unchanged\ninfo: ok\ndisconnected\n"), std::string::npos)
      << R.Out;
}

TEST_F(VdbxTest, PrintsTheServersErrorAndFails) {
  const TRun R = Vdbx("--database " + Quote("DBF=" + Db) + " -u DBA -p wrong");
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err.rfind("vdbx: ", 0), 0u) << R.Err;
  EXPECT_NE(R.Err.find("password"), std::string::npos) << R.Err;
}

TEST_F(VdbxTest, ReportsADriverThatCannotBeLoaded) {
  const TRun R = Vdbx("--driver " + Quote(Dir + "nosuch.so") + " --database " + Quote("DBF=" + Db));
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("vdbx: Unable to load the driver library " + Dir + "nosuch.so"), std::string::npos)
      << R.Err;
}

TEST_F(VdbxTest, RefusesABadCommandLine) {
  for (const char* Args : {"", "--database", "--database x bogus", "--database x --nosuch", "--database x isolation=9"}) {
    const TRun R = Vdbx(Args);
    EXPECT_EQ(R.Status, 2) << Args;
    EXPECT_NE(R.Err.find("usage: vdbx"), std::string::npos) << Args;
  }
}

}  // namespace

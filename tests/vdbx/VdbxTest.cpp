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
  TRun Vdbx(const std::string& Args) { return RunTool("vdbx", Args); }
  // The output of vdbx -c SQL on the test database, between the connect and
  // disconnect lines.
  std::string Sql(const std::string& SQL, const std::string& Params = "") {
    const TRun R = Vdbx("--database " + Quote("DBF=" + Db) + " -c " + Quote(SQL) + " " + Params);
    EXPECT_EQ(R.Status, 0) << R.Err;
    const std::string Head = "connected\n", Tail = "disconnected\n";
    EXPECT_EQ(R.Out.rfind(Head, 0), 0u) << R.Out;
    if (R.Out.size() < Head.size() + Tail.size()) return R.Out;
    return R.Out.substr(Head.size(), R.Out.size() - Head.size() - Tail.size());
  }

  TRun RunTool(const std::string& Tool, const std::string& Args) {
    const std::string Exe = vcl::ExtractFilePath(vcl::GetModuleFileName(nullptr)) + Tool;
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

// Typed parameters in, every column type out, printed as vdbsql prints the
// same rows of the same database.
TEST_F(VdbxTest, RunsSqlWithTypedParametersAndPrintsRowsAsVdbsqlDoes) {
  EXPECT_EQ(Sql("create table all_types (id integer primary key, bi bigint, s varchar(20), d date, t time,"
                " ts timestamp, b bit, f double, bin binary(8), lb long binary, lv long varchar)"),
            "rows affected: 0\n");
  const std::string Insert = "insert into all_types values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  EXPECT_EQ(Sql(Insert, "--param int:1 --param bigint:9007199254740993 --param str:abc --param date:2024-02-29"
                        " --param time:12:34:56.789 --param 'timestamp:2024-02-29 23:59:58.250' --param bool:1"
                        " --param float:-0.125 --param bytes:00ab00 --param blob:010002 --param 'memo:a\ttab'"),
            "rows affected: 1\n");
  EXPECT_EQ(Sql(Insert, "--param int:2 --param null:bigint --param null:str --param null:date --param null:time"
                        " --param null:timestamp --param null:bool --param null:float --param null:bytes"
                        " --param null:blob --param null:memo"),
            "rows affected: 1\n");
  const std::string Select = "select * from all_types order by id";
  const std::string Rows = Sql(Select);
  EXPECT_EQ(Rows,
            "id\tbi\ts\td\tt\tts\tb\tf\tbin\tlb\tlv\n"
            "1\t9007199254740993\tabc\t2024-02-29\t12:34:56.789\t2024-02-29 23:59:58.250\t1\t-0.125\t0x00ab00"
            "\t0x010002\ta\\ttab\n"
            "2\t\t\t\t\t\t\t\t\t\t\n");
  const TRun Reference = RunTool("vdbsql", Quote(Db) + " --format tsv -c " + Quote(Select));
  EXPECT_EQ(Reference.Status, 0) << Reference.Err;
  EXPECT_EQ(Rows, Reference.Out);
}

TEST_F(VdbxTest, PrintsEveryResultSetAndTheOutputParameters) {
  Sql("create table t (id integer primary key, name varchar(10))");
  Sql("insert into t values (1, 'one'), (2, 'two'), (3, 'three')");
  Sql("create procedure p_two(in k integer) begin select id, name from t where id <= k order by id;"
      " select name from t where id > k order by id desc; end");
  Sql("create procedure p_abc(in a integer, out b varchar(20), inout c integer) begin"
      " set b = 'got ' || a; set c = c * 10 + a; end");
  Sql("create function f_twice(in x integer) returns integer begin return x * 2 end");
  EXPECT_EQ(Sql("call p_two(?)", "--param int:1"), "id\tname\n1\tone\n\nname\nthree\ntwo\n");
  const std::string Outputs = Sql("call p_abc(?, ?, ?)", "--param int:6 --param out:str --param inout:int:4");
  EXPECT_NE(Outputs.find("param 2: got 6\nparam 3: 46\n"), std::string::npos) << Outputs;
  const std::string Value = Sql("? = call f_twice(?)", "--param result:int --param int:21");
  EXPECT_NE(Value.find("param 1: 42\n"), std::string::npos) << Value;
}

TEST_F(VdbxTest, RefusesABadCommandLine) {
  for (const char* Args : {"", "--database", "--database x bogus", "--database x --nosuch", "--database x isolation=9",
                           "--database x --param int:x", "--param date:2023-02-29 --database x",
                           "--database x --param out:bytes", "--database x -c"}) {
    const TRun R = Vdbx(Args);
    EXPECT_EQ(R.Status, 2) << Args;
    EXPECT_NE(R.Err.find("usage: vdbx"), std::string::npos) << Args;
  }
}

}  // namespace

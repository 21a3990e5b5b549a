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
#include <vector>

#include "dbsrv/Catalog.h"
#include "rtl/FileUtils.h"
#include "rtl/Windows.h"

namespace {

namespace fs = std::filesystem;

// Status stays -1 when popen fails or the tool does not exit normally.
struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Quotes S for the shell by wrapping it in single quotes and writing each embedded quote as '\'',
// so it's becomes 'it'\''s'.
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
    // Each test starts on a new database in its own directory. TearDown removes it along with
    // everything the tools wrote there.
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
    // SQL goes in as a single quoted argument. Params are passed through unquoted and may hold
    // several options.
    return Steps("-c " + Quote(SQL) + " " + Params);
  }
  // The output of vdbx Args on the test database, between the connect and
  // disconnect lines.
  std::string Steps(const std::string& Args) {
    const TRun R = Vdbx("--database " + Quote("DBF=" + Db) + " " + Args);
    EXPECT_EQ(R.Status, 0) << R.Err;
    const std::string Head = "connected\n", Tail = "disconnected\n";
    // rfind(Head, 0) == 0 tests that the output starts with Head.
    EXPECT_EQ(R.Out.rfind(Head, 0), 0u) << R.Out;
    // Output shorter than the 10 + 13 characters of the two marker lines is returned whole, so a
    // failure shows everything.
    if (R.Out.size() < Head.size() + Tail.size()) return R.Out;
    return R.Out.substr(Head.size(), R.Out.size() - Head.size() - Tail.size());
  }

  TRun RunTool(const std::string& Tool, const std::string& Args) {
    const std::string Exe = vcl::ExtractFilePath(vcl::GetModuleFileName(nullptr)) + Tool;
    const std::string ErrFile = Dir + "stderr.txt";
    TRun R;
    // stderr goes to a file and stdout through the pipe, which keeps the two apart. The file is
    // read only after pclose, once the tool has ended.
    const std::string Cmd = Quote(Exe) + " " + Args + " 2>" + Quote(ErrFile);
    if (FILE* P = ::popen(Cmd.c_str(), "r")) {
      char Buf[512];
      size_t N;
      while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) R.Out.append(Buf, N);
      const int Status = ::pclose(P);
      // Unlike the vdbsql fixture, a tool killed by a signal gives -1 here, not 128 plus the
      // signal.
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
  // Every transaction step runs in order. Their trace lines must come out on stderr, one per
  // driver call, with the connect first and the disconnect last.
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
  // Starts-with test on stdout: each step prints "NAME: ok" after "connected". The server version
  // varies, so only the text before it is fixed.
  EXPECT_EQ(R.Out.rfind("connected\nbegin: ok\nrollback: ok\nbegin: ok\ncommit: ok\nserver version: ", 0), 0u)
      << R.Out;
  EXPECT_NE(R.Out.find("auto-commit: on\nisolation: unchanged\ninfo: ok\ndisconnected\n"), std::string::npos)
      << R.Out;
}

TEST_F(VdbxTest, PrintsTheServersErrorAndFails) {
  const TRun R = Vdbx("--database " + Quote("DBF=" + Db) + " -u DBA -p wrong");
  // A failed login exits with status 1 and prints nothing on stdout, not even "connected". The
  // error on stderr carries the tool's prefix.
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err.rfind("vdbx: ", 0), 0u) << R.Err;
  EXPECT_NE(R.Err.find("password"), std::string::npos) << R.Err;
}

TEST_F(VdbxTest, ReportsADriverThatCannotBeLoaded) {
  // The path does not exist, so loading must fail. The error text names the full path as given.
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
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so getting it back intact shows the
  // bigint never passed through floating point. 2024-02-29 is a valid leap day, and -0.125 is
  // exact in binary.
  EXPECT_EQ(Sql(Insert, "--param int:1 --param bigint:9007199254740993 --param str:abc --param date:2024-02-29"
                        " --param time:12:34:56.789 --param 'timestamp:2024-02-29 23:59:58.250' --param bool:1"
                        " --param float:-0.125 --param bytes:00ab00 --param blob:010002 --param 'memo:a\ttab'"),
            "rows affected: 1\n");
  // null:TYPE binds a NULL of each type. Row 2 then prints as empty fields after its id.
  EXPECT_EQ(Sql(Insert, "--param int:2 --param null:bigint --param null:str --param null:date --param null:time"
                        " --param null:timestamp --param null:bool --param null:float --param null:bytes"
                        " --param null:blob --param null:memo"),
            "rows affected: 1\n");
  const std::string Select = "select * from all_types order by id";
  const std::string Rows = Sql(Select);
  // Binary values print as 0x plus hex, and the tab inside the memo prints as the two characters
  // \t, so each row stays one TSV line.
  EXPECT_EQ(Rows,
            "id\tbi\ts\td\tt\tts\tb\tf\tbin\tlb\tlv\n"
            "1\t9007199254740993\tabc\t2024-02-29\t12:34:56.789\t2024-02-29 23:59:58.250\t1\t-0.125\t0x00ab00"
            "\t0x010002\ta\\ttab\n"
            "2\t\t\t\t\t\t\t\t\t\t\n");
  // vdbsql's tsv output of the same query must match vdbx byte for byte, header included.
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
  // With k = 1, the first set holds only id 1. The second holds ids above 1, descending by id, so
  // three then two. The two sets are separated by an empty line.
  EXPECT_EQ(Sql("call p_two(?)", "--param int:1"), "id\tname\n1\tone\n\nname\nthree\ntwo\n");
  // With a = 6 and c = 4 in, b becomes 'got 6' and c becomes 4 * 10 + 6 = 46. Parameters are
  // numbered from 1, so only outputs 2 and 3 print.
  const std::string Outputs = Sql("call p_abc(?, ?, ?)", "--param int:6 --param out:str --param inout:int:4");
  EXPECT_NE(Outputs.find("param 2: got 6\nparam 3: 46\n"), std::string::npos) << Outputs;
  // The result marker stands first, as the "?" before "= call", so 21 * 2 = 42 comes back as param
  // 1.
  const std::string Value = Sql("? = call f_twice(?)", "--param result:int --param int:21");
  EXPECT_NE(Value.find("param 1: 42\n"), std::string::npos) << Value;
}

// The catalog steps print the metadata's answers as result sets; --proc
// calls a procedure by name with typed parameters, its own or, with an
// owner, another user's.
TEST_F(VdbxTest, ListsTheCatalogAndCallsProceduresByName) {
  Sql("create table t (id integer primary key, name varchar(10) not null)");
  Sql("create index ix_t_name on t (name desc)");
  Sql("create view v as select id from t");
  Sql("create procedure p_abc(in a integer, out b varchar(20), inout c integer) begin"
      " set b = 'got ' || a; set c = c * 10 + a; end");
  Sql("create function f_twice(in x integer) returns integer begin return x * 2 end");
  // bob gets rights to connect and to create objects, so he can own a second p_abc below.
  Sql("grant connect to bob identified by pw");
  Sql("grant resource to bob");
  const TRun Bob = Vdbx("--database " + Quote("DBF=" + Db) + " -u bob -p pw -c " +
                        Quote("create procedure p_abc(in s varchar(5)) begin select s || s as twice end"));
  ASSERT_EQ(Bob.Status, 0) << Bob.Err;
  // With argument 3 the listing holds both the table (type 1) and the view (type 2). Table names
  // come back owner-qualified.
  EXPECT_EQ(Steps("'\\tables' 3"),
            "RECNO\tCATALOG_NAME\tSCHEMA_NAME\tTABLE_NAME\tTABLE_TYPE\n"
            "1\t<NULL>\tDBA\tDBA.t\t1\n"
            "2\t<NULL>\tDBA\tDBA.v\t2\n");
  // \tables with no argument must equal \tables 1.
  EXPECT_EQ(Steps("'\\tables'"), Steps("'\\tables 1'"));
  EXPECT_EQ(Steps("'\\columns' DBA.t"),
            "RECNO\tCATALOG_NAME\tSCHEMA_NAME\tTABLE_NAME\tCOLUMN_NAME\tCOLUMN_POSITION\tCOLUMN_TYPE\t"
            "COLUMN_DATATYPE\tCOLUMN_TYPENAME\tCOLUMN_SUBTYPE\tCOLUMN_LENGTH\tCOLUMN_PRECISION\tCOLUMN_SCALE\t"
            "COLUMN_NULLABLE\n"
            "1\t<NULL>\tDBA\tt\tid\t1\t8\t6\tinteger\t0\t4\t0\t0\t0\n"
            "2\t<NULL>\tDBA\tt\tname\t2\t8\t1\tvarchar\t0\t10\t10\t0\t0\n");
  // The index column is descending, shown by SORT_ORDER "d".
  EXPECT_EQ(Steps("'\\indexes t'"),
            "RECNO\tCATALOG_NAME\tSCHEMA_NAME\tTABLE_NAME\tINDEX_NAME\tCOLUMN_NAME\tCOLUMN_POSITION\tPKEY_NAME\t"
            "INDEX_TYPE\tSORT_ORDER\tFILTER\n"
            "1\t<NULL>\tDBA\tt\tix_t_name\tname\t0\t\t1\td\t\n");
  const std::string Params = Steps("'\\params' p_abc");
  // Without owner, each owner's parameters in a block of their own.
  EXPECT_NE(Params.find("\n1\t<NULL>\tbob\tp_abc\ts\t1\t1\t1\t0\tvarchar\t5\t5\t0\t1\n"
                        "2\t<NULL>\tDBA\tp_abc\ta\t1\t1\t6\t0\tinteger\t4\t0\t0\t1\n"
                        "3\t<NULL>\tDBA\tp_abc\tb\t2\t2\t1\t0\tvarchar\t20\t20\t0\t1\n"
                        "4\t<NULL>\tDBA\tp_abc\tc\t3\t3\t6\t0\tinteger\t4\t0\t0\t1\n"),
            std::string::npos)
      << Params;
  // bob's procedure appears in \procs under his own name.
  EXPECT_NE(Steps("'\\procs'").find("\tbob\tbob.p_abc\t1\t0\t0\n"), std::string::npos);

  // With no owner, p_abc resolves to DBA's three-parameter procedure, not to bob's. It returns no
  // rows, so only the affected count and outputs print.
  EXPECT_EQ(Steps("--proc p_abc --param int:6 --param out:str --param inout:int:4"),
            "rows affected: 0\nparam 2: got 6\nparam 3: 46\n");
  // Called by name, the function's result is the last parameter, param 2. With "? = call" at 452
  // it was param 1.
  EXPECT_EQ(Steps("--proc f_twice --param int:21 --param result:int"), "rows affected: 0\nparam 2: 42\n");
  // With an owner prefix, bob's procedure runs as DBA: "ab" || "ab" gives "abab".
  EXPECT_EQ(Steps("--proc bob.p_abc --param str:ab"), "twice\nabab\n");
  // Logged in as bob, the bare name resolves to his own p_abc.
  const TRun Own = Vdbx("--database " + Quote("DBF=" + Db) + " -u bob -p pw --proc p_abc --param str:xy");
  EXPECT_EQ(Own.Out, "connected\ntwice\nxyxy\ndisconnected\n") << Own.Err;
  // A procedure name is never SQL text.
  const TRun Bad = Vdbx("--database " + Quote("DBF=" + Db) + " --proc " + Quote("p_abc(1); drop table t"));
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Err.find("is not a procedure name"), std::string::npos) << Bad.Err;
  // The count succeeding with 0 rows shows that t still exists, so the drop in the refused name
  // never ran.
  EXPECT_EQ(Sql("select count(*) as n from t"), "n\n0\n");
}

// For the demo database, the tables and the columns of each table listed
// through the driver are the rows of the same catalog queries run by
// vdbsql (the columns the driver passes on unchanged).
TEST_F(VdbxTest, TheDemoCatalogThroughTheDriverEqualsTheCatalogQueryInVdbsql) {
  const std::string Demo = Dir + "demo.db";
  // The database is created by vdbsql running the example script, not by the fixture.
  const TRun Made = RunTool("vdbsql", "--create " + Quote(Demo) + " -f " + Quote(VDBX_SOURCE_DIR "/examples/demo.sql"));
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  auto Lines = [](const std::string& Text) {
    std::vector<std::vector<std::string>> Rows;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) {
      std::vector<std::string> Fields;
      std::istringstream F(Line);
      for (std::string Field; std::getline(F, Field, '\t');) Fields.push_back(Field);
      // getline yields no field after a final tab, so one is added. For example "2\t\t" splits
      // into "2" and "", and this makes the three fields "2", "", "".
      if (!Line.empty() && Line.back() == '\t') Fields.push_back("");
      Rows.push_back(Fields);
    }
    if (!Rows.empty()) Rows.erase(Rows.begin());  // the header
    return Rows;
  };
  // Columns Picked (from 1) of every row.
  auto Pick = [](const std::vector<std::vector<std::string>>& Rows, std::vector<size_t> Picked) {
    std::vector<std::vector<std::string>> R;
    for (const auto& Row : Rows) {
      std::vector<std::string> Values;
      // A column past the row's end becomes "<missing>", so rows of different widths compare
      // unequal instead of reading out of range.
      for (size_t C : Picked) Values.push_back(C <= Row.size() ? Row[C - 1] : "<missing>");
      R.push_back(Values);
    }
    return R;
  };
  auto Driver = [&](const std::string& Step) {
    const TRun R = Vdbx("--database " + Quote("DBF=" + Demo) + " " + Quote(Step));
    EXPECT_EQ(R.Status, 0) << R.Err;
    // The first line ("connected") is cut here, and Lines then drops the driver's header row.
    return Lines(R.Out.substr(R.Out.find('\n') + 1));
  };
  auto Reference = [&](const std::string& SQL) {
    const TRun R = RunTool("vdbsql", Quote(Demo) + " --format tsv -c " + Quote(SQL));
    EXPECT_EQ(R.Status, 0) << R.Err;
    return Lines(R.Out);
  };

  auto Tables = Driver("\\tables");
  Tables.pop_back();  // "disconnected"
  const auto TableRows = Reference(
      "select null, null, user_name, user_name+'.'+table_name, (if table_type='BASE' then 1 else (if "
      "table_type='VIEW' then 2 else 1 endif) endif) as tab_type from sys.systable, sys.sysuserperms where "
      "creator=user_id and (table_type='BASE' or table_type='') and creator=1 order by 3,4");
  // The example database owns four base tables; views are kept out by the query's filter.
  ASSERT_EQ(TableRows.size(), 4u);
  // Columns 1 and 2 are left out, since the driver prints a row number where the query gives
  // nulls.
  EXPECT_EQ(Pick(Tables, {3, 4, 5}), Pick(TableRows, {3, 4, 5}));
  for (const auto& Table : Pick(TableRows, {4})) {
    // The query matches on the bare table name, so "DBA.t" becomes "t".
    const std::string Name = Table[0].substr(Table[0].find('.') + 1);
    auto Columns = Driver("\\columns " + Table[0]);
    Columns.pop_back();
    const auto ColumnRows = Reference(
        "select null, null, user_name, table_name, column_name, column_id, 8, sc.domain_id as data_type, "
        "sd.domain_name as type_name, (if sc.domain_id=10 then 22 else (if sc.domain_id=12 then 23 else 0 endif) "
        "endif) as sub_type, sc.width as data_length, sc.width as data_prec, sc.scale as data_scale, (if "
        "sc.nulls='Y' then 1 else 0 endif) as data_nullable from sys.systable st, sys.syscolumn sc, sysdomain sd, "
        "sys.sysuserperms sp where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and st.creator=user_id "
        "and st.table_name='" + Name + "' and user_name='DBA' order by 3,6");
    ASSERT_FALSE(ColumnRows.empty()) << Name;
    // Columns 8 and 12 are left out along with 1 and 2, since the query takes them from other
    // catalog values than the driver.
    const std::vector<size_t> Direct{3, 4, 5, 6, 7, 9, 10, 11, 13, 14};
    EXPECT_EQ(Pick(Columns, Direct), Pick(ColumnRows, Direct)) << Name;
  }
}

TEST_F(VdbxTest, RefusesABadCommandLine) {
  // Each line must be refused before any connect. 2023-02-29 does not exist, because 2023 is no
  // leap year.
  for (const char* Args : {"", "--database", "--database x bogus", "--database x --nosuch", "--database x isolation=9",
                           "--database x --param int:x", "--param date:2023-02-29 --database x",
                           "--database x --param out:bytes", "--database x -c", "--database x --proc",
                           "--database x '\\columns'", "--database x '\\tables 9'", "--database x '\\procs x'",
                           "--database x '\\nosuch'"}) {
    const TRun R = Vdbx(Args);
    // Usage errors exit with 2, set apart from the 1 of runtime failures checked above.
    EXPECT_EQ(R.Status, 2) << Args;
    EXPECT_NE(R.Err.find("usage: vdbx"), std::string::npos) << Args;
  }
}

}  // namespace

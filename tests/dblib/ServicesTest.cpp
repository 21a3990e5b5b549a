// Options, transactions, information calls, quoting, SQLDA helpers and
// bad arguments.
#include "StatementFixture.h"

#include <vector>

namespace dblibtest {
namespace {

class ServicesTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // Stops here when the base setup skipped the test or failed fatally, so no connection is tried
    // against a backend that is not available.
    if (IsSkipped() || HasFatalFailure()) return;
    // The embedded engine is named after its file ("test"), which the information calls look for.
    connect = OnPostgres() ? ConnectString() : "uid=DBA;pwd=SQL;dbf=" + db;
    // A fatal failure here in SetUp keeps the test body from running, so every test can assume `a`
    // is connected.
    ASSERT_EQ(0, a.Connect(connect));
  }
  // The committed rows of table, counted beside the test's connection.
  int64_t CommittedRows(const std::string& table) {
    // On the embedded engine the count is taken from the database file db by CountRows. On
    // PostgreSQL a second connection opened with the same string reads it, so rows `a` has not
    // committed are not counted. Any failing step answers -1, which shows up as a mismatch in the
    // caller's EXPECT_EQ.
    if (!OnPostgres()) return CountRows(db, table);
    Client b(lib);
    if (b.Connect(connect) != 0) return -1;
    int16_t n = 0;
    // prepare writes the statement number into n, and execute_into then runs that same statement.
    if (esql.prepare(&b, nullptr, "VDB", &n, ("select count(*) from " + table).c_str(), nullptr, 1) != 0) return -1;
    Da out(lib, 1);
    // The output entry is 8 bytes so that it matches the int64_t that the return statement reads.
    out.Entry(0, DT_BIGINT, 8).Fill();
    if (esql.execute_into(&b, nullptr, "VDB", &n, nullptr, out.get()) != 0) return -1;
    return *static_cast<int64_t*>(out[0].sqldata);
  }
  // dbpp_getoption into a 460 entry of `length` bytes; answers the sqlcode.
  int32_t GetOption(const char* name, std::string& value, uint16_t length = 31) {
    SQLDA* da = lib.alloc_sqlda(1);
    // The buffer is one byte longer than the sqllen given to the call. It is filled with 'x'
    // rather than zeros, so the read string comes out empty only if the call writes a terminator.
    std::vector<char> buffer(length + 1, 'x');
    da->sqlvar[0].sqltype = DT_STRING;
    da->sqlvar[0].sqllen = length;
    da->sqlvar[0].sqldata = buffer.data();
    int32_t code = lib.dbpp_getoption(&a, 0, nullptr, name, da);
    // Only a negative code empties value. A positive warning such as SQLE_TRUNCATED still reads
    // the buffer, and LongOptionValueIsCutWithWarning relies on that.
    value = code >= 0 ? std::string(buffer.data()) : std::string();
    lib.free_sqlda(da);
    return code;
  }
  // Mirror of GetOption that writes instead of reads. value is copied so that sqldata can take a
  // writable char pointer. sqllen counts the terminator, so "3" is sent with length 2.
  int32_t SetOption(const char* name, const std::string& value) {
    SQLDA* da = lib.alloc_sqlda(1);
    std::string copy = value;
    da->sqlvar[0].sqltype = DT_STRING;
    da->sqlvar[0].sqllen = static_cast<uint16_t>(copy.size() + 1);
    da->sqlvar[0].sqldata = copy.data();
    int32_t code = lib.dbpp_setoption(&a, 1, nullptr, name, da);
    lib.free_sqlda(da);
    return code;
  }
  // lib is declared first so that it is built before esql and a, which take it in their
  // initializers. It is also destroyed after them.
  Library lib;
  StatementEntries esql{lib};
  Client a{lib};
  // Kept so that the second connections in the tests open exactly as `a` did.
  std::string connect;
};

TEST_P(ServicesTest, OptionsReadBackWhatWasSetAndRefuseBadValues) {
  // readBack is null only for an unknown option, whose read must fail as well.
  struct Case {
    const char* name;
    const char* value;
    int32_t code;
    const char* readBack;
  } cases[] = {
      {"isolation_level", "3", 0, "3"},
      {"ISOLATION_LEVEL", "0", 0, "0"},
      {"isolation_level", "4", SQLE_INVALID_OPTION_SETTING, "0"},
      {"isolation_level", "-1", SQLE_INVALID_OPTION_SETTING, "0"},
      {"isolation_level", "one", SQLE_INVALID_OPTION_SETTING, "0"},
      {"row_counts", "on", 0, "ON"},
      {"row_counts", "maybe", SQLE_INVALID_OPTION_SETTING, "ON"},
      {"ansi_update_constraints", "OFF", 0, "OFF"},
      {"ansi_update_constraints", "sometimes", SQLE_INVALID_OPTION_SETTING, "OFF"},
      {"date_format", "DD.MM.YYYY", 0, "DD.MM.YYYY"},
      {"no_such_option", "1", SQLE_INVALID_OPTION, nullptr},
  };
  // All cases run in order on one connection, so a refused value leaves the previous one in place.
  // For example, "4" after "0" still reads back "0". The name is matched without regard to case,
  // and "on" reads back as "ON".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(c.code, SetOption(c.name, c.value));
    std::string value;
    if (c.readBack) {
      EXPECT_EQ(0, GetOption(c.name, value));
      EXPECT_EQ(c.readBack, value);
    } else {
      EXPECT_EQ(SQLE_INVALID_OPTION, GetOption(c.name, value));
    }
  }
}

TEST_P(ServicesTest, OptionDefaultsStatementsAndPublicSettings) {
  std::string value;
  // These reads come before any setting, so they show the defaults.
  ASSERT_EQ(0, GetOption("row_counts", value));
  EXPECT_EQ("OFF", value);
  ASSERT_EQ(0, GetOption("ansi_update_constraints", value));
  EXPECT_EQ("CURSORS", value);
  EXPECT_EQ(0, a.Exec("set temporary option row_counts = 'ON'"));
  ASSERT_EQ(0, GetOption("row_counts", value));
  EXPECT_EQ("ON", value);
  EXPECT_EQ(SQLE_INVALID_OPTION, a.Exec("set option nonsense = 1"));
  // PUBLIC settings define new options, seen by other connections.
  EXPECT_EQ(0, a.Exec("set option public.my_setting = 'abc'"));
  // The option is read on a second connection, so dbpp_getoption is called directly because
  // GetOption is tied to `a`.
  Client b(lib);
  ASSERT_EQ(0, b.Connect(connect));
  SQLDA* da = lib.alloc_sqlda(1);
  char buffer[31];
  da->sqlvar[0].sqltype = DT_STRING;
  da->sqlvar[0].sqllen = 30;
  da->sqlvar[0].sqldata = buffer;
  EXPECT_EQ(0, lib.dbpp_getoption(&b, 0, nullptr, "my_setting", da));
  EXPECT_STREQ("abc", buffer);
  // A connection's own setting stays its own.
  EXPECT_EQ(0, lib.dbpp_getoption(&b, 0, nullptr, "row_counts", da));
  EXPECT_STREQ("OFF", buffer);
  lib.free_sqlda(da);
}

TEST_P(ServicesTest, LongOptionValueIsCutWithWarning) {
  ASSERT_EQ(0, SetOption("date_format", std::string(40, 'Y')));
  std::string value;
  EXPECT_EQ(SQLE_TRUNCATED, GetOption("date_format", value, 10));
  EXPECT_EQ(std::string(9, 'Y'), value);
  EXPECT_EQ('W', a.ca.sqlwarn[0]);
}

TEST_P(ServicesTest, CommitKeepsAndRollbackDiscards) {
  ASSERT_EQ(0, a.Exec("create table t(a integer primary key)"));
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  ASSERT_EQ(0, a.Exec("insert into t values(1)"));
  EXPECT_EQ(1, SQLCOUNT(a.ca));
  // CommittedRows reads outside a's open transaction, so the inserted row is not counted yet.
  EXPECT_EQ(0, CommittedRows("t"));  // not yet committed
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  EXPECT_EQ(1, CommittedRows("t"));
  ASSERT_EQ(0, a.Exec("insert into t values(2); insert into t values(3)"));
  ASSERT_EQ(0, lib.dbpp_rollback(&a, 0));
  EXPECT_EQ(1, CommittedRows("t"));
  EXPECT_EQ(0, lib.dbpp_rollback(&a, 0));  // nothing open: harmless
}

TEST_P(ServicesTest, BackendErrorsMapToServerCodes) {
  ASSERT_EQ(0, a.Exec("create table p(id integer primary key, u text unique, n text not null,"
                      " c integer check (c > 0))"));
  ASSERT_EQ(0, a.Exec("create table f(p integer references p(id))"));
  ASSERT_EQ(0, a.Exec("insert into p values(1, 'a', 'x', 1)"));
  // The same codes from either backend, each with its own text.
  struct Case {
    const char* sql;
    int32_t code;
    const char* sqliteText;
    const char* pgText;
  } cases[] = {
      {"insert into p values(1, 'b', 'x', 1)", -193, "UNIQUE constraint failed", "duplicate key value"},
      {"insert into p values(2, 'a', 'x', 1)", -196, "UNIQUE constraint failed: p.u", "\"p_u_key\""},
      {"insert into p values(3, 'c', null, 1)", -195, "NOT NULL constraint failed", "\"n\""},
      {"insert into p values(4, 'd', 'x', 0)", -209, "CHECK constraint failed", "check constraint"},
      {"insert into f values(99)", -194, "FOREIGN KEY constraint failed", "foreign key constraint"},
      {"select * from nosuch", -141, "no such table: nosuch", "relation \"nosuch\" does not exist"},
      {"select nosuch from p", -143, "no such column: nosuch", "column \"nosuch\" does not exist"},
      {"selec 1", -131, "syntax error", "syntax error"},
      {"create table p(x int)", -110, "already exists", "already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(c.code, a.Exec(c.sql));
    // Only a fragment of the backend's own message is searched for, and the full message is
    // printed on failure.
    EXPECT_NE(std::string::npos, a.Message().find(OnPostgres() ? c.pgText : c.sqliteText)) << a.Message();
    EXPECT_NE(std::string("00000"), a.ca.sqlstate);
  }
}

// A change that needs a row another connection changed waits as the
// blocking options say and then answers -210; the waiting connection goes on.
TEST_P(ServicesTest, ALockedRowAnswersTheLockErrorAsTheBlockingOptionsSay) {
  ASSERT_EQ(0, a.Exec("create table t(a integer primary key, b integer)"));
  ASSERT_EQ(0, a.Exec("insert into t values(1, 0)"));
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  ASSERT_EQ(0, a.Exec("update t set b = 1 where a = 1"));
  Client b(lib);
  ASSERT_EQ(0, b.Connect(connect));
  ASSERT_EQ(0, b.Exec("set temporary option blocking_timeout = '50'"));
  EXPECT_EQ(-210, b.Exec("update t set b = 2 where a = 1"));
  ASSERT_EQ(0, b.Exec("set temporary option blocking = 'OFF'"));
  EXPECT_EQ(-210, b.Exec("update t set b = 2 where a = 1"));
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  EXPECT_EQ(0, b.Exec("update t set b = 2 where a = 1")) << b.Message();
  ASSERT_EQ(0, lib.dbpp_commit(&b, 0));
}

// The options are the connection's, not its transaction's: set inside a
// transaction that is rolled back, or inside a savepoint rolled back to,
// they keep their meaning for every later statement.
TEST_P(ServicesTest, TheBlockingOptionsOutliveRollbacksAndSavepoints) {
  ASSERT_EQ(0, a.Exec("create table t(a integer primary key, b integer)"));
  ASSERT_EQ(0, a.Exec("insert into t values(1, 0)"));
  ASSERT_EQ(0, a.Exec("insert into t values(2, 0)"));
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  Client holder(lib);
  ASSERT_EQ(0, holder.Connect(connect));
  // Row 1 held by the other connection, a's change of it answers the lock error.
  auto blocked = [&] {
    EXPECT_EQ(0, holder.Exec("update t set b = 9 where a = 1")) << holder.Message();
    EXPECT_EQ(-210, a.Exec("update t set b = 1 where a = 1")) << a.Message();
    EXPECT_EQ(0, lib.dbpp_rollback(&holder, 0));
    EXPECT_EQ(0, a.Exec("update t set b = 1 where a = 1")) << a.Message();
    EXPECT_EQ(0, lib.dbpp_commit(&a, 0));
  };

  ASSERT_EQ(0, a.Exec("update t set b = 1 where a = 2"));
  ASSERT_EQ(0, SetOption("blocking", "OFF"));
  ASSERT_EQ(0, lib.dbpp_rollback(&a, 0));
  {
    SCOPED_TRACE("set in a transaction rolled back");
    blocked();
  }

  ASSERT_EQ(0, a.Exec("update t set b = 2 where a = 2"));
  ASSERT_EQ(0, a.Exec("savepoint s"));
  // Blocking goes back ON with a 50 ms timeout after the savepoint. Rolling back to it undoes only
  // the b = 3 update, so the commit keeps b = 2 and the options, and `a` still gets -210 after
  // waiting.
  ASSERT_EQ(0, a.Exec("set temporary option blocking = 'ON'"));
  ASSERT_EQ(0, a.Exec("set temporary option blocking_timeout = '50'"));
  ASSERT_EQ(0, a.Exec("update t set b = 3 where a = 2"));
  ASSERT_EQ(0, a.Exec("rollback to savepoint s")) << a.Message();
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  {
    SCOPED_TRACE("set after a savepoint rolled back to");
    blocked();
  }
  // Reads one value as text of at most 8 bytes. On failure it answers the error message, so the
  // EXPECT prints it.
  auto value = [&](const char* sql) {
    int16_t n = 0;
    Da out(lib, 1);
    out.Entry(0, DT_STRING, 8).Fill();
    if (esql.prepare(&a, nullptr, "VDB", &n, sql, nullptr, 1) != 0 ||
        esql.execute_into(&a, nullptr, "VDB", &n, nullptr, out.get()) != 0)
      return a.Message();
    esql.dropstmt(&a, nullptr, "VDB", &n);
    return out.Text(0);
  };
  EXPECT_EQ("1", value("select b from t where a = 1"));
  EXPECT_EQ("2", value("select b from t where a = 2")) << "the change after the savepoint undone";
}

TEST_P(ServicesTest, InformationCalls) {
  SKIP_ON_POSTGRESQL("embedded-only: engine names and addresses");
  auto getProperty = lib.Bind<db_get_property_fn>("db_get_property");
  char buffer[30];
  // The call answers 1 and copies the address text into buffer, which is limited by sizeof buffer.
  EXPECT_EQ(1, getProperty(&a, DB_PROP_SERVER_ADDRESS, buffer, sizeof buffer));
  EXPECT_STREQ("local", buffer);
  EXPECT_EQ(0, getProperty(&a, 7, buffer, sizeof buffer));
  EXPECT_EQ(0, lib.db_find_engine(&a, "TEST"));  // names fold case
  EXPECT_EQ(SQLE_ENGINE_NOT_RUNNING, lib.db_find_engine(&a, "other"));

  auto ping = lib.Bind<db_string_ping_server_fn>("db_string_ping_server");
  EXPECT_EQ(0, ping(&a, "eng=test", 0));
  EXPECT_EQ(0, ping(&a, "eng=test;uid=DBA;pwd=SQL", 1));
  EXPECT_EQ(SQLE_INVALID_LOGON, ping(&a, "eng=test;uid=DBA;pwd=bad", 1));
  EXPECT_EQ(SQLE_ENGINE_NOT_RUNNING, ping(&a, "eng=other", 0));

  Client b(lib);
  // A second engine is started under the name eng so that locating finds two servers.
  ASSERT_EQ(0, lib.db_start_engine(&b, ("eng=" + eng).c_str()));
  // The callback is a captureless lambda, which is what lets it convert to a plain function
  // pointer. So it reaches its state through statics. These statics outlive one run, which is why
  // seen is cleared.
  static std::vector<std::string> seen;
  static int stopAfter;
  seen.clear();
  auto locate = lib.Bind<db_locate_servers_fn>("db_locate_servers");
  db_locate_callback_fn cb = [](SQLCA*, const a_server_address* s, void* user) -> int32_t {
    seen.push_back(std::string(s->name) + "@" + s->address);
    EXPECT_EQ(&stopAfter, user);
    // Answering 1 continues and 0 stops. With stopAfter = 1, the first server makes seen.size()
    // equal 1, and 1 < 1 is false, so locating stops with one entry. With 10, both servers are
    // listed.
    return static_cast<int32_t>(seen.size()) < stopAfter ? 1 : 0;
  };
  stopAfter = 10;
  EXPECT_EQ(0, locate(&b, cb, &stopAfter));
  EXPECT_EQ((std::vector<std::string>{"test@local", eng + "@local"}), seen);
  seen.clear();
  stopAfter = 1;
  EXPECT_EQ(0, locate(&b, cb, &stopAfter));
  EXPECT_EQ(1u, seen.size());
  EXPECT_EQ(SQLE_INVALID_PARAMETER, locate(&b, nullptr, nullptr));
}

TEST_P(ServicesTest, IdentifiersThatNeedQuotes) {
  struct Case {
    const char* id;
    int32_t code;
  } cases[] = {
      {"customer", 0}, {"Order_Lines2", 0}, {"_x", 0}, {"@var", 0},
      {"select", 200}, {"ORDER", 200},      {"user", 200},  {"unique", 200},
      {"two words", 200}, {"2nd", 200},     {"a-b", 200},   {"", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, lib.sql_needs_quotes(&a, c.id)) << c.id;
  EXPECT_EQ(SQLE_INVALID_PARAMETER, lib.sql_needs_quotes(&a, nullptr));
}

TEST_P(ServicesTest, SqldaHelpers) {
  SQLDA* da = lib.alloc_sqlda(3);
  ASSERT_NE(nullptr, da);
  EXPECT_EQ(0, std::memcmp(da->sqldaid, "SQLDA   ", 8));
  EXPECT_EQ(3, da->sqln);
  for (int i = 0; i < 3; ++i) ASSERT_NE(nullptr, da->sqlvar[i].sqlind);
  // Each entry is replaced whole but keeps the indicator allocated for it. sqldata stays null
  // until fill_sqlda.
  da->sqlvar[0] = {DT_STRING, 31, nullptr, da->sqlvar[0].sqlind, {}};
  da->sqlvar[1] = {DT_INT | DT_NULLABLE, 4, nullptr, da->sqlvar[1].sqlind, {}};
  da->sqlvar[2] = {DT_BINARY, 102, nullptr, da->sqlvar[2].sqlind, {}};
  ASSERT_EQ(da, lib.fill_sqlda(da));
  // Writing the full sqllen into each filled buffer shows that each one is at least that large.
  std::memset(da->sqlvar[0].sqldata, 'a', 31);
  std::memset(da->sqlvar[1].sqldata, 1, 4);
  std::memset(da->sqlvar[2].sqldata, 2, 102);
  lib.free_filled_sqlda(da);

  // This SQLDA has no indicators. With a type fill_sqlda does not know, filling answers null and
  // leaves sqldata null.
  SQLDA* bad = lib.alloc_sqlda_noind(1);
  EXPECT_EQ(nullptr, bad->sqlvar[0].sqlind);
  bad->sqlvar[0].sqltype = 9998;  // no such type
  EXPECT_EQ(nullptr, lib.fill_sqlda(bad));
  EXPECT_EQ(nullptr, bad->sqlvar[0].sqldata);
  lib.free_sqlda(bad);
  EXPECT_EQ(nullptr, lib.alloc_sqlda(40000));
  EXPECT_EQ(nullptr, lib.fill_sqlda(nullptr));
  // The null releases are called to show that they answer without touching anything.
  lib.free_sqlda(nullptr);
  lib.free_filled_sqlda(nullptr);
}

TEST_P(ServicesTest, BadArgumentsAnswerErrors) {
  SKIP_ON_POSTGRESQL("embedded-only: file paths");
  // With a null SQLCA, connect and commit answer -1, but db_init answers 0.
  EXPECT_EQ(-1, lib.db_string_connect(nullptr, "uid=DBA"));
  EXPECT_EQ(-1, lib.dbpp_commit(nullptr, 0));
  EXPECT_EQ(0, lib.db_init(nullptr));
  // The zeroed SQLCA is refused, and the refusal is also written to its sqlcode. Copying 6 bytes
  // includes the terminator of "SQLCA", yet without db_init it is still refused.
  SQLCA raw{};  // never initialised, no identifier
  EXPECT_EQ(SQLE_INVALID_PARAMETER, lib.db_string_connect(&raw, "uid=DBA"));
  EXPECT_EQ(SQLE_INVALID_PARAMETER, raw.sqlcode);
  std::memcpy(raw.sqlcaid, "SQLCA", 6);  // identifier, but no db_init
  EXPECT_EQ(SQLE_INVALID_PARAMETER, lib.dbpp_commit(&raw, 0));

  Client b(lib);
  // A 100 KiB dbf value fails to parse, and the error text stays at 70 bytes or fewer.
  std::string huge = "uid=DBA;pwd=SQL;dbf=" + std::string(100 * 1024, 'x');
  EXPECT_EQ(SQLE_CONNECTION_PARSE_ERROR, b.Connect(huge));
  EXPECT_LE(b.ca.sqlerrml, 70);
  EXPECT_EQ(SQLE_CONNECTION_PARSE_ERROR, b.Connect("uid=DBA;pwd=SQL;dbf={" + db));
  EXPECT_EQ(SQLE_CONNECTION_PARSE_ERROR, lib.db_start_engine(&b, "start=dbeng7 -n"));
  // The call answers 0 even though it fails, so it is the sqlcode checked next that reports the
  // null buffer.
  EXPECT_EQ(0, lib.db_connection_info(&a, DB_INFO_ENGINE_NAME, nullptr));
  EXPECT_EQ(SQLE_INVALID_PARAMETER, a.ca.sqlcode);
  EXPECT_EQ(SQLE_INVALID_PARAMETER, lib.dbpp_getoption(&a, 0, nullptr, "row_counts", nullptr));
  EXPECT_EQ(SQLE_INVALID_PARAMETER, lib.dbpp_execute_imm(&a, nullptr, 2));
  EXPECT_EQ(SQLE_INVALID_PARAMETER, lib.db_delete_file(&a, db.c_str()));  // only renamed logs
  EXPECT_TRUE(std::filesystem::exists(db));

  // sqlerror_message never writes past the size it is given.
  EXPECT_EQ(SQLE_INVALID_LOGON, b.Connect("uid=DBA;pwd=no;dbf=" + db));
  char small[8];
  std::memset(small, '#', sizeof small);
  // Size 5 gives four characters and a terminator, so small[5] keeps its '#'. Size 0 writes
  // nothing, so small[0] stays 'I'.
  lib.sqlerror_message(&b, small, 5);
  EXPECT_STREQ("Inva", small);
  EXPECT_EQ('#', small[5]);
  EXPECT_EQ(nullptr, lib.sqlerror_message(&b, nullptr, 10));
  lib.sqlerror_message(&b, small, 0);
  EXPECT_EQ('I', small[0]);
}

INSTANTIATE_BACKENDS(ServicesTest);

}  // namespace
}  // namespace dblibtest

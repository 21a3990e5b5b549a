// The client library against a PostgreSQL server (category "PostgreSQL"):
// connecting through LINKS=tcpip(...), statements, the basic host types in
// and out, commit and rollback, and the server's errors as the client's
// codes with PostgreSQL's text.
#include "PgServer.h"
#include "StatementFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace dblibtest {
namespace {

// Points at the running test's list only while that test needs it; when it is null, OnMessage
// drops the message.
std::vector<std::string>* gMessages = nullptr;

// Records the type number, a space, and exactly length bytes of the text, so the text need not be
// NUL-terminated.
void OnMessage(SQLCA*, uint8_t type, int32_t, uint16_t length, const char* msg) {
  if (gMessages) gMessages->push_back(std::to_string(type) + " " + std::string(msg, length));
}

class PgClientTest : public ::testing::Test {
 protected:
  // Each test gets a new database of its own and a connected client; a failed assertion here ends
  // setup.
  void SetUp() override {
    REQUIRE_POSTGRESQL(server);
    database = server->NewDatabase();
    ASSERT_FALSE(database.empty()) << "createdb failed";
    client = Connect();
    ASSERT_NE(nullptr, client);
  }

  // An empty params string connects to this test's database. A nonzero code is recorded as a
  // failure and yields null.
  std::unique_ptr<Client> Connect(const std::string& params = {}) {
    auto c = std::make_unique<Client>(lib);
    int32_t rc = c->Connect(params.empty() ? server->ConnectString(database) : params);
    EXPECT_EQ(0, rc) << c->Message();
    return rc == 0 ? std::move(c) : nullptr;
  }

  // Runs on the given client, or on the test's own client when none is given; a failure ends the
  // calling test function and reports the SQL and the client's message.
  void Exec(const std::string& sql, Client* c = nullptr) {
    Client& cl = c ? *c : *client;
    ASSERT_EQ(0, cl.Exec(sql)) << sql << ": " << cl.Message();
  }

  // Every row of a query, each value as text ("NULL" for null), fetched
  // through a read-only cursor.
  std::vector<std::vector<std::string>> Rows(const std::string& sql, Client* c = nullptr) {
    Client& cl = c ? *c : *client;
    std::vector<std::vector<std::string>> rows;
    int16_t n = 0;
    EXPECT_EQ(0, esql.prepare(&cl, nullptr, "VDB", &n, sql.c_str(), nullptr, 1)) << sql << ": " << cl.Message();
    // Describing into a zero-entry area first yields the column count in sqld, so the second area
    // is allocated at exactly that size.
    Da probe(lib, 0);
    esql.describe(&cl, nullptr, "VDB", &n, probe.get(), DESCRIBE_SELECT_LIST);
    Da out(lib, probe.get()->sqld);
    esql.describe(&cl, nullptr, "VDB", &n, out.get(), DESCRIBE_SELECT_LIST);
    // Every column is rebound as a nullable string of up to 200 bytes, so each value arrives as
    // text.
    for (int i = 0; i < out.get()->sqld; ++i) out.Entry(i, DT_STRING | DT_NULLABLE, 200);
    out.Fill();
    EXPECT_EQ(0, esql.declare(&cl, "c", nullptr, "VDB", &n, CUR_READONLY));
    EXPECT_EQ(0, esql.open(&cl, "c", nullptr, "VDB", &n, nullptr, nullptr, 0, CUR_READONLY)) << cl.Message();
    // Fetching stops at the first nonzero code, whether that is the end of the rows or an error.
    while (esql.fetch(&cl, "c", FETCH_RELATIVE, 1, out.get(), nullptr, 0) == 0) {
      std::vector<std::string> row;
      for (int i = 0; i < out.get()->sqld; ++i) row.push_back(out.Ind(i) < 0 ? "NULL" : out.Text(i));
      rows.push_back(std::move(row));
    }
    esql.close(&cl, "c");
    // Closing the cursor and dropping the statement let the next call reuse the cursor name "c".
    esql.dropstmt(&cl, nullptr, "VDB", &n);
    return rows;
  }

  std::string Value(const std::string& sql, Client* c = nullptr) {
    auto rows = Rows(sql, c);
    // Answers "<no row>" when there is no row or no column, so comparisons fail visibly instead of
    // indexing out of range.
    return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
  }

  pgtest::PgServer* server = nullptr;
  std::string database;  // the test's own
  Library lib;
  // Declared after lib, so it is built from an already constructed library, because members
  // initialize in declaration order.
  StatementEntries esql{lib};
  std::unique_ptr<Client> client;
};

TEST_F(PgClientTest, ConnectsRunsStatementsAndFetchesRows) {
  Exec("create table t(n int primary key, s varchar(40))");
  Exec("insert into t values (1, 'one'), (2, 'two'), (3, NULL)");
  // sqlerrd[2] holds the rows the last statement changed: three for this multi-row insert.
  EXPECT_EQ(3, client->ca.sqlerrd[2]) << "rows the insert changed";
  Exec("commit");
  auto rows = Rows("select n, s from t order by n");
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ((std::vector<std::string>{"1", "one"}), rows[0]);
  EXPECT_EQ((std::vector<std::string>{"3", "NULL"}), rows[2]);
  // PostgreSQL's own SQL passes through.
  EXPECT_EQ("2", Value("select count(*) from t where s is not null"));
  EXPECT_EQ("abc", Value("select 'a' || 'bc'"));
}

TEST_F(PgClientTest, RefusedConnectsAnswerTheServerCodes) {
  const std::string where = "LINKS=tcpip(host=127.0.0.1;port=" + std::to_string(server->Port()) + ")";
  struct Case {
    std::string params;
    int32_t code;
    const char* text;  // in the message
  } cases[] = {
      {"UID=dba;PWD=wrong;" + where + ";DBN=postgres", -103, "password authentication failed"},
      {"UID=nobody;PWD=sql;" + where + ";DBN=postgres", -103, "nobody"},
      {"UID=dba;PWD=sql;" + where + ";DBN=nosuchdb", -83, "nosuchdb"},
      // Nobody listens on port 1.
      {"UID=dba;PWD=sql;LINKS=tcpip(host=127.0.0.1;port=1);DBN=postgres", -100, "127.0.0.1"},
  };
  // Each case uses a fresh client and leaves the test's own connection untouched; the test checks
  // the code and a fragment of the message.
  for (const Case& c : cases) {
    Client other(lib);
    EXPECT_EQ(c.code, other.Connect(c.params)) << c.params;
    EXPECT_NE(std::string::npos, other.Message().find(c.text)) << c.params << ": " << other.Message();
  }
}

TEST_F(PgClientTest, BasicHostTypesTravelInAndOut) {
  Exec("create table v(i int, b bigint, d double precision, s varchar(20), m numeric(12,3), dt date, ts timestamp)");
  int16_t n = 0;
  ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, "insert into v values (?, ?, ?, ?, ?, ?, ?)", nullptr, 1))
      << client->Message();
  Da in(lib, 7);
  // sqld is set by hand because this area is filled by the test, not by describe.
  in.get()->sqld = 7;
  in.Entry(0, DT_INT, 4).Entry(1, DT_BIGINT, 8).Entry(2, DT_DOUBLE, 8).Entry(3, DT_STRING, 21);
  // The date is passed as a string, and the timestamp as the structure.
  in.Entry(4, DT_STRING, 21).Entry(5, DT_STRING, 21).Entry(6, DT_TIMESTAMP_STRUCT, sizeof(SQLDATETIME)).Fill();
  // One above the smallest 32-bit value.
  const int32_t i = -2147483647;
  // Equal to 2^53 + 1, so a round trip through double would come back as 9007199254740992.
  const int64_t b = 9007199254740993LL;  // not a double
  const double d = 0.1;
  std::memcpy(in[0].sqldata, &i, 4);
  std::memcpy(in[1].sqldata, &b, 8);
  std::memcpy(in[2].sqldata, &d, 8);
  std::strcpy(static_cast<char*>(in[3].sqldata), "it's");
  // Nine digits before the point and three after fill numeric(12,3) exactly.
  std::strcpy(static_cast<char*>(in[4].sqldata), "123456789.125");
  std::strcpy(static_cast<char*>(in[5].sqldata), "2026-12-13");
  SQLDATETIME t{};
  t.year = 1999;
  t.month = 11;  // December: months count from 0
  t.day = 31;
  t.hour = 23;
  t.minute = 59;
  t.second = 58;
  t.microsecond = 123456;
  std::memcpy(in[6].sqldata, &t, sizeof t);
  // A zero indicator marks each parameter as not null.
  for (int k = 0; k < 7; ++k) *in[k].sqlind = 0;
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, in.get(), nullptr)) << client->Message();
  esql.dropstmt(&*client, nullptr, "VDB", &n);

  // Out in the host types.
  ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, "select i, b, d, s, m, ts from v", nullptr, 1));
  Da out(lib, 6);
  out.get()->sqld = 6;
  out.Entry(0, DT_INT, 4).Entry(1, DT_BIGINT, 8).Entry(2, DT_DOUBLE, 8).Entry(3, DT_STRING, 21);
  // The numeric column comes back as a 30-byte string; the date column is left out of this select.
  out.Entry(4, DT_STRING, 30).Entry(5, DT_TIMESTAMP_STRUCT, sizeof(SQLDATETIME)).Fill();
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, nullptr, out.get())) << client->Message();
  int32_t i2;
  int64_t b2;
  double d2;
  SQLDATETIME t2;
  std::memcpy(&i2, out[0].sqldata, 4);
  std::memcpy(&b2, out[1].sqldata, 8);
  std::memcpy(&d2, out[2].sqldata, 8);
  std::memcpy(&t2, out[5].sqldata, sizeof t2);
  EXPECT_EQ(i, i2);
  EXPECT_EQ(b, b2);
  EXPECT_EQ(d, d2);
  EXPECT_EQ("it's", out.Text(3));
  EXPECT_EQ("123456789.125", out.Text(4));
  // The structure is packed: its fields are read by value.
  const unsigned year = t2.year, month = t2.month, day = t2.day, hour = t2.hour, second = t2.second;
  const unsigned micro = t2.microsecond;
  EXPECT_EQ(1999u, year);
  EXPECT_EQ(11u, month);
  EXPECT_EQ(31u, day);
  EXPECT_EQ(23u, hour);
  EXPECT_EQ(58u, second);
  EXPECT_EQ(123456u, micro);
  esql.dropstmt(&*client, nullptr, "VDB", &n);

  // Described with the server's types.
  ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, "select i, b, d, s, m, dt, ts from v", nullptr, 1));
  Da desc(lib, 7);
  ASSERT_EQ(0, esql.describe(&*client, nullptr, "VDB", &n, desc.get(), DESCRIBE_SELECT_LIST));
  const int16_t types[] = {DT_INT, DT_BIGINT, DT_DOUBLE, DT_VARCHAR, DT_DECIMAL, DT_DATE, DT_TIMESTAMP};
  // Masking with DT_TYPES drops flag bits, such as nullability, before the comparison.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(types[k], desc[k].sqltype & DT_TYPES) << "column " << k;
  // A varchar(20) column is described with length 20.
  EXPECT_EQ(20, desc[3].sqllen);
  // For a decimal, sqllen packs the precision in the low byte and the scale in the next byte: 12 |
  // 3 << 8 = 780 for numeric(12,3).
  EXPECT_EQ(12 | (3 << 8), desc[4].sqllen);
  esql.dropstmt(&*client, nullptr, "VDB", &n);
}

TEST_F(PgClientTest, CommitAndRollbackDecideWhatOthersSee) {
  Exec("create table t(n int)");
  Exec("commit");
  // The second connection opens after the table is committed, so it can see the table.
  auto other = Connect();
  ASSERT_NE(nullptr, other);
  Exec("insert into t values (1)");
  EXPECT_EQ("0", Value("select count(*) from t", other.get())) << "uncommitted";
  Exec("rollback");
  // The rollback removed the insert for the inserting client as well.
  EXPECT_EQ("0", Value("select count(*) from t"));
  Exec("insert into t values (2)");
  // dbpp_commit is expected to publish the insert just as the commit statement does.
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0)) << client->Message();
  EXPECT_EQ("2", Value("select max(n) from t", other.get()));
  Exec("insert into t values (3)");
  ASSERT_EQ(0, lib.dbpp_rollback(&*client, 0)) << client->Message();
  // Only row 2 survives: row 3 was rolled back through dbpp_rollback.
  EXPECT_EQ("1", Value("select count(*) from t", other.get()));
}

TEST_F(PgClientTest, ErrorsCarryTheServerCodeAndPostgresqlText) {
  Exec("create table t(n int primary key, s varchar(3) not null)");
  Exec("insert into t values (1, 'a')");
  struct Case {
    const char* sql;
    int32_t code;
    const char* text;
  } cases[] = {
      {"selec 1", -131, "syntax error at or near \"selec\""},
      {"select * from nope", -141, "relation \"nope\" does not exist"},
      {"select nope from t", -143, "column \"nope\" does not exist"},
      {"insert into t values (1, 'b')", -193, "duplicate key value violates unique constraint"},
      {"insert into t values (2, NULL)", -195, "null value in column \"s\""},
      {"insert into t values (3, 'abcd')", -638, "value too long"},
      {"select 1/0", -300, "division by zero"},
      {"drop index nope", -183, "index \"nope\" does not exist"},
      {"insert into t values (5, 'e', 1)", -207, "INSERT has more expressions than target columns"},
      {"select substr()", -154, "function substr() does not exist"},
  };
  for (const Case& c : cases) {
    // Called directly rather than through Exec, because a failure is expected here.
    EXPECT_EQ(c.code, client->Exec(c.sql)) << c.sql;
    EXPECT_NE(std::string::npos, client->Message().find(c.text)) << c.sql << ": " << client->Message();
  }
  // A failed statement undoes only itself: the transaction goes on.
  Exec("insert into t values (4, 'd')");
  Exec("commit");
  // Rows 1 and 4, because every failing insert left nothing behind.
  EXPECT_EQ("2", Value("select count(*) from t"));
}

// The blocking options are the server's lock_timeout for every statement,
// whatever transactions, rollbacks and savepoints came between.
TEST_F(PgClientTest, TheBlockingOptionsAreTheServersLockTimeout) {
  Exec("create table t(n int)");
  Exec("commit");
  struct Step {
    const char* sql;
    const char* timeout;  // lock_timeout seen afterwards
  } steps[] = {
      {"commit", "5s"},
      {"set temporary option blocking_timeout = 50", "50ms"},
      {"insert into t values (1)", "50ms"},
      {"set temporary option blocking = 'OFF'", "1ms"},
      {"rollback", "1ms"},
      {"insert into t values (2)", "1ms"},
      {"savepoint s", "1ms"},
      {"set temporary option blocking = 'ON'", "50ms"},
      {"insert into t values (3)", "50ms"},
      {"rollback to savepoint s", "50ms"},
      {"set temporary option blocking_timeout = 0", "0"},
      {"commit", "0"},
      {"set temporary option blocking_timeout = 2000", "2s"},
  };
  // After each step, the session's lock_timeout is read back. 50 shows as 50ms, 2000 shows as 2s,
  // blocking OFF shows as 1ms, and blocking_timeout 0 shows as 0.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sql);
    Exec(step.sql);
    EXPECT_EQ(step.timeout, Value("select current_setting('lock_timeout')"));
  }
  // Only row 2 remains: row 1 went with the rollback, and row 3 went back to savepoint s before
  // the final commit.
  EXPECT_EQ("1", Value("select count(*) from t"));
}

// A change that waited too long for a row lock undoes only itself, also
// inside a savepoint of the user's: the transaction goes on and commits.
TEST_F(PgClientTest, ALockErrorLeavesTheTransactionUsable) {
  Exec("create table t(n int primary key, s varchar(10))");
  Exec("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
  Exec("commit");
  auto holder = Connect();
  ASSERT_NE(nullptr, holder);
  // Set inside the transaction.
  Exec("update t set s = 'mine' where n = 1");
  // With blocking off, an update of a locked row fails almost at once instead of waiting.
  Exec("set temporary option blocking = 'OFF'");
  // The holder locks row 2 in its own uncommitted transaction.
  Exec("update t set s = 'held' where n = 2", holder.get());
  // -210 is the code expected when a row lock cannot be had in time.
  EXPECT_EQ(-210, client->Exec("update t set s = 'mine' where n = 2"));
  EXPECT_NE(std::string::npos, client->Message().find("lock timeout")) << client->Message();
  Exec("savepoint s");
  Exec("update t set s = 'mine' where n = 3");
  // Fails inside the savepoint; rolling back to s then also undoes row 3's change but keeps row
  // 1's.
  EXPECT_EQ(-210, client->Exec("delete from t where n = 2"));
  Exec("rollback to savepoint s");
  // The holder's rollback releases row 2, so the client's next update can lock it.
  Exec("rollback", holder.get());
  Exec("update t set s = 'mine' where n = 2");
  Exec("commit");
  // Row 3 keeps 'c', because its change was undone with the savepoint.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "mine"}, {"2", "mine"}, {"3", "c"}}),
            Rows("select n, s from t order by n", holder.get()));
  // And in the transactions after it.
  Exec("update t set s = 'held' where n = 3", holder.get());
  // The temporary option set in the earlier transaction still applies, so this wait fails as
  // before.
  EXPECT_EQ(-210, client->Exec("update t set s = 'mine' where n = 3"));
}

TEST_F(PgClientTest, ServerNoticesReachTheMessageCallback) {
  std::vector<std::string> messages;
  // The list is set before registering the callback and cleared right after the statement, so
  // later messages are dropped.
  gMessages = &messages;
  ASSERT_EQ(0, lib.db_register_a_callback(&*client, DB_CALLBACK_MESSAGE,
                                          reinterpret_cast<db_any_callback_fn>(&OnMessage)));
  Exec("drop table if exists nope");
  gMessages = nullptr;
  ASSERT_EQ(1u, messages.size());
  // Type 0 and PostgreSQL's notice text for dropping a missing table with IF EXISTS.
  EXPECT_EQ("0 table \"nope\" does not exist, skipping", messages[0]);
}

TEST_F(PgClientTest, TransactionsRunAtTheConnectionsIsolationLevel) {
  struct Case {
    const char* level;
    const char* seen;
  } cases[] = {{"1", "read committed"}, {"2", "repeatable read"}, {"3", "serializable"}};
  for (const Case& c : cases) {
    Exec(std::string("set temporary option isolation_level = ") + c.level);
    // A read at levels 2 and 3 begins the transaction, a change at every level.
    Exec("create temporary table if not exists probe(n int)");
    EXPECT_EQ(c.seen, Value("select current_setting('transaction_isolation')")) << c.level;
    // The rollback ends the transaction, so the next level takes effect in a new transaction.
    Exec("rollback");
  }
}

// Row (n, s) of cursor c fetched with kind and offset; n is -1 for no row.
std::pair<int32_t, std::string> FetchRow(const StatementEntries& esql, const Library& lib, Client& c, int32_t kind,
                                         int32_t offset) {
  // A fresh two-column area on each call: n as a 4-byte int, and s as up to 40 characters plus the
  // terminator.
  Da da(lib, 2);
  da.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 41).Fill();
  // Any nonzero fetch code, end of rows included, gives -1.
  if (esql.fetch(&c, "c", kind, offset, da.get(), nullptr, 0) != 0) return {-1, ""};
  return {*static_cast<int32_t*>(da[0].sqldata), da.Text(1)};
}

// One named value for update and put-into.
std::unique_ptr<Da> Named(const Library& lib, const char* name, int16_t type, const void* value, uint16_t length) {
  auto da = std::make_unique<Da>(lib, 1, false);
  da->Entry(0, type, length).Fill();
  // The name is copied without a terminator; its length is stored separately.
  std::memcpy((*da)[0].sqlname.data, name, std::strlen(name));
  (*da)[0].sqlname.length = static_cast<int16_t>(std::strlen(name));
  // Copies length bytes, so value must hold at least that many.
  std::memcpy((*da)[0].sqldata, value, length);
  return da;
}

TEST_F(PgClientTest, ScrollingCursorsChangeTheirCurrentRowByItsKey) {
  Exec("create table t(n int primary key, s varchar(40) default 'dflt')");
  Exec("insert into t select i, 'row ' || i from generate_series(1, 5) i");
  Exec("commit");
  auto other = Connect();
  int16_t n = 0;
  ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, "select n, s from t order by n", nullptr, 1));
  ASSERT_EQ(0, esql.declare(&*client, "c", nullptr, "VDB", &n, CUR_UPDATE));
  ASSERT_EQ(0, esql.open(&*client, "c", nullptr, "VDB", &n, nullptr, nullptr, 0, CUR_UPDATE)) << client->Message();
  // With five rows, absolute 4 gives row 4, relative -2 gives row 2, absolute -1 gives the last
  // row (5), and absolute 2 returns to row 2.
  EXPECT_EQ(4, FetchRow(esql, lib, *client, FETCH_ABSOLUTE, 4).first);
  EXPECT_EQ(2, FetchRow(esql, lib, *client, FETCH_RELATIVE, -2).first);
  EXPECT_EQ(5, FetchRow(esql, lib, *client, FETCH_ABSOLUTE, -1).first);
  EXPECT_EQ(2, FetchRow(esql, lib, *client, FETCH_ABSOLUTE, 2).first);

  char text[41] = "changed";
  ASSERT_EQ(0, esql.update(&*client, "c", Named(lib, "s", DT_STRING, text, sizeof text)->get())) << client->Message();
  // SQLCOUNT reports the one row the positioned update changed.
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  // The row moved in the table with the update; the cursor still finds it.
  EXPECT_EQ((std::pair<int32_t, std::string>(2, "changed")), FetchRow(esql, lib, *client, FETCH_RELATIVE, 0));
  std::strcpy(text, "again");
  ASSERT_EQ(0, esql.update(&*client, "c", Named(lib, "s", DT_STRING, text, sizeof text)->get())) << client->Message();
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  EXPECT_EQ(4, FetchRow(esql, lib, *client, FETCH_ABSOLUTE, 4).first);
  // Deletes row 4, the row the cursor was just moved to.
  ASSERT_EQ(0, esql.del(&*client, "c", nullptr, nullptr)) << client->Message();
  EXPECT_EQ(1, SQLCOUNT(client->ca));

  const int32_t six = 6;
  Da row(lib, 2);
  row.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 41).Fill();
  // Inserts only n = 6, so s takes its column default; row receives the stored row back.
  ASSERT_EQ(0, esql.put_into(&*client, "c", Named(lib, "n", DT_INT, &six, 4)->get(), row.get())) << client->Message();
  EXPECT_EQ(6, *static_cast<int32_t*>(row[0].sqldata));
  EXPECT_EQ("dflt", row.Text(1)) << "the row as stored";
  esql.close(&*client, "c");
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0)) << client->Message();
  // Row 4 is gone, row 2 holds the second update, and row 6 holds the default.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "row 1"}, {"2", "again"}, {"3", "row 3"}, {"5", "row 5"},
                                                   {"6", "dflt"}}),
            Rows("select n, s from t order by n", other.get()));
}

// A cursor's parameter values are written into its declaration on the
// server: each stays one value, quotes and backslashes included, whatever
// the session's string settings.
TEST_F(PgClientTest, CursorParametersStayOneValueWhateverTheStringSettings) {
  // Each value holds quotes, backslashes or escape-like text that could end or change a string
  // literal.
  const std::string values[] = {"\\'; drop table t; --", "it's", "back\\slash\\", "\\x41"};
  Exec("create table t(n int primary key, s text)");
  for (size_t i = 0; i < std::size(values); ++i)  // dollar quotes take the text as it stands
    Exec("insert into t values (" + std::to_string(i + 1) + ", $v$" + values[i] + "$v$)");
  Exec("commit");
  for (const char* setting : {"on", "off"}) {
    // Both settings are tried because they change how backslashes in ordinary string literals are
    // read.
    Exec(std::string("set standard_conforming_strings = ") + setting);
    for (size_t i = 0; i < std::size(values); ++i) {
      const std::string& value = values[i];
      int16_t n = 0;
      ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, "select n, s from t where s = ?", nullptr, 1))
          << client->Message();
      // As text, and as bytes (what a server variable holding a long text hands on).
      std::string binary(2 + value.size(), '\0');
      const uint16_t length = static_cast<uint16_t>(value.size());
      std::memcpy(binary.data(), &length, 2);
      std::memcpy(binary.data() + 2, value.data(), value.size());
      // The string's length counts its terminator; the binary length counts the length prefix.
      std::unique_ptr<Da> ins[] = {Named(lib, "", DT_STRING, value.c_str(), static_cast<uint16_t>(value.size() + 1)),
                                   Named(lib, "", DT_BINARY, binary.data(), static_cast<uint16_t>(binary.size()))};
      for (const auto& in : ins) {
        ASSERT_EQ(0, esql.declare(&*client, "c", nullptr, "VDB", &n, CUR_READONLY));
        ASSERT_EQ(0, esql.open(&*client, "c", nullptr, "VDB", &n, in->get(), nullptr, 0, CUR_READONLY))
            << setting << " " << value << ": " << client->Message();
        EXPECT_EQ((std::pair<int32_t, std::string>(static_cast<int32_t>(i + 1), value)),
                  FetchRow(esql, lib, *client, FETCH_RELATIVE, 1))
            << setting << " " << value << " type " << (*in)[0].sqltype;
        // Exactly one row matches each value.
        EXPECT_EQ(-1, FetchRow(esql, lib, *client, FETCH_RELATIVE, 1).first);
        esql.close(&*client, "c");
      }
      esql.dropstmt(&*client, nullptr, "VDB", &n);
    }
    // The table still holds all four rows, so no value ran as a statement.
    EXPECT_EQ("4", Value("select count(*) from t")) << setting;
  }
}

TEST_F(PgClientTest, OpenCountsTheRowsExactlyWhenAsked) {
  Exec("create table t(n int)");
  Exec("insert into t select i from generate_series(1, 100) i");
  // With row_counts on, open is expected to report the exact number of rows through SQLCOUNT.
  Exec("set temporary option row_counts = 'on'");
  struct Case {
    const char* sql;
    int32_t rows;
  } cases[] = {{"select n from t", 100}, {"select n from t where n > 90 order by n", 10}, {"select n from t where n < 0", 0}};
  for (const Case& c : cases) {
    int16_t n = 0;
    ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, c.sql, nullptr, 1)) << client->Message();
    ASSERT_EQ(0, esql.declare(&*client, "c", nullptr, "VDB", &n, CUR_READONLY));
    ASSERT_EQ(0, esql.open(&*client, "c", nullptr, "VDB", &n, nullptr, nullptr, 0, CUR_READONLY)) << client->Message();
    // 100, 10 and 0 for the three queries, including the empty result.
    EXPECT_EQ(c.rows, SQLCOUNT(client->ca)) << c.sql;
    esql.close(&*client, "c");
    esql.dropstmt(&*client, nullptr, "VDB", &n);
  }
}

// A cursor reads a block ahead while its rows are read: a row that fails in
// that block fails the fetch of its row, and a statement run meanwhile, or a
// close before that row, leaves the transaction working.
TEST_F(PgClientTest, ARowThatFailsInABlockReadAheadFailsOnlyItsFetch) {
  Exec("create table t(n int)");
  Exec("insert into t select i from generate_series(1, 1000) i");
  Exec("create table kept(k int)");
  Exec("commit");
  // Row 300 (in the order inserted) divides by zero: past the first block.
  const char* sql = "select n, 10 / (n - 300) from t";
  struct Case {
    const char* what;
    int readBefore;  // rows fetched before the statement in between (-1: none)
    bool close;      // closed there instead of read on
  } cases[] = {{"read through", -1, false}, {"a statement in between", 10, false}, {"closed early", 1, true}};
  for (const Case& c : cases) {
    Exec("insert into kept values (1)");
    int16_t n = 0;
    ASSERT_EQ(0, esql.prepare(&*client, nullptr, "VDB", &n, sql, nullptr, 1)) << client->Message();
    Da out(lib, 2);
    out.Entry(0, DT_INT, 4).Entry(1, DT_INT, 4).Fill();
    ASSERT_EQ(0, esql.declare(&*client, "c", nullptr, "VDB", &n, CUR_READONLY));
    ASSERT_EQ(0, esql.open(&*client, "c", nullptr, "VDB", &n, nullptr, nullptr, 0, CUR_READONLY)) << client->Message();
    int read = 0, rc = 0;
    while ((rc = esql.fetch(&*client, "c", FETCH_RELATIVE, 1, out.get(), nullptr, 0)) == 0) {
      // With rows in insertion order, n equals the count of rows read so far.
      EXPECT_EQ(++read, *static_cast<int32_t*>(out[0].sqldata)) << c.what;
      if (read == c.readBefore) {
        if (c.close) break;
        Exec("insert into kept values (2)");
      }
    }
    if (!c.close) {
      // The 299 rows before n = 300 come back; the fetch of row 300 fails.
      EXPECT_EQ(299, read) << c.what << ": every row before the failing one";
      EXPECT_GT(0, rc) << c.what;
      EXPECT_NE(std::string::npos, client->Message().find("division by zero")) << c.what << ": " << client->Message();
    }
    esql.close(&*client, "c");
    esql.dropstmt(&*client, nullptr, "VDB", &n);
    Exec("insert into kept values (3)");
    Exec("commit");
    // kept receives 1 before each case and 3 after it, plus 2 only when a statement ran mid-read:
    // 1 + 2 + 3 = 6, or 1 + 3 = 4.
    EXPECT_EQ(c.readBefore > 0 && !c.close ? "6" : "4", Value("select sum(k) from kept")) << c.what;
    // Emptying and committing reset kept for the next case.
    Exec("delete from kept");
    Exec("commit");
  }
}

// Records each server found as its name and address joined by a space, and returns 1 for each one.
int LocateOne(SQLCA*, const a_server_address* rec, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(std::string(rec->name) + " " + rec->address);
  return 1;
}

TEST_F(PgClientTest, ServiceCallsAnswerForTheNetworkServer) {
  const std::string port = std::to_string(server->Port());
  // Bound here by name rather than by Library.
  auto ping = lib.Bind<db_string_ping_server_fn>("db_string_ping_server");
  auto locate = lib.Bind<db_locate_servers_fn>("db_locate_servers");
  auto property = lib.Bind<db_get_property_fn>("db_get_property");
  Client other(lib);
  EXPECT_EQ(0, ping(&other, ("LINKS=tcpip(host=127.0.0.1;port=" + port + ")").c_str(), 0)) << other.Message();
  EXPECT_EQ(0, ping(&other, server->ConnectString(database).c_str(), 1)) << other.Message();
  // A wrong password gives -103, as it does on connect.
  EXPECT_EQ(-103, ping(&other, ("UID=dba;PWD=wrong;LINKS=tcpip(host=127.0.0.1;port=" + port + ")").c_str(), 1));
  // Nothing listens on port 1, so the ping gives -100, as a refused connect does.
  EXPECT_EQ(-100, ping(&other, "LINKS=tcpip(host=127.0.0.1;port=1)", 0));

  // The server of the connection: its name is the host, its address host:port.
  EXPECT_EQ(0, lib.db_find_engine(&other, "127.0.0.1")) << other.Message();
  std::vector<std::string> found;
  locate(&other, &LocateOne, &found);
  EXPECT_NE(found.end(), std::find(found.begin(), found.end(), "127.0.0.1 127.0.0.1:" + port));
  char address[64] = {};
  // Here a return of 1 counts as success; the address comes back as host:port.
  EXPECT_EQ(1, property(&*client, DB_PROP_SERVER_ADDRESS, address, sizeof address)) << client->Message();
  EXPECT_EQ("127.0.0.1:" + port, std::string(address));
}

}  // namespace
}  // namespace dblibtest

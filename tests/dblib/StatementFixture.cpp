/*
 * Binds the library's statement entry points and wraps SQLDA allocation and freeing for the tests.
 * StatementTest connects in SetUp and drops the client in TearDown. Query chains the calls in
 * order: prepare, declare and open, describe twice, retype the columns as strings, Fill, fetch
 * until not found, then close and drop.
 */
#include "StatementFixture.h"

namespace dblibtest {

StatementEntries::StatementEntries(const Library& lib) {
// BIND(prepare, dbpp_prepare) expands to prepare = lib.Bind<dbpp_prepare_fn>("dbpp_prepare").
#define BIND(field, name) field = lib.Bind<name##_fn>(#name)
  BIND(prepare, dbpp_prepare);
  BIND(dropstmt, dbpp_dropstmt);
  BIND(describe, dbpp_describe);
  BIND(describe_cursor, dbpp_describe_cursor);
  BIND(describe_names, dbpp_describe_names);
  BIND(declare, dbpp_declare);
  BIND(open, dbpp_open);
  BIND(fetch, dbpp_fetch);
  BIND(fetch_array, dbpp_fetch_array);
  BIND(get_data, dbpp_get_data);
  BIND(put_into, dbpp_put_into);
  BIND(update, dbpp_update);
  BIND(del, dbpp_delete);
  BIND(resume, dbpp_resume);
  BIND(close, dbpp_close);
  BIND(explain, dbpp_explain);
  BIND(execute_into, dbpp_execute_into);
#undef BIND
}

// indicators chooses alloc_sqlda or alloc_sqlda_noind; a null result throws.
Da::Da(const Library& lib, int entries, bool indicators)
    : lib_(lib), da_(indicators ? lib.alloc_sqlda(entries) : lib.alloc_sqlda_noind(entries)) {
  if (!da_) throw std::runtime_error("alloc_sqlda failed");
}

// The free call matches Fill: a filled descriptor goes through free_filled_sqlda.
Da::~Da() {
  if (filled_)
    lib_.free_filled_sqlda(da_);
  else
    lib_.free_sqlda(da_);
}

// Sets only type and length; it must come before Fill, which sizes the buffers from them.
Da& Da::Entry(int i, int16_t type, uint16_t length) {
  da_->sqlvar[i].sqltype = type;
  da_->sqlvar[i].sqllen = length;
  return *this;
}

Da& Da::Fill() {
  if (!lib_.fill_sqlda(da_)) throw std::runtime_error("fill_sqlda failed");
  filled_ = true;
  return *this;
}

// Reads sqldata as a terminated string, so the entry must be a filled DT_STRING.
std::string Da::Text(int i) const { return static_cast<const char*>(da_->sqlvar[i].sqldata); }

void StatementTest::SetUp() {
  BackendTest::SetUp();
  // A skipped or failed base setup returns early, leaving client null.
  if (IsSkipped() || HasFatalFailure()) return;
  connect = ConnectString();
  client = Connect();
}

std::string StatementTest::Beside(const std::string& sql) {
  if (!OnPostgres()) return Sqlite3Cli(db, sql);
  // The extra connection is closed when other goes out of scope on return.
  auto other = Connect();
  return Query(sql, *other);
}

std::string StatementTest::Query(const std::string& sql, Client& c) {
  int16_t s = 0;
  int32_t rc = esql.prepare(&c, nullptr, "VDB", &s, sql.c_str(), nullptr, 1);
  if (rc < 0) return "code " + std::to_string(rc);
  rc = OpenCursor("rows", s, CUR_READONLY, nullptr, std::addressof(c));
  if (rc < 0) return "code " + std::to_string(rc);
  // Described once open: a procedure's result set is known only then.
  Da probe(lib, 0);
  esql.describe_cursor(&c, "rows", probe.get(), DESCRIBE_SELECT_LIST);
  Da out(lib, probe.get()->sqld);
  esql.describe_cursor(&c, "rows", out.get(), DESCRIBE_SELECT_LIST);
  // Every column is retyped as a nullable 400-byte string, so every value is fetched as text.
  for (int i = 0; i < out.get()->sqld; ++i) out.Entry(i, DT_STRING | DT_NULLABLE, 400);
  out.Fill();
  std::string text;
  while ((rc = esql.fetch(&c, "rows", FETCH_RELATIVE, 1, out.get(), nullptr, 0)) == 0) {
    if (!text.empty()) text += "\n";
    // A negative indicator marks null, which prints as nothing, e.g. "ann|" for a null second
    // value.
    for (int i = 0; i < out.get()->sqld; ++i) text += (i ? "|" : "") + (out.Ind(i) < 0 ? "" : out.Text(i));
  }
  esql.close(&c, "rows");
  esql.dropstmt(&c, nullptr, "VDB", &s);
  // Only SQLE_NOTFOUND ends normally. The early returns above skip close and dropstmt.
  return rc == SQLE_NOTFOUND ? text : "code " + std::to_string(rc);
}

void StatementTest::TearDown() {
  client.reset();
  DbLibTest::TearDown();
}

std::unique_ptr<Client> StatementTest::Connect() {
  auto c = std::make_unique<Client>(lib);
  // Throws rather than asserting, so it can also be used outside a test body.
  if (c->Connect(connect) != 0) throw std::runtime_error("connect failed: " + c->Message());
  return c;
}

void StatementTest::Exec(const std::string& sql) {
  // The fatal failure returns only from Exec. Callers continue unless they check HasFatalFailure,
  // as the SetUp overrides do.
  ASSERT_EQ(0, client->Exec(sql)) << sql << ": " << client->Message();
}

int16_t StatementTest::Prepare(const std::string& sql, Client& c) {
  int16_t number = 0;
  EXPECT_EQ(0, esql.prepare(&c, nullptr, "VDB", &number, sql.c_str(), nullptr, 1)) << sql << ": " << c.Message();
  return number;
}

// A null c means the test's own client; declare and open get the same flags.
int32_t StatementTest::OpenCursor(const char* name, int16_t number, uint32_t flags, SQLDA* bind, Client* c) {
  Client& cl = c ? *c : *client;
  int32_t rc = esql.declare(&cl, name, nullptr, "VDB", &number, flags);
  if (rc < 0) return rc;
  return esql.open(&cl, name, nullptr, "VDB", &number, bind, nullptr, 0, flags);
}

void StatementTest::NumberedRows(int count) {
  Exec("create table t(n int not null primary key, s varchar(40))");
  // The recursive query counts i from 1 to count, inserting (i, 'row i'), and the commit makes the
  // rows durable.
  Exec("with recursive r(i) as (select 1 union all select i + 1 from r where i < " + std::to_string(count) +
       ") insert into t select i, 'row ' || i from r");
  Exec("commit");
}

}  // namespace dblibtest

// Server callbacks, cancel from a second thread, server and debug messages.
#include "BackendFixture.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace dblibtest {
namespace {

// What the callbacks saw; one recorder per test, reached through a global
// because the library's callbacks carry no user value.
struct Recorder {
  // Guards events: Add can run on a worker thread while a test thread runs a request.
  std::mutex mu;
  std::vector<std::string> events;
  // Atomic because OnWait counts on the request's thread while the test thread polls the count to
  // time its cancel.
  std::atomic<int> waits{0};
  Library* lib = nullptr;
  // When set, OnWait cancels the very request it is called for, through lib, which SetUp points at
  // the fixture's Library.
  bool cancelOnWait = false;
  void Add(std::string e) {
    std::lock_guard lock(mu);
    events.push_back(std::move(e));
  }
};
// Set in SetUp and cleared in TearDown. The callbacks dereference it unchecked, so they may only
// fire while a test runs.
Recorder* gRecorder = nullptr;

void OnStart(SQLCA*) { gRecorder->Add("start"); }
void OnFinish(SQLCA*) { gRecorder->Add("finish"); }
void OnWait(SQLCA* ca) {
  ++gRecorder->waits;
  if (gRecorder->cancelOnWait) gRecorder->lib->db_cancel_request(ca);
}
// The text is taken as length bytes of msg. For example, type 1, code 0 and "careful" become
// "message 1 0 careful".
void OnMessage(SQLCA*, uint8_t type, int32_t code, uint16_t length, const char* msg) {
  gRecorder->Add("message " + std::to_string(type) + " " + std::to_string(code) + " " +
                 std::string(msg, length));
}
void OnDebug(SQLCA*, const char* text) { gRecorder->Add(std::string("debug ") + text); }

// Casts any callback to the library's one generic pointer type, so each registration must itself
// pair a function with the index whose arguments it takes.
template <class F>
db_any_callback_fn Fn(F f) {
  return reinterpret_cast<db_any_callback_fn>(f);
}

// A query that runs until it is cancelled (several seconds otherwise).
const char* kLongQuery =
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 300000000) "
    "select count(*) from c";

class CallbackTest : public BackendTest {
 protected:
  // The base SetUp runs first and may skip the test; the global is pointed at this test's recorder
  // only afterwards.
  void SetUp() override {
    BackendTest::SetUp();
    rec.lib = &lib;
    gRecorder = &rec;
  }
  // The global is cleared only after the base teardown, so callbacks fired during that teardown
  // still find the recorder.
  void TearDown() override {
    DbLibTest::TearDown();
    gRecorder = nullptr;
  }
  Library lib;
  Recorder rec;
};

TEST_P(CallbackTest, StartAndFinishBracketEveryRequest) {
  Client a(lib);
  ASSERT_EQ(0, a.Connect(ConnectString()));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_START, Fn(OnStart)));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_FINISH, Fn(OnFinish)));
  EXPECT_EQ(0, a.Exec("create table t(a integer)"));
  EXPECT_EQ(-141, a.Exec("insert into nosuch values(1)"));
  // Each request gets its own start and finish, the failing insert (-141) as well.
  EXPECT_EQ((std::vector<std::string>{"start", "finish", "start", "finish"}), rec.events);
  // Registering null removes only the start callback; the commit then records "finish" alone.
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_START, nullptr));
  rec.events.clear();
  EXPECT_EQ(0, lib.dbpp_commit(&a, 0));
  EXPECT_EQ((std::vector<std::string>{"finish"}), rec.events);
}

TEST_P(CallbackTest, UnknownCallbackIndexIsRefused) {
  Client a(lib);
  // The client is never connected here: an index is checked at registration, before any connection
  // exists.
  for (int index : {-1, 3, 4, 5, 6, 10, 1000})
    EXPECT_EQ(SQLE_CALLBACK_INVALID, lib.db_register_a_callback(&a, index, Fn(OnStart))) << index;
}

TEST_P(CallbackTest, CancelFromSecondThreadEndsLongQuery) {
  Client a(lib);
  ASSERT_EQ(0, a.Connect(ConnectString()));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_WAIT, Fn(OnWait)));
  // Nothing is working before the first request.
  EXPECT_EQ(0, lib.db_is_working(&a));
  std::atomic<int32_t> result{1};
  // The query runs on a worker thread. The test thread cancels only after a wait callback proves
  // the query is inside its request; a cancel sent earlier would have no request to end.
  std::thread worker([&] { result = a.Exec(kLongQuery); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Cancelled once a wait callback showed that the query is under way.
  while (rec.waits.load() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(rec.waits.load(), 1) << "no wait callback within the deadline";
  // While the worker is held in the query, the connection reports itself as working.
  EXPECT_EQ(1, lib.db_is_working(&a));
  EXPECT_EQ(0, lib.db_cancel_request(&a));
  worker.join();
  EXPECT_EQ(SQLE_INTERRUPTED, result.load());
  // The interrupt also lands in the connection's SQLCA, with SQLSTATE 57014.
  EXPECT_EQ(SQLE_INTERRUPTED, a.ca.sqlcode);
  EXPECT_STREQ("57014", a.ca.sqlstate);
  EXPECT_GE(rec.waits.load(), 1);
  EXPECT_EQ(0, lib.db_is_working(&a));
  // The connection goes on working.
  EXPECT_EQ(0, a.Exec("select 1"));
}

TEST_P(CallbackTest, WaitCallbackMayCancelItsRequest) {
  Client a(lib);
  ASSERT_EQ(0, a.Connect(ConnectString()));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_WAIT, Fn(OnWait)));
  rec.cancelOnWait = true;
  // The first wait callback cancels, so the long query ends at once and exactly one wait is
  // counted.
  EXPECT_EQ(SQLE_INTERRUPTED, a.Exec(kLongQuery));
  EXPECT_EQ(1, rec.waits.load());
}

TEST_P(CallbackTest, ServerMessagesArriveDuringTheirRequest) {
  Client a(lib);
  ASSERT_EQ(0, a.Connect(ConnectString()));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_START, Fn(OnStart)));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_FINISH, Fn(OnFinish)));
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_MESSAGE, Fn(OnMessage)));
  // Each statement is paired with the event it must yield. Type words info, warning, action and
  // status give 0 to 3, and no type word gives 0. Keywords need not be lowercase, a doubled quote
  // becomes one, and a trailing semicolon is allowed.
  struct Case {
    const char* sql;
    const char* event;
  } cases[] = {
      {"message 'hello' type info to client", "message 0 0 hello"},
      {"MESSAGE 'careful' TYPE WARNING TO CLIENT", "message 1 0 careful"},
      {"message 'do it' type action to client", "message 2 0 do it"},
      {"message 'it''s 50%' type status to client;", "message 3 0 it's 50%"},
      {"message 'plain' to client", "message 0 0 plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Cleared per case, so each message must fall between its own request's start and finish.
    rec.events.clear();
    EXPECT_EQ(0, a.Exec(c.sql));
    EXPECT_EQ((std::vector<std::string>{"start", c.event, "finish"}), rec.events);
  }
  // An unknown type word fails the statement with -131.
  EXPECT_EQ(-131, a.Exec("message 'x' type loud to client"));
  // From here on only the embedded engine, whose vdb_message function has no PostgreSQL
  // counterpart.
  SKIP_ON_POSTGRESQL("server objects: functions");
  rec.events.clear();
  // vdb_message(type, code, text) raises the message from SQL, here type 1 with code 42.
  EXPECT_EQ(0, a.Exec("select vdb_message(1, 42, 'from sql')"));
  EXPECT_EQ((std::vector<std::string>{"start", "message 1 42 from sql", "finish"}), rec.events);
}

TEST_P(CallbackTest, DebugCallbackTracesWhenAsked) {
  Client a(lib);
  // Registered before connecting, so the connect itself can be traced.
  ASSERT_EQ(0, lib.db_register_a_callback(&a, DB_CALLBACK_DEBUG_MESSAGE, Fn(OnDebug)));
  ASSERT_EQ(0, a.Connect(ConnectString()));
  // A connection string without a debug keyword gives no trace at all.
  EXPECT_TRUE(rec.events.empty());  // no trace unless the connection string asks
  ASSERT_EQ(0, lib.db_string_disconnect(&a, nullptr));

  // A wrong password with debug=yes: the failed connect is traced, yet the password given must not
  // show.
  ASSERT_EQ(SQLE_INVALID_LOGON, a.Connect(Login("Secret1") + ";debug=yes;" + Target()));
  // dbg=on turns tracing on as well; con=traced names the connection, and that name must appear in
  // the trace.
  ASSERT_EQ(0, a.Connect(Login() + ";dbg=on;con=traced;" + Target()));
  ASSERT_EQ(0, lib.dbpp_commit(&a, 0));
  ASSERT_EQ(0, lib.db_string_disconnect(&a, nullptr));
  std::string all;
  for (const auto& e : rec.events) {
    // Only the debug callback is registered, so every event must begin with "debug ".
    EXPECT_EQ(0u, e.rfind("debug ", 0));
    all += e + "\n";
  }
  EXPECT_NE(std::string::npos, all.find("Connect failed")) << all;
  EXPECT_NE(std::string::npos, all.find("traced")) << all;
  EXPECT_NE(std::string::npos, all.find("Commit")) << all;
  EXPECT_NE(std::string::npos, all.find("Disconnected")) << all;
  EXPECT_EQ(std::string::npos, all.find("Secret1")) << "passwords never reach the trace";
  // Not even the correct login text, user and password, reaches the trace.
  EXPECT_EQ(std::string::npos, all.find(Login())) << all;
}

INSTANTIATE_BACKENDS(CallbackTest);

}  // namespace
}  // namespace dblibtest

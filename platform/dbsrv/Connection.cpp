/*
 * Runs one client connection over a Store. The Store is either an embedded SQLite handle, in which
 * case db_ is set, or a store given without one, which the comments treat as a network server.
 * Request objects make requests run one at a time by holding requestMu_. Cancel and Drop only set
 * atomic flags and interrupt the store, and the progress handler, busy handler, Wait and
 * ThrowStepError turn those flags into errors inside the running request. On an embedded handle,
 * Step collects the text of each completed change into pendingLog_, and Commit writes that log
 * ahead to the database's TransactionLog before the store commits. CloseHandle tears everything
 * down in a set order and can be called more than once.
 */
#include "dbsrv/Connection.h"

#include "dbsrv/Alerts.h"
#include "dbsrv/Backup.h"
#include "dbsrv/Catalog.h"
#include "dbsrv/Database.h"
#include "dbsrv/Errors.h"
#include "dbsrv/ServerStatement.h"
#include "dbsrv/SharedOptions.h"
#include "dbsrv/SqlSession.h"
#include "dbsrv/SqliteStore.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <strings.h>

#include <memory>

namespace vdbsrv {

namespace {

// Decides whether Step marks access data as changed: leading blanks are skipped, and the text is
// then checked for create, drop or alter, in any case.
bool IsSchemaChange(const char* sql) {
  while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r') ++sql;
  // Most changes are inserts, updates and deletes: one look at the first letter.
  const char first = static_cast<char>(*sql | 0x20);
  if (first != 'c' && first != 'd' && first != 'a') return false;
  return strncasecmp(sql, "create", 6) == 0 || strncasecmp(sql, "drop", 4) == 0 || strncasecmp(sql, "alter", 5) == 0;
}

}  // namespace

// Delegates to the general constructor, then overwrites db_ and access_ with ones tied to the
// handle. A non-null db_ is what later selects the embedded paths in Step, Commit and SetOption.
Connection::Connection(std::shared_ptr<Database> database, sqlite3* handle, uint32_t id, int32_t userId,
                       std::string userName, std::string name)
    : Connection(std::move(database), std::make_unique<SqliteStore>(handle), id, userId, std::move(userName),
                 std::move(name)) {
  db_ = handle;
  access_ = std::make_unique<AccessControl>(handle, userId);
  // SQLite calls the progress handler about every 1000 virtual machine steps, which is how Cancel
  // and Drop stop a running statement.
  sqlite3_progress_handler(db_, 1000, &Connection::ProgressHandler, this);
  sqlite3_busy_handler(db_, &Connection::BusyHandler, this);
  // Every function gets this connection as its user data, so the static callbacks can reach the
  // connection's flags and events.
  sqlite3_create_function_v2(db_, "vdb_message", -1, SQLITE_UTF8, this, &Connection::MessageFunction, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db_, "vdb_waitfor", 1, SQLITE_UTF8, this, &Connection::WaitforFunction, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db_, "vdb_in_range", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this,
                             &Connection::InRangeFunction, nullptr, nullptr, nullptr);
}

// Takes the engine name, engine version, database name and options from the database once, at
// construction.
Connection::Connection(std::shared_ptr<Database> database, std::unique_ptr<Store> store, uint32_t id, int32_t userId,
                       std::string userName, std::string name)
    : database_(std::move(database)),
      store_(std::move(store)),
      db_(nullptr),
      id_(id),
      userId_(userId),
      userName_(std::move(userName)),
      name_(std::move(name)),
      engineName_(database_->EngineName()),
      engineVersion_(database_->EngineVersion()),
      databaseName_(database_->Name()),
      options_(database_->Options()),
      access_(std::make_unique<AccessControl>(nullptr, userId)) {
  store_->OnMessage([this](std::string_view text) { Message(mtInfo, text); });
  // The store's wait callback returns true when the connection has been cancelled or dropped.
  store_->OnWait([this] { return ProgressHandler(this) != 0; });
  // Applies the blocking options to lock waits from the start; SetOption applies them again after
  // each change.
  store_->WaitForLocks(options_.Blocking(), options_.BlockingTimeoutMs());
}

Connection::~Connection() { CloseHandle(); }

void Connection::SetBackup(std::unique_ptr<BackupSession> backup) { backup_ = std::move(backup); }

// Setting alerts_ marks this connection so that CloseHandle releases its id from whichever alert
// service it used.
AlertService& Connection::Alerts() {
  if (database_->IsRemote()) {
    // Only inside a request: the store is there.
    RequireHandle();
    AlertService* remote = store_->Alerts();
    if (!remote) throw ServerError(errNotImplemented, "alerts on this server");
    // alerts_ is set only after the store proved it offers alerts, so a failed call leaves nothing
    // to release.
    alerts_.store(true);
    return *remote;
  }
  alerts_.store(true);
  return database_->Alerts();
}

const WalChangeMark& Connection::ChangeMark() {
  // Created lazily on the current handle and reset in CloseHandle before the store closes.
  if (!changeMark_) changeMark_ = std::make_unique<WalChangeMark>(db_);
  return *changeMark_;
}

SqlSession& Connection::Sql() {
  if (!sql_) sql_ = std::make_unique<SqlSession>(*this);
  return *sql_;
}

// ---- requests ----

Connection::Request::Request(Connection& c) : c_(c) {
  // Checking before the lock keeps a nested request on the same thread from waiting on the mutex
  // it already holds; requests on other threads block here until the running one ends.
  if (c.requestThread_.load() == std::this_thread::get_id())
    throw ServerError(errRuntime, "a request is already running on this connection");
  c.requestMu_.lock();
  c.requestThread_.store(std::this_thread::get_id());
  try {
    // No request starts on a dropped connection, even before its handle is closed.
    if (c.dropped_.load()) throw ServerError(errConnectionTerminated);
    c.RequireHandle();
  } catch (...) {
    c.requestThread_.store(std::thread::id());
    c.requestMu_.unlock();
    throw;
  }
  // A cancel left over from an earlier request must not stop this one.
  c.cancel_.store(false);
  c.hasFunctionError_ = false;
  // requestStart_ is where the busy handler's timeout is measured from, and lastWait_ is what
  // ReportWaiting throttles against.
  c.requestStart_ = c.lastWait_ = std::chrono::steady_clock::now();
  // The release store pairs with the acquire load in Cancel.
  c.working_.store(true, std::memory_order_release);
}

Connection::Request::~Request() {
  c_.working_.store(false, std::memory_order_release);
  // A drop that arrived during the request closes the handle now.
  if (c_.dropped_.load()) c_.CloseHandle();
  c_.requestThread_.store(std::thread::id());
  c_.requestMu_.unlock();
}

void Connection::Cancel() {
  // With no request running there is nothing to cancel, and the flag is not left behind for the
  // next request.
  if (!working_.load(std::memory_order_acquire)) return;
  cancel_.store(true);
  // From inside the request (a wait callback) the progress handler sees the flag.
  if (requestThread_.load() == std::this_thread::get_id()) return;
  // handleMu_ keeps CloseHandle from taking the store away while it is being interrupted.
  std::lock_guard lock(handleMu_);
  if (store_) store_->Interrupt();
}

void Connection::Drop() {
  dropped_.store(true);
  {
    std::lock_guard lock(handleMu_);
    if (store_) store_->Interrupt();
  }
  if (requestThread_.load() == std::this_thread::get_id()) return;  // closed when the request ends
  // When a request on another thread holds requestMu_, that request's destructor sees dropped_ and
  // closes the handle; otherwise the handle is closed here.
  if (requestMu_.try_lock()) {
    CloseHandle();
    requestMu_.unlock();
  }
}

void Connection::Close() {
  if (requestThread_.load() == std::this_thread::get_id())
    throw ServerError(errRuntime, "cannot disconnect inside a request");
  // Waits for a request on another thread to end before closing.
  std::lock_guard request(requestMu_);
  CloseHandle();
}

void Connection::RequireHandle() const {
  // A missing store means closed: a dropped connection reports termination, and any other reports
  // not connected.
  if (!store_) throw ServerError(dropped_.load() ? errConnectionTerminated : errNotConnected);
}

void Connection::CloseHandle() {
  // Everything that uses the handle goes before the store does.
  backup_.reset();
  sql_.reset();  // its SQLite statements go before the handle
  logMark_.reset();
  changeMark_.reset();  // unmapped while the handle still holds the index open
  access_->Release();
  std::unique_ptr<Store> store;
  {
    // Only the pointer under the lock: closing takes the store's own mutex.
    std::lock_guard lock(handleMu_);
    std::swap(store, store_);
    db_ = nullptr;
  }
  // A second call finds no store and stops here.
  if (!store) return;
  // exchange makes sure the connection's alerts are released at most once.
  if (alerts_.exchange(false)) {
    if (!database_->IsRemote())
      database_->Alerts().ReleaseConnection(id_);
    else if (AlertService* remote = store->Alerts())
      remote->ReleaseConnection(id_);
  }
  // Closing with an open transaction rolls it back.
  store.reset();
  inTransaction_.store(false);
  pendingLog_.Clear();
}

bool Connection::Interrupted() { return cancel_.load() || dropped_.load(); }

void Connection::ReportWaiting() {
  auto now = std::chrono::steady_clock::now();
  // Reports to the events at most once per kWaitInterval, whatever the number of callers.
  if (now - lastWait_ < kWaitInterval) return;
  lastWait_ = now;
  if (events_) events_->RequestWaiting();
}

int Connection::ProgressHandler(void* self) {
  auto* c = static_cast<Connection*>(self);
  // A nonzero result makes SQLite abandon the statement as interrupted; the flags are checked
  // again because ReportWaiting's callback may cancel.
  if (c->Interrupted()) return 1;
  c->ReportWaiting();
  return c->Interrupted() ? 1 : 0;
}

int Connection::BusyHandler(void* self, int /*count*/) {
  auto* c = static_cast<Connection*>(self);
  // Returning 0 makes SQLite give up with a busy error, and returning 1 makes it retry.
  if (!c->options_.Blocking() || c->Interrupted()) return 0;
  int timeout = c->options_.BlockingTimeoutMs();
  // The timeout counts from the start of the request, not from the first busy call; with a 2000 ms
  // timeout and a request already 1500 ms old, there are about 500 ms of retries left. A timeout
  // of 0 or less waits until the request is interrupted.
  if (timeout > 0 && std::chrono::steady_clock::now() - c->requestStart_ >= std::chrono::milliseconds(timeout))
    return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  c->ReportWaiting();
  return c->Interrupted() ? 0 : 1;
}

void Connection::InRangeFunction(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  // Only integer values are checked; any other value passes through unchanged. vdb_in_range(300,
  // 0, 255) fails with the message for 300.
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    const sqlite3_int64 i = sqlite3_value_int64(v);
    if (i < sqlite3_value_int64(argv[1]) || i > sqlite3_value_int64(argv[2])) {
      auto* c = static_cast<Connection*>(sqlite3_user_data(ctx));
      const Error e = MakeError(errValueOutOfRange, std::to_string(i));
      // The saved error makes ThrowStepError report this error rather than the store's own.
      c->SetFunctionError(e);
      sqlite3_result_error(ctx, e.message.c_str(), -1);
      return;
    }
  }
  sqlite3_result_value(ctx, v);
}

void Connection::MessageFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // vdb_message(text) or vdb_message(type, text) or vdb_message(type, code, text)
  auto* c = static_cast<Connection*>(sqlite3_user_data(ctx));
  if (argc < 1 || argc > 3) {
    sqlite3_result_error(ctx, "vdb_message takes 1 to 3 arguments", -1);
    return;
  }
  // The text is always the last argument; the type defaults to mtInfo and the code to 0.
  int type = argc >= 2 ? sqlite3_value_int(argv[0]) : mtInfo;
  int code = argc == 3 ? sqlite3_value_int(argv[1]) : 0;
  sqlite3_value* textValue = argv[argc - 1];
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(textValue));
  std::string_view msg(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(textValue)));
  c->Message(static_cast<MessageType>(type & 0xff), msg, code);
  sqlite3_result_null(ctx);
}

void Connection::WaitforFunction(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
  auto* c = static_cast<Connection*>(sqlite3_user_data(ctx));
  try {
    // A cancel or drop during the wait becomes SQLITE_INTERRUPT, which ThrowStepError turns into
    // the matching server error.
    c->Wait(std::chrono::milliseconds(sqlite3_value_int64(argv[0])));
    sqlite3_result_null(ctx);
  } catch (const ServerError&) {
    sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
  }
}

void Connection::Wait(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (Interrupted()) break;
    // Sleeps in slices of at most 10 ms, so a cancel is noticed within about one slice.
    std::this_thread::sleep_for(
        std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10), end - std::chrono::steady_clock::now()));
    ReportWaiting();
  }
  // A drop is reported in preference to a cancel, both here and in ThrowStepError and
  // CheckWaiting.
  if (dropped_.load()) throw ServerError(errConnectionTerminated);
  if (cancel_.load()) throw ServerError(errInterrupted);
}

void Connection::CheckWaiting() {
  if (dropped_.load()) throw ServerError(errConnectionTerminated);
  if (cancel_.load()) throw ServerError(errInterrupted);
  ReportWaiting();
}

void Connection::Message(MessageType type, std::string_view text, int32_t code) {
  if (events_) events_->ServerMessage(type, code, text);
}

// ---- execution ----

void Connection::ThrowStepError(int rc) {
  if (dropped_.load()) throw ServerError(errConnectionTerminated);
  // Only the primary result code is compared; the low byte drops the extended code.
  if ((rc & 0xff) == kStoreInterrupted) throw ServerError(errInterrupted);
  Error e;
  if (hasFunctionError_) {
    e = std::move(functionError_);
    hasFunctionError_ = false;
  } else {
    e = store_->ErrorOf(rc);
  }
  // The store rolled back on its own (disk full, I/O): the transaction is gone.
  if (inTransaction_.load() && !store_->InTransaction()) {
    inTransaction_.store(false);
    pendingLog_.Clear();
  }
  throw ServerError(std::move(e));
}

void Connection::BeginTransaction() {
  int rc = store_->Begin(options_.IsolationLevel());
  if (rc != kStoreOk) ThrowStepError(rc);
  inTransaction_.store(true);
}

void Connection::BeginWrite() {
  RequireHandle();
  if (!inTransaction_.load() && !store_->InTransaction()) BeginTransaction();
}

int Connection::Step(sqlite3_stmt* statement, std::span<const SqlValue> bound) {
  SqliteStatement view(statement, false);
  return Step(view, bound);
}

int Connection::Step(StoreStatement& statement, std::span<const SqlValue> bound) {
  RequireHandle();
  // A change, or an isolation level of 2 or more, opens a transaction, but never for a statement
  // already part-way through its rows.
  bool changes = !statement.ReadOnly();
  if (!inTransaction_.load() && (changes || options_.IsolationLevel() >= 2) && !store_->InTransaction() &&
      !statement.Busy())
    BeginTransaction();
  int rc = statement.Step();
  if (rc == kStoreRow) return rc;
  if (rc == kStoreDone) {
    // The transaction log is the embedded database's.
    if (changes && db_) {
      const char* sql = statement.Text();
      // A changed schema may have changed what belongs to whom.
      if (sql && IsSchemaChange(sql)) access_->Changed();
      // The statement's own text when nothing is bound; its text and values
      // when the caller gave them; else the store's text with the values as
      // literals.
      const int parameters = statement.ParameterCount();
      if (parameters == 0) {
        if (sql) pendingLog_.AddText(sql);
      } else if (sql && bound.size() == static_cast<size_t>(parameters)) {
        pendingLog_.AddBound(sql, bound);
      } else {
        pendingLog_.AddText(statement.ExpandedText());
      }
    }
    return rc;
  }
  ThrowStepError(rc);
}

int64_t Connection::ExecuteImmediate(std::string_view sql) {
  RequireHandle();
  int64_t rows = 0;
  const char* pos = sql.data();
  const char* end = sql.data() + sql.size();
  while (pos < end) {
    // Statements the connection handles itself come one per text.
    if (auto own = ParseServerStatement(std::string_view(pos, static_cast<size_t>(end - pos)))) {
      switch (own->kind) {
        case sskCommit: Commit(); break;
        case sskRollback: Rollback(); break;
        case sskBegin:
          if (!inTransaction_.load()) BeginTransaction();
          break;
        case sskSetOption: SetOption(own->name, own->value, own->isPublic); break;
        case sskMessage: Message(own->messageType, own->text); break;
        case sskCreateDatabase: CreateDatabase(own->text); break;
      }
      return 0;
    }
    StatementPtr st;
    const char* tail = nullptr;
    int rc;
    {
      const std::string_view rest(pos, static_cast<size_t>(end - pos));
      // The Checked guard covers only the prepare of the rest of the text.
      AccessControl::Checked checked(*access_, rest);
      rc = store_->Prepare(rest, st, &tail);
    }
    if (rc != kStoreOk) ThrowStepError(rc);
    // If SQLite gives no tail or one that does not move forward, the rest of the text counts as
    // used, so the loop always ends.
    if (!tail || tail <= pos) tail = end;
    pos = tail;
    if (!st) continue;  // blanks or a comment
    while (Step(*st) == kStoreRow) {
    }
    // The count returned is that of the last statement that ran.
    rows = store_->Changes();
  }
  return rows;
}

void Connection::SetOption(std::string_view name, std::string_view value, bool isPublic) {
  RequireHandle();
  // On an embedded handle, only a DBA may set a PUBLIC option.
  if (isPublic && db_) {
    // PUBLIC settings apply to every user's connection.
    access_->RequireDba("set option public");
  } else if (isPublic) {
    // A network server keeps them for the connections of every machine.
    std::string key;
    std::string stored = options_.Checked(name, value, true, key);
    WriteSharedOption(*store_, key, stored);
  }
  options_.Set(name, value, isPublic);
  // The blocking options may have just changed, so the store's lock waits are set again.
  store_->WaitForLocks(options_.Blocking(), options_.BlockingTimeoutMs());
}

// ---- transactions ----

void Connection::Commit() {
  RequireHandle();
  // With no open transaction, a commit only clears what the connection tracked.
  if (!store_->InTransaction()) {
    inTransaction_.store(false);
    pendingLog_.Clear();
    return;
  }
  if (!db_) {
    // A network server keeps its own log.
    int rc = store_->Commit();
    // Cleared before the result is checked, so a failed network commit also counts as ending the
    // transaction.
    inTransaction_.store(false);
    if (rc != kStoreOk) ThrowStepError(rc);
    return;
  }
  TransactionLog& log = database_->Log();
  // Holding the log mutex from the write-ahead until the commit stops connections that share the
  // database's log from interleaving their commits.
  std::lock_guard lock(log.Mutex());
  if (!pendingLog_.Empty()) {
    // Nothing commits that the log lacks: its record is on disk first.
    uint64_t record = 0;
    try {
      record = log.WriteAhead(pendingLog_);
    } catch (...) {
      // The error says the transaction was rolled back; so it is.
      store_->Rollback();
      inTransaction_.store(false);
      pendingLog_.Clear();
      throw;
    }
    // The log record is marked in the database inside the transaction being committed, and the
    // commit runs only if that marking worked; on any failure the record is abandoned.
    int rc = TransactionLog::MarkCommitted(db_, record, &logMark_);
    if (rc == kStoreOk) rc = store_->Commit();
    if (rc != kStoreOk) {
      log.Abandon();
      ThrowStepError(rc);
    }
    log.Committed();
  } else {
    int rc = store_->Commit();
    if (rc != kStoreOk) ThrowStepError(rc);
  }
  inTransaction_.store(false);
  pendingLog_.Clear();
}

void Connection::Rollback() {
  RequireHandle();
  // A rollback can undo schema changes, so the access data is marked as changed first.
  access_->Changed();
  if (store_->InTransaction()) {
    int rc = store_->Rollback();
    if (rc != kStoreOk) ThrowStepError(rc);
  }
  inTransaction_.store(false);
  pendingLog_.Clear();
}

}  // namespace vdbsrv

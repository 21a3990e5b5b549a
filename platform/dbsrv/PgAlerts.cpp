/*
 * Implements the alert service over PostgreSQL with one shared instance per host, port, database
 * and user, found through a registry of weak pointers in For. The constructor opens a statement
 * connection, makes the two tables if needed, then opens a listener connection driven by its own
 * thread. Every public call takes mu_ and runs one parameterised statement through Run, which
 * reconnects and re-owns subscribers when the server dropped the connection. Receive alternates
 * Take with waits on signal_, which ListenLoop wakes through Wake by raising generation_. The
 * destructor stops the thread through an eventfd and then deletes the rows this session still
 * owns.
 */
#include "dbsrv/PgAlerts.h"

#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/PgStore.h"

#include <libpq-fe.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace vdbsrv {

namespace {

// Taken while the tables are made, so that two first connections make them once.
constexpr const char* kMakeLock = "SELECT pg_catalog.pg_advisory_xact_lock(7451392019276404)";

// to_regclass yields NULL for a missing relation, so the result is 't' only when both tables
// exist; EnsureTables asks before and after taking the lock.
constexpr const char* kTablesThere =
    "SELECT pg_catalog.to_regclass('vdbsys.vdbsys_alert_subscriber') IS NOT NULL"
    " AND pg_catalog.to_regclass('vdbsys.vdbsys_alert_message') IS NOT NULL";

// All statements are sent in one PQexec inside EnsureTables' transaction; the grants to PUBLIC let
// a service of any role read and write both tables and draw handles and message ids.
constexpr const char* kTables = R"(
SET LOCAL client_min_messages = warning;
CREATE TABLE IF NOT EXISTS vdbsys.vdbsys_alert_subscriber (
  handle serial PRIMARY KEY, names bytea[] NOT NULL, owner integer NOT NULL,
  server_start timestamptz NOT NULL, connection bigint NOT NULL, stopped boolean NOT NULL DEFAULT false);
CREATE TABLE IF NOT EXISTS vdbsys.vdbsys_alert_message (
  msg_id bigserial PRIMARY KEY, handle integer NOT NULL, msg_key bytea NOT NULL, msg_name bytea NOT NULL,
  msg bytea NOT NULL, msg_param integer NOT NULL);
CREATE INDEX IF NOT EXISTS vdbsys_alert_message_handle ON vdbsys.vdbsys_alert_message (handle, msg_id);
GRANT SELECT, INSERT, UPDATE, DELETE ON vdbsys.vdbsys_alert_subscriber, vdbsys.vdbsys_alert_message TO PUBLIC;
GRANT USAGE ON SEQUENCE vdbsys.vdbsys_alert_subscriber_handle_seq, vdbsys.vdbsys_alert_message_msg_id_seq TO PUBLIC;
)";

// A subscriber whose process's server session still runs.
#define VDB_ALERT_LIVE                                                    \
  "(s.server_start = pg_catalog.pg_postmaster_start_time() AND s.owner IN " \
  "(SELECT a.pid FROM pg_catalog.pg_stat_activity a))"

// Subscribers of processes that are gone go, with their messages; the new
// one is added unless the database holds the most it may.
constexpr const char* kSubscribe =
    "WITH gone AS (DELETE FROM vdbsys.vdbsys_alert_subscriber s WHERE NOT " VDB_ALERT_LIVE " RETURNING s.handle),"
    " dropped AS (DELETE FROM vdbsys.vdbsys_alert_message m WHERE m.handle IN (SELECT handle FROM gone))"
    " INSERT INTO vdbsys.vdbsys_alert_subscriber (names, owner, server_start, connection)"
    " SELECT ARRAY(SELECT pg_catalog.decode(k, 'hex') FROM pg_catalog.unnest(pg_catalog.string_to_array($1, ',')) k),"
    " pg_catalog.pg_backend_pid(), pg_catalog.pg_postmaster_start_time(), $2::bigint"
    " WHERE (SELECT count(*) FROM vdbsys.vdbsys_alert_subscriber) - (SELECT count(*) FROM gone) < $3::bigint"
    " RETURNING handle";

// Yields one row only when the handle existed, which Unsubscribe turns into alOk; the notice wakes
// receivers, whose next look then finds no handle.
constexpr const char* kUnsubscribe =
    "WITH d AS (DELETE FROM vdbsys.vdbsys_alert_subscriber WHERE handle = $1::integer RETURNING handle),"
    " m AS (DELETE FROM vdbsys.vdbsys_alert_message WHERE handle IN (SELECT handle FROM d))"
    " SELECT pg_catalog.pg_notify('vdbsys_alert', '') FROM d";

// One statement: the receivers, their rows, and the notice when there are any.
constexpr const char* kSend =
    "WITH r AS (SELECT s.handle FROM vdbsys.vdbsys_alert_subscriber s"
    " WHERE pg_catalog.decode($1, 'hex') = ANY (s.names) AND " VDB_ALERT_LIVE "),"
    " i AS (INSERT INTO vdbsys.vdbsys_alert_message (handle, msg_key, msg_name, msg, msg_param)"
    " SELECT handle, pg_catalog.decode($1, 'hex'), pg_catalog.decode($2, 'hex'), pg_catalog.decode($3, 'hex'),"
    " $4::integer FROM r RETURNING handle)"
    " SELECT (SELECT count(*) FROM i), (SELECT pg_catalog.pg_notify('vdbsys_alert', '') FROM i LIMIT 1)";

// Removes the waiting messages of that name for every subscriber; Clear reports alNoMessages when
// no row was deleted.
constexpr const char* kClear =
    "DELETE FROM vdbsys.vdbsys_alert_message WHERE msg_key = pg_catalog.decode($1, 'hex')";

// Sets a flag that kTake reads and resets; a missing handle gives no row and so alInvalidHandle.
constexpr const char* kStop =
    "UPDATE vdbsys.vdbsys_alert_subscriber SET stopped = true WHERE handle = $1::integer"
    " RETURNING pg_catalog.pg_notify('vdbsys_alert', '')";

// One look for a receive: whether the handle exists, whether a stop was
// waiting (used up now), else the oldest message, taken by one receiver only.
constexpr const char* kTake =
    "WITH s AS (SELECT stopped FROM vdbsys.vdbsys_alert_subscriber WHERE handle = $1::integer),"
    " st AS (UPDATE vdbsys.vdbsys_alert_subscriber SET stopped = false WHERE handle = $1::integer AND stopped"
    " RETURNING 1),"
    " m AS (DELETE FROM vdbsys.vdbsys_alert_message WHERE msg_id = (SELECT msg_id FROM vdbsys.vdbsys_alert_message"
    " WHERE handle = $1::integer AND NOT EXISTS (SELECT 1 FROM s WHERE stopped) ORDER BY msg_id LIMIT 1"
    " FOR UPDATE SKIP LOCKED)"
    " RETURNING pg_catalog.encode(msg_name, 'hex') AS n, pg_catalog.encode(msg, 'hex') AS t, msg_param AS p)"
    " SELECT (SELECT count(*) FROM s), (SELECT count(*) FROM st), m.n, m.t, m.p FROM (SELECT 1) one"
    " LEFT JOIN m ON true";

constexpr const char* kRelease =
    "WITH d AS (DELETE FROM vdbsys.vdbsys_alert_subscriber WHERE owner = pg_catalog.pg_backend_pid()"
    " AND server_start = pg_catalog.pg_postmaster_start_time() AND connection = $1::bigint RETURNING handle)"
    " DELETE FROM vdbsys.vdbsys_alert_message WHERE handle IN (SELECT handle FROM d)";

constexpr const char* kReleaseAll =
    "WITH d AS (DELETE FROM vdbsys.vdbsys_alert_subscriber WHERE owner = pg_catalog.pg_backend_pid()"
    " AND server_start = pg_catalog.pg_postmaster_start_time() RETURNING handle)"
    " DELETE FROM vdbsys.vdbsys_alert_message WHERE handle IN (SELECT handle FROM d)";

// After the statement connection was made again: its subscribers follow it.
constexpr const char* kReown =
    "UPDATE vdbsys.vdbsys_alert_subscriber SET owner = pg_catalog.pg_backend_pid() WHERE owner = $1::integer"
    " AND server_start = pg_catalog.pg_postmaster_start_time()";

#undef VDB_ALERT_LIVE

// Bytes as hexadecimal digits (decode(..., 'hex') on the server): every
// value travels as ASCII, whatever its encoding.
std::string Hex(std::string_view bytes) {
  // High nibble first, in lower-case digits: the bytes "AB" (0x41, 0x42) become "4142".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Any character other than a hex digit counts as 0; the server's encode(..., 'hex') produces
// lower-case digits only.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Reads whole pairs only, so an odd trailing digit is dropped: "4142" gives "AB".
std::string Unhex(const char* hex, size_t n) {
  std::string out;
  out.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2) out += static_cast<char>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1]));
  return out;
}

// The key a name compares by: its ASCII lower case, as hexadecimal digits.
std::string Key(std::string_view name) {
  // Example: "Foo" becomes "foo", then "666f6f"; two names that differ only in ASCII case get the
  // same key.
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Hex(lower);
}

// The server's code with text as its parameter, and in its message.
Error Explained(int32_t code, const std::string& text) {
  // The text is appended only when MakeError's message does not already contain it, so it appears
  // once.
  Error e = MakeError(code, text);
  if (e.message.find(text) == std::string::npos) e.message.append(": ").append(text);
  return e;
}

std::string TextOf(pg_conn* conn, const PGresult* r) {
  // Prefers the primary message of the result; with no result, as after a failed reconnect, the
  // connection's own error message is used.
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return PgMessageText(primary ? primary : PQerrorMessage(conn));
}

Error ErrorOf(pg_conn* conn, const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string text = TextOf(conn, r);
  // A lost connection maps to errConnectionTerminated whatever the SQLSTATE says; any other
  // failure is mapped from the SQLSTATE, which is empty when unknown.
  if (PQstatus(conn) == CONNECTION_BAD) return Explained(errConnectionTerminated, "alerts: " + text);
  return MapSqlState(state ? state : "", text);
}

}  // namespace

// Owns one PGresult and clears it on destruction; it can be moved but not assigned, so Run can
// return it, and a moved-from Result holds null.
struct PgAlertService::Result {
  PGresult* r = nullptr;
  explicit Result(PGresult* result) : r(result) {}
  Result(Result&& other) noexcept : r(other.r) { other.r = nullptr; }
  Result& operator=(Result&&) = delete;
  ~Result() { PQclear(r); }
  int Rows() const { return PQntuples(r); }
  // PQcmdTuples gives the affected row count as text, and an empty string for statements without
  // one, which atoll reads as 0.
  int64_t Changed() const { return std::atoll(PQcmdTuples(r)); }
  bool Null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
  int64_t Integer(int row, int col) const { return std::atoll(PQgetvalue(r, row, col)); }
  // Columns read this way were hex-encoded by the statement, so unhexing restores the original
  // bytes.
  std::string Bytes(int row, int col) const {
    return Unhex(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
  }
};

// The registry holds weak pointers, so a service ends with its last user and the next call makes a
// new one; the lock is held through construction, so two first callers never make two services.
std::shared_ptr<PgAlertService> PgAlertService::For(pg_conn* conn) {
  // The caller's options, so that the service reaches the same server as
  // the same user in the same way.
  std::vector<std::string> keys, values;
  PQconninfoOption* options = PQconninfo(conn);
  if (!options) throw ServerError(errNoMemory);
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || std::string_view(o->keyword) == "application_name") continue;
    keys.emplace_back(o->keyword);
    values.emplace_back(o->val);
  }
  PQconninfoFree(options);
  keys.emplace_back("application_name");
  values.emplace_back("vantordb alerts");

  const std::string where = std::string(PQhost(conn) ? PQhost(conn) : "") + '\n' + (PQport(conn) ? PQport(conn) : "") +
                            '\n' + (PQdb(conn) ? PQdb(conn) : "") + '\n' + (PQuser(conn) ? PQuser(conn) : "");
  static std::mutex registryMu;
  static std::map<std::string, std::weak_ptr<PgAlertService>> registry;
  std::lock_guard lock(registryMu);
  // operator[] inserts an empty weak pointer for a new key, and lock() of it, or of an expired
  // one, gives null.
  std::shared_ptr<PgAlertService> service = registry[where].lock();
  if (!service) {
    service.reset(new PgAlertService(std::move(keys), std::move(values)));
    registry[where] = service;
  }
  return service;
}

PgAlertService::PgAlertService(std::vector<std::string> keys, std::vector<std::string> values)
    : keys_(std::move(keys)), values_(std::move(values)) {
  // keyPtrs_ and valuePtrs_ point into keys_ and values_, which must not change afterwards; the
  // trailing nulls end the arrays for PQconnectdbParams.
  for (size_t i = 0; i < keys_.size(); ++i) {
    keyPtrs_.push_back(keys_[i].c_str());
    valuePtrs_.push_back(values_[i].c_str());
  }
  keyPtrs_.push_back(nullptr);
  valuePtrs_.push_back(nullptr);
  try {
    work_ = Open();
    workPid_ = PQbackendPID(work_);
    EnsureTables();
    // Listening before the first look at the tables: no notice is missed.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) throw ServerError(errNoMemory);
    listen_ = Open();
    Result r(PQexec(listen_, "LISTEN vdbsys_alert"));
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw ServerError(ErrorOf(listen_, r.r));
    listening_ = true;
    listener_ = std::thread([this] { ListenLoop(); });
  } catch (...) {
    // A constructor that throws gets no destructor call, so whatever connections and eventfd were
    // made are released here.
    if (listen_) PQfinish(listen_);
    if (work_) PQfinish(work_);
    if (stopFd_ >= 0) ::close(stopFd_);
    throw;
  }
}

PgAlertService::~PgAlertService() {
  const uint64_t one = 1;
  // The eventfd becomes readable, which ends ListenLoop's poll; listen_ is closed only after the
  // join, since the thread alone uses it.
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  listener_.join();
  ::close(stopFd_);
  if (listen_) PQfinish(listen_);
  // Subscribers that a connection did not release (it never closed) go now.
  if (PQstatus(work_) == CONNECTION_OK) PQclear(PQexecParams(work_, kReleaseAll, 0, nullptr, nullptr, nullptr, nullptr, 0));
  PQfinish(work_);
}

pg_conn* PgAlertService::Open() const {
  // PQconnectdbParams returns null only when it cannot allocate; other failures come back as a
  // connection in CONNECTION_BAD, which is finished before throwing.
  pg_conn* conn = PQconnectdbParams(keyPtrs_.data(), valuePtrs_.data(), 0);
  if (!conn) throw ServerError(errNoMemory);
  if (PQstatus(conn) != CONNECTION_OK) {
    Error e = Explained(errEngineNotRunning, "alerts: " + PgMessageText(PQerrorMessage(conn)));
    PQfinish(conn);
    throw ServerError(e);
  }
  return conn;
}

void PgAlertService::EnsureTables() {
  // The common case costs one query and no transaction; only when a table is missing are the
  // transaction and lock taken.
  Result there(PQexec(work_, kTablesThere));
  if (PQresultStatus(there.r) != PGRES_TUPLES_OK) throw ServerError(ErrorOf(work_, there.r));
  if (std::string_view(PQgetvalue(there.r, 0, 0)) == "t") return;
  // Made by the first role that may create them in vdbsys (the catalog
  // views' schema); readable and writable by every role.
  Result begin(PQexec(work_, "BEGIN"));
  // The advisory lock is held to the end of the transaction, so it is released by the COMMIT or
  // ROLLBACK below.
  Result lock(PQexec(work_, kMakeLock));
  // Another connection may have made them while this one waited.
  Result again(PQexec(work_, kTablesThere));
  const bool made = PQresultStatus(again.r) == PGRES_TUPLES_OK && std::string_view(PQgetvalue(again.r, 0, 0)) == "t";
  // When another connection has made the tables by now, a trivial query keeps the same status
  // check and commit path.
  Result make(PQexec(work_, made ? "SELECT 1" : kTables));
  const ExecStatusType status = PQresultStatus(make.r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    Error e = Explained(ErrorOf(work_, make.r).code,
                        "the alert tables of schema vdbsys cannot be made: " + TextOf(work_, make.r));
    PQclear(PQexec(work_, "ROLLBACK"));
    throw ServerError(e);
  }
  Result commit(PQexec(work_, "COMMIT"));
  if (PQresultStatus(commit.r) != PGRES_COMMAND_OK) throw ServerError(ErrorOf(work_, commit.r));
}

PgAlertService::Result PgAlertService::Run(const char* sql, const std::vector<std::string>& params) {
  if (PQstatus(work_) != CONNECTION_OK) {
    // The server ended the connection: made again, it takes its subscribers along.
    PQreset(work_);
    if (PQstatus(work_) != CONNECTION_OK) throw ServerError(ErrorOf(work_, nullptr));
    const std::string old = std::to_string(workPid_);
    const char* value = old.c_str();
    PQclear(PQexecParams(work_, kReown, 1, nullptr, &value, nullptr, nullptr, 0));
    workPid_ = PQbackendPID(work_);
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& p : params) values.push_back(p.c_str());
  // Parameters go as text with server-inferred types, which is why the statements cast them (for
  // example $1::integer).
  Result r(PQexecParams(work_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  const ExecStatusType status = PQresultStatus(r.r);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw ServerError(ErrorOf(work_, r.r));
  return r;
}

int32_t PgAlertService::Subscribe(const Connection& conn, std::string_view subscription) {
  std::string keys;
  // Keys are joined with commas; hex digits never contain one, so string_to_array splits them
  // exactly: names "Ab" and "c" give "6162,63".
  for (std::string_view name : AlertNames(subscription)) keys += (keys.empty() ? "" : ",") + Key(name);
  if (keys.empty()) return alUnknownName;
  std::lock_guard lock(mu_);
  Result r = Run(kSubscribe, {keys, std::to_string(conn.Id()), std::to_string(kMaxSubscribers)});
  // No row means the insert's count condition failed, that is, the database already holds
  // kMaxSubscribers live subscribers.
  if (r.Rows() == 0) return alNoHandles;
  return static_cast<int32_t>(r.Integer(0, 0));
}

int32_t PgAlertService::Unsubscribe(int32_t handle) {
  std::lock_guard lock(mu_);
  return Run(kUnsubscribe, {std::to_string(handle)}).Rows() > 0 ? alOk : alInvalidHandle;
}

int32_t PgAlertService::Send(std::string_view name, std::string_view text, int32_t param) {
  std::lock_guard lock(mu_);
  // The name goes twice: its key for matching subscribers and its own bytes for what receivers get
  // back; kSend always yields exactly one row holding the receiver count.
  Result r = Run(kSend, {Key(name), Hex(name), Hex(text), std::to_string(param)});
  return r.Integer(0, 0) > 0 ? alOk : alNoSubscribers;
}

int32_t PgAlertService::Clear(std::string_view name) {
  std::lock_guard lock(mu_);
  return Run(kClear, {Key(name)}).Changed() > 0 ? alOk : alNoMessages;
}

int32_t PgAlertService::Stop(int32_t handle) {
  std::lock_guard lock(mu_);
  return Run(kStop, {std::to_string(handle)}).Rows() > 0 ? alOk : alInvalidHandle;
}

int32_t PgAlertService::Take(int32_t handle, AlertMessage& message) {
  std::lock_guard lock(mu_);
  // The LEFT JOIN on a one-row select always gives one row: column 0 is 0 for an unknown handle,
  // column 1 tells whether a stop was used up, and columns 2 to 4 are null when no message waits.
  // A waiting stop wins over waiting messages.
  Result r = Run(kTake, {std::to_string(handle)});
  if (r.Integer(0, 0) == 0) return alInvalidHandle;
  if (r.Integer(0, 1) > 0) return alCancelled;
  if (r.Null(0, 2)) return 1;
  message.name = r.Bytes(0, 2);
  message.text = r.Bytes(0, 3);
  message.param = static_cast<int32_t>(r.Integer(0, 4));
  return alOk;
}

int32_t PgAlertService::Receive(Connection& conn, int32_t handle, std::chrono::milliseconds timeout,
                                AlertMessage& message) {
  using Clock = std::chrono::steady_clock;
  // A positive timeout sets a deadline and zero waits without end; a negative one makes a single
  // look and then returns alTimedOut.
  const Clock::time_point deadline = timeout.count() > 0 ? Clock::now() + timeout : Clock::time_point::max();
  while (true) {
    uint64_t seen;
    {
      std::lock_guard lock(signalMu_);
      // generation_ is read before Take, so a notice arriving while Take runs makes the following
      // wait end at once rather than being missed.
      seen = generation_;
    }
    int32_t code = Take(handle, message);
    if (code != 1) return code;
    if (timeout.count() < 0 || Clock::now() >= deadline) return alTimedOut;
    // Until a notice, the deadline, or (without a listener) the next look.
    while (true) {
      conn.CheckWaiting();
      std::unique_lock lock(signalMu_);
      // Waits at most kPollInterval at a time, so conn.CheckWaiting runs at least that often; e.g.
      // with 120 ms left the waits end after 50, 50 and 20 ms.
      const Clock::time_point until = std::min(deadline, Clock::now() + kPollInterval);
      // Without a listener every interval ends the wait, so the tables are looked at every
      // kPollInterval until it is back.
      if (signal_.wait_until(lock, until, [&] { return generation_ != seen; }) || !listening_) break;
      if (Clock::now() >= deadline) break;
    }
    conn.CheckWaiting();
  }
}

void PgAlertService::ReleaseConnection(uint32_t connectionId) {
  std::lock_guard lock(mu_);
  try {
    // Deletes the subscribers that this session made for this connection only, with their
    // messages.
    Run(kRelease, {std::to_string(connectionId)});
  } catch (const ServerError&) {
    // A server out of reach keeps the rows; the next subscribe of a live
    // process removes them once this process's session is gone.
  }
}

void PgAlertService::Wake() {
  {
    // The increment is made under signalMu_ so that a waiter's predicate cannot miss it between
    // its check and its wait.
    std::lock_guard lock(signalMu_);
    ++generation_;
  }
  signal_.notify_all();
}

bool PgAlertService::Listen() {
  // Any earlier listener connection is finished first; on failure listen_ is left null, which
  // makes ListenLoop retry after kRetryMs.
  if (listen_) PQfinish(listen_);
  listen_ = PQconnectdbParams(keyPtrs_.data(), valuePtrs_.data(), 0);
  bool ok = listen_ && PQstatus(listen_) == CONNECTION_OK;
  if (ok) {
    Result r(PQexec(listen_, "LISTEN vdbsys_alert"));
    ok = PQresultStatus(r.r) == PGRES_COMMAND_OK;
  }
  if (!ok && listen_) {
    PQfinish(listen_);
    listen_ = nullptr;
  }
  return ok;
}

void PgAlertService::ListenLoop() {
  // How long the listener waits before it connects again after a failure.
  constexpr int kRetryMs = 1000;
  while (true) {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listen_ ? PQsocket(listen_) : -1, POLLIN, 0}};
    // Without a listener only the eventfd is polled, with a timeout that paces the reconnect
    // attempts; with one, the wait has no timeout.
    const int ready = ::poll(fds, listen_ ? 2 : 1, listen_ ? -1 : kRetryMs);
    // EINTR just loops again; any event on the eventfd, including an error, ends the thread.
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    if (!listen_) {
      if (Listen()) {
        {
          std::lock_guard lock(signalMu_);
          listening_ = true;
        }
        Wake();  // what was sent meanwhile is looked at now
      }
      continue;
    }
    // A wake from the eventfd alone was handled above, so nothing on the listener socket means
    // there is nothing to read.
    if (fds[1].revents == 0) continue;
    bool noticed = false;
    // A return of 0 means the connection failed; notices may have been lost, so waiters are woken
    // to look at the tables themselves.
    if (PQconsumeInput(listen_) == 0) {
      PQfinish(listen_);
      listen_ = nullptr;
      std::lock_guard lock(signalMu_);
      listening_ = false;
      noticed = true;  // waiters look at the tables now and then until it is back
    }
    // Drains every pending notification; since notices carry nothing, any number of them yields
    // one Wake.
    while (PGnotify* n = listen_ ? PQnotifies(listen_) : nullptr) {
      PQfreemem(n);
      noticed = true;
    }
    if (noticed) Wake();
  }
}

}  // namespace vdbsrv

#include "dbsrv/PgStore.h"

#include "dbsrv/DeclaredChecks.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/Identifiers.h"
#include "dbsrv/NetworkRefusal.h"
#include "dbsrv/PgAlerts.h"
#include "dbsrv/PgCatalog.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace vdbsrv {

namespace {

// How long a call waits for the server between two runs of the wait hook.
constexpr int kWaitTick = 50;  // milliseconds

// Rows a cursor asks for at once: few at first (a lookup reads one), more
// as it goes on, so a long result costs few round trips and one block of
// memory.
constexpr int kFirstBlock = 64;
constexpr int kMostBlock = 8192;
// ... and no more bytes than this a block, judged by the block's last row.
constexpr size_t kBlockBytes = 4u << 20;

// The lock wait a session starts with (milliseconds): the blocking options'
// defaults, which the connection hands on right after connecting.
constexpr int kConnectLockTimeout = 5000;

}  // namespace

// The connection, shared by the store and its statements: a statement that
// outlives the store still finds it to deallocate itself.
struct PgLink {
  PGconn* conn = nullptr;
  PGcancel* cancel = nullptr;
  std::mutex cancelMu;  // PQcancel from another thread against PQfreeCancel
  uint64_t nextName = 1;
  int64_t changes = 0;
  Error error;  // of the last failed call
  // Table names and column names by table oid, read once per table (again
  // after a change of the schema).
  struct TableColumn {
    std::string name;
    std::string declaredType;  // the server's, where PostgreSQL's type does not tell it; else empty
    bool notNull = false;
  };
  struct TableColumns {
    std::string table;
    std::map<int, TableColumn> columns;  // by attribute number
  };
  std::map<Oid, TableColumns> tables;
  // The primary key's columns (quoted name, type) by table as named in the SQL.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> rowKeys;
  std::function<void(std::string_view)> onMessage;
  std::function<bool()> onWait;

  PgStatement* reading = nullptr;  // whose block is on its way
  bool pending = false;            // a command sent without waiting for its answer
  bool readTxn = false;            // the open transaction is the store's, for cursors
  int readCursors = 0;             // cursors declared in it still open
  bool savepointHeld = false;      // the next statement releases the vdb_s set last
  // The server's lock_timeout (ms, 0 none) as the blocking options want it,
  // and as the session holds it outside transactions. A SET is undone with
  // the transaction or savepoint it ran in, so the session's value is set
  // only outside transactions; inside one that began before a change, each
  // statement's savepoint sets it locally again.
  int lockTimeout = kConnectLockTimeout;
  int sessionLockTimeout = kConnectLockTimeout;
  uint64_t serial = 0;             // of the open transaction: one more at every begin
  std::vector<PgStatement*> cursors;  // statements with a cursor open on the server

  ~PgLink() {
    {
      std::lock_guard lock(cancelMu);
      if (cancel) PQfreeCancel(cancel);
      cancel = nullptr;
    }
    if (conn) PQfinish(conn);  // an open transaction ends rolled back
  }

  // The server's transaction status once nothing is on its way.
  PGTransactionStatusType Status() {
    Settle();
    return PQtransactionStatus(conn);
  }
  bool InTransaction() { return Status() != PQTRANS_IDLE; }

  // Keeps the error of a failed result (or of the connection) of statement
  // sql and answers the store's code for it.
  int Fail(const PGresult* r, std::string_view sql = {}) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* constraint = r ? PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME) : nullptr;
    const char* origin = r ? PQresultErrorField(r, PG_DIAG_SOURCE_FUNCTION) : nullptr;
    const std::string text = PgMessageText(primary ? primary : PQerrorMessage(conn));
    if (PQstatus(conn) == CONNECTION_BAD) {
      error = WithServerText(errConnectionTerminated, text);
      return kStoreError;
    }
    std::string_view s = state ? state : "";
    error = MapSqlState(s, text, constraint ? constraint : "", sql, origin ? origin : "");
    return s == "57014" ? kStoreInterrupted : kStoreError;
  }

  void Cancel() {
    std::lock_guard lock(cancelMu);
    if (!cancel) return;
    char buf[256];
    PQcancel(cancel, buf, sizeof buf);
  }

  // The next result of what was sent (null at its end), read as the server
  // answers; while it works the wait hook runs every kWaitTick, and cancels
  // the call when it says so.
  PGresult* Next() {
    bool cancelled = false;
    while (PQisBusy(conn)) {
      pollfd p{PQsocket(conn), POLLIN, 0};
      const int n = poll(&p, 1, kWaitTick);
      if (n == 0) {
        if (!cancelled && onWait && onWait()) {
          cancelled = true;
          Cancel();
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A broken connection: PQgetResult reports it.
      if (n < 0 || !PQconsumeInput(conn)) break;
    }
    return PQgetResult(conn);
  }

  // The result of what was sent last: its first error, else its last result.
  PGresult* Await(bool sent) {
    if (!sent) return nullptr;
    PGresult* kept = nullptr;
    while (PGresult* r = Next()) {
      if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
        PQclear(r);
        continue;
      }
      if (kept) PQclear(kept);
      kept = r;
    }
    return kept;
  }

  // Frees the connection for the next command: a block on its way is kept
  // by its statement, the answer of a command sent without waiting is read.
  void Settle();

  // Sends a command whose answer is read later (by Settle); its failure
  // is nobody's (a cursor's close, the end of the read transaction).
  void SendLater(const std::string& sql) {
    Settle();
    pending = PQsendQuery(conn, sql.c_str()) == 1;
  }

  // Runs a command without parameters or rows.
  int Command(const char* sql) {
    Settle();
    PGresult* r = Await(PQsendQuery(conn, sql) == 1);
    const ExecStatusType status = PQresultStatus(r);
    int rc = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? kStoreOk : Fail(r);
    PQclear(r);
    return rc;
  }

  // Outside a transaction: gives the session the lock wait wanted, when it
  // differs (once after a change of the options).
  void ApplyLockTimeout() {
    if (lockTimeout == sessionLockTimeout || Status() != PQTRANS_IDLE) return;
    Error kept = error;
    if (Command(("SET lock_timeout = " + std::to_string(lockTimeout)).c_str()) == kStoreOk)
      sessionLockTimeout = lockTimeout;
    error = std::move(kept);
  }

  // The text that sets the link's savepoint inside a transaction (releasing
  // the one set before, in the same round trip, and setting the lock wait
  // where the session's is not the one wanted); empty outside one.
  std::string SetSavepoint() {
    const PGTransactionStatusType status = Status();
    if (status == PQTRANS_IDLE) {
      savepointHeld = false;
      ApplyLockTimeout();
    }
    if (status != PQTRANS_INTRANS) return {};
    std::string text = savepointHeld ? "RELEASE SAVEPOINT vdb_s; " : "";
    savepointHeld = true;
    if (const std::string set = LocalLockTimeout(); !set.empty()) text += set + "; ";
    return text + "SAVEPOINT vdb_s; ";
  }
  // Inside a transaction where the session's lock wait is not the one
  // wanted: the SET that gives it to the transaction; else empty.
  std::string LocalLockTimeout() const {
    if (lockTimeout == sessionLockTimeout) return {};
    return "SET LOCAL lock_timeout = " + std::to_string(lockTimeout);
  }
  // Undoes what ran since the savepoint, keeping error.
  void BackToSavepoint() {
    Error kept = error;
    Command("ROLLBACK TO SAVEPOINT vdb_s");
    error = std::move(kept);
  }

  // A transaction began or ended: the savepoint and the read transaction
  // are gone with it.
  void TransactionChanged() {
    savepointHeld = false;
    readTxn = false;
    readCursors = 0;
    ++serial;
  }
  // Ends the read transaction (the holdable cursors opened in it stay).
  void EndRead() {
    if (!readTxn) return;
    Command("COMMIT");
    TransactionChanged();
  }
  // A rollback closed the cursors declared in the transaction.
  void RolledBack();
  // Runs the prepared statement name; inside a transaction the savepoint is
  // set first in the same round trip (libpq's pipeline mode), and
  // underSavepoint says whether it was. Answers the statement's result (its
  // error when the savepoint failed, null when nothing could be sent).
  PGresult* RunPrepared(const char* name, int count, const char* const* values, const int* lengths,
                        const int* formats, bool& underSavepoint);
  // The primary key's columns of table (as named in the SQL), quoted, with
  // their types; read once per table.
  const std::vector<std::pair<std::string, std::string>>& KeyColumns(const std::string& table);
};

void PgLink::Settle() {
  if (reading) {
    PgStatement* s = reading;
    reading = nullptr;
    s->TakeBlock();
  }
  if (pending) {
    pending = false;
    PQclear(Await(true));
  }
}

PGresult* PgLink::RunPrepared(const char* name, int count, const char* const* values, const int* lengths,
                              const int* formats, bool& underSavepoint) {
  const std::string set = SetSavepoint();
  underSavepoint = false;
  if (set.empty()) return Await(PQsendQueryPrepared(conn, name, count, values, lengths, formats, 0) == 1);
  if (PQenterPipelineMode(conn) != 1) {
    underSavepoint = Command(set.c_str()) == kStoreOk;
    return Await(PQsendQueryPrepared(conn, name, count, values, lengths, formats, 0) == 1);
  }
  // The release of the last statement's savepoint, the new one, the
  // statement: each answers its results and a null; the sync answers last.
  std::vector<const char*> commands;
  if (set.starts_with("RELEASE")) commands.push_back("RELEASE SAVEPOINT vdb_s");
  const std::string lockTimeoutSet = LocalLockTimeout();
  if (!lockTimeoutSet.empty()) commands.push_back(lockTimeoutSet.c_str());
  commands.push_back("SAVEPOINT vdb_s");
  const int savepoint = static_cast<int>(commands.size()) - 1;
  int sent = 0;
  for (const char* c : commands)
    if (PQsendQueryParams(conn, c, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1) ++sent;
  if (sent == savepoint + 1 && PQsendQueryPrepared(conn, name, count, values, lengths, formats, 0) == 1) ++sent;
  const bool synced = PQpipelineSync(conn) == 1;
  PGresult* refused = nullptr;  // the release's or the savepoint's error
  PGresult* result = nullptr;   // the statement's
  for (int q = 0; q < sent; ++q) {
    while (PGresult* r = Next()) {
      const ExecStatusType status = PQresultStatus(r);
      const bool error = status == PGRES_FATAL_ERROR || status == PGRES_PIPELINE_ABORTED;
      if (q == savepoint && status == PGRES_COMMAND_OK) underSavepoint = true;
      if (q > savepoint && (!result || PQresultStatus(result) != PGRES_FATAL_ERROR)) {
        PQclear(result);
        result = r;
      } else if (q <= savepoint && error && !refused) {
        refused = r;
      } else {
        PQclear(r);
      }
    }
  }
  if (synced) {
    while (PGresult* r = Next()) {
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
  }
  PQexitPipelineMode(conn);
  if (refused) {
    PQclear(result);
    underSavepoint = false;
    return refused;
  }
  return result;
}

void PgLink::RolledBack() {
  std::vector<PgStatement*> open;
  for (PgStatement* s : cursors) {
    if (s->serial_ != serial) {
      open.push_back(s);
      continue;
    }
    s->DropBlock();
    s->declared_ = false;
    s->dead_ = true;
  }
  cursors = std::move(open);
}

namespace {

// Savepoint around one statement inside a transaction: an error undoes
// that statement only (PostgreSQL would otherwise refuse every later one).
class StatementSavepoint {
 public:
  explicit StatementSavepoint(PgLink& link) : link_(link) {
    const std::string text = link_.SetSavepoint();
    active_ = !text.empty() && link_.Command(text.c_str()) == kStoreOk;
  }
  // After success: the savepoint stays until the next one is set.
  void Keep() { active_ = false; }
  // After failure, now: the transaction can go on.
  void Undo() {
    if (active_) link_.BackToSavepoint();
    active_ = false;
  }
  ~StatementSavepoint() { Undo(); }

 private:
  PgLink& link_;
  bool active_ = false;
};

}  // namespace

const std::vector<std::pair<std::string, std::string>>& PgLink::KeyColumns(const std::string& table) {
  if (auto k = rowKeys.find(table); k != rowKeys.end()) return k->second;
  std::vector<std::pair<std::string, std::string>> columns;
  const char* values[] = {table.c_str()};
  StatementSavepoint savepoint(*this);
  PGresult* r = PQexecParams(conn,
                             "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)"
                             " FROM pg_catalog.pg_index i,"
                             " unnest(i.indkey::int2[]) WITH ORDINALITY k(attnum, place), pg_catalog.pg_attribute a"
                             " WHERE i.indrelid = to_regclass($1) AND i.indisprimary AND k.place <= i.indnkeyatts"
                             " AND a.attrelid = i.indrelid AND a.attnum = k.attnum ORDER BY k.place",
                             1, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    savepoint.Keep();
    for (int i = 0; i < PQntuples(r); ++i) columns.emplace_back(QuoteIdentifier(PQgetvalue(r, i, 0)), PQgetvalue(r, i, 1));
  }
  PQclear(r);
  return rowKeys[table] = std::move(columns);
}

namespace {

// PostgreSQL's type oids the engine reads.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

// The server's name of a type the engine binds values as (null for others).
const char* TypeName(unsigned type) {
  switch (type) {
    case kBool: return "bool";
    case kBytea: return "bytea";
    case kInt8: return "int8";
    case kInt2: return "int2";
    case kInt4: return "int4";
    case kText: return "text";
    case kFloat4: return "float4";
    case kFloat8: return "float8";
    case kBpchar: return "bpchar";
    case kVarchar: return "varchar";
    case kDate: return "date";
    case kTime: return "time";
    case kTimestamp: return "timestamp";
    case kTimestampTz: return "timestamptz";
    case kNumeric: return "numeric";
    default: return nullptr;
  }
}

// The server's declared type of a column of type oid with modifier mod.
std::string DeclaredType(Oid type, int mod) {
  switch (type) {
    case kBool: return "bit";
    case kBytea: return "long binary";
    case kInt8: return "bigint";
    case kInt2: return "smallint";
    case kInt4:
    case kOid: return "integer";
    case kFloat4: return "real";
    case kFloat8: return "double";
    case kBpchar: return mod > 4 ? "char(" + std::to_string(mod - 4) + ")" : "char(1)";
    case kVarchar: return mod > 4 ? "varchar(" + std::to_string(mod - 4) + ")" : "long varchar";
    case kDate: return "date";
    case kTime: return "time";
    case kTimestamp:
    case kTimestampTz: return "timestamp";
    case kNumeric:
      if (mod >= 4) return "numeric(" + std::to_string(((mod - 4) >> 16) & 0xffff) + "," + std::to_string((mod - 4) & 0xffff) + ")";
      // Unconstrained: every digit kept as text.
      return "long varchar";
    default: return "long varchar";
  }
}

// The server's type of a column that PostgreSQL holds in a wider type kept
// to it by a check made when the table was created through the engine
// ("vdb_range_u 255", "vdb_width_h 16"); empty for any other check.
std::string CheckedType(std::string_view check) {
  const size_t blank = check.rfind(' ');
  if (blank == std::string_view::npos) return {};
  const std::string_view bound = check.substr(blank + 1);
  if (check.substr(0, kWidthCheckPrefix.size()) == kWidthCheckPrefix) return "binary(" + std::string(bound) + ")";
  if (check.substr(0, kRangeCheckPrefix.size()) != kRangeCheckPrefix) return {};
  static constexpr std::pair<std::string_view, const char*> kKinds[] = {{"1", "bit"},
                                                                      {"255", "tinyint"},
                                                                      {"65535", "unsigned smallint"},
                                                                      {"4294967295", "unsigned int"},
                                                                      {"18446744073709551615", "unsigned bigint"}};
  for (const auto& [upper, type] : kKinds)
    if (bound == upper) return type;
  return {};
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first words of sql (up to count), lower-cased, one blank between
// them, after blanks and comments.
std::string LeadingWords(std::string_view sql, int count) {
  size_t i = 0;
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i]))) {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      i = sql.find('\n', i);
      if (i == std::string_view::npos) return {};
    } else if (sql.compare(i, 2, "/*") == 0) {
      i = sql.find("*/", i + 2);
      if (i == std::string_view::npos) return {};
      i += 2;
    } else if (sql[i] == '(') {
      ++i;
    } else {
      break;
    }
  }
  std::string w;
  for (int n = 0; n < count; ++n) {
    if (n > 0) {
      while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      if (i == sql.size() || !IsWordChar(sql[i])) break;
      w.push_back(' ');
    }
    while (i < sql.size() && IsWordChar(sql[i])) w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++]))));
  }
  return w;
}

std::string FirstWord(std::string_view sql) { return LeadingWords(sql, 1); }

// The name of the function a failed call names at the error's position
// (undefined function), unquoted, lower-cased unless it was quoted; empty
// for anything else.
std::string CalledFunction(const PGresult* r, std::string_view sql) {
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  const char* position = PQresultErrorField(r, PG_DIAG_STATEMENT_POSITION);
  if (!state || std::strcmp(state, "42883") != 0 || !position) return {};
  // The position counts characters from 1; the text is UTF-8.
  long chars = std::strtol(position, nullptr, 10);
  size_t at = 0;
  while (at < sql.size() && chars > 1) {
    ++at;
    while (at < sql.size() && (static_cast<unsigned char>(sql[at]) & 0xc0) == 0x80) ++at;
    --chars;
  }
  // [schema.]name, each part bare or quoted, up to the call's parenthesis.
  std::string name;
  while (at < sql.size()) {
    name.clear();
    if (sql[at] == '"') {
      const size_t close = sql.find('"', at + 1);
      if (close == std::string_view::npos) return {};
      name.assign(sql.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      while (at < sql.size() && IsWordChar(sql[at]))
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(sql[at++]))));
    }
    if (at < sql.size() && sql[at] == '.') {
      ++at;
      continue;
    }
    break;
  }
  while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
  return at < sql.size() && sql[at] == '(' ? name : std::string();
}

// The name as the server reads it: unquoted words folded to lower case.
std::string ServerName(const Token& t) { return t.kind == tkQuotedName ? t.value : LowerName(t.text); }

bool IsName(const Token& t) { return t.kind == tkWord || t.kind == tkQuotedName; }

// Whether sql is a query of one table (as written: table) whose WHERE is
// conditions joined by AND of which some compare a column with one value (a
// marker or a literal): columns receives those columns. Such a query reads
// at most one row when they hold every column of the table's primary key; a function
// in the select list (one that returns a set) would break that, and so
// would anything beyond the WHERE's conditions.
bool KeyLookupShape(std::string_view sql, std::string& table, std::vector<std::string>& columns) {
  const LexResult lex = LexSql(sql);
  if (!lex.ok) return false;
  const std::vector<Token>& t = lex.tokens;
  size_t i = 0;
  if (!t[i++].Is("select")) return false;
  for (; !t[i].Is("from"); ++i)
    if (t[i].kind == tkEnd || (t[i].kind == tkOperator && !t[i].IsOp(",") && !t[i].IsOp(".") && !t[i].IsOp("*")))
      return false;
  ++i;
  if (!IsName(t[i])) return false;
  table.assign(t[i].text);
  if (t[i + 1].IsOp(".") && IsName(t[i + 2])) {
    table.append(".").append(t[i + 2].text);
    i += 2;
  }
  ++i;
  if (t[i].Is("as")) ++i;
  if (IsName(t[i]) && !t[i].Is("where")) ++i;
  if (!t[i++].Is("where")) return false;
  // The conditions, each from start to the next AND at depth 0.
  static constexpr std::string_view kBeyond[] = {"or",     "group",  "having", "union", "intersect", "except",
                                                 "window", "order",  "limit",  "offset", "fetch",    "for"};
  auto value = [](const Token& v) { return v.kind == tkHostMarker || v.kind == tkNumber || v.kind == tkString; };
  int depth = 0;
  size_t start = i;
  for (;; ++i) {
    const Token& k = t[i];
    if (k.IsOp("(")) ++depth;
    if (k.IsOp(")") && --depth < 0) return false;
    if (depth > 0) continue;
    for (std::string_view w : kBeyond)
      if (k.Is(w)) return false;
    const bool end = k.kind == tkEnd || k.IsOp(";");
    if (!end && !k.Is("and")) continue;
    // [qualifier .] column = value, either way round.
    size_t a = start, n = i - start;
    if (n == 3 || n == 5) {
      const bool left = !value(t[a]);
      const size_t col = left ? (n == 5 ? a + 2 : a) : a + 2 + (n == 5 ? 2 : 0);
      const size_t eq = left ? a + n - 2 : a + 1;
      const bool qualified = n == 5 && t[col - 1].IsOp(".") && IsName(t[col - 2]);
      if (t[eq].IsOp("=") && IsName(t[col]) && value(t[left ? a + n - 1 : a]) && (n == 3 || qualified))
        columns.push_back(ServerName(t[col]));
    }
    if (end) break;
    start = i + 1;
  }
  for (++i; i < t.size(); ++i)
    if (t[i].kind != tkEnd) return false;
  return !columns.empty();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {

// PgStatementText with each marker written by marker (false: give up).
std::string WriteStatement(std::string_view sql, size_t& end, int& params,
                           const std::function<bool(std::string&, int)>& marker, bool& ok) {
  ok = true;
  std::string out;
  out.reserve(sql.size() + 8);
  params = 0;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == ';') {
      ++i;
      break;
    }
    if (c == '\'' || c == '"') {
      size_t close = i + 1;
      while (close < sql.size()) {
        if (sql[close] == c) {
          if (close + 1 < sql.size() && sql[close + 1] == c) {
            close += 2;
            continue;
          }
          break;
        }
        ++close;
      }
      close = std::min(close + 1, sql.size());
      out.append(sql.substr(i, close - i));
      i = close;
    } else if (sql.compare(i, 2, "--") == 0) {
      size_t nl = sql.find('\n', i);
      if (nl == std::string_view::npos) nl = sql.size();
      out.append(sql.substr(i, nl - i));
      i = nl;
    } else if (sql.compare(i, 2, "/*") == 0) {
      size_t close = sql.find("*/", i + 2);
      close = close == std::string_view::npos ? sql.size() : close + 2;
      out.append(sql.substr(i, close - i));
      i = close;
    } else if (c == '$' && (i == 0 || !IsWordChar(sql[i - 1]))) {
      // A dollar quote ($$ or $tag$) runs to the same tag; $1 is a marker.
      size_t tagEnd = i + 1;
      while (tagEnd < sql.size() && IsWordChar(sql[tagEnd]) && !std::isdigit(static_cast<unsigned char>(sql[i + 1])))
        ++tagEnd;
      if (tagEnd < sql.size() && sql[tagEnd] == '$') {
        std::string_view tag = sql.substr(i, tagEnd - i + 1);
        size_t close = sql.find(tag, tagEnd + 1);
        close = close == std::string_view::npos ? sql.size() : close + tag.size();
        out.append(sql.substr(i, close - i));
        i = close;
      } else {
        out.push_back(c);
        ++i;
      }
    } else if (c == '?') {
      size_t j = i + 1;
      int n = 0;
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) n = n * 10 + (sql[j++] - '0');
      if (j == i + 1) n = params + 1;
      params = std::max(params, n);
      if (!marker(out, n)) {
        ok = false;
        return out;
      }
      i = j;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  end = i;
  return out;
}

}  // namespace

std::string PgMessageText(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string PgStatementText(std::string_view sql, size_t& end, int& params) {
  bool ok = true;
  return WriteStatement(
      sql, end, params,
      [](std::string& out, int n) {
        out += '$';
        out += std::to_string(n);
        return true;
      },
      ok);
}

Error MapSqlState(std::string_view state, std::string_view text, std::string_view constraint,
                  std::string_view statement, std::string_view origin) {
  auto is = [&](const char* s) { return state == s; };
  auto cls = [&](const char* s) { return state.substr(0, 2) == s; };
  int32_t code = errRuntime;
  if (is("23505")) {
    const bool primary = constraint.size() >= 5 && constraint.substr(constraint.size() - 5) == "_pkey";
    code = primary ? errPrimaryKeyNotUnique : errIndexNotUnique;
  } else if (is("23503")) {
    code = errForeignKey;
  } else if (is("23502")) {
    code = errColumnNotNull;
  } else if (is("23514")) {
    // The checks that keep a column to its declared type answer as the
    // embedded engine's do.
    if (constraint.substr(0, kWidthCheckPrefix.size()) == kWidthCheckPrefix)
      return MakeError(errRightTruncation, "column " + std::string(constraint.substr(kWidthCheckPrefix.size())));
    if (constraint.substr(0, kRangeCheckPrefix.size()) == kRangeCheckPrefix)
      return MakeError(errValueOutOfRange, "for column " + std::string(constraint.substr(kRangeCheckPrefix.size())));
    code = errCheckConstraint;
  } else if (is("42601")) {
    // A row of values that does not fit its columns is a syntax error to
    // PostgreSQL, told apart by where the server found it.
    const bool values = origin == "transformInsertRow" || origin == "transformInsertStmt" ||
                        origin == "transformValuesClause";
    code = values ? errWrongValueCount : errSyntax;
  } else if (is("42704")) {
    // An undefined object: what the statement names says which.
    const std::string dropped = LeadingWords(statement, 2);
    code = dropped == "drop index" ? errIndexNotFound : dropped == "drop trigger" ? errTriggerNotFound : errRuntime;
  } else if (is("42P01")) {
    code = errTableNotFound;
  } else if (is("42703")) {
    code = errColumnNotFound;
  } else if (is("42702")) {
    code = errColumnAmbiguous;
  } else if (is("42883")) {
    code = errProcedureNotFound;
  } else if (is("42P07") || is("42710") || is("42723") || is("42P06")) {
    code = errItemExists;
  } else if (is("55000") && (origin == "error_view_not_updatable" || origin == "rewriteTargetView")) {
    // A change of a view PostgreSQL cannot change through.
    code = errNotUpdatable;
  } else if (is("42501")) {
    code = errPermissionDenied;
  } else if (is("22003")) {
    code = errValueOutOfRange;
  } else if (is("22001")) {
    code = errRightTruncation;
  } else if (is("22P02") || is("22007") || is("22008") || is("22018")) {
    code = errConversion;
  } else if (is("40001") || is("40P01") || is("55P03")) {
    code = errRowLocked;
  } else if (is("57014")) {
    return MakeError(errInterrupted);
  } else if (cls("08") || is("57P01") || is("57P02") || is("57P03")) {
    code = errConnectionTerminated;
  } else if (is("28P01") || is("28000")) {
    code = errInvalidLogon;
  } else if (is("3D000")) {
    code = errDatabaseNotFound;
  } else if (is("53100")) {
    code = errDiskFull;
  } else if (is("25006")) {
    code = errReadOnlyDatabase;
  } else if (is("0A000")) {
    code = errNotImplemented;
  } else if (is("54001")) {
    code = errNestingTooDeep;  // stack depth exceeded: routines calling themselves without end
  }
  return WithServerText(code, text);
}

// ---- statements ----

PgStatement::PgStatement(std::shared_ptr<PgLink> link, std::string name, std::string text, int params, bool readOnly)
    : link_(std::move(link)), name_(std::move(name)), text_(std::move(text)), readOnly_(readOnly) {
  params_.resize(static_cast<size_t>(params));
  values_.resize(static_cast<size_t>(params));
  lengths_.resize(static_cast<size_t>(params));
  formats_.resize(static_cast<size_t>(params));
}

PgStatement::~PgStatement() {
  DropBlock();
  if (declared_) CloseCursor();
  PQclear(static_cast<PGresult*>(result_));
  // A failed transaction refuses it; the server drops it with the session.
  if (link_->conn && link_->Status() != PQTRANS_INERROR) link_->SendLater("DEALLOCATE " + name_);
}

void PgStatement::Bind(int index, const SqlValue& v) {
  if (index < 1 || static_cast<size_t>(index) > params_.size())
    throw ServerError(errInvalidParameter, "parameter " + std::to_string(index));
  Param& p = params_[static_cast<size_t>(index - 1)];
  p.null = v.kind == svNull;
  p.binary = v.kind == svBlob;
  switch (v.kind) {
    case svNull: p.text.clear(); break;
    case svInteger: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.i);
      p.text.assign(buf, r.ptr);
      break;
    }
    case svDouble: {
      // Shortest text that reads back as the same double; a whole number
      // without an exponent, which an integer parameter accepts too
      // (PostgreSQL refuses "4e+09" as a bigint).
      char buf[32];
      const bool whole = std::nearbyint(v.d) == v.d && std::fabs(v.d) < 1e18;
      auto r = whole ? std::to_chars(buf, buf + sizeof buf, v.d, std::chars_format::fixed)
                     : std::to_chars(buf, buf + sizeof buf, v.d);
      p.text.assign(buf, r.ptr);
      break;
    }
    case svText:
    case svBlob: p.text.assign(v.Bytes()); break;
  }
}

void PgStatement::ClearBindings() {
  for (Param& p : params_) {
    p.null = true;
    p.text.clear();
  }
}

int PgStatement::Step() {
  if (blocks_) return StepBlocks();
  if (!ran_) {
    for (size_t i = 0; i < params_.size(); ++i) {
      const Param& p = params_[i];
      values_[i] = p.null ? nullptr : p.text.c_str();
      lengths_[i] = static_cast<int>(p.text.size());
      formats_[i] = p.binary ? 1 : 0;
    }
    bool underSavepoint = false;
    PGresult* r = link_->RunPrepared(name_.c_str(), static_cast<int>(params_.size()), values_.data(),
                                     lengths_.data(), formats_.data(), underSavepoint);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      int rc = link_->Fail(r, text_);
      PQclear(r);
      if (underSavepoint) link_->BackToSavepoint();
      return rc;
    }
    // The user's savepoints come after the link's: releasing the link's
    // would destroy them, so the next statement sets one above them.
    if (userSavepoint_) link_->savepointHeld = false;
    ran_ = true;
    result_ = r;
    rows_ = status == PGRES_TUPLES_OK ? PQntuples(r) : 0;
    row_ = -1;
    AddRowsReceived(static_cast<uint64_t>(rows_));
    const char* changed = PQcmdTuples(r);
    link_->changes = changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
  }
  if (row_ + 1 < rows_) {
    ++row_;
    return kStoreRow;
  }
  row_ = rows_;
  return kStoreDone;
}

void PgStatement::ReadInBlocks(bool count, bool scroll) {
  if (!CursorReads()) return;
  blocks_ = true;
  count_ = count;
  scroll_ = scroll;
}

bool PgStatement::CursorReads() {
  if (cursorReads_ >= 0) return cursorReads_ == 1;
  cursorReads_ = 0;
  // The server declares cursors over queries only; a query that locks its
  // rows cannot be held over a commit.
  const std::string verb = FirstWord(text_);
  if (verb != "select" && verb != "values" && verb != "table") return false;
  std::string lower(text_);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* lock : {"for update", "for share", "for no key update", "for key share"})
    if (lower.find(lock) != std::string::npos) return false;
  // A lookup by the table's primary key (every column of the key compared
  // with a value) reads at most one row.
  std::string table;
  std::vector<std::string> columns;
  if (KeyLookupShape(source_, table, columns)) {
    const auto& key = link_->KeyColumns(table);
    const bool lookup = !key.empty() && std::all_of(key.begin(), key.end(), [&](const auto& k) {
      return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return QuoteIdentifier(c) == k.first; });
    });
    if (lookup) return false;
  }
  cursorReads_ = 1;
  return true;
}

bool PgStatement::Counted(int64_t& rows) const {
  if (counted_ < 0) return false;
  rows = counted_;
  return true;
}

bool PgStatement::InlineText(std::string& out) const {
  size_t end = 0;
  int params = 0;
  bool ok = true;
  out = WriteStatement(
      source_, end, params,
      [this](std::string& text, int n) {
        if (n < 1 || static_cast<size_t>(n) > params_.size()) return false;
        const Param& p = params_[static_cast<size_t>(n - 1)];
        if (p.null) {
          text += "NULL";
          return true;
        }
        // Typed as the server deduced the marker, so the query means what
        // the prepared statement means.
        const unsigned type = static_cast<size_t>(n - 1) < paramTypes_.size() ? paramTypes_[static_cast<size_t>(n - 1)] : 0;
        const char* typeName = TypeName(type);
        // Bytes bound to a marker of another type are that type's text, as
        // the prepared statement reads them (a long text comes as bytes
        // from a server variable).
        const bool bytes = p.binary && (type == kBytea || !typeName);
        if (!bytes && p.text.find('\0') != std::string::npos) return false;
        // An escape string reads the same whatever the session's
        // standard_conforming_strings (a SET of the user's may turn it off):
        // quotes and backslashes doubled, the value can never end early.
        text += "E'";
        if (bytes) {
          static const char kHex[] = "0123456789abcdef";
          text += "\\\\x";
          for (unsigned char c : p.text) {
            text += kHex[c >> 4];
            text += kHex[c & 15];
          }
        } else {
          for (char c : p.text) {
            if (c == '\'' || c == '\\') text += c;
            text += c;
          }
        }
        text += '\'';
        if (typeName) {
          text += "::";
          text += typeName;
        } else if (bytes) {
          text += "::bytea";
        }
        return true;
      },
      ok);
  return ok;
}

int PgStatement::Declare(int64_t skip) {
  std::string body;
  if (!InlineText(body)) {
    link_->error = MakeError(errConversion, "a text value holds a NUL byte");
    return kStoreError;
  }
  std::string query;
  if (!link_->InTransaction()) {
    link_->ApplyLockTimeout();
    // The store's own transaction: the cursor's reads need one.
    // Repeatable read: like the embedded engine's read snapshot, shared by
    // the connection's statements while a cursor holds it.
    query = "BEGIN ISOLATION LEVEL REPEATABLE READ; ";
    link_->TransactionChanged();
    link_->readTxn = true;
    link_->savepointHeld = true;
    query += "SAVEPOINT vdb_s; ";
    savepoint_ = true;
  } else {
    std::string set = link_->SetSavepoint();
    savepoint_ = !set.empty();
    query = std::move(set);
  }
  inRead_ = link_->readTxn;
  serial_ = link_->serial;
  cursor_ = "vdb_c" + std::to_string(link_->nextName++);
  query += "DECLARE " + cursor_ + (count_ || scroll_ ? " SCROLL" : " NO SCROLL") + " CURSOR WITH HOLD FOR " + body + "; ";
  if (count_) query += "MOVE FORWARD ALL IN " + cursor_ + "; MOVE ABSOLUTE 0 IN " + cursor_ + "; ";
  if (skip > 0) query += "MOVE FORWARD " + std::to_string(skip) + " IN " + cursor_ + "; ";
  next_ = kFirstBlock;
  declared_ = true;
  declaring_ = true;
  if (inRead_) ++link_->readCursors;
  link_->cursors.push_back(this);
  AskBlock(std::move(query), skip);
  return kStoreOk;
}

void PgStatement::AskBlock(std::string query, int64_t at) {
  got_ = 0;
  if (at < careful_) {
    asked_ = 1;
  } else {
    asked_ = next_;
    next_ = std::min(next_ * 4, kMostBlock);
  }
  query += "FETCH FORWARD " + std::to_string(asked_) + " FROM " + cursor_;
  fetching_ = PQsendQuery(link_->conn, query.c_str()) == 1;
  if (fetching_) link_->reading = this;
}

void* PgStatement::NextResult() {
  if (!drained_.empty()) {
    void* r = drained_.front();
    drained_.pop_front();
    return r;
  }
  if (!fetching_) return nullptr;
  PGresult* r = link_->Next();
  if (!r) {
    fetching_ = false;
    if (link_->reading == this) link_->reading = nullptr;
  }
  return r;
}

void PgStatement::TakeBlock() {
  bool failed = false;
  while (PGresult* r = link_->Next()) {
    failed = failed || PQresultStatus(r) == PGRES_FATAL_ERROR;
    drained_.push_back(r);
  }
  fetching_ = false;
  // A block asked for ahead that failed: the transaction goes on for the
  // command that needs the connection now; the error waits for its row.
  if (failed && savepoint_) {
    link_->BackToSavepoint();
    savepoint_ = false;
  }
}

void PgStatement::AskAhead() {
  // Fewer rows a block where rows are long.
  const auto* block = static_cast<const PGresult*>(result_);
  size_t bytes = 16;
  for (int c = 0; c < PQnfields(block); ++c) bytes += static_cast<size_t>(PQgetlength(block, rows_ - 1, c)) + 8;
  next_ = std::min(next_, std::max(16, static_cast<int>(std::min<size_t>(kMostBlock, kBlockBytes / bytes))));
  std::string set = link_->SetSavepoint();
  savepoint_ = !set.empty();
  AskBlock(std::move(set), total_ + rows_);
  ahead_ = fetching_;
}

void* PgStatement::DropBlock(bool keepFailure) {
  PGresult* failed = nullptr;
  bool unread = false;  // a failure on its way dropped unread
  auto drop = [&failed, &unread, keepFailure](PGresult* r, bool onItsWay) {
    const bool error = PQresultStatus(r) == PGRES_FATAL_ERROR;
    if (keepFailure && !failed && error) {
      failed = r;
    } else {
      unread = unread || (error && onItsWay);
      PQclear(r);
    }
  };
  if (link_->reading == this) {
    link_->reading = nullptr;
    while (PGresult* r = link_->Next()) drop(r, true);
  }
  fetching_ = false;
  ahead_ = false;
  for (void* r : drained_) drop(static_cast<PGresult*>(r), false);
  drained_.clear();
  // A block asked for ahead failed unread: the transaction goes on.
  if (unread && !failed && savepoint_) {
    link_->BackToSavepoint();
    savepoint_ = false;
  }
  return failed;
}

int PgStatement::Abandon(void* failed, bool again) {
  int rc = link_->Fail(static_cast<PGresult*>(failed), text_);
  PQclear(static_cast<PGresult*>(failed));
  DropBlock();
  finished_ = true;
  // The savepoint set with the failed query undoes it; a cursor declared
  // after it goes with it, one declared before is of no more use.
  if (savepoint_) link_->BackToSavepoint();
  declared_ = false;
  std::erase(link_->cursors, this);
  if (inRead_ && link_->readTxn && serial_ == link_->serial && --link_->readCursors == 0 && !again) {
    Error kept = link_->error;
    link_->EndRead();
    link_->error = std::move(kept);
  }
  return rc;
}

void PgStatement::CloseCursor() {
  if (!declared_) return;
  declared_ = false;
  std::erase(link_->cursors, this);
  DropBlock();
  std::string sql = "CLOSE " + cursor_;
  if (inRead_ && link_->readTxn && serial_ == link_->serial && --link_->readCursors == 0) {
    // The last cursor of the read transaction: it ends with it.
    sql += "; COMMIT";
    link_->TransactionChanged();
  }
  link_->SendLater(sql);
}

void PgStatement::Seek(int64_t row) {
  if (!Seekable() || row < 1) return;
  if (result_ && seekTo_ == 0) {
    // A row of the block in hand is read from it.
    const int64_t first = total_ - row_;  // the row at the block's start
    if (row >= first && row < first + rows_) {
      row_ = static_cast<int>(row - first) - 1;
      total_ = row - 1;
      return;
    }
  }
  seekTo_ = row;
  finished_ = false;
}

void PgStatement::DiscardBlock() {
  PQclear(static_cast<PGresult*>(result_));
  result_ = nullptr;
  rows_ = 0;
  row_ = -1;
  // A block that failed on its way failed the cursor with it: it is
  // given up (and declared again where it is needed next).
  if (void* failed = DropBlock(true)) Abandon(failed, true);
}

int PgStatement::MoveTo() {
  const int64_t to = seekTo_ - 1;
  seekTo_ = 0;
  DiscardBlock();
  total_ = to;
  finished_ = false;
  if (!declared_) return Declare(to);
  next_ = kFirstBlock;
  std::string query = link_->SetSavepoint();
  savepoint_ = !query.empty();
  query += "MOVE ABSOLUTE " + std::to_string(to) + " IN " + cursor_ + "; ";
  AskBlock(std::move(query), total_);
  return fetching_ ? kStoreOk : Abandon(nullptr);
}

int PgStatement::Count(int64_t& rows) {
  if (counted_ >= 0) {
    rows = counted_;
    return kStoreOk;
  }
  if (!Seekable()) {
    link_->error = MakeError(errNotImplemented, "counting the rows of a cursor that does not scroll");
    return kStoreError;
  }
  if (dead_) return StepBlocks();  // its error
  // The row the next step reads, read again after the count.
  const int64_t at = seekTo_ > 0 ? seekTo_ - 1 : ran_ ? total_ : 0;
  if (!ran_ || declaring_) {
    const int rc = StepBlocks();
    if (rc != kStoreRow && rc != kStoreDone) return rc;
  }
  DiscardBlock();
  seekTo_ = at + 1;
  finished_ = false;
  if (!declared_) {
    // The error of the block given up; a read transaction left without
    // cursors ends.
    if (link_->readTxn && link_->readCursors <= 0) {
      Error kept = link_->error;
      link_->EndRead();
      link_->error = std::move(kept);
    }
    return kStoreError;
  }
  std::string query = link_->SetSavepoint();
  savepoint_ = !query.empty();
  query += "MOVE ABSOLUTE 0 IN " + cursor_ + "; MOVE FORWARD ALL IN " + cursor_;
  link_->Settle();
  PGresult* r = link_->Await(PQsendQuery(link_->conn, query.c_str()) == 1);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    const int rc = Abandon(r);
    finished_ = false;
    return rc;
  }
  counted_ = std::strtoll(PQcmdTuples(r), nullptr, 10);
  PQclear(r);
  rows = counted_;
  return kStoreOk;
}

int PgStatement::StepBlocks() {
  if (dead_) {
    link_->error = MakeError(errCursorNotOpen, "the rollback of its transaction closed it");
    return kStoreError;
  }
  if (!ran_) {
    ran_ = true;
    finished_ = false;
    counted_ = -1;
    // A seek before the first step declares the cursor moved there.
    total_ = seekTo_ > 0 ? seekTo_ - 1 : 0;
    careful_ = 0;
    seekTo_ = 0;
    int rc = Declare(total_);
    if (rc != kStoreOk) {
      finished_ = true;
      return rc;
    }
  }
  while (!finished_) {
    if (seekTo_ > 0 && !declaring_) {
      // (After the declaration's answer, whose errors are the step's.)
      int rc = MoveTo();
      if (rc != kStoreOk) {
        finished_ = true;
        return rc;
      }
    }
    // The rows of the block read.
    if (result_ && row_ + 1 < rows_) {
      ++row_;
      ++total_;
      return kStoreRow;
    }
    if (result_) {
      // The block is read: a short one was the last.
      if (lastBlock_) {
        finished_ = true;
        // A scrolling cursor may still be moved back.
        if (!scroll_) CloseCursor();
        break;
      }
      PQclear(static_cast<PGresult*>(result_));
      result_ = nullptr;
      rows_ = 0;
      row_ = -1;
      // The next block is on its way unless it could not be asked for.
      if (!ahead_) {
        std::string set = link_->SetSavepoint();
        savepoint_ = !set.empty();
        AskBlock(std::move(set), total_);
        if (!fetching_) return Abandon(nullptr);
      }
      ahead_ = false;
    }
    PGresult* r = static_cast<PGresult*>(NextResult());
    if (!r) return Abandon(nullptr);
    switch (PQresultStatus(r)) {
      case PGRES_COMMAND_OK:
        // Begin, savepoint, declare; the first move counts the rows.
        if (count_ && counted_ < 0 && std::strncmp(PQcmdStatus(r), "MOVE", 4) == 0)
          counted_ = std::strtoll(PQcmdTuples(r), nullptr, 10);
        PQclear(r);
        break;
      case PGRES_TUPLES_OK:
        // The block, whole.
        while (PGresult* rest = static_cast<PGresult*>(NextResult())) PQclear(rest);
        declaring_ = false;
        result_ = r;
        rows_ = got_ = PQntuples(r);
        AddRowsReceived(static_cast<uint64_t>(rows_));
        row_ = -1;
        // A whole block: the server computes the next one while this one
        // is read (not for a cursor that scrolls: its next read may be
        // anywhere).
        lastBlock_ = got_ < asked_;
        if (!lastBlock_ && !scroll_) AskAhead();
        break;
      default: {
        // The server computes a block whole before it sends it, so a row
        // that fails takes the rows before it in the block along. Those
        // are read again one at a time, in the same snapshot where the
        // transaction has one, so the error reaches the step of its row.
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const bool again = asked_ > 1 && PQstatus(link_->conn) == CONNECTION_OK && state &&
                           std::strcmp(state, "57014") != 0;
        const int64_t from = total_;
        int rc = Abandon(r, again);
        if (!again) return rc;
        finished_ = false;
        count_ = false;
        careful_ = from + asked_;
        total_ = from;
        rc = Declare(from);
        if (rc != kStoreOk) {
          finished_ = true;
          return rc;
        }
        break;
      }
    }
  }
  PQclear(static_cast<PGresult*>(result_));
  result_ = nullptr;
  rows_ = 0;
  row_ = -1;
  return kStoreDone;
}

void PgStatement::Reset() {
  if (blocks_) {
    CloseCursor();
    DropBlock();
    dead_ = false;
    finished_ = false;
    counted_ = -1;
    seekTo_ = 0;
  }
  PQclear(static_cast<PGresult*>(result_));
  result_ = nullptr;
  ran_ = false;
  rows_ = 0;
  row_ = -1;
}

bool PgStatement::Busy() const {
  if (blocks_) return ran_ && !finished_;
  return ran_ && row_ < rows_;
}

SqlValue PgStatement::Column(int c) const {
  const auto* r = static_cast<const PGresult*>(result_);
  if (!r || row_ < 0 || row_ >= rows_ || c < 0 || c >= static_cast<int>(columns_.size()) || PQgetisnull(r, row_, c))
    return {};
  const char* text = PQgetvalue(r, row_, c);
  size_t n = static_cast<size_t>(PQgetlength(r, row_, c));
  const auto& col = columns_[static_cast<size_t>(c)];
  switch (col.kind) {
    case vkInteger: {
      int64_t v = 0;
      std::from_chars(text, text + n, v);
      return SqlValue::Integer(v);
    }
    case vkDouble: {
      // The server's texts for the special values.
      if (n && (text[0] == 'N' || text[0] == 'I' || (text[0] == '-' && n > 1 && text[1] == 'I')))
        return SqlValue::Double(std::strtod(text, nullptr));
      double v = 0;
      std::from_chars(text, text + n, v);
      return SqlValue::Double(v);
    }
    case vkBool: return SqlValue::Integer(n && text[0] == 't' ? 1 : 0);
    case vkBytes: {
      // The server's hex form: \x followed by two digits a byte.
      std::string& out = col.bytes;
      out.clear();
      if (n >= 2 && text[0] == '\\' && text[1] == 'x') {
        out.reserve((n - 2) / 2);
        for (size_t i = 2; i + 1 < n; i += 2) out.push_back(static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
      } else {
        out.assign(text, n);
      }
      return SqlValue::Blob(out);
    }
    case vkZonedClock:
      // The server's timestamps have no zone: the time as the session's zone
      // shows it, without the offset (after the date's own '-').
      for (size_t i = n; i-- > 10;)
        if (text[i] == '+' || text[i] == '-') {
          n = i;
          break;
        }
      [[fallthrough]];
    case vkClock: {
      // The server writes a fraction of a second without its trailing
      // zeros; the engine's form has three digits, or six when the
      // microseconds need them.
      const char* dot = static_cast<const char*>(std::memchr(text, '.', n));
      if (!dot) break;
      size_t end = static_cast<size_t>(dot - text) + 1;
      while (end < n && text[end] >= '0' && text[end] <= '9') ++end;
      const size_t digits = end - static_cast<size_t>(dot - text) - 1;
      const size_t want = digits <= 3 ? 3 : 6;
      if (digits >= want) break;
      std::string& out = col.bytes;
      out.assign(text, end);
      out.append(want - digits, '0');
      out.append(text + end, n - end);
      return SqlValue::Text(out);
    }
    case vkText: break;
  }
  return SqlValue::Text({text, n});
}

StoreColumn PgStatement::Describe(int c) const {
  StoreColumn d;
  if (c < 0 || c >= static_cast<int>(columns_.size())) return d;
  const auto& col = columns_[static_cast<size_t>(c)];
  d.name = col.name.c_str();
  d.declaredType = col.declaredType.c_str();
  if (!col.table.empty()) {
    d.table = col.table.c_str();
    d.column = col.column.c_str();
    d.notNull = col.notNull;
  }
  return d;
}

// ---- the connection ----

PgStore::PgStore(const std::string& host, const std::string& port, const std::string& database,
                 const std::string& user, const std::string& password)
    : link_(std::make_shared<PgLink>()) {
  // Dates in ISO order whatever the server's default, doubles in full, lock
  // waits as long as the blocking options' defaults say.
  const std::string sessionOptions =
      "-c DateStyle=ISO,YMD -c extra_float_digits=3 -c client_encoding=UTF8 -c standard_conforming_strings=on"
      " -c lock_timeout=" + std::to_string(kConnectLockTimeout);
  const char* keys[] = {"host", "port", "dbname", "user", "password", "application_name", "options",
                        "connect_timeout", nullptr};
  const char* values[] = {host.c_str(),
                          port.empty() ? nullptr : port.c_str(),
                          database.empty() ? nullptr : database.c_str(),
                          user.c_str(),
                          password.c_str(),
                          "vantordb",
                          sessionOptions.c_str(),
                          "10",
                          nullptr};
  link_->conn = PQconnectdbParams(keys, values, 0);
  if (!link_->conn) throw ServerError(errNoMemory);
  if (PQstatus(link_->conn) != CONNECTION_OK) {
    const std::string text = PgMessageText(PQerrorMessage(link_->conn));
    throw ServerError(NetworkRefusal(text));
  }
  link_->cancel = PQgetCancel(link_->conn);
  // RAISE NOTICE and the server's warnings reach the client's message callback.
  PQsetNoticeReceiver(
      link_->conn,
      [](void* arg, const PGresult* r) {
        auto* link = static_cast<PgLink*>(arg);
        const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (link->onMessage && text) link->onMessage(text);
      },
      link_.get());
  // The catalog views the components query.
  InstallPgCatalog(*this);
}

PgStore::~PgStore() = default;

AlertService* PgStore::Alerts() {
  if (!alerts_) alerts_ = PgAlertService::For(link_->conn);
  return alerts_.get();
}

bool PgStore::Ping(const std::string& host, const std::string& port) {
  const char* keys[] = {"host", "port", "connect_timeout", nullptr};
  const char* values[] = {host.c_str(), port.empty() ? nullptr : port.c_str(), "10", nullptr};
  const PGPing answer = PQpingParams(keys, values, 0);
  return answer == PQPING_OK || answer == PQPING_REJECT;
}

std::string PgStore::ServerVersion() const {
  const char* v = PQparameterStatus(link_->conn, "server_version");
  return v ? v : "";
}

int PgStore::Prepare(std::string_view sql, StatementPtr& st, const char** tail, bool /*persistent*/) {
  st.reset();
  size_t end = 0;
  int params = 0;
  std::string text = PgStatementText(sql, end, params);
  if (tail) *tail = sql.data() + end;
  const std::string verb = FirstWord(text);
  if (verb.empty()) return kStoreOk;  // blanks or a comment
  std::string name = "vdb_" + std::to_string(link_->nextName++);
  StatementSavepoint savepoint(*link_);
  PGresult* r = PQprepare(link_->conn, name.c_str(), text.c_str(), 0, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    int rc = link_->Fail(r, text);
    const std::string called = CalledFunction(r, text);
    PQclear(r);
    savepoint.Undo();
    // A function the server has, called with other arguments: the embedded
    // engine's error for a wrong number of them.
    if (!called.empty() && FunctionExists(called)) link_->error = WithServerText(errWrongParameterCount, link_->error.param);
    return rc;
  }
  PQclear(r);
  r = PQdescribePrepared(link_->conn, name.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    int rc = link_->Fail(r);
    PQclear(r);
    PQclear(PQexec(link_->conn, ("DEALLOCATE " + name).c_str()));
    return rc;
  }
  savepoint.Keep();
  // A changed schema may have renamed what the table cache holds.
  if (verb == "alter" || verb == "drop" || verb == "create") {
    link_->tables.clear();
    link_->rowKeys.clear();
  }
  const bool readOnly = verb == "select" || verb == "values" || verb == "show" || verb == "table" || verb == "explain";
  auto* statement = new PgStatement(link_, std::move(name), std::move(text), std::max(params, PQnparams(r)), readOnly);
  st.reset(statement);
  statement->userSavepoint_ = verb == "savepoint" || verb == "release" || verb == "rollback";
  statement->source_.assign(sql.substr(0, end));
  statement->paramTypes_.resize(static_cast<size_t>(PQnparams(r)));
  for (int p = 0; p < PQnparams(r); ++p) statement->paramTypes_[static_cast<size_t>(p)] = PQparamtype(r, p);
  const int n = PQnfields(r);
  std::vector<unsigned> origins;
  for (int c = 0; c < n; ++c)
    if (PQftable(r, c) != InvalidOid) origins.push_back(PQftable(r, c));
  if (!origins.empty()) LoadTables(origins);
  statement->columns_.resize(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    PgStatement::ColumnSlot& col = statement->columns_[static_cast<size_t>(c)];
    col.name = PQfname(r, c);
    const Oid type = PQftype(r, c);
    col.declaredType = DeclaredType(type, PQfmod(r, c));
    if (auto t = link_->tables.find(PQftable(r, c)); t != link_->tables.end()) {
      auto column = t->second.columns.find(PQftablecol(r, c));
      if (column != t->second.columns.end()) {
        col.table = t->second.table;
        col.column = column->second.name;
        col.notNull = column->second.notNull;
        if (!column->second.declaredType.empty()) col.declaredType = column->second.declaredType;
      }
    }
    switch (type) {
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid: col.kind = PgStatement::vkInteger; break;
      case kFloat4:
      case kFloat8: col.kind = PgStatement::vkDouble; break;
      case kBool: col.kind = PgStatement::vkBool; break;
      case kBytea: col.kind = PgStatement::vkBytes; break;
      case kTime:
      case kTimestamp: col.kind = PgStatement::vkClock; break;
      case kTimestampTz: col.kind = PgStatement::vkZonedClock; break;
      default: col.kind = PgStatement::vkText; break;
    }
  }
  PQclear(r);
  return kStoreOk;
}

bool PgStore::FunctionExists(const std::string& name) {
  Error kept = link_->error;
  const char* values[] = {name.c_str()};
  StatementSavepoint savepoint(*link_);
  PGresult* r = PQexecParams(link_->conn, "SELECT 1 FROM pg_catalog.pg_proc WHERE proname = $1 LIMIT 1", 1, nullptr,
                             values, nullptr, nullptr, 0);
  const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
  if (ok) savepoint.Keep();
  const bool found = ok && PQntuples(r) == 1;
  PQclear(r);
  link_->error = std::move(kept);
  return found;
}

void PgStore::LoadTables(const std::vector<unsigned>& oids) {
  std::string list = "{";
  for (unsigned oid : oids) {
    if (link_->tables.count(oid)) continue;
    if (list.size() > 1) list += ',';
    list += std::to_string(oid);
  }
  if (list.size() == 1) return;
  list += '}';
  const char* values[] = {list.c_str()};
  StatementSavepoint savepoint(*link_);
  PGresult* r = PQexecParams(link_->conn,
                             "SELECT a.attrelid, a.attnum, a.attname, c.relname, a.attnotnull,"
                             " (SELECT k.conname || ' ' || (regexp_match(pg_catalog.pg_get_constraintdef(k.oid),"
                             "     '<= \\(*''?(\\d+)'))[1] FROM pg_catalog.pg_constraint k"
                             "  WHERE k.conrelid = a.attrelid AND k.contype = 'c'"
                             "    AND k.conname IN ('vdb_range_' || a.attname, 'vdb_width_' || a.attname) LIMIT 1)"
                             " FROM pg_catalog.pg_attribute a"
                             " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
                             " WHERE a.attrelid = ANY ($1::oid[]) AND a.attnum > 0",
                             1, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    savepoint.Keep();
    for (int i = 0; i < PQntuples(r); ++i) {
      auto& t = link_->tables[static_cast<Oid>(std::strtoul(PQgetvalue(r, i, 0), nullptr, 10))];
      t.table = PQgetvalue(r, i, 3);
      auto& column = t.columns[std::atoi(PQgetvalue(r, i, 1))];
      column.name = PQgetvalue(r, i, 2);
      column.notNull = PQgetvalue(r, i, 4)[0] == 't';
      column.declaredType = CheckedType(PQgetvalue(r, i, 5));
    }
  }
  PQclear(r);
}

int PgStore::Exec(const char* sql) { return link_->Command(sql); }

int PgStore::Begin(int isolation) {
  // The read transaction ends first (its cursors stay, holdable).
  link_->EndRead();
  link_->ApplyLockTimeout();
  // Level 0 reads uncommitted rows elsewhere; PostgreSQL reads committed
  // ones at its lowest level.
  static const char* const kBegin[] = {"BEGIN ISOLATION LEVEL READ UNCOMMITTED", "BEGIN ISOLATION LEVEL READ COMMITTED",
                                       "BEGIN ISOLATION LEVEL REPEATABLE READ", "BEGIN ISOLATION LEVEL SERIALIZABLE"};
  int rc = link_->Command(kBegin[isolation < 0 ? 0 : isolation > 3 ? 3 : isolation]);
  link_->TransactionChanged();
  return rc;
}

void PgStore::ReleaseSnapshot() {
  Error kept = link_->error;
  link_->EndRead();
  link_->error = std::move(kept);
}

void PgStore::OnMessage(std::function<void(std::string_view)> receiver) { link_->onMessage = std::move(receiver); }

int PgStore::Commit() {
  // A transaction the server failed ends rolled back: COMMIT says so only
  // by its command tag, which must not pass for a commit.
  const bool failed = link_->Status() == PQTRANS_INERROR;
  int rc = link_->Command("COMMIT");
  link_->TransactionChanged();
  if (rc == kStoreOk && failed) {
    link_->error = MakeError(errRuntime, "the transaction had failed and was rolled back");
    return kStoreError;
  }
  return rc;
}

int PgStore::Rollback() {
  int rc = link_->Command("ROLLBACK");
  link_->RolledBack();
  link_->TransactionChanged();
  return rc;
}

// The read transaction is the store's own, not the connection's.
bool PgStore::InTransaction() const { return link_->InTransaction() && !link_->readTxn; }

const std::vector<std::pair<std::string, std::string>>& PgStore::KeyColumns(const std::string& table) {
  return link_->KeyColumns(table);
}

std::string PgStore::RowKey(const std::string& table) {
  // A primary key stays with its row; ctid moves with every update, so it
  // finds a row only until someone changes it.
  const auto& columns = KeyColumns(table);
  if (columns.empty()) return "ctid";
  if (columns.size() == 1) return columns[0].first;
  // Several columns travel as one value: a JSON array of them, as text.
  std::string key = "pg_catalog.jsonb_build_array(";
  for (size_t c = 0; c < columns.size(); ++c) key += (c ? ", " : "") + columns[c].first;
  return key + ")::text";
}

std::string PgStore::RowKeyMatch(const std::string& table, int n) {
  const auto& columns = KeyColumns(table);
  if (columns.size() < 2) return RowKey(table) + " = ?" + std::to_string(n);
  // Every key column against its element of the key, in the column's own
  // type, so that the primary key's index finds the row.
  std::string match;
  const std::string element = "(CAST(?" + std::to_string(n) + " AS pg_catalog.jsonb) ->> ";
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c) match += " AND ";
    match += columns[c].first + " = CAST(" + element + std::to_string(c) + ") AS " + columns[c].second + ")";
  }
  return match;
}

int64_t PgStore::Changes() const { return link_->changes; }

bool PgStore::PasswordVerifier(const std::string& user, const std::string& password, std::string& verifier) {
  // The server's password_encryption setting chooses the method (SCRAM by
  // default); the salted hash is made here, so CREATE/ALTER ROLE carries it.
  char* hashed = PQencryptPasswordConn(link_->conn, password.c_str(), user.c_str(), nullptr);
  if (!hashed) {
    const std::string text = PgMessageText(PQerrorMessage(link_->conn));
    link_->error = WithServerText(errRuntime, text.empty() ? "the password could not be hashed" : text);
    return false;
  }
  verifier = hashed;
  PQfreemem(hashed);
  return true;
}

void PgStore::Interrupt() { link_->Cancel(); }

void PgStore::OnWait(std::function<bool()> tick) { link_->onWait = std::move(tick); }

void PgStore::WaitForLocks(bool wait, int limitMs) {
  // The server's shortest wait stands for none: lock_timeout 0 waits without limit.
  link_->lockTimeout = !wait ? 1 : std::max(limitMs, 0);
}

Error PgStore::ErrorOf(int rc) const {
  if (rc == kStoreInterrupted) return MakeError(errInterrupted);
  return link_->error;
}

Store::Environment PgStore::ClientEnvironment() const {
  // As the connection was made, defaults resolved: the user's name standing
  // for a database not named, for example.
  const std::pair<const char*, const char*> settings[] = {
      {"PGHOST", PQhost(link_->conn)}, {"PGPORT", PQport(link_->conn)}, {"PGDATABASE", PQdb(link_->conn)},
      {"PGUSER", PQuser(link_->conn)}, {"PGPASSWORD", PQpass(link_->conn)}};
  Environment out;
  for (const auto& [name, value] : settings)
    if (value != nullptr && *value != '\0') out.emplace_back(name, value);
  return out;
}

}  // namespace vdbsrv

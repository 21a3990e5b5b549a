/*
 * Implements the statement and cursor entry points. Each one runs its work as a lambda passed to
 * Request, which hands it a ClientContext and the Connection. The lambda checks its arguments and
 * calls the connection's SqlSession, which looks up prepared statements by number and cursors by
 * name. Values move between SQLDA entries and server values through PutValue, EntryValue,
 * SqldaInput and the two sink classes. Errors leave the lambda as ServerError. Warnings are set by
 * Warn after SQLCOUNT is written. Open first needs the cursor to be declared, by Declare or by
 * Open's statement number. Fetch, GetData, PutInto, Update, Delete, Resume, Close and Explain find
 * the cursor through OpenCursor, so it must be open by then.
 */
#include "dblib/Statements.h"

#include "dblib/HostValues.h"
#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/SqlSession.h"

#include <algorithm>
#include <cstring>

namespace vdblib {

using vdbsrv::ColumnInfo;
using vdbsrv::Cursor;
using vdbsrv::PreparedStatement;
using vdbsrv::ServerError;
using vdbsrv::SqlValue;

namespace {

// 1 << 28 is 268,435,456 bytes, the bound ArgText is given for statement text in Prepare and
// ExecuteText.
constexpr size_t kMaxText = size_t(1) << 28;  // longest statement text read
// The bound ArgText is given when reading a cursor name.
constexpr size_t kMaxCursorName = 128;
// Only bit 15 is set, so the value is -32768 as an int16_t. Describe stores it in a bind entry's
// indicator.
constexpr int16_t kOutputOnly = static_cast<int16_t>(0x8000);

// Returns a reference so that Prepare can write the session's statement number back through the
// caller's pointer.
int16_t& StatementNumber(int16_t* stmt) {
  if (!stmt) throw ServerError(vdbsrv::errInvalidParameter, "no statement number");
  return *stmt;
}

// Null is rejected here, because ArgText is only reached with a pointer.
std::string_view CursorName(const char* cursor) {
  if (!cursor) throw ServerError(vdbsrv::errInvalidParameter, "no cursor name");
  return ArgText(cursor, kMaxCursorName, "cursor name");
}

// SQLCOUNT is 32-bit, so counts are clamped rather than wrapped: 5,000,000,000 becomes
// 2,147,483,647, and anything below INT32_MIN becomes INT32_MIN.
void SetCount(SQLCA* ca, int64_t n) {
  SQLCOUNT(*ca) = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// SetError may overwrite SQLCOUNT. Saving and restoring it keeps the count just reported (such as
// Fetch's rows) next to the warning.
void Warn(SQLCA* ca, ClientContext& ctx, int32_t code, std::string_view param = {}) {
  int32_t count = SQLCOUNT(*ca);
  SetError(ca, code, param, &ctx);
  SQLCOUNT(*ca) = count;
}

// Describes columns into an SQLDA: the count needed in sqld, the entries
// that fit filled.
void PutColumns(SQLDA* sqlda, const std::vector<ColumnInfo>& columns) {
  if (!sqlda) throw ServerError(vdbsrv::errInvalidParameter, "no descriptor");
  int n = static_cast<int>(columns.size());
  // A negative sqln counts as zero. Five columns in an SQLDA with sqln 3 fill entries 0 to 2 and
  // still set sqld to 5, so the caller can see how many entries it needs.
  int fit = std::min<int>(n, std::max<int16_t>(sqlda->sqln, 0));
  for (int i = 0; i < fit; ++i) {
    sqlvar& v = sqlda->sqlvar[i];
    const ColumnInfo& c = columns[static_cast<size_t>(i)];
    // The nullable flag goes in bit 0 of the type code.
    v.sqltype = static_cast<int16_t>(c.type.code | (c.type.nullable ? DT_NULLABLE : 0));
    v.sqllen = c.type.length;
    PutName(v, c.name);
  }
  sqlda->sqld = static_cast<int16_t>(n);
}

// Column index of the cursor whose (30-byte) name an entry carries.
int ColumnByName(const std::vector<ColumnInfo>& columns, std::string_view name) {
  // The first pass cuts column names to SQL_NAME_LENGTH (30), since an entry's name holds at most
  // 30 bytes. The second pass falls back to the origin column. A name that matches neither gives
  // -1.
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string_view c = columns[i].name;
    if (c.size() > SQL_NAME_LENGTH) c = c.substr(0, SQL_NAME_LENGTH);
    if (vdbsrv::SameName(c, name)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < columns.size(); ++i)
    if (vdbsrv::SameName(columns[i].originColumn, name)) return static_cast<int>(i);
  return -1;
}

// The values a positioned change sends: entries with a name; for an insert,
// entries without data or indicator are left to the column's default.
std::vector<Cursor::Assignment> Assignments(const SQLDA* sqlda, Cursor& cursor, vdbsrv::ServerVariables& variables,
                                            bool insert, std::vector<DateTimeText>& scratch) {
  // The caller's scratch vector gets one DateTimeText per entry for EntryValue. PutInto and Update
  // keep that vector alive until Insert or UpdateCurrent has run.
  int n = EntriesInUse(sqlda, "value descriptor");
  std::vector<Cursor::Assignment> out;
  scratch.resize(static_cast<size_t>(n));
  const auto& columns = cursor.ColumnInfos();
  for (int i = 0; i < n; ++i) {
    const sqlvar& v = sqlda->sqlvar[i];
    std::string_view name = EntryName(v);
    // An unnamed entry is skipped for both insert and update.
    if (name.empty()) continue;
    // This applies to inserts only: an entry with neither a data buffer nor an indicator is left
    // out.
    if (insert && !v.sqldata && !v.sqlind) continue;
    int c = ColumnByName(columns, name);
    // One unknown name fails the whole change before anything is sent.
    if (c < 0) throw ServerError(vdbsrv::errColumnNotFound, name);
    out.push_back({c, EntryValue(v, variables, scratch[static_cast<size_t>(i)])});
  }
  return out;
}

// Writes the rows a fetch delivers into consecutive groups of entries.
class SqldaRows final : public vdbsrv::RowSink {
 public:
  // The column count is read once, and every delivered row uses that stride.
  SqldaRows(SQLDA* sqlda, Cursor& cursor) : sqlda_(sqlda), cursor_(cursor), columns_(cursor.Columns()) {}
  void Deliver(uint32_t index) override {
    // Row k starts at entry k × columns. With 3 columns, row 2 fills entries 6 to 8. Fetch checks
    // that enough entries exist before any row is delivered.
    sqlvar* row = sqlda_->sqlvar + static_cast<size_t>(index) * static_cast<size_t>(columns_);
    // The truncation flag accumulates over every row and column delivered.
    for (int c = 0; c < columns_; ++c) truncated_ |= PutValue(row[c], cursor_.Value(c));
  }
  bool Truncated() const { return truncated_; }

 private:
  SQLDA* sqlda_;
  Cursor& cursor_;
  const int columns_;
  bool truncated_ = false;
};

class SqldaOutput final : public vdbsrv::OutputSink {
 public:
  explicit SqldaOutput(SQLDA* sqlda) : sqlda_(sqlda) {}
  // Only min(columns, sqld) entries are written, and extra values are dropped. ExecuteInto passes
  // this sink only when its out descriptor is non-null.
  void Row(const SqlValue* values, int columns) override {
    int n = std::min<int>(columns, sqlda_->sqld);
    for (int c = 0; c < n; ++c) truncated_ |= PutValue(sqlda_->sqlvar[c], values[c]);
  }
  bool Truncated() const { return truncated_; }

 private:
  SQLDA* sqlda_;
  bool truncated_ = false;
};

// Writes a call's return value and OUT/INOUT values into out in the order of
// the statement's outputs; answers whether a value was cut to its entry.
bool PutCallOutputs(SQLDA* out, const PreparedStatement& s, const vdbsrv::ProcCallResult& result) {
  // This call is made for its checks on the descriptor. Its count is not kept, because Row caps at
  // sqld.
  EntriesInUse(out, "output descriptor");
  std::vector<SqlValue> values;
  values.reserve(s.Outputs().size());
  for (const vdbsrv::CallOutput& o : s.Outputs()) {
    // A negative param means the return value, and an index past the call's parameters gives NULL.
    // With outputs {-1, 0, 5} and two parameters, the values are the return value, params[0] and
    // NULL.
    if (o.param < 0)
      values.push_back(result.returnValue.View());
    else if (static_cast<size_t>(o.param) < result.params.size())
      values.push_back(result.params[static_cast<size_t>(o.param)].View());
    else
      values.push_back(SqlValue::Null());
  }
  SqldaOutput sink(out);
  sink.Row(values.data(), static_cast<int>(values.size()));
  return sink.Truncated();
}

}  // namespace

// The number in *stmt is passed to the session's Prepare, and the number it returns replaces it.
int32_t Prepare(SQLCA* ca, int16_t* stmt, const char* text) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    int16_t& number = StatementNumber(stmt);
    if (!text) throw ServerError(vdbsrv::errInvalidParameter, "no statement text");
    std::string_view sql = ArgText(text, kMaxText, "statement text");
    number = conn.Sql().Prepare(number, sql);
    ctx.Trace("Prepare " + std::to_string(number));
  });
}

int32_t DropStatement(SQLCA* ca, int16_t* stmt) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) { conn.Sql().Drop(StatementNumber(stmt)); });
}

// DESCRIBE_SELECT_LIST and DESCRIBE_PROBE describe result columns, DESCRIBE_BIND_VARS describes
// host variables, and any other kind is an error.
int32_t Describe(SQLCA* ca, int16_t* stmt, SQLDA* sqlda, uint32_t kind) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) {
    PreparedStatement& s = conn.Sql().Statement(StatementNumber(stmt));
    switch (kind) {
      case DESCRIBE_SELECT_LIST: PutColumns(sqlda, s.Columns()); break;
      case DESCRIBE_PROBE:
        PutColumns(sqlda, s.Columns());
        // 1: the result set is known now; 0: a procedure call, whose result
        // sets are known only once it runs.
        SQLCOUNT(*ca) = s.Kind() == vdbsrv::skProcedure ? 0 : 1;
        // This is set to 1 only for a procedure statement that cannot return result sets.
        SQLNORESULT(*ca) = s.Kind() == vdbsrv::skProcedure && !s.MayReturnResultSets() ? 1 : 0;
        break;
      case DESCRIBE_BIND_VARS: {
        if (!sqlda) throw ServerError(vdbsrv::errInvalidParameter, "no descriptor");
        const auto& hosts = s.HostVars();
        int n = static_cast<int>(hosts.size());
        // The same fitting rule as PutColumns: sqld reports every host variable, and only the
        // entries that fit are filled.
        int fit = std::min<int>(n, std::max<int16_t>(sqlda->sqln, 0));
        for (int i = 0; i < fit; ++i) {
          sqlvar& v = sqlda->sqlvar[i];
          vdbsrv::SqlType type;
          // A host variable whose type the statement cannot give is described as a nullable string
          // of kLongLength. Every host variable is marked nullable.
          if (s.HostType(static_cast<size_t>(i), type)) {
            v.sqltype = static_cast<int16_t>(type.code | DT_NULLABLE);
            v.sqllen = type.length;
          } else {
            v.sqltype = DT_STRING | DT_NULLABLE;
            v.sqllen = vdbsrv::kLongLength;
          }
          PutName(v, hosts[static_cast<size_t>(i)].name);
          // Bit 15 without bit 14: a value the call only writes.
          if (v.sqlind) *v.sqlind = s.HostIsOutputOnly(static_cast<size_t>(i)) ? kOutputOnly : 0;
        }
        sqlda->sqld = static_cast<int16_t>(n);
        break;
      }
      default: throw ServerError(vdbsrv::errInvalidParameter, "describe kind " + std::to_string(kind));
    }
  });
}

int32_t DescribeCursor(SQLCA* ca, const char* cursor, SQLDA* sqlda, uint32_t kind) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) {
    // The cursor only needs to be declared, not open.
    Cursor& c = conn.Sql().DeclaredCursor(CursorName(cursor));
    if (kind != DESCRIBE_SELECT_LIST)
      throw ServerError(vdbsrv::errInvalidParameter, "describe kind " + std::to_string(kind));
    // An open call describes the result set it stands on.
    PutColumns(sqlda, c.IsOpen() ? c.ColumnInfos() : c.Statement().Columns());
  });
}

int32_t DescribeNames(SQLCA* ca, int16_t* stmt, const char* cursor, SQLDA* sqlda, uint32_t kind) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    PreparedStatement* s = nullptr;
    Cursor* c = nullptr;
    // A non-zero statement number takes precedence, and the cursor name is used only without one.
    if (stmt && *stmt) {
      s = &conn.Sql().Statement(*stmt);
    } else if (cursor) {
      c = &conn.Sql().DeclaredCursor(CursorName(cursor));
      s = &c->Statement();
    } else {
      throw ServerError(vdbsrv::errInvalidParameter, "neither statement nor cursor");
    }
    if (!sqlda) throw ServerError(vdbsrv::errInvalidParameter, "no descriptor");
    bool truncated = false;
    if (kind == DESCRIBE_NAMES_COLUMNS) {
      // An open cursor reports the columns of its current result, and otherwise the statement's
      // columns are used.
      const auto& columns = c && c->IsOpen() ? c->ColumnInfos() : s->Columns();
      int n = static_cast<int>(columns.size());
      int fit = std::min<int>(n, std::max<int16_t>(sqlda->sqln, 0));
      // Names are written as text values, so these entries need data buffers. Each name may be
      // truncated by PutValue.
      for (int i = 0; i < fit; ++i)
        truncated |= PutValue(sqlda->sqlvar[i], SqlValue::Text(columns[static_cast<size_t>(i)].name));
      sqlda->sqld = static_cast<int16_t>(n);
    } else if (kind == DESCRIBE_NAMES_TABLE) {
      // The table name needs at least one entry.
      if (sqlda->sqln < 1) throw ServerError(vdbsrv::errDescriptorMismatch, "no entry for the table name");
      truncated = PutValue(sqlda->sqlvar[0], SqlValue::Text(s->Table()));
      sqlda->sqld = 1;
    } else {
      throw ServerError(vdbsrv::errInvalidParameter, "describe kind " + std::to_string(kind));
    }
    if (truncated) Warn(ca, ctx, vdbsrv::errTruncated);
  });
}

int32_t Declare(SQLCA* ca, const char* cursor, int16_t* stmt, uint32_t flags) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) {
    conn.Sql().Declare(CursorName(cursor), StatementNumber(stmt), flags);
  });
}

int32_t Open(SQLCA* ca, const char* cursor, int16_t* stmt, SQLDA* bind, SQLDA* outputs, int32_t isolation,
             uint32_t flags) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    vdbsrv::SqlSession& session = conn.Sql();
    std::string_view name = CursorName(cursor);
    Cursor& c = session.DeclaredCursor(name);
    // A non-zero statement number that names a different statement than the cursor's redeclares
    // the cursor. It is then looked up again, so that open refers to the cursor as it is declared
    // now.
    if (stmt && *stmt && &c.Statement() != &session.Statement(*stmt)) session.Declare(name, *stmt, flags);
    Cursor& open = session.DeclaredCursor(name);
    // The isolation level is checked only when the cfIsolation flag is set, and it must be 0 to 3.
    if ((flags & vdbsrv::cfIsolation) && (isolation < 0 || isolation > 3))
      throw ServerError(vdbsrv::errInvalidParameter, "isolation level " + std::to_string(isolation));
    // Levels 2 and 3 read inside a transaction, as the option does.
    if ((flags & vdbsrv::cfIsolation) && isolation >= 2 && !conn.InTransaction()) conn.ExecuteImmediate("begin");
    SqldaInput input(bind, session.Variables());
    // A call takes the branch below. Any other statement opens through Cursor::Open.
    if (open.Statement().IsCall()) {
      if (open.IsOpen()) throw ServerError(vdbsrv::errCursorAlreadyOpen, name);
      // The call runs to its end now; the cursor steps through what it left.
      vdbsrv::ProcCallResult result = session.Call(open.Statement(), &input);
      // Its outputs are known now too: they go where an execution puts them.
      bool truncated = outputs != nullptr && PutCallOutputs(outputs, open.Statement(), result);
      // This is read before the result sets are moved out on the next line.
      bool none = result.resultSets.empty();
      SetCount(ca, open.OpenResults(conn, std::move(result.resultSets)));
      ctx.Trace("Open " + std::string(name));
      // Procedure complete wins over truncation, and only one warning is set.
      if (none)
        Warn(ca, ctx, vdbsrv::errProcedureComplete);
      else if (truncated)
        Warn(ca, ctx, vdbsrv::errTruncated);
      return;
    }
    // rfind at position 0 is a prefix test: "6.0" gives true, "16.0" gives false.
    bool v6 = conn.EngineVersion().rfind("6.", 0) == 0;
    int64_t count = open.Open(conn, session.Variables(), &input, flags, conn.Options().RowCounts(), v6);
    SetCount(ca, count);
    ctx.Trace("Open " + std::string(name));
  });
}

int32_t Fetch(SQLCA* ca, const char* cursor, int32_t kind, int32_t offset, SQLDA* sqlda, uint32_t option,
              uint32_t rows) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    Cursor& c = conn.Sql().OpenCursor(CursorName(cursor));
    // A row count of 0 is taken as 1.
    if (rows == 0) rows = 1;
    // The sink is built even without a descriptor, but Fetch is handed it only when sqlda is
    // non-null.
    SqldaRows sink(sqlda, c);
    if (sqlda) {
      // Each row takes Columns() entries, so 4 columns and 10 rows need 40 entries. The product
      // uses rows capped at 32767, and more rows than that are rejected by the check that follows.
      int need = c.Columns() * static_cast<int>(std::min<uint32_t>(rows, 32767));
      int have = EntriesInUse(sqlda, "fetch descriptor");
      if (have < need || rows > 32767)
        throw ServerError(vdbsrv::errDescriptorMismatch,
                          std::to_string(have) + " entries for " + std::to_string(need) + " values");
      // Every needed entry must have a data buffer before anything is fetched.
      for (int i = 0; i < need; ++i)
        if (!sqlda->sqlvar[i].sqldata)
          throw ServerError(vdbsrv::errInvalidParameter, "fetch entry " + std::to_string(i + 1) + " without data");
    }
    // Only the FETCH_LOCK bit of option is passed on.
    uint32_t got = c.Fetch(kind, offset, rows, sqlda ? &sink : nullptr, option & FETCH_LOCK);
    SQLCOUNT(*ca) = static_cast<int32_t>(got);
    // No row gives warning 100 with SQLCOUNT 0.
    if (got == 0)
      Warn(ca, ctx, vdbsrv::errNotFound);
    else if (sink.Truncated())
      Warn(ca, ctx, vdbsrv::errTruncated);
  });
}

int32_t GetData(SQLCA* ca, const char* cursor, uint32_t column, uint32_t offset, SQLDA* sqlda) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    Cursor& c = conn.Sql().OpenCursor(CursorName(cursor));
    // Columns are numbered from 1.
    if (column < 1 || column > static_cast<uint32_t>(c.Columns()))
      throw ServerError(vdbsrv::errInvalidParameter, "column " + std::to_string(column));
    if (EntriesInUse(sqlda, "piece descriptor") < 1)
      throw ServerError(vdbsrv::errDescriptorMismatch, "no entry for the piece");
    if (!c.OnRow()) throw ServerError(vdbsrv::errNoCurrentRow);
    sqlvar& v = sqlda->sqlvar[0];
    SqlValue value = c.Value(static_cast<int>(column - 1));
    // NULL is written whole, whatever the offset.
    if (value.kind == vdbsrv::svNull) {
      PutValue(v, value);
      return;
    }
    std::string text;
    // Numbers become text so that the offset counts characters. An integer uses to_string, and a
    // double uses "%.15g", so 0.1 gives "0.1".
    if (value.kind == vdbsrv::svInteger || value.kind == vdbsrv::svDouble) {
      char buf[40];
      if (value.kind == vdbsrv::svInteger)
        text = std::to_string(value.i);
      else
        std::snprintf(buf, sizeof buf, "%.15g", value.d), text = buf;
      value = SqlValue::Text(text);
    }
    std::string_view all = value.Bytes();
    // An offset equal to the length gives an empty piece, and one past it gives warning 100. For
    // "hello", offset 5 is empty and offset 6 is not found.
    if (offset > all.size()) {
      Warn(ca, ctx, vdbsrv::errNotFound);
      return;
    }
    std::string_view rest = all.substr(offset);
    // The piece keeps the value's kind and points into value's bytes, which stay alive until
    // PutValue returns.
    SqlValue piece = value;
    piece.p = rest.data();
    piece.n = rest.size();
    if (PutValue(v, piece)) Warn(ca, ctx, vdbsrv::errTruncated);
  });
}

int32_t PutInto(SQLCA* ca, const char* cursor, SQLDA* values, SQLDA* fetchSqlda) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    vdbsrv::SqlSession& session = conn.Sql();
    Cursor& c = session.OpenCursor(CursorName(cursor));
    std::vector<DateTimeText> scratch;
    auto assignments = Assignments(values, c, session.Variables(), true, scratch);
    int64_t n = c.Insert(assignments);
    SetCount(ca, n);
    // The inserted row is copied back only when fetchSqlda has at least as many entries as the
    // cursor has columns. Entries without a data buffer are skipped.
    if (fetchSqlda && EntriesInUse(fetchSqlda, "fetch descriptor") >= c.Columns()) {
      bool truncated = false;
      for (int i = 0; i < c.Columns(); ++i)
        if (fetchSqlda->sqlvar[i].sqldata) truncated |= PutValue(fetchSqlda->sqlvar[i], c.InsertedValue(i));
      if (truncated) Warn(ca, ctx, vdbsrv::errTruncated);
    }
  });
}

int32_t Update(SQLCA* ca, const char* cursor, SQLDA* values) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) {
    vdbsrv::SqlSession& session = conn.Sql();
    Cursor& c = session.OpenCursor(CursorName(cursor));
    std::vector<DateTimeText> scratch;
    auto assignments = Assignments(values, c, session.Variables(), false, scratch);
    SetCount(ca, c.UpdateCurrent(assignments));
  });
}

int32_t Delete(SQLCA* ca, const char* cursor) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) {
    SetCount(ca, conn.Sql().OpenCursor(CursorName(cursor)).DeleteCurrent());
  });
}

int32_t Resume(SQLCA* ca, const char* cursor) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    Cursor& c = conn.Sql().OpenCursor(CursorName(cursor));
    int64_t rows = 0;
    // True means another result set follows, and its row count is reported. False means the
    // procedure has finished, which gives warning 105.
    if (c.Resume(rows)) {
      SetCount(ca, rows);
      return;
    }
    Warn(ca, ctx, vdbsrv::errProcedureComplete);
  });
}

int32_t Close(SQLCA* ca, const char* cursor) {
  return Request(ca,
                 [&](ClientContext&, vdbsrv::Connection& conn) { conn.Sql().OpenCursor(CursorName(cursor)).Close(); });
}

int32_t Explain(SQLCA* ca, const char* cursor, SQLDA* sqlda) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    Cursor& c = conn.Sql().OpenCursor(CursorName(cursor));
    if (EntriesInUse(sqlda, "plan descriptor") < 1)
      throw ServerError(vdbsrv::errDescriptorMismatch, "no entry for the plan");
    std::string plan = c.Plan();
    // The plan goes into the first entry as text, with warning 101 when it is cut.
    if (PutValue(sqlda->sqlvar[0], SqlValue::Text(plan))) Warn(ca, ctx, vdbsrv::errTruncated);
  });
}

int32_t ExecuteInto(SQLCA* ca, int16_t* stmt, SQLDA* in, SQLDA* out) {
  return Request(ca, [&](ClientContext& ctx, vdbsrv::Connection& conn) {
    vdbsrv::SqlSession& session = conn.Sql();
    PreparedStatement& s = session.Statement(StatementNumber(stmt));
    SqldaInput input(in, session.Variables());
    // The output descriptor is checked before the statement runs, so a bad descriptor fails
    // without executing anything.
    if (out) EntriesInUse(out, "output descriptor");
    SqldaOutput sink(out);
    int64_t rows = session.Execute(s, &input, out ? &sink : nullptr);
    // A negative count means the statement produced no row: SQLCOUNT becomes 0 and warning 100 is
    // set.
    if (rows < 0) {
      SQLCOUNT(*ca) = 0;
      Warn(ca, ctx, vdbsrv::errNotFound);
      return;
    }
    SetCount(ca, rows);
    if (sink.Truncated()) Warn(ca, ctx, vdbsrv::errTruncated);
  });
}

int32_t ExecuteText(SQLCA* ca, const char* text) {
  return Request(ca, [&](ClientContext&, vdbsrv::Connection& conn) {
    if (!text) throw ServerError(vdbsrv::errInvalidParameter, "no statement text");
    std::string_view sql = ArgText(text, kMaxText, "statement text");
    // The session's count for the statement goes into SQLCOUNT, clamped to 32 bits.
    SetCount(ca, conn.Sql().ExecuteImmediate(sql));
  });
}

}  // namespace vdblib

#include "dbsrv/Cursor.h"

#include "dbsrv/Connection.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Identifiers.h"
#include "dbsrv/ServerVariables.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vdbsrv {

namespace {

// Enough to keep the results of everyday queries whole in memory.
std::atomic<size_t> gMemoryBound{64u << 20};

// Where the store moves to a row itself: a row at most this far past the
// window is read by stepping on to it, a farther one by moving there ...
constexpr int64_t kNearRows = 128;
// ... and a move back takes up to this many rows before the row along, for
// the fetches of prior rows that follow.
constexpr int64_t kRowsBefore = 63;

// The statement's text for counting its rows. A final ORDER BY changes no
// count (unless a LIMIT follows it); without it SQLite counts the rows
// without producing them (the subquery is flattened into the count).
std::string CountedSql(const std::string& sql) {
  const LexResult lex = LexSql(sql);
  if (!lex.ok) return sql;
  const std::vector<Token>& t = lex.tokens;
  int depth = 0;
  size_t order = t.size();
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].IsOp("(")) {
      ++depth;
    } else if (t[i].IsOp(")")) {
      --depth;
    } else if (depth == 0 && t[i].Is("order") && t[i + 1].Is("by")) {
      order = i;
    } else if (depth == 0 && order < t.size() && (t[i].Is("limit") || t[i].Is("offset"))) {
      return sql;
    }
  }
  if (order == t.size()) return sql;
  return sql.substr(0, static_cast<size_t>(t[order].pos.offset));
}
}  // namespace

size_t Cursor::MemoryBound() { return gMemoryBound.load(); }
void Cursor::SetMemoryBound(size_t bytes) { gMemoryBound.store(bytes); }

Cursor::~Cursor() { Close(); }

StatementPtr Cursor::PrepareOwn(const std::string& sql) const {
  Store& store = conn_->Storage();
  StatementPtr st;
  int rc;
  {
    AccessControl::Checked checked(conn_->Access(), sql);
    rc = store.Prepare(sql, st);
  }
  if (rc != kStoreOk) throw ServerError(store.ErrorOf(rc));
  if (!st) throw ServerError(errSyntax, sql.substr(0, 40));
  return st;
}

int64_t Cursor::Open(Connection& conn, ServerVariables& variables, const HostInput* input, uint32_t flags, bool exact,
                     bool shortBlockPastEnd) {
  if (IsOpen()) throw ServerError(errCursorAlreadyOpen, name_);
  if (!statement_->HasResultSet()) throw ServerError(errNotImplemented, "cursor over a statement without result set");
  if (flags) flags_ = flags;
  conn_ = &conn;
  variables_ = &variables;
  scroll_ = !(flags_ & cfNoScroll);
  shortBlockPastEnd_ = shortBlockPastEnd;
  StatementPtr st(statement_->TakeSpare(PreparedStatement::kSpareCursor));
  if (!st) st = PrepareOwn(statement_->CursorSql());
  statement_->Bind(*st, input, variables, &params_);
  // Rows read as fetches ask for them; counted in the same read when asked
  // (an insensitive cursor's count is always known at the open).
  const bool insensitive = scroll_ && (flags_ & cfInsensitive);
  st->ReadInBlocks(exact || insensitive, scroll_);
  width_ = st->ColumnCount();
  done_ = false;
  read_ = pos_ = base_ = 0;
  seekable_ = scroll_ && st->Seekable();
  reread_.clear();
  ClearRows();
  streamOnRow_ = false;
  ahead_ = 0;
  st_ = std::move(st);
  int64_t count = 0;
  try {
    if (insensitive && Embedded()) {
      // The membership and the values are those of the open.
      DrainAll();
      count = read_;
    } else if (exact || insensitive) {
      // A server's cursor keeps the rows of the open itself.
      count = CountRows();
    }
  } catch (...) {
    Close();
    throw;
  }
  return count;
}

bool Cursor::ReadAhead() {
  constexpr int64_t kRows = 64;
  constexpr size_t kBytes = 64 * 1024;
  if (scroll_) {
    while (read_ < kRows && arena_.Size() < kBytes && StepOne()) {
    }
    return done_;
  }
  // A forward-only cursor keeps the rows it has stepped past; the row the
  // statement stands on stays there until the next step.
  rowValues_.resize(static_cast<size_t>(width_));
  while (StepOne()) {
    if (read_ >= kRows) return false;
    for (int c = 0; c < width_; ++c) rowValues_[static_cast<size_t>(c)] = st_->Column(c);
    if (!KeepRow(read_, kBytes - std::min(kBytes, static_cast<size_t>(arena_.Size())))) return false;
    ahead_ = read_;
  }
  return true;
}

int64_t Cursor::CountRows() {
  // A short result is counted by the pass that reads it: a lookup runs once.
  try {
    if (ReadAhead()) return read_;
  } catch (const ServerError& e) {
    if (e.Code() == errInterrupted || e.Code() == errConnectionTerminated) throw;
    // A row that fails to read fails its fetch, as without counting.
    st_->Reset();
    st_->ReadInBlocks(false, scroll_);
    ClearRows();
    read_ = ahead_ = base_ = 0;
    done_ = streamOnRow_ = false;
  }
  // The store counted the rows of the cursor's own read.
  if (int64_t rows = 0; st_->Counted(rows)) return rows;
  StatementPtr counter(statement_->TakeSpare(PreparedStatement::kSpareCount));
  if (!counter) counter = PrepareOwn("SELECT count(*) FROM (" + CountedSql(statement_->Sql()) + ") AS vdb_counted");
  for (size_t i = 0; i < params_.size(); ++i) counter->Bind(static_cast<int>(i + 1), params_[i].View());
  int64_t count = 0;
  if (conn_->Step(*counter) == kStoreRow) count = counter->Column(0).i;
  statement_->KeepSpare(PreparedStatement::kSpareCount, std::move(counter));
  return count;
}

int64_t Cursor::OpenResults(Connection& conn, std::vector<ProcResultSet> sets) {
  if (IsOpen()) throw ServerError(errCursorAlreadyOpen, name_);
  conn_ = &conn;
  proc_ = true;
  sets_ = std::move(sets);
  set_ = 0;
  LoadResultSet();
  return read_;
}

void Cursor::LoadResultSet() {
  // The rows go into the scroll cache as if read from SQLite, so that every
  // fetch and position works on them unchanged.
  scroll_ = true;
  shortBlockPastEnd_ = false;
  ClearRows();
  procColumns_.clear();
  read_ = pos_ = base_ = 0;
  seekable_ = false;
  done_ = true;
  width_ = 0;
  if (set_ >= sets_.size()) return;
  ProcResultSet& rs = sets_[set_];
  width_ = static_cast<int>(rs.columns.size());
  for (size_t c = 0; c < rs.columns.size(); ++c) {
    ColumnInfo info;
    info.name = rs.columns[c];
    if (c < rs.types.size()) info.type = rs.types[c];
    procColumns_.push_back(std::move(info));
  }
  rowCells_.resize(static_cast<size_t>(width_));
  for (const auto& row : rs.rows) {
    for (int c = 0; c < width_; ++c) {
      SqlValue v = static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)].View() : SqlValue{};
      rowCells_[static_cast<size_t>(c)] = MakeCell(v);
    }
    ++read_;
    PutRow(read_);
  }
  // The rows now live in the cache only.
  rs.rows.clear();
  rs.rows.shrink_to_fit();
}

bool Cursor::Resume(int64_t& rows) {
  if (!IsOpen()) throw ServerError(errCursorNotOpen, name_);
  if (!proc_ || set_ + 1 >= sets_.size()) return false;
  ++set_;
  LoadResultSet();
  rows = read_;
  return true;
}

void Cursor::Close() {
  proc_ = false;
  sets_.clear();
  set_ = 0;
  procColumns_.clear();
  statement_->KeepSpare(PreparedStatement::kSpareCursor, std::move(st_));
  st_.reset();
  refetch_.reset();
  lockRow_.reset();
  ClearRows();
  params_.clear();
  inserted_.clear();
  reread_.clear();
  read_ = pos_ = ahead_ = base_ = 0;
  seekable_ = false;
  done_ = streamOnRow_ = false;
}

bool Cursor::StepOne() {
  if (done_) return false;
  if (read_ == 0 && scroll_ && Hidden() == 1 && !(flags_ & cfInsensitive)) StampSnapshot();
  if (conn_->Step(*st_) != kStoreRow) {
    done_ = true;
    streamOnRow_ = false;
    if (seekable_ && read_ == base_ && base_ > 0) {
      // A move past the last row: the window stands after it.
      int64_t rows = 0;
      const int rc = st_->Count(rows);
      if (rc != kStoreOk) throw ServerError(conn_->Storage().ErrorOf(rc));
      base_ = read_ = std::min(read_, rows);
    }
    // Gives up the read snapshot; a window without every row still moves.
    if (!seekable_ || base_ == 0) st_->Reset();
    return false;
  }
  ++read_;
  if (scroll_) {
    if (seekable_ && read_ > base_ + 1 && cells_.Size() + arena_.Size() >= window_) {
      // The window is full: it starts again at this row.
      ClearRows();
      base_ = read_ - 1;
    }
    StoreRow(read_, *st_, 0);
    if (!reread_.empty())
      if (auto again = reread_.find(read_); again != reread_.end()) {
        // Read again by key before: as stored now, not as the cursor's snapshot holds it.
        const OwnedValue key = again->second;
        Refetch(read_, &key);
      }
  } else {
    streamOnRow_ = true;
  }
  return true;
}

void Cursor::MoveWindow(int64_t row) {
  int64_t before = 0;
  if (row <= base_) {
    before = kRowsBefore;
    // No more rows than half a window holds.
    if (read_ > base_) {
      const uint64_t perRow = (cells_.Size() + arena_.Size()) / static_cast<uint64_t>(read_ - base_) + 1;
      before = std::min<int64_t>(before, static_cast<int64_t>(window_ / 2 / perRow));
    }
  }
  const int64_t from = std::max<int64_t>(1, row - before);
  ClearRows();
  base_ = read_ = from - 1;
  done_ = false;
  st_->Seek(from);
}

int64_t Cursor::LastRow() {
  if (!seekable_ || done_) {
    DrainAll();
    return read_;
  }
  int64_t rows = 0;
  const int rc = st_->Count(rows);
  if (rc != kStoreOk) throw ServerError(conn_->Storage().ErrorOf(rc));
  return rows;
}

void Cursor::ClearRows() {
  cells_.Clear();
  arena_.Clear();
  loadedRow_ = 0;
  // Only a row read from the file grows these.
  if (rowScratch_.capacity() > 4096) rowScratch_ = {};
  if (rowBytes_.capacity() > 4096) rowBytes_ = {};
}

bool Cursor::KeepRow(int64_t row, size_t budget) {
  size_t bytes = 0;
  for (const SqlValue& v : rowValues_)
    if (v.kind == svText || v.kind == svBlob) bytes += v.n;
  if (bytes > budget) return false;
  rowCells_.resize(static_cast<size_t>(width_));
  for (int c = 0; c < width_; ++c) rowCells_[static_cast<size_t>(c)] = MakeCell(rowValues_[static_cast<size_t>(c)]);
  PutRow(row);
  return true;
}

void Cursor::StoreRow(int64_t row, const StoreStatement& from, int firstColumn) {
  rowCells_.resize(static_cast<size_t>(width_));
  for (int c = 0; c < width_; ++c) rowCells_[static_cast<size_t>(c)] = MakeCell(from.Column(c + firstColumn));
  PutRow(row);
}

void Cursor::PutRow(int64_t row) {
  const size_t bytes = RowSize();
  const uint64_t at = static_cast<uint64_t>(row - base_ - 1) * bytes;
  if (at == cells_.Size()) {
    cells_.Append(rowCells_.data(), bytes);
  } else {
    cells_.Write(at, rowCells_.data(), bytes);
    if (loadedRow_ == row) loadedRow_ = 0;
  }
}

Cursor::Cell Cursor::MakeCell(const SqlValue& v) {
  Cell cell;
  cell.meta = v.kind;
  switch (v.kind) {
    case svInteger: cell.word = static_cast<uint64_t>(v.i); break;
    case svDouble: std::memcpy(&cell.word, &v.d, sizeof cell.word); break;
    case svText:
    case svBlob:
      // Text and bytes are copied into the arena; the cell keeps where.
      cell.word = arena_.Append(v.p, v.n);
      cell.meta |= static_cast<uint64_t>(v.n) << 8;
      break;
    default: break;
  }
  return cell;
}

inline SqlValue Cursor::Decode(const char* at) {
  Cell cell;
  std::memcpy(&cell, at, sizeof cell);
  SqlValue v;
  v.kind = static_cast<SqlValueKind>(cell.meta & 0xff);
  if (v.kind == svInteger) {
    v.i = static_cast<int64_t>(cell.word);
  } else if (v.kind == svDouble) {
    std::memcpy(&v.d, &cell.word, sizeof v.d);
  } else if (v.kind != svNull) {
    // The arena offset until the bytes are found.
    v.i = static_cast<int64_t>(cell.word);
    v.n = static_cast<size_t>(cell.meta >> 8);
  }
  return v;
}

void Cursor::LoadRow(int64_t row) const {
  {
    // A row kept in the file is read whole, its cells and then its text
    // and bytes (appended together, so one run), and kept as values.
    const char* cells = cells_.Read(static_cast<uint64_t>(row - base_ - 1) * RowSize(), RowSize(), rowScratch_);
    loadedValues_.resize(static_cast<size_t>(width_));
    uint64_t lo = UINT64_MAX, hi = 0;
    for (int c = 0; c < width_; ++c) {
      SqlValue& v = loadedValues_[static_cast<size_t>(c)];
      v = Decode(cells + static_cast<size_t>(c) * sizeof(Cell));
      if (v.kind == svText || v.kind == svBlob) {
        lo = std::min(lo, static_cast<uint64_t>(v.i));
        hi = std::max(hi, static_cast<uint64_t>(v.i) + v.n);
      }
    }
    if (hi > lo) {
      const char* bytes = arena_.Read(lo, static_cast<size_t>(hi - lo), rowBytes_);
      // Kept apart from the arena, which may grow while the row is delivered.
      if (bytes != rowBytes_.data()) rowBytes_.assign(bytes, bytes + (hi - lo));
      for (SqlValue& v : loadedValues_)
        if (v.kind == svText || v.kind == svBlob) {
          v.p = rowBytes_.data() + (static_cast<uint64_t>(v.i) - lo);
          v.i = 0;
        }
    }
    loadedRow_ = row;
  }
}

SqlValue Cursor::CellValue(int64_t row, int column) const {
  // The quick path reads memory; a row kept in the file is read out of line.
  const uint64_t at = static_cast<uint64_t>(row - base_ - 1) * RowSize() + static_cast<uint64_t>(column) * sizeof(Cell);
  const char* p = cells_.InMemory(at, sizeof(Cell));
  if (p) {
    SqlValue v = Decode(p);
    if (v.kind != svText && v.kind != svBlob) return v;
    v.p = arena_.InMemory(static_cast<uint64_t>(v.i), v.n);
    if (v.p) {
      v.i = 0;
      return v;
    }
  }
  if (row != loadedRow_) LoadRow(row);
  return loadedValues_[static_cast<size_t>(column)];
}

void Cursor::DrainAll() {
  if (!scroll_) return;
  while (StepOne()) {
  }
}

bool Cursor::Ensure(int64_t row) {
  if (scroll_) {
    if (seekable_ && (row <= base_ || (row > read_ + kNearRows && !done_))) MoveWindow(row);
    while (read_ < row && StepOne()) {
    }
    return row <= read_;
  }
  if (row <= ahead_) return true;
  if (row < read_ || (row == read_ && !streamOnRow_ && !done_)) throw ServerError(errFetchNextOnly);
  while (read_ < row && StepOne()) {
  }
  return row == read_ && streamOnRow_;
}

void Cursor::StampSnapshot() {
  snapshot_.valid = false;
  // Another statement's read (or an open transaction's) may hold an older
  // snapshot, which this statement's steps would share; an attached file's
  // commits are not in the main file's mark.
  sqlite3* db = conn_->Handle();
  if (!db || sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE || sqlite3_db_name(db, 2)) return;
  snapshot_ = conn_->ChangeMark().Now();
}

bool Cursor::SnapshotCurrent() const {
  return WalChangeMark::Same(snapshot_, conn_->ChangeMark().Now());
}

bool Cursor::UpdateKeepsUnreadRows(const std::vector<Assignment>& values) const {
  sqlite3* db = conn_->Handle();
  const std::string& table = statement_->Table();
  // The rowid stays: no key column is assigned.
  const auto& cols = statement_->Columns();
  for (const Assignment& a : values) {
    const ColumnInfo& c = cols[static_cast<size_t>(a.column)];
    int key = 0;
    if (c.originColumn.empty() ||
        sqlite3_table_column_metadata(db, nullptr, table.c_str(), c.originColumn.c_str(), nullptr, nullptr, nullptr,
                                      &key, nullptr) != SQLITE_OK ||
        key)
      return false;
  }
  // The two checks below stay prepared with the cursor, for its next opens
  // too; SQLite prepares them again when the schema changed. A kept
  // statement is reset on every way out: it holds no read transaction.
  const auto kept = [db](StmtPtr& st, const std::string& sql) {
    if (st && sqlite3_db_handle(st.get()) != db) st.reset();
    return st || TryPrepareStmt(db, sql, st, nullptr, SQLITE_PREPARE_PERSISTENT) == SQLITE_OK;
  };
  struct ResetOnExit {
    sqlite3_stmt* st;
    ~ResetOnExit() { sqlite3_reset(st); }
  };
  // Nothing but the row itself changes: no trigger on the table, no foreign
  // key of the table (a self-reference could cascade into other rows).
  // (The server's own reads, not the user's: prepared unchecked; any
  // failure keeps the safe way.)
  if (!kept(rowChangeCheck_,
            "SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
            "UNION ALL SELECT 1 FROM sqlite_temp_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
            "UNION ALL SELECT 1 FROM pragma_foreign_key_list(?1)"))
    return false;
  {
    ResetOnExit reset{rowChangeCheck_.get()};
    BindValue(rowChangeCheck_.get(), 1, SqlValue::Text(table));
    if (sqlite3_step(rowChangeCheck_.get()) != SQLITE_DONE) return false;
  }
  // The statement reads the one table by rowid (a change in place leaves its
  // position and the rows after it) or has sorted every row already.
  if (!kept(planCheck_, "EXPLAIN QUERY PLAN " + statement_->CursorSql())) return false;
  sqlite3_stmt* plan = planCheck_.get();
  ResetOnExit reset{plan};
  for (size_t i = 0; i < params_.size(); ++i) BindValue(plan, static_cast<int>(i + 1), params_[i].View());
  int reads = 0;
  int rc;
  while ((rc = sqlite3_step(plan)) == SQLITE_ROW) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    const std::string_view detail = text ? text : "";
    if (detail == "USE TEMP B-TREE FOR ORDER BY") continue;
    const bool scan = detail.starts_with("SCAN ") && detail.find(' ', 5) == std::string_view::npos;
    const bool byRowid = detail.starts_with("SEARCH ") && detail.find(" USING INTEGER PRIMARY KEY ") != std::string_view::npos;
    if (!scan && !byRowid) return false;
    ++reads;
  }
  return rc == SQLITE_DONE && reads == 1;
}

bool Cursor::Refetch(int64_t row, const OwnedValue* key) {
  if (!statement_->Updatable()) return true;
  if (!refetch_) {
    std::string sql = "SELECT * FROM (" + statement_->CursorSql() + ") AS vdb_cursor WHERE vdb_rowid_ = ?" +
                      std::to_string(params_.size() + 1);
    refetch_ = PrepareOwn(sql);
  }
  refetch_->Reset();
  for (size_t i = 0; i < params_.size(); ++i) refetch_->Bind(static_cast<int>(i + 1), params_[i].View());
  SqlValue id = key ? key->View() : CellValue(row, width_ - 1);
  refetch_->Bind(static_cast<int>(params_.size() + 1), id);
  bool found = conn_->Step(*refetch_) == kStoreRow;
  if (found) StoreRow(row, *refetch_, 0);
  refetch_->Reset();
  // The row comes back so when the window reads it again.
  if (found && seekable_) reread_[row] = OwnedValue(CellValue(row, width_ - 1));
  return found;
}

bool Cursor::LockRow(int64_t row) {
  if (Embedded() || Hidden() != 1) return true;
  if (!lockRow_) {
    std::string sql = "SELECT 1 FROM (" + statement_->CursorSql() + ") AS vdb_cursor WHERE vdb_rowid_ = ?" +
                      std::to_string(params_.size() + 1) + " FOR UPDATE";
    lockRow_ = PrepareOwn(sql);
  }
  lockRow_->Reset();
  for (size_t i = 0; i < params_.size(); ++i) lockRow_->Bind(static_cast<int>(i + 1), params_[i].View());
  lockRow_->Bind(static_cast<int>(params_.size() + 1), KeyOf(row));
  const bool found = conn_->Step(*lockRow_) == kStoreRow;
  lockRow_->Reset();
  return found;
}

uint32_t Cursor::Fetch(int32_t kind, int32_t offset, uint32_t rows, RowSink* sink, bool lock) {
  if (!IsOpen()) throw ServerError(errCursorNotOpen, name_);
  if (kind != 1 && kind != 2) throw ServerError(errInvalidParameter, "fetch kind " + std::to_string(kind));
  if (rows == 0) rows = 1;
  int64_t target;
  if (kind == 1) {
    if (offset < 0) {
      if (!scroll_) throw ServerError(errFetchNextOnly);
      target = LastRow() + 1 + offset;
    } else {
      target = offset;
    }
  } else {
    target = pos_ + offset;
  }
  bool current = kind == 2 && offset == 0;
  if (!scroll_ && target < pos_) throw ServerError(errFetchNextOnly);
  if (target < 1) {
    pos_ = 0;
    return 0;
  }
  bool sensitive = scroll_ && (current || lock) && !(flags_ & cfInsensitive) && Hidden() == 1;
  // A lock writes, which needs the snapshot given up whatever it holds.
  if (sensitive && !Embedded()) conn_->Storage().ReleaseSnapshot();
  if (sensitive && Embedded() && !done_ && (lock || !SnapshotCurrent())) DrainAll();
  if (lock) conn_->ExecuteImmediate("begin");
  uint32_t delivered = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    int64_t row = target + r;
    if (!scroll_ && row == read_ && streamOnRow_) {
      // the row the stream stands on (relative 0)
    } else if (!Ensure(row)) {
      break;
    }
    if ((lock && !LockRow(row)) || (sensitive && !Refetch(row))) {
      // The row is gone; the position stays, in the window (which may
      // have moved on to read the row).
      if (seekable_ && pos_ >= 1 && pos_ <= base_) Ensure(pos_);
      if (r == 0) return 0;
      break;
    }
    pos_ = row;
    if (sink) sink->Deliver(r);
    ++delivered;
  }
  if (delivered == 0) {
    pos_ = scroll_ ? read_ + 1 : read_ + 1;
    return 0;
  }
  if (delivered < rows && shortBlockPastEnd_) pos_ += 1;
  return delivered;
}

bool Cursor::OnRow() const {
  if (!IsOpen() || pos_ < 1) return false;
  if (scroll_) return pos_ > base_ && pos_ <= read_;
  return pos_ <= ahead_ || (pos_ == read_ && streamOnRow_);
}

SqlValue Cursor::Value(int c) const {
  int col = c;
  if (scroll_ || pos_ <= ahead_) return CellValue(pos_, col);
  return st_->Column(col);
}

bool Cursor::Embedded() const { return conn_->Storage().Speaks() == Store::sqlSqlite; }

void Cursor::CheckChangeable() const {
  if (!IsOpen()) throw ServerError(errCursorNotOpen, name_);
  if (ReadOnly()) throw ServerError(errCursorReadOnly);
  if (proc_ || !statement_->Updatable()) throw ServerError(errNotUpdatable, name_);
}

SqlValue Cursor::KeyOf(int64_t row) const {
  return scroll_ || row <= ahead_ ? CellValue(row, width_ - 1) : st_->Column(width_ - 1);
}

SqlValue Cursor::CurrentRowKey() const {
  if (!OnRow()) throw ServerError(errNoCurrentRow);
  SqlValue id = KeyOf(pos_);
  if (id.kind == svNull) throw ServerError(errNoCurrentRow);
  return id;
}

std::string Cursor::WhereRowKey(size_t n) const {
  return " WHERE " + conn_->Storage().RowKeyMatch(statement_->Table(), static_cast<int>(n));
}

int64_t Cursor::UpdateCurrent(const std::vector<Assignment>& values) {
  CheckChangeable();
  // (A server's cursor keeps the rows of its read without the engine's help.)
  if (Embedded() && !done_ && !(scroll_ && SnapshotCurrent() && UpdateKeepsUnreadRows(values))) DrainAll();
  const SqlValue key = CurrentRowKey();
  if (values.empty()) return 0;
  const auto& cols = statement_->Columns();
  std::string sql = "UPDATE " + QuoteIdentifier(statement_->Table()) + " SET ";
  for (size_t i = 0; i < values.size(); ++i) {
    const ColumnInfo& c = cols[static_cast<size_t>(values[i].column)];
    if (c.originColumn.empty()) throw ServerError(errUpdateExpression, c.name);
    if (i) sql += ", ";
    sql += QuoteIdentifier(c.originColumn) + " = ?" + std::to_string(i + 1);
  }
  sql += WhereRowKey(values.size() + 1);
  // A key that moves with the update is read back, to find the row again.
  const bool keyMoves = !Embedded();
  if (keyMoves) sql += " RETURNING " + conn_->Storage().RowKey(statement_->Table());
  StatementPtr st(PrepareOwn(sql));
  std::vector<SqlValue> bound;
  bound.reserve(values.size() + 1);
  for (const Assignment& a : values) bound.push_back(a.value);
  bound.push_back(key);
  for (size_t i = 0; i < bound.size(); ++i) st->Bind(static_cast<int>(i + 1), bound[i]);
  OwnedValue moved;
  bool hasMoved = false;
  while (conn_->Step(*st, bound) == kStoreRow) {
    moved = OwnedValue(st->Column(0));
    hasMoved = true;
  }
  // 0 when another connection deleted the row since the cursor read it:
  // the count tells the caller (the datasets refuse the edit on it).
  int64_t changed = conn_->Storage().Changes();
  if (scroll_) Refetch(pos_, hasMoved ? &moved : nullptr);
  return changed;
}

int64_t Cursor::DeleteCurrent() {
  CheckChangeable();
  if (Embedded()) DrainAll();
  const SqlValue key = CurrentRowKey();
  StatementPtr st(PrepareOwn("DELETE FROM " + QuoteIdentifier(statement_->Table()) + WhereRowKey(1)));
  st->Bind(1, key);
  conn_->Step(*st);
  return conn_->Storage().Changes();
}

int64_t Cursor::Insert(const std::vector<Assignment>& values) {
  CheckChangeable();
  if (Embedded()) DrainAll();
  const auto& cols = statement_->Columns();
  std::string names, marks;
  int n = 0;
  for (const Assignment& a : values) {
    const ColumnInfo& c = cols[static_cast<size_t>(a.column)];
    if (c.originColumn.empty()) throw ServerError(errUpdateExpression, c.name);
    if (n) {
      names += ", ";
      marks += ", ";
    }
    names += QuoteIdentifier(c.originColumn);
    // Appended piece by piece: a literal + a temporary string trips g++ 12's
    // false -Wrestrict at -O3.
    marks += '?';
    marks += std::to_string(++n);
  }
  std::string table = QuoteIdentifier(statement_->Table());
  std::string sql = n ? "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")"
                      : "INSERT INTO " + table + " DEFAULT VALUES";
  // Without a last-inserted rowid the insert answers its row's key itself.
  const bool returnsKey = !Embedded();
  if (returnsKey) sql += " RETURNING " + conn_->Storage().RowKey(statement_->Table());
  StatementPtr st(PrepareOwn(sql));
  std::vector<SqlValue> bound;
  bound.reserve(values.size());
  for (const Assignment& a : values) bound.push_back(a.value);
  for (size_t i = 0; i < bound.size(); ++i) st->Bind(static_cast<int>(i + 1), bound[i]);
  OwnedValue key(SqlValue::Integer(0));
  while (conn_->Step(*st, bound) == kStoreRow) key = OwnedValue(st->Column(0));
  int64_t changed = conn_->Storage().Changes();
  if (!returnsKey) key = OwnedValue(SqlValue::Integer(conn_->Storage().LastInsertId()));
  // The row as stored: defaults and generated keys included.
  std::string select = "SELECT ";
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) select += ", ";
    select += cols[i].originColumn.empty() ? std::string("NULL") : QuoteIdentifier(cols[i].originColumn);
  }
  select += " FROM " + table + WhereRowKey(1);
  StatementPtr back(PrepareOwn(select));
  back->Bind(1, key.View());
  inserted_.clear();
  if (conn_->Step(*back) == kStoreRow)
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) inserted_.emplace_back(back->Column(c));
  return changed;
}

SqlValue Cursor::InsertedValue(int c) const {
  if (c < 0 || static_cast<size_t>(c) >= inserted_.size()) return {};
  return inserted_[static_cast<size_t>(c)].View();
}

std::string Cursor::Plan() const {
  if (!IsOpen()) throw ServerError(errCursorNotOpen, name_);
  if (proc_) return "CALL " + statement_->Procedure().call.name;
  StatementPtr st(PrepareOwn("EXPLAIN QUERY PLAN " + statement_->Sql()));
  for (size_t i = 0; i < params_.size(); ++i) st->Bind(static_cast<int>(i + 1), params_[i].View());
  std::string plan;
  while (st->Step() == kStoreRow) {
    const SqlValue detail = st->Column(3);
    if (!plan.empty()) plan += "\n";
    if (detail.kind == svText) plan += detail.Bytes();
  }
  return plan;
}

}  // namespace vdbsrv

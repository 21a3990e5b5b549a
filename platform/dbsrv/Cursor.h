// A named cursor of a connection over a prepared statement.
//
// Positions are 0 (before the first row), 1..n (a row) and n + 1 (after the
// last row). A no-scroll cursor streams: it keeps nothing but the row the
// SQLite statement stands on and only moves forward. A scrollable cursor
// keeps the rows it has read in one arena (no allocation per row beyond the
// arena's growth); rows are read from SQLite as positions ask for them.
// Fetching the current row again (relative 0), locking it and changing it
// through the cursor read the row as it is stored now: the cursor first
// reads the rest of its result so that it no longer holds SQLite's read
// snapshot, then re-reads the row by its rowid. A plain re-read skips the
// first step when nothing was committed since its snapshot began (the
// snapshot is then the stored state, and stays it for the rows read later).
// A positioned update skips it too when, besides, the statement reads its one
// table in rowid order or through a sort, the rowid stays and no trigger or
// foreign key of the table can change another row: the rows still to read are
// then those the snapshot holds, as if read before the change. What a scrollable cursor
// keeps beyond a bound of memory goes to a temporary file (SpillBuffer), so a
// long result costs disk, not memory. Over a store that moves to a row itself
// (a network server's scrolling cursor) the cursor keeps a window of rows
// instead, half the bound at most, and a fetch outside it moves the store: a
// far jump reads the rows from there on only.
//
// A cursor over a procedure call holds the result sets the call produced and
// stands on one of them at a time; Resume moves to the next.
#pragma once

#include "dbsrv/ProcInterp.h"

#include "dbsrv/SpillBuffer.h"
#include "dbsrv/SqlValue.h"
#include "dbsrv/Statement.h"
#include "dbsrv/Stmt.h"
#include "dbsrv/Store.h"
#include "dbsrv/WalChangeMark.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdbsrv {

class Connection;
class ServerVariables;

// Cursor flags of declare and open.
enum CursorFlag : uint32_t {
  cfReadOnly = 0x0002,
  cfNoScroll = 0x0004,
  cfIsolation = 0x0040,
  cfFixedScroll = 0x0080,
  cfInsensitive = 0x0400,
  cfUnique = 0x0800,
  cfForUpdate = 0x1000,
};

// Receives the rows a fetch delivers; Cursor::Value reads the row inside.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Deliver(uint32_t index) = 0;
};

class Cursor {
 public:
  Cursor(std::string name, std::shared_ptr<PreparedStatement> statement, uint32_t flags)
      : name_(std::move(name)), statement_(std::move(statement)), flags_(flags) {}
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const std::string& Name() const { return name_; }
  PreparedStatement& Statement() const { return *statement_; }
  bool IsOpen() const { return st_ != nullptr || proc_; }
  bool ReadOnly() const { return flags_ & cfReadOnly; }

  // Runs the statement with the input values. Answers the row count for
  // SQLCOUNT: exact when exact is set, else 0 (no estimate is made).
  // flags replace the declared ones when not 0.
  int64_t Open(Connection& conn, ServerVariables& variables, const HostInput* input, uint32_t flags, bool exact,
               bool shortBlockPastEnd);
  void Close();
  // Declared again over the same statement: closed, with the new flags.
  void Redeclare(uint32_t flags) {
    Close();
    flags_ = flags;
  }

  // Opens the cursor over the result sets of a call, standing on the first.
  // Answers its row count.
  int64_t OpenResults(Connection& conn, std::vector<ProcResultSet> sets);
  // Moves to the next result set of a call; false when there is none (the
  // procedure has completed) or the cursor is not over a call. Answers the
  // new set's row count in rows.
  bool Resume(int64_t& rows);
  // The columns of the rows the cursor delivers now.
  const std::vector<ColumnInfo>& ColumnInfos() const { return proc_ ? procColumns_ : statement_->Columns(); }

  // Moves by kind (1 absolute, 2 relative) and offset and delivers up to rows
  // rows from there on (sink may be null: position only). Answers the rows
  // delivered; 0 means "no row" with the position before the first or after
  // the last row. lock takes the write lock before re-reading the row.
  uint32_t Fetch(int32_t kind, int32_t offset, uint32_t rows, RowSink* sink, bool lock);

  // Visible columns (the statement's result columns).
  int Columns() const { return static_cast<int>(ColumnInfos().size()); }
  // Column c (0-based) of the row being delivered, or of the current row.
  SqlValue Value(int c) const;
  // True when the cursor stands on a row.
  bool OnRow() const;

  // Positioned changes; each answers the rows affected.
  struct Assignment {
    int column;  // visible column index
    SqlValue value;
  };
  int64_t UpdateCurrent(const std::vector<Assignment>& values);
  int64_t DeleteCurrent();
  // Inserts into the cursor's table; values with column -1 are skipped.
  // Reads the new row back (as stored, defaults included) for InsertedValue.
  int64_t Insert(const std::vector<Assignment>& values);
  // Column c of the row Insert read back.
  SqlValue InsertedValue(int c) const;

  // The query plan of the open cursor, one line per step.
  std::string Plan() const;

  // Bytes of kept rows a scrollable cursor holds in memory before the rest
  // goes to a temporary file; applies to cursors declared afterwards.
  static size_t MemoryBound();
  static void SetMemoryBound(size_t bytes);

 private:
  // One kept value, 16 bytes.
  struct Cell {
    uint64_t word = 0;  // svInteger: the value; svDouble: its bits; svText/svBlob: offset into the arena
    uint64_t meta = 0;  // the kind in the low byte, the bytes of a text or blob above it
  };

  void CheckChangeable() const;
  // Over the embedded engine, whose statements share the connection's read
  // snapshot (a network server's cursor keeps its own).
  bool Embedded() const;
  int Width() const { return width_; }
  // 1 when the last SQLite column is the hidden rowid.
  int Hidden() const { return !proc_ && statement_->Updatable() ? 1 : 0; }
  void LoadResultSet();
  // Makes row exist in the cache (scroll) or in the statement (no-scroll).
  bool Ensure(int64_t row);
  bool StepOne();
  void StoreRow(int64_t row, const StoreStatement& from, int firstColumn);
  // Keeps rowCells_ as row (a new last row or one read again).
  void PutRow(int64_t row);
  Cell MakeCell(const SqlValue& v);
  void ClearRows();
  // Keeps rowValues_ as row when its bytes fit in budget; false when not.
  bool KeepRow(int64_t row, size_t budget);
  size_t RowSize() const { return static_cast<size_t>(width_) * sizeof(Cell); }
  void DrainAll();
  // Seekable: the window starts again at row (or a few rows before it when
  // moving back); the store reads from there at the next step.
  void MoveWindow(int64_t row);
  // The number of the last row.
  int64_t LastRow();
  // Reads the first rows at the open; true when they are all the rows.
  bool ReadAhead();
  int64_t CountRows();
  // Reads row again by its key, or by key when given (the row's new key).
  bool Refetch(int64_t row, const OwnedValue* key = nullptr);
  // Before the statement's first step: notes the database's state when the
  // step is sure to begin the connection's read snapshot.
  void StampSnapshot();
  // True when the statement's snapshot is still the stored state.
  bool SnapshotCurrent() const;
  // True when changing these columns of the current row leaves the rows the
  // statement has still to read as the snapshot holds them (UpdateCurrent).
  bool UpdateKeepsUnreadRows(const std::vector<Assignment>& values) const;
  // On a network server: locks row until the transaction ends (the embedded
  // engine's transaction locks the whole database); false when it is gone.
  bool LockRow(int64_t row);
  // The key of row, the last read (its last, hidden column).
  SqlValue KeyOf(int64_t row) const;
  // The key of the current row.
  SqlValue CurrentRowKey() const;
  // "WHERE <the store's row key> = ?n"
  std::string WhereRowKey(size_t n) const;
  SqlValue CellValue(int64_t row, int column) const;
  // A cell as a value; text and bytes carry their arena offset in i.
  [[gnu::always_inline]] static SqlValue Decode(const char* at);
  // Reads a row kept (in part) in the file into loadedValues_.
  [[gnu::noinline]] void LoadRow(int64_t row) const;
  StatementPtr PrepareOwn(const std::string& sql) const;

  const std::string name_;
  std::shared_ptr<PreparedStatement> statement_;
  uint32_t flags_;
  Connection* conn_ = nullptr;
  ServerVariables* variables_ = nullptr;

  StatementPtr st_;       // the open cursor's statement
  StatementPtr refetch_;  // the current row by rowid (lazily made)
  StatementPtr lockRow_;  // locks a row by its key (lazily made)
  bool scroll_ = true;
  bool shortBlockPastEnd_ = false;       // a short block leaves the position after the last row
  int width_ = 0;                        // SQLite columns, the hidden rowid included
  std::vector<OwnedValue> params_;       // the open's parameter values, for re-reads
  bool done_ = false;                    // the statement has no more rows
  bool seekable_ = false;                // scroll: the store moves to a row itself; the kept rows are a window
  int64_t base_ = 0;                     // scroll: the rows kept are base_ + 1 .. read_
  const size_t window_ = MemoryBound() / 2;  // seekable: the bytes of the window
  std::map<int64_t, OwnedValue> reread_;  // seekable: rows read again by key, with the key that finds each now
  int64_t read_ = 0;                     // rows read from SQLite so far
  int64_t pos_ = 0;                      // the position
  SpillBuffer cells_{MemoryBound() / 2};  // scroll: read_ rows of width_ cells
  SpillBuffer arena_{MemoryBound() / 2};  // scroll: bytes of text and blob cells
  std::vector<Cell> rowCells_;           // the row being kept
  std::vector<SqlValue> rowValues_;      // no-scroll: the row read ahead
  mutable std::vector<char> rowScratch_;     // the cells of a row read from the file
  mutable std::vector<char> rowBytes_;       // its text and bytes
  mutable std::vector<SqlValue> loadedValues_;  // its values, pointing into rowBytes_
  mutable int64_t loadedRow_ = 0;            // that row, 0 for none
  WalChangeMark::Stamp snapshot_;        // scroll: the state st_'s read snapshot began at
  bool streamOnRow_ = false;             // no-scroll: st_ stands on row read_
  int64_t ahead_ = 0;                    // no-scroll: rows 1..ahead_ were kept when read ahead
  std::vector<OwnedValue> inserted_;     // the row Insert read back
  bool proc_ = false;                    // open over the result sets of a call
  std::vector<ProcResultSet> sets_;      // proc_: every result set of the call
  size_t set_ = 0;                       // proc_: the one the cursor stands on
  std::vector<ColumnInfo> procColumns_;  // proc_: its columns
  mutable StmtPtr rowChangeCheck_;       // UpdateKeepsUnreadRows: triggers and foreign keys of the table
  mutable StmtPtr planCheck_;            // UpdateKeepsUnreadRows: the plan of the cursor's text
};

}  // namespace vdbsrv

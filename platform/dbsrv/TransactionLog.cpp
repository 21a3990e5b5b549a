/*
 * Implements the write-ahead transaction log. Opening an existing log scans only its record heads
 * to resume numbering, and trims a torn tail. WriteAhead writes a framed record past
 * committedSize_ and syncs it; Committed then advances committedSize_ and nextRecord_, while
 * Abandon cuts the record again. The mark stored in vdbsys_info by MarkCommitted lets
 * DropUncommitted remove a record whose transaction never committed. RenameAndRestart splits the
 * log after a backup, and Replay applies each record in its own transaction. File writes go
 * through LogFile over SQLite's default VFS; reads use standard streams.
 */
#include "dbsrv/TransactionLog.h"

#include "dbsrv/Errors.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vdbsrv {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'V', 'D', 'B', 'T', 'L', 'O', 'G', '1'};

void PutU64(std::string& out, uint64_t v) {
  // Lowest byte first; for example, 1 becomes 01 00 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
uint64_t GetLE(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  // Builds the value from the highest byte down, so the bytes {0x34, 0x12} with bytes = 2 give
  // 0x1234.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

[[noreturn]] void IoFailure(const std::string& what) { throw ServerError(errIoError, what); }

[[noreturn]] void Damaged() { throw ServerError(errRuntime, "damaged transaction log record"); }

// Reads an entry made by TransactionRecord::AddBound (past its NUL byte) and runs it on db.
void RunBoundEntry(sqlite3* db, std::string_view entry) {
  // Starts at 1 to skip the NUL byte that marks a bound entry.
  size_t q = 1;
  auto take = [&](size_t n) {
    // The check subtracts rather than adding q + n, so a huge length cannot overflow. q advances
    // only after the check passes, so it never passes entry.size().
    if (entry.size() - q < n) Damaged();
    std::string_view part = entry.substr(q, n);
    q += n;
    return part;
  };
  auto number = [&](int bytes) {
    return GetLE(reinterpret_cast<const unsigned char*>(take(static_cast<size_t>(bytes)).data()), bytes);
  };
  std::string_view sql = take(number(4));
  StmtPtr guard;
  int rc = TryPrepareStmt(db, sql, guard);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
  sqlite3_stmt* st = guard.get();
  // An entry whose SQL prepares to no statement counts as damage.
  if (!st) Damaged();
  const uint64_t count = number(4);
  // The stored count must equal the statement's parameter count, so each parameter from 1 to count
  // receives exactly one value.
  if (count != static_cast<uint64_t>(sqlite3_bind_parameter_count(st))) Damaged();
  for (uint64_t i = 0; i < count; ++i) {
    const int index = static_cast<int>(i + 1);
    const auto kind = static_cast<unsigned char>(take(1)[0]);
    switch (kind) {
      case svNull: rc = sqlite3_bind_null(st, index); break;
      case svInteger: rc = sqlite3_bind_int64(st, index, static_cast<int64_t>(number(8))); break;
      case svDouble: {
        const uint64_t bits = number(8);
        double d;
        // Copying the raw bits restores the double exactly as bound, including -0.0.
        std::memcpy(&d, &bits, sizeof d);
        rc = sqlite3_bind_double(st, index, d);
        break;
      }
      case svText:
      case svBlob: {
        std::string_view bytes = take(number(4));
        // SQLITE_STATIC is used because the bytes stay in the caller's buffer until the step below
        // finishes.
        rc = kind == svText ? sqlite3_bind_text64(st, index, bytes.data(), bytes.size(), SQLITE_STATIC, SQLITE_UTF8)
                            : sqlite3_bind_blob64(st, index, bytes.data(), bytes.size(), SQLITE_STATIC);
        break;
      }
      default: Damaged();
    }
    if (rc != SQLITE_OK) ThrowSqlite(db, rc);
  }
  // Bytes left after the last value mean the entry is damaged.
  if (q != entry.size()) Damaged();
  // Any rows are discarded; only SQLITE_DONE counts as success.
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) ThrowSqlite(db, rc);
}

// The error of a failed write: a full disk as such, anything else as I/O.
[[noreturn]] void WriteFailure(int rc, const std::string& path) {
  // Extended result codes keep the primary code in the low byte, so every extended form of
  // SQLITE_FULL maps to errDiskFull.
  throw ServerError((rc & 0xff) == SQLITE_FULL ? errDiskFull : errIoError, "cannot write transaction log " + path);
}

// The log file opened through SQLite's default VFS for one operation.
class LogFile {
 public:
  // Opens path, creating it when asked; throws ServerError. Only a log made
  // anew is created: SQLite then syncs its directory too.
  LogFile(const std::string& path, bool create)
      // SQLite's own file names end in several NULs; the VFS may look past the first.
      : name_(path + std::string(4, '\0')), vfs_(sqlite3_vfs_find(nullptr)) {
    if (!vfs_) WriteFailure(SQLITE_IOERR, path);
    // Allocates szOsFile bytes for the VFS's file object and zeroes them, so pMethods stays null
    // unless xOpen sets it. Close relies on that.
    file_.reset(static_cast<sqlite3_file*>(::operator new(static_cast<size_t>(vfs_->szOsFile))));
    std::memset(file_.get(), 0, static_cast<size_t>(vfs_->szOsFile));
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_MAIN_JOURNAL;
    int out = 0;
    const int rc = vfs_->xOpen(vfs_, name_.c_str(), file_.get(), flags, &out);
    if (rc != SQLITE_OK) {
      // When xOpen fails, xClose runs only if it set pMethods; otherwise only the memory is freed.
      Close();
      WriteFailure(rc, path);
    }
  }
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  int Size(uint64_t& size) {
    sqlite3_int64 n = 0;
    const int rc = file_->pMethods->xFileSize(file_.get(), &n);
    size = static_cast<uint64_t>(n);
    return rc;
  }
  int Write(std::string_view data, uint64_t offset) {
    // SQLite writes pages: its unix VFS takes at most 128 KiB per call.
    constexpr size_t kChunk = 64 * 1024;
    // Writes consecutive pieces at increasing offsets; for example, 150,000 bytes go out as 65,536
    // + 65,536 + 18,928. It stops at the first failure, and pieces already written stay.
    for (size_t done = 0; done < data.size(); done += kChunk) {
      const size_t n = std::min(kChunk, data.size() - done);
      const int rc = file_->pMethods->xWrite(file_.get(), data.data() + done, static_cast<int>(n),
                                             static_cast<sqlite3_int64>(offset + done));
      if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
  }
  int Truncate(uint64_t size) { return file_->pMethods->xTruncate(file_.get(), static_cast<sqlite3_int64>(size)); }
  int Sync() { return file_->pMethods->xSync(file_.get(), SQLITE_SYNC_NORMAL); }

 private:
  void Close() {
    if (file_ && file_->pMethods) file_->pMethods->xClose(file_.get());
    file_.reset();
  }
  struct Free {
    void operator()(sqlite3_file* f) const { ::operator delete(f); }
  };
  std::string name_;  // kept while the file is open: the VFS holds on to it
  sqlite3_vfs* vfs_;
  // The memory comes from operator new, so Free releases it with operator delete.
  std::unique_ptr<sqlite3_file, Free> file_;
};

constexpr const char* kMarkName = "log_record";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) IoFailure("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string TransactionLog::PathFor(std::string_view databaseFile) {
  fs::path p(databaseFile);
  // For example, "data/app.db" becomes "data/app.log", and a name without an extension gets ".log"
  // appended.
  p.replace_extension(".log");
  return p.string();
}

TransactionLog::TransactionLog(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  if (!fs::exists(path_, ec)) {
    // A new log numbers its records from 0.
    WriteHeader(0);
    return;
  }
  // Continue the numbering of an existing log. Only the record headers are
  // read, so that starting a database costs neither time nor memory in
  // proportion to its log.
  std::ifstream in(path_, std::ios::binary);
  if (!in) IoFailure("cannot read " + path_);
  const uint64_t size = fs::file_size(path_, ec);
  if (ec) IoFailure("cannot read " + path_);
  unsigned char header[kHeaderSize];
  if (size < kHeaderSize || !in.read(reinterpret_cast<char*>(header), kHeaderSize) ||
      std::memcmp(header, kMagic, 8) != 0)
    throw ServerError(errUnableToStartDatabase, "damaged transaction log " + path_);
  // This number stands when the log holds no complete record.
  nextRecord_ = GetLE(header + 8, 8);
  uint64_t pos = kHeaderSize;
  unsigned char head[12];
  while (pos + 12 <= size) {
    if (!in.read(reinterpret_cast<char*>(head), 12)) IoFailure("cannot read " + path_);
    uint64_t len = GetLE(head, 4);
    // A record whose payload runs past the end of the file is torn. The scan stops at its start,
    // so pos ends at the last whole record. For example, with payloads of 20 and 30, pos goes 16,
    // 48, 90.
    if (pos + 12 + len > size) break;
    // Numbering continues from the last whole record's own number, not from a count of records.
    nextRecord_ = GetLE(head + 4, 8) + 1;
    lastRecordStart_ = pos;
    pos += 12 + len;
    // Small records are passed over in the stream's buffer, long ones sought past.
    if (len < 65536)
      in.ignore(static_cast<std::streamsize>(len));
    else
      in.seekg(static_cast<std::streamoff>(pos));
  }
  in.close();
  // A writer killed inside an append leaves part of a record at the end.
  // Records appended after it would be out of reach of a replay, so the
  // torn rest goes.
  if (pos < size) {
    std::error_code cut;
    fs::resize_file(path_, pos, cut);
    if (cut) IoFailure("cannot truncate the torn end of " + path_);
  }
  // The last record is counted as committed until DropUncommitted finds otherwise.
  committedSize_ = pos;
}

void TransactionLog::DropUncommitted(int64_t committedRecord) {
  // Cuts only when the last record is exactly one past the mark. For example, mark 7 and
  // nextRecord_ 9 mean record 8 never committed. Nothing happens with no mark (-1) or no record
  // found, and a second call is a no-op because lastRecordStart_ is cleared.
  if (committedRecord < 0 || lastRecordStart_ == 0 || nextRecord_ != static_cast<uint64_t>(committedRecord) + 2) return;
  std::error_code ec;
  fs::resize_file(path_, lastRecordStart_, ec);
  if (ec) IoFailure("cannot cut the uncommitted end of " + path_);
  committedSize_ = lastRecordStart_;
  lastRecordStart_ = 0;
  // The next record reuses the cut record's number.
  --nextRecord_;
}

int TransactionLog::MarkCommitted(sqlite3* db, uint64_t record, StmtPtr* statement) {
  StmtPtr own;
  // Given a statement slot, the prepared statement persists there for later calls. Otherwise own
  // is finalized on return.
  StmtPtr& guard = statement ? *statement : own;
  if (!guard) {
    const int rc = TryPrepareStmt(db, "INSERT OR REPLACE INTO main.vdbsys_info(name, value) VALUES(?1, ?2)", guard,
                                  nullptr, statement ? SQLITE_PREPARE_PERSISTENT : 0);
    if (rc != SQLITE_OK) return rc;
  }
  sqlite3_stmt* st = guard.get();
  sqlite3_bind_text(st, 1, kMarkName, -1, SQLITE_STATIC);
  sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(record));
  // The user's last_insert_rowid() stays that of the user's own insert.
  const sqlite3_int64 lastRowid = sqlite3_last_insert_rowid(db);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_set_last_insert_rowid(db, lastRowid);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int64_t TransactionLog::CommittedRecord(sqlite3* db) {
  StmtPtr guard;
  // Also -1 when vdbsys_info is missing, has no row for the mark, or holds NULL.
  if (TryPrepareStmt(db, "SELECT value FROM main.vdbsys_info WHERE name = ?1", guard) != SQLITE_OK) return -1;
  sqlite3_stmt* st = guard.get();
  sqlite3_bind_text(st, 1, kMarkName, -1, SQLITE_STATIC);
  if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_type(st, 0) == SQLITE_NULL) return -1;
  return sqlite3_column_int64(st, 0);
}

void TransactionLog::WriteHeader(uint64_t firstRecord) {
  std::string header(kMagic, 8);
  PutU64(header, firstRecord);
  // The only place a log file is created.
  LogFile file(path_, true);
  int rc = file.Truncate(0);
  if (rc == SQLITE_OK) rc = file.Write(header, 0);
  if (rc == SQLITE_OK) rc = file.Sync();
  if (rc != SQLITE_OK) WriteFailure(rc, path_);
  // The log now holds only the header, with nothing written ahead.
  committedSize_ = kHeaderSize;
  aheadSize_ = 0;
  lastRecordStart_ = 0;
}

void TransactionLog::Append(const std::vector<std::string>& statements) {
  // An empty transaction writes nothing and uses no number.
  if (statements.empty()) return;
  WriteAhead(statements);
  Committed();
}

uint64_t TransactionLog::WriteAhead(const std::vector<std::string>& statements) {
  TransactionRecord record;
  for (const auto& s : statements) record.AddEntry(s);
  return WriteAhead(record);
}

uint64_t TransactionLog::WriteAhead(TransactionRecord& record) {
  // The number advances only in Committed, so an abandoned record's number is used again.
  record.Frame(nextRecord_);
  LogFile file(path_, false);
  // What lies past the committed records is a record whose transaction did
  // not commit and could not be cut: the new record takes its place.
  uint64_t size = 0;
  int rc = file.Size(size);
  // Removes stale bytes past the committed records, such as a record a failed Abandon could not
  // cut.
  if (rc == SQLITE_OK && size > committedSize_) rc = file.Truncate(committedSize_);
  uint64_t at = committedSize_;
  for (size_t i = 0; rc == SQLITE_OK && i < record.Pieces(); ++i) {
    rc = file.Write(record.Piece(i), at);
    at += record.Piece(i).size();
  }
  if (rc == SQLITE_OK) rc = file.Sync();
  if (rc != SQLITE_OK) {
    // The result of this cut is ignored; the next WriteAhead removes anything left behind.
    file.Truncate(committedSize_);
    WriteFailure(rc, path_);
  }
  // A nonzero value marks a pending record; for example, committedSize_ 90 plus a 40-byte record
  // gives 130.
  aheadSize_ = committedSize_ + record.Size();
  return nextRecord_;
}

void TransactionLog::Committed() {
  // Without a pending WriteAhead nothing changes, so a repeated call does nothing.
  if (aheadSize_ == 0) return;
  committedSize_ = aheadSize_;
  aheadSize_ = 0;
  ++nextRecord_;
}

void TransactionLog::Abandon() noexcept {
  if (aheadSize_ == 0) return;
  // Cleared before the cut, so a failed cut still leaves no pending record.
  aheadSize_ = 0;
  try {
    LogFile file(path_, false);
    if (file.Truncate(committedSize_) == SQLITE_OK) file.Sync();
  } catch (...) {
    // WriteAhead cuts it before the next record.
  }
}

uint64_t TransactionLog::Size() const { return committedSize_; }

void TransactionLog::RenameAndRestart(const std::string& newPath, uint64_t keepBytes) {
  std::string data = ReadAll(path_);
  // Only committed bytes move; a record written ahead is not carried over.
  if (data.size() > committedSize_) data.resize(committedSize_);
  if (keepBytes > data.size()) keepBytes = data.size();
  std::error_code ec;
  fs::rename(path_, newPath, ec);
  if (ec) IoFailure("cannot rename transaction log to " + newPath);
  fs::resize_file(newPath, keepBytes, ec);
  if (ec) IoFailure("cannot truncate " + newPath);
  // The restarted log numbers on from the first record it does not hold.
  uint64_t first = nextRecord_;
  std::string tail = data.substr(keepBytes);
  // The tail starts with a record head when keepBytes falls on a record boundary. Its number, at
  // bytes 4 to 11, becomes the new log's first record.
  if (tail.size() >= 12) first = GetLE(reinterpret_cast<const unsigned char*>(tail.data()) + 4, 8);
  WriteHeader(first);
  if (!tail.empty()) {
    LogFile file(path_, false);
    int rc = file.Write(tail, kHeaderSize);
    if (rc == SQLITE_OK) rc = file.Sync();
    if (rc != SQLITE_OK) WriteFailure(rc, path_);
    // For example, a 42-byte tail gives 16 + 42 = 58.
    committedSize_ = kHeaderSize + tail.size();
  }
}

size_t TransactionLog::Replay(sqlite3* db, const std::string& path) {
  std::string data = ReadAll(path);
  if (data.size() < kHeaderSize || std::memcmp(data.data(), kMagic, 8) != 0)
    throw ServerError(errRuntime, "not a transaction log: " + path);
  auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t pos = kHeaderSize, applied = 0;
  // A database of this server learns which records it holds.
  StmtPtr probe;
  // Marks are written only when db has vdbsys_info.
  const bool marks = TryPrepareStmt(db, "SELECT 1 FROM main.vdbsys_info", probe) == SQLITE_OK;
  probe.reset();
  auto exec = [&](const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string text = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) throw ServerError(MapSqliteError(rc, text));
  };
  while (pos < data.size()) {
    // Here a partial head at the end is damage, whereas the constructor trims it.
    if (pos + 12 > data.size()) throw ServerError(errRuntime, "damaged transaction log record");
    uint64_t len = GetLE(p + pos, 4);
    size_t end = pos + 12 + len;
    // The payload must at least hold its four-byte statement count.
    if (end > data.size() || len < 4) throw ServerError(errRuntime, "damaged transaction log record");
    size_t q = pos + 12;
    const uint64_t record = GetLE(p + pos + 4, 8);
    uint64_t count = GetLE(p + q, 4);
    q += 4;
    exec("BEGIN");
    try {
      for (uint64_t i = 0; i < count; ++i) {
        if (q + 4 > end) throw ServerError(errRuntime, "damaged transaction log record");
        uint64_t n = GetLE(p + q, 4);
        q += 4;
        if (q + n > end) throw ServerError(errRuntime, "damaged transaction log record");
        // A leading NUL marks a bound entry; anything else, including an empty entry, runs as
        // plain SQL text.
        if (n > 0 && data[q] == '\0')
          RunBoundEntry(db, std::string_view(data).substr(q, n));
        else
          exec(data.substr(q, n));
        q += n;
      }
      // The mark is written inside the same transaction, so db records the last record it applied.
      if (marks) {
        const int rc = MarkCommitted(db, record);
        if (rc != SQLITE_OK) ThrowSqlite(db, rc);
      }
      exec("COMMIT");
    } catch (...) {
      // Rolls back the failing record only; records applied before it stay committed.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    pos = end;
    ++applied;
  }
  return applied;
}

}  // namespace vdbsrv

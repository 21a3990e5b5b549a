// The transaction log kept beside each database: every committed
// transaction appended as one record holding its changing statements, so that
// the changes can be replayed onto a copy of the database.
//
// Records are written ahead: a transaction's record is on disk (synced)
// before the transaction commits, and the transaction itself stores the
// record's number in vdbsys_info ("log_record"). A record whose transaction
// did not commit is cut again at once, or, after a crash between the two, when
// the database next starts. Writes go through SQLite's default VFS, the same
// storage layer as the database's.
//
// File layout (integers little-endian):
//   header  "VDBTLOG1" (8 bytes), u64 number of the first record
//   record  u32 payload bytes, u64 record number, payload
//   payload u32 statement count, then per statement u32 bytes + entry
//   entry   SQL text, or a statement with the values bound to its parameters:
//           a NUL byte (SQL text never starts with one), u32 bytes + SQL text,
//           u32 value count, per value a kind byte (SqlValueKind) and its
//           payload (none for NULL, 8 bytes for an integer or a double's bits,
//           u32 bytes + bytes for text and blobs). Values are kept exactly as
//           bound, which no SQL literal does for every double.
#pragma once

#include "dbsrv/Stmt.h"
#include "dbsrv/TransactionRecord.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vdbsrv {

class TransactionLog {
 public:
  static constexpr size_t kHeaderSize = 16;

  // Opens (creating when missing) the log at path; throws ServerError.
  explicit TransactionLog(std::string path);

  const std::string& Path() const { return path_; }

  // The log's name for a database file: its extension replaced by ".log".
  static std::string PathFor(std::string_view databaseFile);

  // Serialises commits against renames; Append and RenameAndRestart expect
  // the caller to hold it.
  std::mutex& Mutex() { return mu_; }
  // Writes the record of a transaction about to commit after the committed
  // ones and syncs it; answers its number. Throws ServerError (-304 on a full
  // disk, else -305) with the log as it was. The record is framed in place.
  uint64_t WriteAhead(TransactionRecord& record);
  // The same for a record of these entries (text, or as AddBound makes them).
  uint64_t WriteAhead(const std::vector<std::string>& statements);
  // The transaction of the record written ahead has committed.
  void Committed();
  // The transaction of the record written ahead did not commit: the record
  // goes (a record left by a failed cut is overwritten by the next one).
  void Abandon() noexcept;
  // WriteAhead and Committed in one (no-op for an empty transaction).
  void Append(const std::vector<std::string>& statements);
  // At start: cuts the last record when its transaction never committed, that
  // is when it follows the record committedRecord (the database's mark, -1
  // for none) directly.
  void DropUncommitted(int64_t committedRecord);
  // Bytes of the committed records with the header.
  uint64_t Size() const;

  // The mark of the record a transaction's changes are in: written inside
  // the transaction on db; answers SQLite's result code. With statement, the
  // statement that writes it is kept there for the next mark on db.
  static int MarkCommitted(sqlite3* db, uint64_t record, StmtPtr* statement = nullptr);
  // The last record marked on db, -1 when none is.
  static int64_t CommittedRecord(sqlite3* db);
  // Renames the log to newPath keeping exactly its first keepBytes, and
  // restarts it holding whatever followed (records appended after a backup
  // took its copy).
  void RenameAndRestart(const std::string& newPath, uint64_t keepBytes);

  // Replays every record of the log file at path onto db, one transaction
  // per record, marking each (when db has vdbsys_info); answers the records
  // applied. Throws ServerError on a damaged log or a failing statement.
  static size_t Replay(sqlite3* db, const std::string& path);

 private:
  void WriteHeader(uint64_t firstRecord);

  std::string path_;
  std::mutex mu_;
  uint64_t nextRecord_ = 0;
  uint64_t committedSize_ = kHeaderSize;  // the file beyond it holds no committed record
  uint64_t aheadSize_ = 0;                // size with the record written ahead, 0 for none
  uint64_t lastRecordStart_ = 0;          // offset of the last record found at open, 0 for none
};

}  // namespace vdbsrv

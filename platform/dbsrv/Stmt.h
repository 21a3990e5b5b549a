// An owned SQLite statement of the server's own catalog work.
#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vdbsrv {

struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const;
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Prepares sql on db; throws the mapped ServerError when it cannot.
StmtPtr PrepareStmt(sqlite3* db, const char* sql);

}  // namespace vdbsrv

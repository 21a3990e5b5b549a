// The server's SQLite statements: one owner, one prepare, one step. Every
// statement the server prepares outside the connection's pooled ones goes
// through here, so none is leaked on an error path.
#pragma once

#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vdbsrv {

struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const;
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Prepares the first statement of sql on db into st and answers SQLite's
// result code; st is empty on failure and for a text of blanks or comments.
// tail, when given, receives where the next statement of sql starts.
int TryPrepareStmt(sqlite3* db, std::string_view sql, StmtPtr& st, const char** tail = nullptr, unsigned flags = 0);

// Prepares sql on db; throws the mapped ServerError when it cannot.
StmtPtr PrepareStmt(sqlite3* db, std::string_view sql);

// Steps st of db; answers SQLITE_ROW or SQLITE_DONE and throws the mapped
// ServerError for anything else.
int StepStmt(sqlite3* db, sqlite3_stmt* st);

}  // namespace vdbsrv

// What a connection keeps for its SQL: prepared statements by 16-bit
// number, cursors by name and the connection's server variables. Used only
// inside a request of the owning connection.
#pragma once

#include "dbsrv/Cursor.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/ProcInterp.h"
#include "dbsrv/ServerVariables.h"
#include "dbsrv/Statement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdbsrv {

class Connection;

// Receives the single row a statement executed into output variables yields.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Column c of the row, for c below columns.
  virtual void Row(const SqlValue* values, int columns) = 0;
};

class SqlSession {
 public:
  explicit SqlSession(Connection& conn) : conn_(conn) {}

  // Prepares text under number (0: the lowest free number is assigned; a
  // number in use is taken over). Answers the number.
  int16_t Prepare(int16_t number, std::string_view text);
  // Throws errInvalidStatement for a number never prepared or dropped.
  void Drop(int16_t number);
  PreparedStatement& Statement(int16_t number);
  const std::shared_ptr<PreparedStatement>& StatementPtr(int16_t number);

  // Declares a cursor name over a statement; a declared name is redeclared
  // (an open cursor of that name is closed first).
  void Declare(std::string_view name, int16_t number, uint32_t flags);
  // Throws errCursorNotDeclared.
  Cursor& DeclaredCursor(std::string_view name);
  // Throws errCursorNotDeclared or errCursorNotOpen.
  Cursor& OpenCursor(std::string_view name);

  // Runs a prepared statement with input values; a result row goes to out
  // (more than one row is errSelectManyRows, none errNotFound as a warning
  // through the return value -1). Answers the rows affected or returned.
  int64_t Execute(PreparedStatement& statement, const HostInput* input, OutputSink* out);
  // Runs a text of one or more statements without host variables.
  int64_t ExecuteImmediate(std::string_view text);

  // Runs a prepared call with input values: arguments from host variables,
  // connection variables or expressions, OUT values written back to
  // connection variables passed as arguments. Throws the failing statement's
  // ServerError.
  ProcCallResult Call(PreparedStatement& statement, const HostInput* input);
  // An interpreter that steps through the connection and reports messages,
  // built-in procedures and functions to it.
  ProcInterpreter Interpreter();

  ServerVariables& Variables() { return variables_; }

  // Makes the catalog's function [owner.]name callable from SQL on this
  // connection; false when there is no such function.
  bool RegisterFunction(std::string_view name, std::string_view owner = {});

 private:
  int64_t ExecuteCommand(PreparedStatement& statement, const HostInput* input, OutputSink* out);
  int64_t ExecuteProcedure(PreparedStatement& statement, const HostInput* input, OutputSink* out);
  void ResolveCallee(PreparedStatement& statement);
  // Finds a procedure as a call does, in the store that keeps them.
  bool FindStored(std::string_view owner, std::string_view name, int32_t caller, StoredProcedure& found);
  // A stored definition parsed for the store's SQL.
  DialectResult ParseStored(std::string_view definition) const;
  // True over a store that keeps procedures itself (PostgreSQL's routines).
  bool RoutinesInStore() const;
  // The OUT and INOUT values in the row of a call of a network server's
  // procedure go to the variables named as those arguments.
  void ReturnToVariables(const PreparedStatement& statement, const StoreStatement& row);
  StepFn Stepper();
  // A statement of the connection; a function SQLite does not know yet is
  // looked up in the catalog and the text prepared again.
  std::unique_ptr<PreparedStatement> MakeStatement(std::string_view text);
  void RecordObject(const PreparedStatement& statement);
  // Refuses `owner.name` naming another owner's object, and a CREATE for
  // another user by a non-DBA; notes that user as the creator.
  void CheckOwners(PreparedStatement& statement, const std::vector<std::pair<std::string, std::string>>& qualified);
  // Creating a procedure needs RESOURCE authority, for another owner DBA.
  void CheckProcedureOwner(std::string_view owner, std::string_view what);
  void RemoveProcedurePermissions(int64_t procId);
  SqlValue Evaluate(const DialectExpr& expr, const HostInput* input, std::unique_ptr<PreparedStatement>& scratch);

  Connection& conn_;
  std::map<int16_t, std::shared_ptr<PreparedStatement>> statements_;
  // Orders names without regard to ASCII case, so that a request finds its
  // cursor by the name as given, without a lowered copy.
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, std::unique_ptr<Cursor>, NameLess> cursors_;
  // The cursor found last (names are never removed): a client names the same
  // cursor request after request, spelt the same way.
  std::map<std::string, std::unique_ptr<Cursor>, NameLess>::iterator lastCursor_ = cursors_.end();
  ServerVariables variables_;
  std::vector<SqlValue> bound_;  // the values of the statement being executed, for the log
  int procDepth_ = 0;            // nesting of procedure and function calls in progress
};

}  // namespace vdbsrv

// A prepared statement of a connection: the dialect's reading of the text,
// the SQLite statement it became, its result columns with their server
// types, and what a cursor over it may change.
#pragma once

#include "dbsrv/DialectStatement.h"
#include "dbsrv/DialectTranslator.h"
#include "dbsrv/SqlValue.h"
#include "dbsrv/Store.h"
#include "dbsrv/TypeMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vdbsrv {

class ServerVariables;

// What running a statement means.
enum StatementKind : uint8_t {
  skSql,             // plain SQL for SQLite
  skConnection,      // carried out by the connection itself (transactions, options, messages)
  skCreateVariable,  // create variable Name DeclaredType
  skSetVariable,     // set Name = Value, or Name = Name || Appended
  skDropVariable,    // drop variable Name
  skWaitfor,         // waitfor delay
  skProcedure,       // call, create/drop procedure or function
  skGrant,           // grant or revoke: users, authorities, permissions
};

// The fields of the server's own commands.
struct CommandFields {
  std::string name;          // skCreateVariable, skSetVariable, skDropVariable
  std::string declaredType;  // skCreateVariable
  bool append = false;       // skSetVariable: `set x = x || expr`
  DialectExpr value;         // skSetVariable: the whole right side, or the appended part
  int64_t millis = 0;        // skWaitfor: the delay, -1 for `waitfor time`
};

struct ProcDefinition;

// skProcedure: which command, with its parsed form.
enum ProcedureCommand : uint8_t { pcCall, pcCreate, pcDrop };

struct ProcedureFields {
  ProcedureCommand command = pcCall;
  CallStmt call;                                     // pcCall
  std::shared_ptr<const ProcDefinition> definition;  // pcCreate: the new one; pcCall: the callee
  DropProcedureStmt drop;                            // pcDrop
};

enum SchemaChange : uint8_t { scNone, scCreate, scCreateIfNotExists, scDrop };

// One value a call returns into the output descriptor.
struct CallOutput {
  int param;  // index into the callee's parameters, -1 for the return value
};

// A connection variable named as an OUT or INOUT argument of a call of a
// network server's procedure, and the column of the call's row that
// returns its value.
struct VariableOutput {
  std::string variable;
  int column;
};

// One result column as a describe reports it.
struct ColumnInfo {
  std::string name;         // result name (the alias when one is given), full length
  SqlType type;             // server type, nullability from the table definition
  std::string originTable;  // the table column it reads; empty for expressions
  std::string originColumn;
};

// Values of a statement's host variables, by host index (first appearance order).
class HostInput {
 public:
  virtual ~HostInput() = default;
  virtual size_t Count() const = 0;
  // Throws ServerError when the value cannot be read (bad buffer, conversion).
  virtual SqlValue Value(size_t host) const = 0;
  // Binds the value of host to parameter index (1-based) of st without
  // copying it, and sets bound to it. An input that can read its values
  // straight into the statement overrides it; this one binds Value(host).
  virtual void BindTo(StoreStatement& st, int index, size_t host, SqlValue& bound) const;
};

class PreparedStatement {
 public:
  // Parses and translates text, then prepares it on store. Throws
  // ServerError. owners supplies IsOwner and OwnerName for `owner.name`
  // references. catalog, when given, is the embedded handle whose table
  // definitions type the result columns.
  PreparedStatement(Store& store, sqlite3* catalog, std::string_view text, ServerVariables& variables,
                    const DialectHooks& owners = {});
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  StatementKind Kind() const { return kind_; }
  // The statement as written.
  const std::string& Text() const { return text_; }
  const CommandFields& Command() const { return command_; }
  const ProcedureFields& Procedure() const { return procedure_; }
  const GrantStmt& Grant() const { return grant_; }
  bool IsCall() const { return kind_ == skProcedure && procedure_.command == pcCall; }
  // Whether running it may produce result sets: a plain statement with
  // columns, or a call whose procedure has a RESULT clause, selects rows or
  // calls another procedure (whose result sets pass through), or whose
  // procedure is not known.
  bool MayReturnResultSets() const;
  // SQLite's text of a plain statement.
  const std::string& Sql() const { return sql_.sql; }
  // Result columns; for a call the values it returns: the return value
  // (named after the procedure) when the text has `? =`, then the OUT and
  // INOUT parameters.
  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  bool HasResultSet() const { return kind_ == skSql && !columns_.empty(); }
  const std::vector<HostVar>& HostVars() const { return hostVars_; }

  // The statement execute_into runs (plain statements only; null otherwise).
  StoreStatement* Exec() const { return exec_.get(); }
  // Text a cursor runs: the statement with a trailing hidden rowid column
  // when the cursor can change its table, else the statement itself.
  const std::string& CursorSql() const { return updatable_ ? cursorSql_ : sql_.sql; }
  // True when cursors over it identify rows by the rowid of Table().
  bool Updatable() const { return updatable_; }
  // The one table the statement reads; empty for joins, unions and aggregates.
  const std::string& Table() const { return table_; }

  // The table, view or index of the main schema a CREATE or DROP statement
  // names, and what it does to it; empty and scNone otherwise.
  const std::string& SchemaObject() const { return schemaObject_; }
  SchemaChange SchemaObjectChange() const { return schemaChange_; }
  // The user a CREATE makes its object for (`create table owner.t`); -1 for
  // the one who runs it.
  int32_t SchemaCreator() const { return schemaCreator_; }
  void SetSchemaCreator(int32_t user) { schemaCreator_ = user; }

  // ---- calls ----

  // Describes the call against the procedure as the catalog has it now.
  void SetCallee(std::shared_ptr<const ProcDefinition> callee);
  // Where each of Columns() comes from.
  const std::vector<CallOutput>& Outputs() const { return outputs_; }
  // A network server's procedure returns its OUT and INOUT values as the
  // row of its call: the variables named as those arguments receive them.
  const std::vector<VariableOutput>& VariableOutputs() const { return variableOutputs_; }
  // Host variables the call only writes (the return value, OUT arguments).
  bool HostIsOutputOnly(size_t host) const { return host < hostOutputOnly_.size() && hostOutputOnly_[host]; }
  // The declared type of the parameter a host variable is passed to; false
  // when it is not passed to one directly.
  bool HostType(size_t host, SqlType& type) const;

  // Binds every parameter slot of st (prepared from Sql() or CursorSql()):
  // host slots from input, variable slots from the connection's variables.
  // With copies, values are copied there first (the statement outlives the
  // input). With bound, the values bound are also listed there, in order.
  // Throws errNotEnoughValues when input has too few values.
  void Bind(StoreStatement& st, const HostInput* input, ServerVariables& variables, std::vector<OwnedValue>* copies,
            std::vector<SqlValue>* bound = nullptr) const;

  // Store statements a closed cursor leaves for the next open of a cursor
  // over this statement, so that re-opening does not parse the text again:
  // the cursor's text (kSpareCursor) and its row count (kSpareCount).
  // Take answers null when none is kept; Keep resets st and keeps it (or
  // finalizes it when one is kept already).
  enum SpareKind : uint8_t { kSpareCursor, kSpareCount };
  StatementPtr TakeSpare(SpareKind kind) const;
  void KeepSpare(SpareKind kind, StatementPtr st) const;

 private:
  void Describe(Store& store, sqlite3* catalog, const std::string& verb, ServerVariables& variables);

  StatementKind kind_ = skSql;
  std::string text_;
  DialectExpr sql_;                // skSql: SQLite text and its parameter slots
  std::vector<HostVar> hostVars_;  // `?` and `:name` in order of first appearance
  CommandFields command_;
  ProcedureFields procedure_;
  std::vector<CallOutput> outputs_;
  std::vector<VariableOutput> variableOutputs_;
  std::vector<uint8_t> hostOutputOnly_;
  std::vector<SqlType> hostTypes_;
  std::vector<uint8_t> hostTyped_;
  StatementPtr exec_;
  std::vector<ColumnInfo> columns_;
  bool updatable_ = false;
  std::string cursorSql_;
  std::string table_;
  std::string schemaObject_;
  SchemaChange schemaChange_ = scNone;
  int32_t schemaCreator_ = -1;
  GrantStmt grant_;
  mutable StatementPtr spares_[2];  // reset, by SpareKind
};

// Byte ranges of the statements of a script (the dialect's splitting).
std::vector<std::pair<size_t, size_t>> SplitScript(std::string_view text);

}  // namespace vdbsrv

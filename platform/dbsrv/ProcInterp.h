// Runs stored procedures and functions of the catalog over the connection's
// store: the parsed body is walked statement by statement, every embedded
// expression and statement is the store's SQL the parser produced with the
// procedure's variables bound to its parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbsrv/ConnectionEvents.h"
#include "dbsrv/ProcAst.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/SqlValue.h"
#include "dbsrv/Store.h"
#include "dbsrv/TypeMap.h"

struct sqlite3;

namespace vdbsrv {

class AccessControl;

/// The rows of one SELECT without INTO in a body, in order.
struct ProcResultSet {
  std::vector<std::string> columns;
  std::vector<SqlType> types;  ///< per column: the RESULT clause's, the declared column's, or the values'
  std::vector<std::vector<OwnedValue>> rows;
};

/// What a call leaves behind.
struct ProcCallResult {
  OwnedValue returnValue;                   ///< procedures: integer, 0 without RETURN; functions: the value
  std::vector<OwnedValue> params;           ///< every parameter's final value, in declaration order
  std::vector<const ProcParam*> paramInfo;  ///< valid while Definition lives
  std::shared_ptr<const ProcDefinition> definition;
  std::vector<ProcResultSet> resultSets;
};

/// Value converted to a declared type as a parameter or variable of that type
/// holds it (numbers from text, text from numbers); NULL stays NULL. Throws
/// errConversion or errValueOutOfRange.
OwnedValue ConvertToDeclared(const OwnedValue& value, std::string_view typeText);

/// The result type of one column from the values in it (integers, floats,
/// text of its longest width, bytes).
SqlType TypeOfValues(const std::vector<std::vector<OwnedValue>>& rows, size_t column);

/// An argument of a call: by position when Name is empty; no value takes the default.
struct ProcArg {
  std::string name;
  std::optional<OwnedValue> value;
};

class ProcInterpreter {
 public:
  /// Nested calls beyond this depth fail with errNestingTooDeep.
  static constexpr int kMaxDepth = 64;

  /// Catalog: the embedded store's handle, which holds the procedures; null
  /// when the store keeps them itself (find and parse say how).
  ProcInterpreter(Store& store, sqlite3* catalog, int32_t userId) : store_(store), db_(catalog), userId_(userId) {}
  /// Over an embedded database's handle alone (its catalog and its store).
  ProcInterpreter(sqlite3* db, int32_t userId);

  /// Steps a statement; answers kStoreRow or kStoreDone, throws otherwise.
  /// Bound holds the values bound to the statement's parameters, in order, so
  /// that a change is recorded with them exactly. The default steps directly;
  /// a connection passes its own Step.
  std::function<int(StoreStatement&, std::span<const SqlValue> bound)> step;
  /// Finds the procedure a call names, as FindProcedure does; without it the
  /// catalog handle's procedures.
  std::function<bool(std::string_view owner, std::string_view name, int32_t caller, StoredProcedure& found)> find;
  /// Parses a stored definition for the store's SQL; without it for SQLite.
  std::function<DialectResult(std::string_view definition)> parse;
  /// When set, runs a procedure's body (Run) with its owner's rights after
  /// checking that the caller may execute it; used where access is not.
  std::function<void(const StoredProcedure& proc, const std::function<void()>& run)> asOwner;
  /// Receives `message ... to client` texts.
  std::function<void(MessageType type, std::string_view text)> onMessage;
  /// Carries out the server's own procedures (IsBuiltinProcedure); without it
  /// calling one is errNotImplemented. Args are in declaration order, converted.
  std::function<void(const ProcDefinition& def, std::vector<OwnedValue>& args, OwnedValue& returnValue)> onBuiltin;
  /// Carries out COMMIT and ROLLBACK statements of a body (the connection
  /// keeps its own account of the transaction); without it SQLite runs them.
  std::function<void(bool commit)> onTransaction;
  /// When set, the nesting count shared with other interpreters of the same
  /// connection (functions called from SQL start interpreters of their own);
  /// the depth limit applies to the sum.
  int* sharedDepth = nullptr;
  /// Called when SQLite knows no function of a name used in a body; answers
  /// true when it registered one, and the statement is prepared again.
  std::function<bool(std::string_view name)> resolveFunction;
  /// When set, calls need execute permission and a body's statements are
  /// checked as its owner's (the embedded engine's own checks).
  AccessControl* access = nullptr;

  /// Calls [Owner.]Name. Throws ServerError: errProcedureNotFound, errNestingTooDeep,
  /// the failing statement's code.
  ProcCallResult Call(std::string_view owner, std::string_view name, const std::vector<ProcArg>& args);

 private:
  struct Frame;
  enum Flow : uint8_t { flNext, flReturn };

  ProcCallResult CallAt(std::string_view owner, std::string_view name, const std::vector<ProcArg>& args, int depth);
  Flow Run(const std::vector<ProcStmt>& body, Frame& f);
  Flow RunOne(const ProcStmt& s, Frame& f);
  OwnedValue Evaluate(const DialectExpr& e, Frame& f);
  bool IsTrue(const DialectExpr& e, Frame& f);
  // Binds the variables E's parameters name; answers the values bound, which
  // stay valid while the variables keep their values.
  std::vector<SqlValue> Bind(StoreStatement& st, const DialectExpr& e, Frame& f);
  StatementPtr Prepare(const std::string& sql);
  int PrepareChecked(const std::string& sql, StatementPtr& st);
  int DoStep(StoreStatement& st, std::span<const SqlValue> bound);

  std::shared_ptr<Store> ownStore_;  // the view of the handle, for the handle-only form
  Store& store_;
  sqlite3* db_;
  int32_t userId_;
};

}  // namespace vdbsrv

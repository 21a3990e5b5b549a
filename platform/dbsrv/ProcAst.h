// The parsed form of a stored procedure or function in the server's procedure
// language. Every embedded expression and statement is already translated for
// SQLite; its slots name the procedure variables to bind (slVariable), so an
// interpreter binds values and runs the SQL without parsing anything again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbsrv/DialectStatement.h"
#include "dbsrv/DialectTranslator.h"

namespace vdbsrv {

enum ParamMode : uint8_t { pmIn, pmOut, pmInOut };

struct ProcParam {
  ParamMode mode = pmIn;
  std::string name;
  std::string typeText;  ///< declared type as written ("varchar(40)", "long binary")
  bool hasDefault = false;
  DialectExpr Default;
  TextPos pos;
};

/// A column of a RESULT (...) clause.
struct ResultColumn {
  std::string name;
  std::string typeText;
};

enum ProcStmtKind : uint8_t {
  psDeclare,     ///< DECLARE Name TypeText [DEFAULT Value]
  psSet,         ///< SET Name = Value
  psSelectInto,  ///< Sql without its INTO clause; the row's columns go to Targets
  psIf,          ///< Branches in order, then Else when HasElse
  psWhile,       ///< WHILE Cond LOOP Body END LOOP
  psReturn,      ///< RETURN [Value]
  psMessage,     ///< MESSAGE ...
  psCall,        ///< CALL ...; arguments that are bare variable names can receive OUT values
  psSql,         ///< any other statement; a SELECT here is a result set (IsResultSet)
  psBlock        ///< BEGIN Body END
};

struct ProcStmt;

struct ProcBranch {
  DialectExpr cond;
  std::vector<ProcStmt> body;
};

struct ProcStmt {
  ProcStmtKind kind = psSql;
  TextPos pos;
  std::string text;  ///< the statement as written

  std::string name;       ///< psDeclare, psSet: the variable
  std::string typeText;   ///< psDeclare
  bool hasValue = false;  ///< psDeclare (a default), psReturn (a value)
  DialectExpr value;      ///< psDeclare, psSet, psReturn
  bool append = false;    ///< psSet: `set x = x || piece`, append Appended in place
  DialectExpr appended;

  DialectExpr sql;                   ///< psSelectInto, psSql
  std::vector<std::string> targets;  ///< psSelectInto
  bool isResultSet = false;          ///< psSql: a SELECT without INTO

  std::vector<ProcBranch> branches;  ///< psIf
  bool hasElse = false;
  std::vector<ProcStmt> Else;  ///< psIf

  DialectExpr cond;            ///< psWhile
  std::vector<ProcStmt> body;  ///< psWhile, psBlock

  MessageStmt message;  ///< psMessage
  CallStmt call;        ///< psCall
};

struct ProcDefinition {
  bool isFunction = false;
  bool orReplace = false;
  std::string owner;  ///< empty when the definition names none
  std::string name;
  std::vector<ProcParam> params;
  std::vector<ResultColumn> result;  ///< RESULT (...) columns
  std::string returnType;            ///< functions: RETURNS type
  std::vector<ProcStmt> body;
  std::string text;  ///< the whole definition as written (kept as proc_defn)
  TextPos pos;
};

}  // namespace vdbsrv

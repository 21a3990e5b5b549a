// Classification of one statement of the server's SQL: plain SQL for SQLite
// (translated), or one of the server's own commands, parsed into its fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbsrv/ConnectionEvents.h"
#include "dbsrv/DialectGrant.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/DialectTranslator.h"

namespace vdbsrv {

struct ProcDefinition;

enum DialectStatementKind : uint8_t {
  dsSql,              ///< anything SQLite runs; see Sql
  dsCall,             ///< [? = | :r =] call [owner.]name(args)
  dsCreateVariable,   ///< create variable NAME TYPE
  dsSetVariable,      ///< set NAME = expr
  dsDropVariable,     ///< drop variable NAME
  dsSetOption,        ///< set [temporary] option [user.]name = [value]
  dsMessage,          ///< message expr, ... [type ...] [to ...]
  dsWaitfor,          ///< waitfor delay 'hh:mm:ss' | waitfor time 'hh:mm:ss'
  dsCreateProcedure,  ///< create procedure / create function; see Procedure
  dsDropProcedure,    ///< drop procedure / drop function
  dsCreateDatabase,   ///< create database 'file' [options]
  dsCommit,           ///< commit [work]
  dsRollback,         ///< rollback [work]
  dsGrant             ///< grant ... / revoke ...; see Grant
};

/// One argument of a call; Name is set for `name = value` arguments.
struct CallArg {
  std::string name;
  DialectExpr value;
};

struct CallStmt {
  std::string owner;  ///< empty when the call names no owner
  std::string name;
  std::vector<CallArg> args;
  int32_t resultHost = -1;  ///< host index that receives the return value, -1 without
};

struct CreateVariableStmt {
  std::string name;
  std::string typeText;  ///< the declared type as written, e.g. "long binary", "varchar(40)"
};

struct SetVariableStmt {
  std::string name;
  DialectExpr value;
  /// `set x = x || expr` (or `x + expr` for a string): append Appended to x in place.
  bool append = false;
  DialectExpr appended;
};

struct DropVariableStmt {
  std::string name;
};

struct SetOptionStmt {
  bool temporary = false;
  std::string user;  ///< "public", a user name, or empty (the current user)
  std::string name;
  bool hasValue = false;  ///< false for `set option name =` (back to the default)
  std::string value;      ///< string literal unquoted, or the number/word as written
};

enum MessageTarget : uint8_t { mgConsole, mgClient, mgLog };

struct MessageStmt {
  std::vector<DialectExpr> parts;  ///< concatenated to form the text
  MessageType type = mtInfo;       ///< the connection's message types
  MessageTarget target = mgConsole;
  bool debugOnly = false;
};

struct WaitforStmt {
  bool until = false;  ///< `waitfor time`: wait until that time of day
  int64_t millis = 0;  ///< delay, or milliseconds after midnight for Until
};

struct DropProcedureStmt {
  bool isFunction = false;
  bool ifExists = false;
  std::string owner;
  std::string name;
};

struct CreateDatabaseStmt {
  std::string fileName;
  std::string optionsText;  ///< whatever follows the file name, as written
};

/// A parsed statement. Only the member named by Kind is filled.
struct DialectStatement {
  DialectStatementKind kind = dsSql;
  std::string text;               ///< the statement as written, without its ";"
  TextPos pos;                    ///< where it starts
  size_t tailOffset = 0;          ///< where the next statement of the text starts
  std::vector<HostVar> hostVars;  ///< `?` and `:name` in order of first appearance

  DialectExpr sql;                                ///< dsSql: SQLite text and parameter slots
  std::string verb;                               ///< dsSql: first word in upper case (SELECT, INSERT, WITH, ...)
  std::vector<std::string> autoIncrementColumns;  ///< dsSql: `default autoincrement` columns

  CallStmt call;
  CreateVariableStmt createVariable;
  SetVariableStmt setVariable;
  DropVariableStmt dropVariable;
  SetOptionStmt setOption;
  MessageStmt message;
  WaitforStmt waitfor;
  std::shared_ptr<const ProcDefinition> procedure;  ///< dsCreateProcedure
  DropProcedureStmt dropProcedure;
  CreateDatabaseStmt createDatabase;
  GrantStmt grant;
};

struct DialectResult {
  bool ok = true;
  DialectError error;  ///< when not Ok
  DialectStatement statement;
};

/// Parses and translates the first statement of Text (a trailing ";" is allowed;
/// Statement.TailOffset tells where the next one starts, as SQLite's prepare does).
/// An empty text is a syntax error.
DialectResult ParseStatement(std::string_view text, const DialectHooks& hooks = {});

/// Byte ranges [first, second) of the statements of a script separated by ";"
/// (semicolons inside literals, comments and procedure or trigger bodies do not
/// separate). Empty statements are skipped. A lexical error gives the ranges before it.
std::vector<std::pair<size_t, size_t>> SplitStatements(std::string_view text);

/// Parses 'hh:mm:ss[.fff]' (also 'mm:ss' and 'ss') into milliseconds; -1 when malformed.
int64_t ParseTimeOfDay(std::string_view text);

}  // namespace vdbsrv

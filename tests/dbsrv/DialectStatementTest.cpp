/*
 * Runs ParseStatement over single commands of the server's dialect and checks the typed statement
 * each one becomes: calls, server variables, options, messages, waits, routine and database
 * commands, transactions, and the pass-through SQL produced when the hooks target PostgreSQL.
 * DialectHooks tells the parser which names are variables, functions or server routines, and which
 * store it writes for. Host markers are gathered into hostVars in order of first use, while each
 * embedded expression numbers its own parameters through its slots. SplitStatements is checked for
 * where a script may be cut.
 */
#include <gtest/gtest.h>

#include "dbsrv/DialectStatement.h"
#include "dbsrv/ProcAst.h"

using namespace vdbsrv;

namespace {

// Returns the statement even when parsing fails, after recording the failure with its text and
// message, so a case can go on checking fields.
DialectStatement Parsed(const std::string& Text, const DialectHooks& Hooks = {}) {
  DialectResult R = ParseStatement(Text, Hooks);
  EXPECT_TRUE(R.ok) << Text << ": " << R.error.message;
  return R.statement;
}

TEST(DialectStatement, CallsWithResultMarkersOwnersAndArguments) {
  struct Case {
    const char* Text;
    const char* Owner;
    const char* Name;
    int32_t ResultHost;
    size_t Args;
    size_t HostVars;
  } Cases[] = {
      {"call p", "", "p", -1, 0, 0},
      {"call p()", "", "p", -1, 0, 0},
      {"call dba.myproc(:a)", "dba", "myproc", -1, 1, 1},
      {"? = call p(?,?)", "", "p", 0, 2, 3},
      {"?=call DBA.vp_alert_receive(?,?,?,?,?)", "DBA", "vp_alert_receive", 0, 5, 6},
      {":Result = call dba.p(:a,:b)", "dba", "p", 0, 2, 3},
      {"call \"my proc\"(1, 'a,b', (2, 3))", "", "my proc", -1, 3, 0},
  };
  // The result marker counts as a host variable, so "? = call p(?,?)" gives 3 host variables for 2
  // arguments. Literal arguments add none, and a string holding a comma or a parenthesised list
  // stays a single argument.
  for (const Case& C : Cases) {
    DialectStatement S = Parsed(C.Text);
    ASSERT_EQ(S.kind, dsCall) << C.Text;
    EXPECT_EQ(S.call.owner, C.Owner) << C.Text;
    EXPECT_EQ(S.call.name, C.Name) << C.Text;
    EXPECT_EQ(S.call.resultHost, C.ResultHost) << C.Text;
    EXPECT_EQ(S.call.args.size(), C.Args) << C.Text;
    EXPECT_EQ(S.hostVars.size(), C.HostVars) << C.Text;
  }
}

TEST(DialectStatement, CallArgumentsKeepWhatTheEngineBindsAndWritesBack) {
  DialectHooks Hooks;
  Hooks.isVariable = [](std::string_view N) { return N == "v"; };
  // :r becomes host 0 and :x host 1, and every later :x reuses host 1, so only two host variables
  // exist. Inside the if-expression the marker is renumbered ?1 in that argument's own SQL, while
  // its slot still points at host 1. The named argument x keeps its name, and its + next to a
  // string literal becomes ||.
  DialectStatement S = Parsed(":r = call p(:x, v, x = 1 + 'a', if :x > 0 then 1 else 2 endif, :x)", Hooks);
  ASSERT_EQ(S.call.args.size(), 5u);
  EXPECT_EQ(S.call.resultHost, 0);
  EXPECT_EQ(S.call.args[0].value.host, 1);
  EXPECT_TRUE(S.call.args[1].value.IsVariableRef());
  EXPECT_EQ(S.call.args[1].value.bareName, "v");
  EXPECT_EQ(S.call.args[2].name, "x");
  EXPECT_EQ(S.call.args[2].value.sql, "1 || 'a'");
  EXPECT_EQ(S.call.args[3].value.sql, "CASE WHEN ?1 > 0 then 1 else 2 END");
  ASSERT_EQ(S.call.args[3].value.slots.size(), 1u);
  EXPECT_EQ(S.call.args[3].value.slots[0].host, 1);
  EXPECT_EQ(S.call.args[4].value.host, 1);
  EXPECT_EQ(S.hostVars.size(), 2u);
}

TEST(DialectStatement, ServerVariables) {
  DialectHooks Hooks;
  Hooks.isVariable = [](std::string_view N) { return SameName(N, "blob_1"); };
  DialectStatement C = Parsed("create variable blob_1 long binary");
  ASSERT_EQ(C.kind, dsCreateVariable);
  EXPECT_EQ(C.createVariable.name, "blob_1");
  EXPECT_EQ(C.createVariable.typeText, "long binary");
  // Spaces inside the type are dropped, so "numeric( 10 , 2 )" is kept as "numeric(10,2)".
  EXPECT_EQ(Parsed("create variable n numeric( 10 , 2 )").createVariable.typeText, "numeric(10,2)");

  DialectStatement Init = Parsed("set blob_1=''", Hooks);
  ASSERT_EQ(Init.kind, dsSetVariable);
  EXPECT_EQ(Init.setVariable.value.sql, "''");
  EXPECT_FALSE(Init.setVariable.append);

  struct Case {
    const char* Text;
    bool Append;
    const char* Sql;
  } Sets[] = {
      {"set blob_1=blob_1 || :blob_host", true, ":blob_host"},
      {"set blob_1 = BLOB_1 || ? || 'x'", true, "? || 'x'"},
      {"set blob_1 = blob_1 + 'x'", true, "'x'"},
      {"set blob_1 = blob_1 || :a + 1", false, ""},
      {"set blob_1 = blob_1 || :a collate nocase", false, ""},
      {"set blob_1 = blob_1", false, ""},
      {"set blob_1 = other || ?", false, ""},
  };
  // An append needs the value to start with the variable itself, matched without regard to case,
  // then || or +, then the rest. The cases with + 1 or collate after the marker, with nothing
  // after the variable, or with another name first are all expected as plain assignments.
  for (const Case& S : Sets) {
    DialectStatement St = Parsed(S.Text, Hooks);
    ASSERT_EQ(St.kind, dsSetVariable) << S.Text;
    EXPECT_EQ(St.setVariable.append, S.Append) << S.Text;
    if (S.Append) {
      EXPECT_EQ(St.setVariable.appended.text, S.Sql) << S.Text;
    }
  }
  // The whole value numbers the variable ?1 and the host marker ?2. The appended part is numbered
  // on its own, so the marker is ?1 there, and its slot's host 0 indexes the statement's host
  // variables.
  DialectStatement Append = Parsed("set blob_1=blob_1 || :blob_host", Hooks);
  EXPECT_EQ(Append.setVariable.value.sql, "?1 || ?2");
  EXPECT_EQ(Append.setVariable.appended.sql, "?1");
  ASSERT_EQ(Append.setVariable.appended.slots.size(), 1u);
  EXPECT_EQ(Append.setVariable.appended.slots[0].host, 0);

  DialectStatement D = Parsed("drop variable blob_1");
  ASSERT_EQ(D.kind, dsDropVariable);
  EXPECT_EQ(D.dropVariable.name, "blob_1");
}

TEST(DialectStatement, Options) {
  struct Case {
    const char* Text;
    bool Temporary;
    const char* User;
    const char* Name;
    bool HasValue;
    const char* Value;
  } Cases[] = {
      {"set option row_counts = 'ON'", false, "", "row_counts", true, "ON"},
      {"SET TEMPORARY OPTION isolation_level = 3", true, "", "isolation_level", true, "3"},
      {"set option public.ansi_update_constraints = OFF", false, "public", "ansi_update_constraints", true, "OFF"},
      {"set option dba.x =", false, "dba", "x", false, ""},
      {"set option x = -1", false, "", "x", true, "-1"},
  };
  // A value is kept without its quotes, a leading minus stays part of it, and an = followed by
  // nothing gives hasValue false with an empty value.
  for (const Case& C : Cases) {
    DialectStatement S = Parsed(C.Text);
    ASSERT_EQ(S.kind, dsSetOption) << C.Text;
    EXPECT_EQ(S.setOption.temporary, C.Temporary) << C.Text;
    EXPECT_EQ(S.setOption.user, C.User) << C.Text;
    EXPECT_EQ(S.setOption.name, C.Name) << C.Text;
    EXPECT_EQ(S.setOption.hasValue, C.HasValue) << C.Text;
    EXPECT_EQ(S.setOption.value, C.Value) << C.Text;
  }
}

TEST(DialectStatement, Messages) {
  // The parts split at the top-level comma. Within each part, + next to a string literal becomes
  // || and :n becomes ?1. With no type or to clause, the defaults are info and console.
  DialectStatement S = Parsed("message 'Done: ' + string(:n), ' rows' type warning to client");
  ASSERT_EQ(S.kind, dsMessage);
  ASSERT_EQ(S.message.parts.size(), 2u);
  EXPECT_EQ(S.message.parts[0].sql, "'Done: ' || string(?1)");
  EXPECT_EQ(S.message.parts[1].sql, "' rows'");
  EXPECT_EQ(S.message.type, mtWarning);
  EXPECT_EQ(S.message.target, mgClient);
  DialectStatement Plain = Parsed("message 'x'");
  EXPECT_EQ(Plain.message.type, mtInfo);
  EXPECT_EQ(Plain.message.target, mgConsole);
  DialectStatement Debug = Parsed("message 'x' to log debug only");
  EXPECT_EQ(Debug.message.target, mgLog);
  EXPECT_TRUE(Debug.message.debugOnly);
}

TEST(DialectStatement, WaitforTimes) {
  struct Case {
    const char* Text;
    bool Until;
    int64_t Millis;
  } Cases[] = {
      {"waitfor delay '00:00:02'", false, 2000},
      {"waitfor delay '01:02:03.5'", false, 3723500},
      {"waitfor delay '0:1'", false, 1000},
      {"waitfor time '13:00:00'", true, 46800000},
  };
  // Delays become milliseconds: '01:02:03.5' is 3600000 + 120000 + 3500 = 3723500. Two parts are
  // read so that '0:1' gives one second. With time, the value is the time of day in milliseconds
  // after midnight, so 13 hours is 46800000.
  for (const Case& C : Cases) {
    DialectStatement S = Parsed(C.Text);
    ASSERT_EQ(S.kind, dsWaitfor) << C.Text;
    EXPECT_EQ(S.waitfor.until, C.Until);
    EXPECT_EQ(S.waitfor.millis, C.Millis) << C.Text;
  }
  // ParseTimeOfDay gives -1 for empty text, four parts, a last part of 61, letters, a dot with no
  // digits after it, and trailing letters.
  for (const char* Bad : {"", "1:2:3:4", "00:61", "a", "1.", "00:00:01x"}) EXPECT_EQ(ParseTimeOfDay(Bad), -1) << Bad;
}

TEST(DialectStatement, OverPostgresCallsAndRoutinesArePostgresStatements) {
  DialectHooks Hooks;
  Hooks.target = dtPostgres;
  Hooks.isVariable = [](std::string_view N) { return N == "v"; };
  Hooks.isFunction = [](std::string_view, std::string_view N) { return N == "rows_of"; };
  struct Case {
    const char* Text;
    const char* Verb;
    const char* Sql;
    size_t HostVars;
  } Cases[] = {
      {"call p", "CALL", "CALL p()", 0},
      {"call dba.p(1, v)", "CALL", "CALL dba.p(1, ?1)", 0},
      {"call p(a = 1, b = (x = 2))", "CALL", "CALL p(a => 1, b => (x = 2))", 0},
      {"call rows_of(?, n = v)", "SELECT", "SELECT * FROM rows_of(?1, n => ?2)", 1},
      {"? = call f(?)", "SELECT", "SELECT f(?1)", 2},
      {"create function f(n int) returns int language sql as $$ select n + 1; $$", "CREATE",
       "create function f(n int) returns int language sql as $$ select n + 1; $$", 0},
      {"drop procedure if exists p", "DROP", "drop procedure if exists p", 0},
      {"set time zone 'UTC'", "SET", "set time zone 'UTC'", 0},
      {"set search_path = app, public", "SET", "set search_path = app, public", 0},
  };
  // With a PostgreSQL target a call comes back as SQL text. A bare name gets empty parentheses,
  // and a top-level name = value becomes name => value, while = inside parentheses stays a
  // comparison. Variables become parameters, and a routine isFunction accepts is read with SELECT
  // * FROM. Statements the parser does not rewrite keep their text and only gain a verb.
  for (const Case& C : Cases) {
    DialectStatement S = Parsed(C.Text, Hooks);
    ASSERT_EQ(S.kind, dsSql) << C.Text;
    EXPECT_EQ(S.verb, C.Verb) << C.Text;
    EXPECT_EQ(S.sql.sql, C.Sql) << C.Text;
    EXPECT_EQ(S.hostVars.size(), C.HostVars) << C.Text;
  }
  // `? = call` reads its argument, never the value's marker.
  DialectStatement Value = Parsed("? = call f(?)", Hooks);
  ASSERT_EQ(Value.sql.slots.size(), 1u);
  EXPECT_EQ(Value.sql.slots[0].host, 1);
  // A variable of the connection is still set by the server.
  EXPECT_EQ(Parsed("set v = v + 1", Hooks).kind, dsSetVariable);
  // A procedure in the server's own language stays one, for the engine to run.
  EXPECT_EQ(Parsed("create procedure p(in a integer) begin select a end", Hooks).kind, dsCreateProcedure);
}

// Over PostgreSQL a body's statements are PostgreSQL's SQL in which every
// variable is a parameter of a type that holds its declared type's values;
// a call of a routine in the server's language stays the engine's call.
TEST(DialectStatement, OverPostgresProcedureBodiesTypeTheirVariables) {
  DialectHooks Hooks;
  Hooks.target = dtPostgres;
  Hooks.isServerRoutine = [](std::string_view Owner, std::string_view N) {
    return N == "mine" && (Owner.empty() || Owner == "dba");
  };
  // Each body statement numbers its own parameters: a is ?1 in both, and b is ?2 in the select.
  // The casts follow the declarations, with integer read as bigint and varchar(20) as text.
  DialectStatement P = Parsed("create procedure p(in a integer, out b varchar(20)) begin "
                              "set b = 'got ' || a; select x from t where y = a and z = b end",
                              Hooks);
  ASSERT_EQ(P.kind, dsCreateProcedure);
  ASSERT_EQ(P.procedure->body.size(), 2u);
  EXPECT_EQ(P.procedure->body[0].value.sql, "'got ' || CAST(?1 AS bigint)");
  EXPECT_EQ(P.procedure->body[1].sql.sql, "select x from t where y = CAST(?1 AS bigint) and z = CAST(?2 AS text)");
  struct Case {
    const char* Text;
    DialectStatementKind Kind;
  } Cases[] = {
      {"call mine(1)", dsCall},
      {"? = call dba.mine(?)", dsCall},
      {"call other.mine(1)", dsSql},
      {"call theirs(1)", dsSql},
  };
  // isServerRoutine decides the outcome. mine, unqualified or owned by dba, stays an engine call,
  // while the same name under another owner, or a different name, becomes PostgreSQL SQL.
  for (const Case& C : Cases) EXPECT_EQ(Parsed(C.Text, Hooks).kind, C.Kind) << C.Text;
}

TEST(DialectStatement, ProceduresDatabasesAndTransactions) {
  DialectStatement D = Parsed("drop procedure if exists dba.p");
  ASSERT_EQ(D.kind, dsDropProcedure);
  EXPECT_TRUE(D.dropProcedure.ifExists);
  EXPECT_FALSE(D.dropProcedure.isFunction);
  EXPECT_EQ(D.dropProcedure.owner, "dba");
  EXPECT_EQ(D.dropProcedure.name, "p");
  EXPECT_TRUE(Parsed("drop function f").dropProcedure.isFunction);

  // The doubled backslashes are C++ escapes for single ones, which the file name keeps as written.
  // Everything after the name is kept as optionsText.
  DialectStatement Db = Parsed("create database 'c:\\data\\demo.db' page size 4096");
  ASSERT_EQ(Db.kind, dsCreateDatabase);
  EXPECT_EQ(Db.createDatabase.fileName, "c:\\data\\demo.db");
  EXPECT_EQ(Db.createDatabase.optionsText, "page size 4096");

  // A trailing WORK and semicolon still give a plain commit, while a rollback to a savepoint goes
  // through as SQL with the verb ROLLBACK.
  EXPECT_EQ(Parsed("commit").kind, dsCommit);
  EXPECT_EQ(Parsed("COMMIT WORK;").kind, dsCommit);
  EXPECT_EQ(Parsed("rollback").kind, dsRollback);
  DialectStatement ToSavepoint = Parsed("rollback to savepoint a");
  EXPECT_EQ(ToSavepoint.kind, dsSql);
  EXPECT_EQ(ToSavepoint.verb, "ROLLBACK");
}

TEST(DialectStatement, MalformedCommandsAreSyntaxErrorsAtTheOffendingToken) {
  struct Case {
    const char* Text;
    const char* Near;
  } Cases[] = {
      {"call", "(end of line)"},
      {"call p(1,", "(end of line)"},
      {"call p(1))", ")"},
      {"call p() extra", "extra"},
      {"? = call", "(end of line)"},
      {"create variable v", "(end of line)"},
      {"set = 1", "="},
      {"set x 1", "1"},
      {"set x =", "(end of line)"},
      {"set option x = 'a' 'b'", "'a'"},
      {"drop variable", "(end of line)"},
      {"message", "(end of line)"},
      {"message 'x' type loud", "loud"},
      {"message 'x' to nowhere", "nowhere"},
      {"waitfor delay 5", "5"},
      {"waitfor delay 'soon'", "'soon'"},
      {"create database file", "file"},
      {"drop procedure", "(end of line)"},
  };
  // The reported token is where parsing stopped, or (end of line) when the text ran out. For the
  // option with two strings, it is the first value.
  for (const Case& C : Cases) {
    DialectResult R = ParseStatement(C.Text);
    ASSERT_FALSE(R.ok) << C.Text;
    EXPECT_EQ(R.error.code, -131);
    EXPECT_EQ(R.error.message, std::string("Syntax error near '") + C.Near + "' on line 1") << C.Text;
  }
}

TEST(DialectStatement, SplitsScriptsOnlyBetweenStatements) {
  std::string Text =
      "select ';' from t;;\n"
      "create procedure p() begin if 1 = 1 then select 1; end if; select case when 1 then 2 end; end;\n"
      "create trigger tr after insert on t begin update t set a = 1; end;\n"
      "-- only a comment;\n"
      "select 2";
  // Each range is a begin and end byte offset that leaves the semicolon and the surrounding spaces
  // outside. Empty statements and a comment-only line give no range, and semicolons inside begin
  // ... end, including nested if and case blocks, do not cut the script.
  auto Ranges = SplitStatements(Text);
  std::vector<std::string> Parts;
  for (auto [B, E] : Ranges) Parts.push_back(Text.substr(B, E - B));
  EXPECT_EQ(Parts, (std::vector<std::string>{
                       "select ';' from t",
                       "create procedure p() begin if 1 = 1 then select 1; end if; select case when 1 then 2 end; end",
                       "create trigger tr after insert on t begin update t set a = 1; end", "select 2"}));
  std::string Broken = "select 1; select 'open";
  // An unclosed string does not stop the split: the text after the last semicolon still forms its
  // own range, starting at its first word.
  auto BrokenRanges = SplitStatements(Broken);
  ASSERT_EQ(BrokenRanges.size(), 2u);
  EXPECT_EQ(Broken.substr(BrokenRanges[1].first), "select 'open");
}

}  // namespace

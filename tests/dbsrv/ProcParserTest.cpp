/*
 * Parses CREATE PROCEDURE and CREATE FUNCTION text with ParseStatement and checks the
 * ProcDefinition it builds. It looks at the head (owner, parameters, result columns, return type),
 * the definition text kept as written, and the body as a tree of ProcStmt nodes. Embedded SQL and
 * expressions are translated for SQLite: each variable in scope becomes a numbered ?N parameter
 * and is recorded in slots in number order, while other names stay as written. One test prepares
 * every translated piece in an in-memory SQLite database. Others check syntax errors with their
 * positions and the refusal of deep nesting.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "dbsrv/DialectStatement.h"
#include "dbsrv/ProcAst.h"

using namespace vdbsrv;

namespace {

// The checks are non-fatal, so on a failed parse the caller still gets whatever procedure pointer
// the result holds and must test it.
std::shared_ptr<const ProcDefinition> Parsed(const std::string& Text, const DialectHooks& Hooks = {}) {
  DialectResult R = ParseStatement(Text, Hooks);
  EXPECT_TRUE(R.ok) << Text << ": " << R.error.message;
  EXPECT_EQ(R.statement.kind, dsCreateProcedure);
  EXPECT_TRUE(R.statement.hostVars.empty());
  return R.statement.procedure;
}

// Index 0 of the result names the variable behind ?1, index 1 the one behind ?2, and so on; a slot
// of any other kind fails the test.
std::vector<std::string> SlotNames(const DialectExpr& E) {
  std::vector<std::string> R;
  for (const ParamSlot& S : E.slots) {
    EXPECT_EQ(S.kind, slVariable);
    R.push_back(S.variable);
  }
  return R;
}

// One body with every statement kind: DECLARE with and without default, SET, SELECT INTO, WHILE
// holding IF/ELSEIF/ELSE with MESSAGE, INSERT and CALL, two result-set selects, a nested block and
// a bare RETURN.
const char* const ProcText =
    "create procedure dba.fill(IN a integer, OUT b varchar(40), INOUT c numeric(10,2) default 5, d int)\n"
    "result (id integer, name varchar(40))\n"
    "begin\n"
    "  declare i integer default 0;\n"
    "  declare s long varchar;\n"
    "  set s = 'n' + a;\n"
    "  select count(*) into i from t where k = a;\n"
    "  while i < 3 loop\n"
    "    set i = i + 1;\n"
    "    if i = 1 then message 'one' type info to client;\n"
    "    elseif i = 2 then insert into t (k, v) values (i, s);\n"
    "    else call dba.other(i, b); end if;\n"
    "  end loop;\n"
    "  select id, name from t where k = c;\n"
    "  select 2;\n"
    "  begin declare j int; set j = i; end;\n"
    "  return\n"
    "end";

TEST(ProcParser, ParsesTheHeadAndKeepsTheDefinition) {
  // The owner comes from the part before the dot.
  auto D = Parsed(ProcText);
  ASSERT_TRUE(D);
  EXPECT_FALSE(D->isFunction);
  EXPECT_EQ(D->owner, "dba");
  EXPECT_EQ(D->name, "fill");
  EXPECT_EQ(D->text, ProcText);
  struct Param {
    ParamMode Mode;
    const char* Name;
    const char* Type;
    bool HasDefault;
  } Expected[] = {{pmIn, "a", "integer", false},
                  {pmOut, "b", "varchar(40)", false},
                  {pmInOut, "c", "numeric(10,2)", true},
                  {pmIn, "d", "int", false}};
  // d has no mode and is taken as IN; type text is kept as written, so int and numeric(10,2) stay
  // unexpanded.
  ASSERT_EQ(D->params.size(), std::size(Expected));
  for (size_t I = 0; I < std::size(Expected); I++) {
    EXPECT_EQ(D->params[I].mode, Expected[I].Mode) << I;
    EXPECT_EQ(D->params[I].name, Expected[I].Name) << I;
    EXPECT_EQ(D->params[I].typeText, Expected[I].Type) << I;
    EXPECT_EQ(D->params[I].hasDefault, Expected[I].HasDefault) << I;
  }
  // The default is translated like any other expression.
  EXPECT_EQ(D->params[2].Default.sql, "5");
  EXPECT_EQ(D->params[1].pos.line, 1);
  ASSERT_EQ(D->result.size(), 2u);
  EXPECT_EQ(D->result[1].name, "name");
  EXPECT_EQ(D->result[1].typeText, "varchar(40)");
}

TEST(ProcParser, BodyBecomesStatementsWithTranslatedSqlAndVariableSlots) {
  auto D = Parsed(ProcText);
  ASSERT_TRUE(D);
  const auto& B = D->body;
  // Nine top-level statements: two DECLAREs, SET, SELECT INTO, WHILE, two selects, the inner block
  // and RETURN; the IF and its bodies hang under the WHILE.
  ASSERT_EQ(B.size(), 9u);
  EXPECT_EQ(B[0].kind, psDeclare);
  EXPECT_EQ(B[0].name, "i");
  EXPECT_TRUE(B[0].hasValue);
  EXPECT_EQ(B[0].value.sql, "0");
  EXPECT_EQ(B[1].typeText, "long varchar");
  EXPECT_FALSE(B[1].hasValue);

  EXPECT_EQ(B[2].kind, psSet);
  EXPECT_EQ(B[2].name, "s");
  // The + with a string literal becomes SQLite's ||, and the parameter a becomes ?1.
  EXPECT_EQ(B[2].value.sql, "'n' || ?1");
  EXPECT_EQ(SlotNames(B[2].value), std::vector<std::string>{"a"});
  EXPECT_FALSE(B[2].append);

  EXPECT_EQ(B[3].kind, psSelectInto);
  EXPECT_EQ(B[3].targets, std::vector<std::string>{"i"});
  // INTO and its targets are cut out of the SQL and kept in targets, while text keeps the
  // statement as written.
  EXPECT_EQ(B[3].sql.sql, "select count(*) from t where k = ?1");
  EXPECT_EQ(B[3].text, "select count(*) into i from t where k = a");

  ASSERT_EQ(B[4].kind, psWhile);
  EXPECT_EQ(B[4].cond.sql, "?1 < 3");
  ASSERT_EQ(B[4].body.size(), 2u);
  EXPECT_EQ(B[4].body[0].value.sql, "?1 + 1");
  const ProcStmt& If = B[4].body[1];
  ASSERT_EQ(If.kind, psIf);
  // The IF sits on the tenth line of ProcText, counting the CREATE line as 1.
  EXPECT_EQ(If.pos.line, 10);
  // ELSEIF adds a second branch; the ELSE part is kept apart in Else, with hasElse set.
  ASSERT_EQ(If.branches.size(), 2u);
  EXPECT_EQ(If.branches[0].cond.sql, "?1 = 1");
  ASSERT_EQ(If.branches[0].body.size(), 1u);
  EXPECT_EQ(If.branches[0].body[0].kind, psMessage);
  EXPECT_EQ(If.branches[0].body[0].message.target, mgClient);
  ASSERT_EQ(If.branches[1].body.size(), 1u);
  EXPECT_EQ(If.branches[1].body[0].kind, psSql);
  EXPECT_FALSE(If.branches[1].body[0].isResultSet);
  // Variables are numbered in order of appearance: i is ?1 and s is ?2.
  EXPECT_EQ(If.branches[1].body[0].sql.sql, "insert into t (k, v) values (?1, ?2)");
  EXPECT_EQ(SlotNames(If.branches[1].body[0].sql), (std::vector<std::string>{"i", "s"}));
  ASSERT_TRUE(If.hasElse);
  ASSERT_EQ(If.Else.size(), 1u);
  EXPECT_EQ(If.Else[0].kind, psCall);
  EXPECT_EQ(If.Else[0].call.owner, "dba");
  // A bare variable as a CALL argument keeps its name in bareName and counts as a variable
  // reference.
  EXPECT_EQ(If.Else[0].call.args[1].value.bareName, "b");
  EXPECT_TRUE(If.Else[0].call.args[1].value.IsVariableRef());

  EXPECT_EQ(B[5].kind, psSql);
  // A SELECT without INTO is marked as a result set, unlike the INSERT above.
  EXPECT_TRUE(B[5].isResultSet);
  EXPECT_EQ(B[5].sql.sql, "select id, name from t where k = ?1");
  EXPECT_TRUE(B[6].isResultSet);
  ASSERT_EQ(B[7].kind, psBlock);
  // In the nested block SET j = i turns i into ?1, with j declared just before.
  EXPECT_EQ(B[7].body[1].value.sql, "?1");
  EXPECT_EQ(SlotNames(B[7].body[1].value), std::vector<std::string>{"i"});
  EXPECT_EQ(B[8].kind, psReturn);
  EXPECT_FALSE(B[8].hasValue);
}

TEST(ProcParser, LocalsAreVariablesOnlyInTheirBlock) {
  // x is declared only in the inner block, so the outer SELECT keeps x as a column name with no
  // slot.
  auto D = Parsed("create procedure p() begin begin declare x int; set x = 1; end; select x from t; end");
  ASSERT_TRUE(D);
  ASSERT_EQ(D->body.size(), 2u);
  EXPECT_EQ(D->body[1].sql.sql, "select x from t");
  EXPECT_TRUE(D->body[1].sql.slots.empty());
}

TEST(ProcParser, HeadVariantsAndTheDefinitionTextAsWritten) {
  // The definition text is kept byte for byte: the components search it for "result(".
  const char* Text = "create or replace procedure q(out x int)result(a int) begin select 1 end";
  auto D = Parsed(Text);
  ASSERT_TRUE(D);
  // OR REPLACE is recorded, and result( with no space still parses as the result clause.
  EXPECT_TRUE(D->orReplace);
  EXPECT_EQ(D->text, Text);
  EXPECT_EQ(D->params[0].mode, pmOut);
  ASSERT_EQ(D->result.size(), 1u);
  ASSERT_EQ(D->body.size(), 1u);
  EXPECT_TRUE(D->body[0].isResultSet);
  // No parameter list and an empty body also parse.
  auto NoParams = Parsed("create procedure r begin end");
  ASSERT_TRUE(NoParams);
  EXPECT_TRUE(NoParams->params.empty());
  EXPECT_TRUE(NoParams->body.empty());
}

TEST(ProcParser, SetRecognisesAppendsToStringVariables) {
  // s and piece are long varchar, n is an integer; the body holds two DECLAREs and then four SETs.
  auto D = Parsed(
      "create procedure p(in piece long varchar) begin declare s long varchar; declare n int;\n"
      "set s = s || piece; set s = s + 'x'; set n = n + 1; set s = s || piece + 1; end");
  ASSERT_TRUE(D);
  ASSERT_EQ(D->body.size(), 6u);
  // s || piece is an append of the piece alone, kept in appended as ?1.
  EXPECT_TRUE(D->body[2].append);
  EXPECT_EQ(D->body[2].appended.sql, "?1");
  EXPECT_EQ(SlotNames(D->body[2].appended), std::vector<std::string>{"piece"});
  // + with a string literal counts as concatenation, so s + 'x' is an append too.
  EXPECT_TRUE(D->body[3].append);
  EXPECT_EQ(D->body[3].value.sql, "?1 || 'x'");
  EXPECT_EQ(D->body[3].appended.sql, "'x'");
  // n is an integer, so n + 1 stays an addition.
  EXPECT_FALSE(D->body[4].append);
  EXPECT_EQ(D->body[4].value.sql, "?1 + 1");
  // With a trailing + 1 after the piece the SET is no append.
  EXPECT_FALSE(D->body[5].append);
}

TEST(ProcParser, Functions) {
  auto D = Parsed(
      "create function dba.full_name(first varchar(20), last varchar(20)) returns varchar(41)\n"
      "begin\n"
      "  declare r varchar(41);\n"
      "  set r = first + ' ' + last;\n"
      "  return (if r = ' ' then null else r endif)\n"
      "end");
  ASSERT_TRUE(D);
  EXPECT_TRUE(D->isFunction);
  EXPECT_EQ(D->returnType, "varchar(41)");
  ASSERT_EQ(D->params.size(), 2u);
  // Both + operators join strings and become ||, with first and last as ?1 and ?2.
  EXPECT_EQ(D->body[1].value.sql, "?1 || ' ' || ?2");
  EXPECT_EQ(SlotNames(D->body[1].value), (std::vector<std::string>{"first", "last"}));
  ASSERT_EQ(D->body[2].kind, psReturn);
  EXPECT_TRUE(D->body[2].hasValue);
  // The IF ... ENDIF expression becomes a CASE; r appears twice but maps to the single parameter
  // ?1.
  EXPECT_EQ(D->body[2].value.sql, "(CASE WHEN ?1 = ' ' then null else ?1 END)");
}

TEST(ProcParser, EmbeddedSqlPreparesInSqlite) {
  auto D = Parsed(ProcText);
  ASSERT_TRUE(D);
  sqlite3* Db = nullptr;
  sqlite3_open(":memory:", &Db);
  sqlite3_exec(Db, "create table t(id integer, name text, k integer, v text)", nullptr, nullptr, nullptr);
  std::vector<const DialectExpr*> Sql;
  // Walks the tree depth first, collecting statement SQL, SET and DECLARE values, and loop and
  // branch conditions; CALL, MESSAGE and RETURN add nothing.
  std::function<void(const std::vector<ProcStmt>&)> Collect = [&](const std::vector<ProcStmt>& L) {
    for (const ProcStmt& S : L) {
      if (S.kind == psSql || S.kind == psSelectInto) Sql.push_back(&S.sql);
      if (S.kind == psSet || (S.kind == psDeclare && S.hasValue)) Sql.push_back(&S.value);
      if (S.kind == psWhile) Sql.push_back(&S.cond);
      for (const ProcBranch& Br : S.branches) {
        Sql.push_back(&Br.cond);
        Collect(Br.body);
      }
      Collect(S.Else);
      Collect(S.body);
    }
  };
  Collect(D->body);
  // ProcText yields eleven pieces: six at the top and in the nested block, and five from the WHILE
  // and its IF.
  EXPECT_GE(Sql.size(), 10u);
  for (const DialectExpr* E : Sql) {
    // Statements starting with select or insert are prepared as they are; bare expressions are
    // wrapped in a SELECT.
    std::string Text = E->sql.rfind("select", 0) == 0 || E->sql.rfind("insert", 0) == 0 ? E->sql : "select " + E->sql;
    sqlite3_stmt* St = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(Db, Text.c_str(), -1, &St, nullptr), SQLITE_OK) << Text << ": " << sqlite3_errmsg(Db);
    // SQLite counts parameters by the highest ?N index, so the slot count must equal the largest
    // number used.
    EXPECT_EQ(sqlite3_bind_parameter_count(St), static_cast<int>(E->slots.size())) << Text;
    sqlite3_finalize(St);
  }
  sqlite3_close(Db);
}

TEST(ProcParser, SyntaxErrorsCarryThePositionInTheBody) {
  struct Case {
    const char* Text;
    const char* Near;
    int32_t Line;
  } Cases[] = {
      {"create procedure p() begin\n set x = 1\n set y = 2; end", "set", 3},
      {"create procedure p() begin\n if a then select 1; end", "(end of line)", 2},
      {"create procedure p() begin\n if a select 1; end if; end", "select", 2},
      {"create procedure p() begin\n while a loop set x = 1; end if; end", "if", 2},
      {"create procedure p() begin\n frobnicate x; end", "frobnicate", 2},
      {"create procedure p() begin\n select ?; end", "?", 2},
      {"create procedure p(in) begin end", ")", 1},
      {"create procedure p(a) begin end", ")", 1},
      {"create procedure p() result (a) begin end", ")", 1},
      {"create function f() begin return 1; end", "begin", 1},
      {"create procedure p() begin select 1; end extra", "extra", 1},
      {"create procedure p() begin\n declare x; end", ";", 2},
      {"create procedure p() begin\n select a into from t; end", "from", 2},
  };
  // Each case breaks one rule: a missing semicolon, an IF cut off by the end, IF without THEN, END
  // IF closing a WHILE, an unknown statement, a host variable, a parameter or result column
  // lacking name or type, a function without RETURNS, text after the last END, DECLARE without
  // type, or INTO without targets.
  for (const Case& C : Cases) {
    DialectResult R = ParseStatement(C.Text);
    ASSERT_FALSE(R.ok) << C.Text;
    // All these cases carry the same code; only the near text and the line tell them apart.
    EXPECT_EQ(R.error.code, -131);
    EXPECT_EQ(R.error.message, std::string("Syntax error near '") + C.Near + "' on line " + std::to_string(C.Line))
        << C.Text;
  }
}

TEST(ProcParser, DeepNestingIsRefused) {
  // 2000 nested blocks, each closed properly, so only the depth can make the parse fail.
  std::string Text = "create procedure p() begin ";
  for (int I = 0; I < 2000; I++) Text += "begin ";
  for (int I = 0; I < 2000; I++) Text += "end; ";
  Text += "end";
  EXPECT_FALSE(ParseStatement(Text).ok);
}

}  // namespace

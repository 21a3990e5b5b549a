/*
 * Checks the SQL text that ParseStatement writes for ordinary statements: rewrites of the server's
 * expressions, casts and table definitions into SQLite's or PostgreSQL's forms, renaming of
 * catalog views, numbering of host markers and variables as parameters, and errors with their
 * positions. Translated parses one text and expects plain SQL back. TCatalogDb opens an in-memory
 * SQLite database whose tables carry the names the translator gives the catalog views, so
 * translated texts can be prepared and run against it; its destructor closes the connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>

#include "dbsrv/DialectStatement.h"

using namespace vdbsrv;

namespace {

// Returns the SQL even when parsing failed or gave another kind of statement, after recording the
// failure, so each case reports its own text.
std::string Translated(const std::string& Text, const DialectHooks& Hooks = {}) {
  DialectResult R = ParseStatement(Text, Hooks);
  EXPECT_TRUE(R.ok) << Text << ": " << R.error.message;
  EXPECT_EQ(R.statement.kind, dsSql) << Text;
  return R.statement.sql.sql;
}

// An in-memory database holding stand-ins of the catalog views under the
// translator's naming rule, plus a user table.
class TCatalogDb {
 public:
  // The tables carry only the columns the catalog texts below use. Users 0 and 1 and tables 7 and
  // 8 give the joins on creator=user_id rows to match, and people gives one row for arithmetic
  // checks.
  TCatalogDb() {
    sqlite3_open(":memory:", &FDb);
    Exec(R"(
      create table sys_sysuserperms(user_id integer, user_name varchar(128));
      create table sys_systable(table_id integer, table_name varchar(128), table_type char(10), creator integer);
      create table sys_syscolumn(table_id integer, column_id integer, column_name varchar(128), domain_id integer,
                                 width integer, scale integer, nulls char(1), pkey char(1), "default" text);
      create table sys_sysdomain(domain_id integer, domain_name varchar(128));
      create table sys_sysprocedure(proc_id integer, proc_name varchar(128), creator integer, proc_defn text);
      create table sys_sysprocparm(proc_id integer, parm_id integer, parm_name varchar(128), parm_type integer,
                                   parm_mode_in char(1), parm_mode_out char(1), domain_id integer, width integer,
                                   scale integer);
      create table sys_sysindex(table_id integer, index_id integer, index_name varchar(128), "unique" char(1),
                                creator integer);
      create table sys_sysixcol(table_id integer, index_id integer, column_id integer, sequence integer,
                                "order" char(1));
      insert into sys_sysuserperms values (0, 'SYS'), (1, 'DBA');
      insert into sys_systable values (7, 'orders', 'BASE', 1), (8, 'v_orders', 'VIEW', 1);
      create table people(id integer, name varchar(40), age integer);
      insert into people values (1, 'Ann', 30);
    )");
  }
  ~TCatalogDb() { sqlite3_close(FDb); }

  void Exec(const char* Sql) {
    char* Err = nullptr;
    // ASSERT_EQ inside a void member returns only from Exec, so a failing statement reports
    // SQLite's message and the calling test carries on.
    ASSERT_EQ(sqlite3_exec(FDb, Sql, nullptr, nullptr, &Err), SQLITE_OK) << (Err ? Err : "");
  }

  // Prepares Sql; the error text when SQLite refuses it, empty otherwise.
  std::string PrepareError(const std::string& Sql) {
    sqlite3_stmt* St = nullptr;
    int Rc = sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &St, nullptr);
    std::string Err = Rc == SQLITE_OK ? "" : sqlite3_errmsg(FDb);
    // Finalizing runs on every path; a failed prepare leaves the statement null, and SQLite
    // accepts a null statement here.
    sqlite3_finalize(St);
    return Err;
  }

  // The first row of Sql, columns joined with "|".
  std::string FirstRow(const std::string& Sql) {
    sqlite3_stmt* St = nullptr;
    // A failed prepare returns SQLite's message in place of a row, so a mismatch shows the reason.
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &St, nullptr) != SQLITE_OK) return sqlite3_errmsg(FDb);
    std::string Row;
    // Only the first row is read. No rows leave the string empty, and a NULL column prints as
    // NULL.
    if (sqlite3_step(St) == SQLITE_ROW)
      for (int C = 0; C < sqlite3_column_count(St); C++) {
        const unsigned char* V = sqlite3_column_text(St, C);
        Row += (C ? "|" : "") + std::string(V ? reinterpret_cast<const char*>(V) : "NULL");
      }
    sqlite3_finalize(St);
    return Row;
  }

 private:
  sqlite3* FDb = nullptr;
};

// Catalog names lose the sys owner and gain a lower-case sys_ prefix, even an unqualified
// sysdomain, while x.systable, a column of x, is left alone. Autoincrement defaults are dropped,
// and other defaults get parentheses unless they already have them. An if followed by ( is a
// function call, not an if-expression.
TEST(DialectTranslator, RewritesTheServersConstructs) {
  DialectHooks Hooks;
  // City counts as a string only under qualifier p. With this hook, + becomes || next to a string
  // literal or such a name, and in the cases with upper(a), a cast to varchar, a parenthesised
  // string sum, and an if or case expression. Between plain columns, as in a + b or age + 1, it
  // stays +.
  Hooks.isStringName = [](std::string_view Q, std::string_view N) { return N == "name" || (Q == "p" && N == "city"); };
  struct Case {
    const char* Text;
    const char* Sql;
  } Cases[] = {
      {"select a from t", "select a from t"},
      {"select if a=1 then 'x' else 'y' endif from t", "select CASE WHEN a=1 then 'x' else 'y' END from t"},
      {"select (if a then 1 else (if b then 2 else 3 endif) endif) as k from t",
       "select (CASE WHEN a then 1 else (CASE WHEN b then 2 else 3 END) END) as k from t"},
      {"select if a then 1 elseif b then 2 end if", "select CASE WHEN a then 1 WHEN b then 2 end"},
      {"select if a then 1 endif", "select CASE WHEN a then 1 END"},
      {"select user_name+'.'+table_name from x", "select user_name||'.'||table_name from x"},
      {"select a + b from t", "select a + b from t"},
      {"select name + ', ' + p.city, p.city + 1, age + 1 from p",
       "select name || ', ' || p.city, p.city || 1, age + 1 from p"},
      {"select a * 2 + 'x'", "select (a * 2) || 'x'"},
      {"select a - b + 'x'", "select (a - b) || 'x'"},
      {"select 'x' + a - b", "select 'x' || a - b"},
      {"select upper(a) + b, cast(a as varchar(10)) + b, (a + 'x') + b",
       "select upper(a) || b, cast(a as varchar(10)) || b, (a || 'x') || b"},
      {"select (if a then 'x' else 'y' endif) + b", "select (CASE WHEN a then 'x' else 'y' END) || b"},
      {"select case when a then 'x' end + b", "select case when a then 'x' end || b"},
      {"select a where b between 1 + 'x' and 2", "select a where b between 1 || 'x' and 2"},
      {"select * from sys.systable, SYS.SysColumn where sys.systable.table_id = 1",
       "select * from sys_systable, sys_syscolumn where sys_systable.table_id = 1"},
      {"select * from sysdomain sd", "select * from sys_sysdomain sd"},
      {"select * from sys.\"systable\"", "select * from \"sys_systable\""},
      {"select \"unique\", \"order\" from x", "select \"unique\", \"order\" from x"},
      {"select current date, current timestamp", "select CURRENT_DATE, CURRENT_TIMESTAMP"},
      {"select 'if a then' + 'endif', '+'", "select 'if a then' || 'endif', '+'"},
      {"select a // trailing\n from t", "select a -- trailing\n from t"},
      {"create table t (id integer default autoincrement primary key, n varchar(10))",
       "create table t (id integer  primary key, n varchar(10))"},
      {"create table if not exists t (a int)", "create table if not exists t (a int)"},
      {"create table t (a varchar(10) default upper('x'), b int default (1), c date default current date)",
       "create table t (a varchar(10) default (upper('x')), b int default (1), c date default CURRENT_DATE)"},
      {"select iif(a, 1, 2), if(a, 1, 2) from t", "select iif(a, 1, 2), if(a, 1, 2) from t"},
      {"select x.systable from x", "select x.systable from x"},
  };
  // A left side holding * or - is wrapped in parentheses because SQLite's || binds tighter than *
  // and -, so (a * 2) || 'x' still multiplies first. In 'x' + a - b only the + next to the string
  // changes.
  for (const Case& C : Cases) EXPECT_EQ(Translated(C.Text, Hooks), C.Sql) << C.Text;
}

TEST(DialectTranslator, WritesPostgresFormsForAPostgresStore) {
  DialectHooks Hooks;
  // The PostgreSQL target changes hex literals, the current time, casts and identity columns. The
  // long unsigned int and tinyint cast expressions are compared character for character, so any
  // change to their constants or spacing must be made here too.
  Hooks.target = dtPostgres;
  Hooks.isStringName = [](std::string_view, std::string_view N) { return N == "name"; };
  Hooks.isVariable = [](std::string_view N) { return N == "v" || N == "s" || N == "u"; };
  // The empty type for u means no cast is added, so u only gains the select-list alias.
  Hooks.variableType = [](std::string_view N) { return N == "u" ? std::string() : N == "v" ? "bigint" : "text"; };
  struct Case {
    const char* Text;
    const char* Sql;
  } Cases[] = {
      // The constructs both stores share.
      {"select if a=1 then 'x' else 'y' endif from t", "select CASE WHEN a=1 then 'x' else 'y' END from t"},
      {"select name + '.' + b from t", "select name || '.' || b from t"},
      {"select current date", "select CURRENT_DATE"},
      // PostgreSQL's own forms.
      {"select current time, current timestamp", "select LOCALTIME, LOCALTIMESTAMP"},
      {"select X'0aFF', x''", "select decode('0aFF', 'hex'), decode('', 'hex')"},
      {"select cast(a as double), cast(b as long varchar), cast(c as long binary) from t",
       "select cast(a as double precision), cast(b as text), cast(c as bytea) from t"},
      // Kinds PostgreSQL holds in a wider type keep their range (the value computed once).
      {"select cast(a as unsigned int), cast(a as tinyint), cast(d as datetime), cast(f as float)",
       "select CAST(CAST((cast(a as numeric) - 2147483647.5) * 0.0000000004656612873077392578125 AS numeric(200,200))"
       " * 2147483648 + 2147483647.5 AS bigint), CAST(CAST((cast(a as numeric) - 127.5) * 0.0078125 AS"
       " numeric(200,200)) * 128 + 127.5 AS smallint), cast(d as timestamp), cast(f as real)"},
      {"select cast(a as varchar(10)), cast(a as integer), cast(cast(a as double) as numeric(5,2))",
       "select cast(a as varchar(10)), cast(a as integer), cast(cast(a as double precision) as numeric(5,2))"},
      {"create table t (id integer default autoincrement primary key, n varchar(10))",
       "create table t (id integer GENERATED BY DEFAULT AS IDENTITY primary key, n varchar(10))"},
      // A variable PostgreSQL cannot type from one place is cast to a type
      // that holds all its values; once, in a typed place, it is left to it.
      {"select v, v + 1 from t", "select CAST(?1 AS bigint) AS \"v\", CAST(?1 AS bigint) + 1 from t"},
      {"select a from t where b = v", "select a from t where b = ?1"},
      {"select s from t", "select CAST(?1 AS text) AS \"s\" from t"},
      {"select u, u + 1 from t", "select ?1 AS \"u\", ?1 + 1 from t"},
      {"update t set a = s where b = s", "update t set a = CAST(?1 AS text) where b = CAST(?1 AS text)"},
  };
  // v appears once, compared with column b, so it stays a bare ?1. In the update, s appears twice,
  // so both uses are cast to text.
  for (const Case& C : Cases) EXPECT_EQ(Translated(C.Text, Hooks), C.Sql) << C.Text;
  // The same statements for SQLite keep SQLite's forms.
  DialectHooks Sqlite = Hooks;
  // Copying the hooks and changing only the target shows which forms depend on the store: v still
  // gains its alias at both uses, but no CAST is added.
  Sqlite.target = dtSqlite;
  EXPECT_EQ(Translated("select X'0a', current time, cast(a as double), v, v from t", Sqlite),
            "select X'0a', CURRENT_TIME, cast(a as double), ?1 AS \"v\", ?1 AS \"v\" from t");
  // SQLite casts by the name's affinity: dates and bytes keep their text and bytes.
  EXPECT_EQ(Translated("select cast(a as date), cast(b as binary(4)), cast(c as long binary), cast(d as datetime)", Sqlite),
            "select cast(a as TEXT), cast(b as BLOB), cast(c as BLOB), cast(d as TEXT)");
}

TEST(DialectTranslator, ReportsAutoIncrementColumns) {
  // The column is reported without its quotes and with its case kept, and the list holds only the
  // autoincrement column.
  DialectResult R = ParseStatement("create table t (a int, \"Id\" bigint default autoincrement, b int)");
  ASSERT_TRUE(R.ok);
  EXPECT_EQ(R.statement.autoIncrementColumns, std::vector<std::string>{"Id"});
  EXPECT_EQ(R.statement.verb, "CREATE");
}

TEST(DialectTranslator, NumbersHostVariablesAndVariablesAsParameters) {
  DialectHooks Hooks;
  Hooks.isVariable = [](std::string_view N) { return SameName(N, "v") || SameName(N, "w"); };
  DialectResult R =
      ParseStatement("select ?, :a, v, :A, t.v, v(1), ?, w from t where x = v and :b = 1 order by w", Hooks);
  ASSERT_TRUE(R.ok) << R.error.message;
  const DialectStatement& S = R.statement;
  // Markers are numbered by first use: ? is ?1, :a is ?2 and :A reuses it, v is ?3, the second ?
  // is ?4, w is ?5 and :b is ?6. t.v and v(1) are a column and a function call, so they stay
  // names.
  EXPECT_EQ(S.sql.sql,
            "select ?1, ?2, ?3 AS \"v\", ?2, t.v, v(1), ?4, ?5 AS \"w\" from t where x = ?3 and ?6 = 1 order by ?5");
  ASSERT_EQ(S.hostVars.size(), 4u);
  EXPECT_EQ(S.hostVars[0].name, "");
  EXPECT_EQ(S.hostVars[1].name, "a");
  // Offsets are 0-based bytes. "select ?, " is 10 bytes, which puts :a at 10, and ":a, v, " adds 7
  // more, which puts :A at 17.
  ASSERT_EQ(S.hostVars[1].positions.size(), 2u);
  EXPECT_EQ(S.hostVars[1].positions[0].offset, 10);
  EXPECT_EQ(S.hostVars[1].positions[1].offset, 17);
  EXPECT_EQ(S.hostVars[3].name, "b");
  struct Slot {
    SlotKind Kind;
    int32_t Host;
    const char* Variable;
  } Expected[] = {{slHost, 0, ""}, {slHost, 1, ""},       {slVariable, -1, "v"},
                  {slHost, 2, ""}, {slVariable, -1, "w"}, {slHost, 3, ""}};
  // There is one slot per parameter number, in order. Host slots index hostVars and have no
  // variable name, while variable slots have host -1.
  ASSERT_EQ(S.sql.slots.size(), std::size(Expected));
  for (size_t I = 0; I < std::size(Expected); I++) {
    EXPECT_EQ(S.sql.slots[I].kind, Expected[I].Kind) << I;
    EXPECT_EQ(S.sql.slots[I].host, Expected[I].Host) << I;
    EXPECT_EQ(S.sql.slots[I].variable, Expected[I].Variable) << I;
  }
}

TEST(DialectTranslator, AVariableSelectedAloneNamesItsColumn) {
  DialectHooks Hooks;
  Hooks.isVariable = [](std::string_view N) { return SameName(N, "v"); };
  struct Case {
    const char* Text;
    const char* Sql;
  } Cases[] = {
      {"select v", "select ?1 AS \"v\""},
      {"select distinct V from t", "select distinct ?1 AS \"V\" from t"},
      {"select v x, v as y, v + 1, f(v, 1) from t", "select ?1 x, ?1 as y, ?1 + 1, f(?1, 1) from t"},
      {"select a from t where b in (select v) and c = v", "select a from t where b in (select ?1 AS \"v\") and c = ?1"},
      {"select a, v from t union select b, v from u",
       "select a, ?1 AS \"v\" from t union select b, ?1 AS \"v\" from u"},
  };
  // An alias naming the variable is added only when the variable alone is a whole select item with
  // no alias of its own. This also holds inside a subquery and in each arm of a union, and the
  // alias keeps the spelling as written, so V stays V.
  for (const Case& C : Cases) EXPECT_EQ(Translated(C.Text, Hooks), C.Sql) << C.Text;
}

TEST(DialectTranslator, NumberedMarkersKeepTheirIdentity) {
  DialectResult R = ParseStatement("select ?2, ?1, ?2, ?");
  ASSERT_TRUE(R.ok);
  // Explicit numbers are renumbered by first appearance, so ?2 becomes ?1 and keeps it on reuse,
  // and the bare ? takes the next free number, 3. The host variable's name is the number it was
  // written with.
  EXPECT_EQ(R.statement.sql.sql, "select ?1, ?2, ?1, ?3");
  ASSERT_EQ(R.statement.hostVars.size(), 3u);
  EXPECT_EQ(R.statement.hostVars[0].name, "2");
}

TEST(DialectTranslator, LeavesNamesThatAStatementDefinesOrAssigns) {
  DialectHooks Hooks;
  Hooks.isVariable = [](std::string_view N) { return N == "v"; };
  struct Case {
    const char* Text;
    const char* Sql;
  } Cases[] = {
      {"insert into t (v, b) values (v, 1)", "insert into t (v, b) values (?1, 1)"},
      {"update t set v = v + 1, b = v", "update t set v = ?1 + 1, b = ?1"},
      {"select a as v from v", "select a as v from v"},
      {"create table v (v int)", "create table v (v int)"},
  };
  // v is kept as a name where it is an inserted or assigned column, an alias, a table or a column
  // definition. It is replaced only where it is read as a value.
  for (const Case& C : Cases) EXPECT_EQ(Translated(C.Text, Hooks), C.Sql) << C.Text;
}

TEST(DialectTranslator, DropsOwnersTheEngineKnows) {
  DialectHooks Hooks;
  Hooks.isOwner = [](std::string_view N) { return SameName(N, "dba"); };
  // Only owners the isOwner hook accepts are dropped, here dba in any case. o.a keeps its alias
  // qualifier.
  EXPECT_EQ(Translated("select o.a, DBA.orders.b from dba.orders o", Hooks), "select o.a, orders.b from orders o");
}

TEST(DialectTranslator, RefusesWhatItCannotParseWithThePosition) {
  struct Case {
    const char* Text;
    const char* Message;
    int32_t Offset;
  } Cases[] = {
      {"select if a then 1 else 2 from t", "Syntax error near '(end of line)' on line 1", 32},
      {"select if a then 1 else 2 else 3 endif", "Syntax error near 'else' on line 1", 26},
      {"select a endif", "Syntax error near 'endif' on line 1", 9},
      {"select (a from t", "Syntax error near '(end of line)' on line 1", 16},
      {"select a) from t", "Syntax error near ')' on line 1", 8},
      {"select\n (if a then b endif))", "Syntax error near ')' on line 2", 27},
      {"select case when a then 1", "Syntax error near '(end of line)' on line 1", 25},
      {"", "Syntax error near '(end of line)' on line 1", 0},
      {" ; ;", "Syntax error near '(end of line)' on line 1", 4},
  };
  // Offsets are 0-based bytes into the text. An unfinished if, parenthesis or case reports the end
  // of the text, as with 32, the length of the first text. An empty text, or one holding only
  // semicolons, reports the end too.
  for (const Case& C : Cases) {
    DialectResult R = ParseStatement(C.Text);
    ASSERT_FALSE(R.ok) << C.Text;
    EXPECT_EQ(R.error.code, -131);
    EXPECT_EQ(R.error.sqlState, "42W04");
    EXPECT_EQ(R.error.message, C.Message) << C.Text;
    EXPECT_EQ(R.error.pos.offset, C.Offset) << C.Text;
  }
}

TEST(DialectTranslator, RefusesHostileNestingInsteadOfOverflowing) {
  // Only a failed result is asserted. Reaching the assertions at all shows that 20000 parentheses
  // and 10000 open ifs did not crash the process.
  std::string Deep = "select " + std::string(20000, '(') + "1" + std::string(20000, ')');
  DialectResult R = ParseStatement(Deep);
  EXPECT_FALSE(R.ok);
  std::string Ifs = "select ";
  for (int I = 0; I < 10000; I++) Ifs += "if a then ";
  EXPECT_FALSE(ParseStatement(Ifs).ok);
}

TEST(DialectTranslator, StopsAtTheFirstStatementAndReportsTheTail) {
  std::string Text = "select 'a;b' from t; ; select 2";
  DialectResult R = ParseStatement(Text);
  ASSERT_TRUE(R.ok);
  EXPECT_EQ(R.statement.text, "select 'a;b' from t");
  EXPECT_EQ(R.statement.sql.sql, "select 'a;b' from t");
  // text stops before the semicolon, and tailOffset skips the empty statement and the spaces after
  // it. With only spaces after the last semicolon, the offset equals the length, 11.
  EXPECT_EQ(Text.substr(R.statement.tailOffset), "select 2");
  DialectResult Last = ParseStatement("select 1;  ");
  EXPECT_EQ(Last.statement.tailOffset, 11u);
}

// Every catalog and system text the components send, as they send it (with
// their %s places filled in), must become SQL that SQLite prepares against the
// catalog views.
TEST(DialectTranslator, SystemTextsPrepareInSqlite) {
  // Preparing compiles without running, so the rows do not matter. What fails is an unknown table
  // or column, or syntax SQLite rejects, and the failure shows both the server text and the
  // translation.
  const char* Texts[] = {
      "select user_name, table_name from sys.systable, sys.sysuserperms where creator=user_id and "
      "table_type='BASE' and creator=1 order by 1,2",
      "select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where creator=user_id order by 1,2",
      "select column_name from sys.systable st, sys.syscolumn sc, sys.sysuserperms up where "
      "st.table_id=sc.table_id and creator=user_id and table_name=:table_name and user_name=:user_name order by "
      "column_id",
      "select column_name from sys.syscolumn, sys.systable where (sys.systable.table_id=sys.syscolumn.table_id) and "
      "(sys.systable.table_name=:table_name) and (pkey='Y')",
      "select parm_name, (if (parm_mode_in='Y' and parm_mode_out='N' and parm_type=0) then 1 else (if "
      "(parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 2 else (if (parm_mode_in='N' and "
      "parm_mode_out='Y' and parm_type=0) then 3 else (if (parm_mode_in='N' and parm_mode_out='Y' and "
      "parm_type=4) then 4 else 0 endif) endif) endif) endif) as parm_type, domain_id as data_type from "
      "sys.sysprocedure pr, sys.sysprocparm pp, sys.sysuserperms up where pr.proc_id=pp.proc_id and "
      "creator=user_id and proc_name=:proc_name and user_name='DBA' order by pp.proc_id, parm_id",
      "select proc_defn from sys.sysprocedure, sys.sysuserperms where creator=user_id and proc_name=:proc_name "
      "and user_name='DBA' ",
      "select user_name from sys.sysprocedure, sys.sysuserperms where creator=user_id and "
      "proc_name='vp_alert_send'",
      "select null, null, user_name, user_name+'.'+table_name, (if table_type='BASE' then 1 else (if "
      "table_type='VIEW' then 2 else 1 endif) endif) as tab_type from sys.systable, sys.sysuserperms where "
      "creator=user_id and (table_type='BASE' or table_type='VIEW') and creator=1 order by 3,4",
      "select null, null, user_name, user_name+'.'+proc_name, 1, 0, 0 from sys.sysprocedure, sys.sysuserperms "
      "where creator=user_id order by 3,4",
      "select null, null, user_name, table_name, column_name, column_id, 8, sc.domain_id as data_type, "
      "sd.domain_name as type_name, (if sc.domain_id=10 then 22 else (if sc.domain_id=12 then 23 else 0 endif) "
      "endif) as sub_type, sc.width as data_length, sc.width as data_prec, sc.scale as data_scale, (if "
      "sc.nulls='Y' then 1 else 0 endif) as data_nullable from sys.systable st, sys.syscolumn sc, sysdomain sd, "
      "sys.sysuserperms sp where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and st.creator=user_id "
      "and st.table_name='orders' order by 6",
      "select null, null, user_name, proc_name, parm_name, parm_id, (if (parm_mode_in='Y' and parm_mode_out='N' "
      "and parm_type=0) then 1 else (if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 2 else (if "
      "(parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 3 else (if (parm_mode_in='N' and "
      "parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) endif) endif) as parm_type, pp.domain_id "
      "as data_type, (if pp.domain_id=10 then 22 else (if pp.domain_id=12 then 23 else 0 endif) endif) as "
      "sub_type, sd.domain_name as type_name, pp.width as data_length, pp.width as data_prec, pp.scale as "
      "data_scale, 1 as data_nullable from sys.sysprocedure sp, sys.sysprocparm pp, sysdomain sd, "
      "sys.sysuserperms up where sp.proc_id=pp.proc_id and pp.domain_id=sd.domain_id and sp.creator=user_id and "
      "proc_name='p' order by 6",
      "select null, null, user_name, table_name, index_name, column_name, sequence, null, (if \"unique\"='N' then "
      "1 else (if \"unique\"='Y' then 2 else (if \"unique\"='U' then 2 else 0 endif) endif) endif) as index_type, "
      "(if \"order\"='D' then 'd' else 'a' endif) as sort_order, null from sys.systable st, sys.sysindex si, "
      "sys.sysixcol sx, sys.syscolumn sc, sys.sysuserperms sp where st.table_id=si.table_id and "
      "si.table_id=sx.table_id and si.index_id=sx.index_id and sc.table_id=sx.table_id and "
      "sx.column_id=sc.column_id and si.creator=user_id and st.table_name='orders' order by 5,7",
  };
  TCatalogDb Db;
  for (const char* Text : Texts) {
    std::string Sql = Translated(Text);
    EXPECT_EQ(Db.PrepareError(Sql), "") << Text << "\n=> " << Sql;
  }
}

TEST(DialectTranslator, ServerDdlRunsInSqliteAndKeepsDeclaredTypes) {
  const char* Texts[] = {
      "create table orders (id integer default autoincrement primary key, note long varchar, pic long binary, "
      "qty unsigned int, price numeric(10,2), flag bit not null default 0, made timestamp default current "
      "timestamp, \"order\" char(1), who varchar(20) default upper('dba'))",
      "create unique index ix_orders on orders (qty desc, \"order\")",
      "create view v_orders as select id, (if flag = 1 then 'on' else 'off' endif) + '!' as state from orders",
      "insert into orders (note, qty, flag) values ('a' + 'b', 2, 1)",
  };
  TCatalogDb Db;
  // The texts run in order and each relies on the ones before: the index and view need the table,
  // and the insert fills the row the view reads.
  for (const char* Text : Texts) Db.Exec(Translated(Text).c_str());
  // The expected row follows from the inserted data: id 1 from the integer primary key, 'a' + 'b'
  // joined to ab, flag 1 giving on plus !, the default upper('dba') giving DBA, and made filled by
  // its default.
  EXPECT_EQ(Db.FirstRow("select id, note, state, who, made is not null from orders join v_orders using (id)"),
            "1|ab|on!|DBA|1");
  // Only the first row is compared, which is note's; its declared type long varchar survives in
  // SQLite's table info.
  EXPECT_EQ(Db.FirstRow("select type from pragma_table_info('orders') where name in ('note', 'price') order by cid"),
            "long varchar");
}

TEST(DialectTranslator, TranslatedCatalogTextsComputeTheServersValues) {
  TCatalogDb Db;
  // Only table 8 has type VIEW, so the join yields DBA.v_orders with tab_type 2.
  EXPECT_EQ(Db.FirstRow(Translated(
                "select user_name+'.'+table_name, (if table_type='BASE' then 1 else (if table_type='VIEW' then 2 "
                "else 1 endif) endif) as tab_type from sys.systable, sys.sysuserperms where creator=user_id and "
                "table_type='VIEW'")),
            "DBA.v_orders|2");
  DialectHooks Hooks;
  Hooks.isStringName = [](std::string_view, std::string_view N) { return N == "name"; };
  // Traced on the one row of people: name is a string name, so the first sum joins to Ann (30).
  // age + 1 stays numeric at 31, and 2 * age + 'y' becomes (2 * age) || 'y', which gives 60y.
  EXPECT_EQ(Db.FirstRow(Translated("select name + ' (' + age + ')', age + 1, 2 * age + 'y' from people", Hooks)),
            "Ann (30)|31|60y");
}

}  // namespace

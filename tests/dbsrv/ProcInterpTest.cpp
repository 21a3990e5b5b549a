/*
 * Runs stored procedures through ProcInterpreter against a catalog fixture loaded with the kProcs
 * script, and checks what each call hands back. That covers the return value, the final value of
 * every parameter including defaulted ones, the result sets with their columns and types, the text
 * passed to onMessage, and the ServerError codes of failed calls. Each test builds its own
 * TCatalogFixture, so a change such as the qty update on item 3 never reaches another test. Show
 * renders an OwnedValue as text so results compare as strings, and Int and Str build positional
 * arguments.
 */
#include <gtest/gtest.h>

#include "CatalogFixture.h"
#include "dbsrv/Catalog.h"
#include "dbsrv/Errors.h"
#include "dbsrv/ProcInterp.h"

using namespace vdbsrv;
using vdbsrv_test::TCatalogFixture;

namespace {

// Integers and doubles go through std::to_string, so a double shows six decimals (2.5 becomes
// "2.500000"); every other kind, text included, shows its raw bytes.
std::string Show(const OwnedValue& V) {
  switch (V.kind) {
    case svNull: return "NULL";
    case svInteger: return std::to_string(V.i);
    case svDouble: return std::to_string(V.d);
    default: return V.bytes;
  }
}

// An empty name makes the argument positional; a named one such as {"step", ...} binds by
// parameter name instead.
ProcArg Int(int64_t V) { return {"", OwnedValue(SqlValue::Integer(V))}; }
ProcArg Str(const std::string& V) { return {"", OwnedValue(SqlValue::Text(V))}; }

// A three-row item table and four procedures: p_stock uses every statement kind, p_outer passes
// local variables for the INOUT and OUT arguments, p_loop recurses without end and p_fail inserts
// a key that already exists.
constexpr const char* kProcs = R"(
create table item (id integer primary key, name varchar(20), qty integer);
insert into item values (1, 'bolt', 5), (2, 'nut', 7), (3, 'gear', 1);
create procedure p_stock(in lo integer, inout tag varchar(40), out total integer, in step integer default 2)
begin
  declare i integer default 0;
  declare n integer;
  select sum(qty), count(*) into total, n from item where qty >= lo;
  set tag = tag || ':' || n;
  while i < 3 loop
    set i = i + step;
  end loop;
  if total > 10 then
    message 'big ' || total to client;
  elseif total > 0 then
    message 'small' to client;
  else
    set tag = 'none';
  end if;
  select name from item where qty >= lo order by id;
  select count(*) as c from item;
  update item set qty = qty + i where id = 3;
  return i;
end;
create procedure p_outer(in lo integer)
begin
  declare t varchar(40) default 'o';
  declare s integer;
  call p_stock(lo, t, s);
  return s + length(t);
end;
create procedure p_loop(in n integer)
begin
  call p_loop(n + 1);
end;
create procedure p_fail()
begin
  insert into item values (1, 'dup', 0);
end;
)";

TEST(ProcInterp, ParametersBodyResultSetsAndMessages) {
  TCatalogFixture Db;
  Db.Exec(kProcs);
  ProcInterpreter In(Db.Handle(), kDbaUserId);
  std::vector<std::string> Messages;
  // Message text is collected in the order sent; the MessageType is ignored.
  In.onMessage = [&](MessageType, std::string_view T) { Messages.emplace_back(T); };

  // With lo = 2 the rows with qty 5 and 7 match, so total = 12 and n = 2 and tag becomes 't:2'.
  // Since 12 > 10 the 'big' message is sent, and the final update raises item 3 from 1 to 1 + 4 =
  // 5.
  ProcCallResult R = In.Call("", "p_stock", {Int(2), Str("t")});
  EXPECT_EQ(Show(R.returnValue), "4");  // 0, 2, 4 with the default step
  // All four parameters come back, step included, although the call passed only two arguments.
  ASSERT_EQ(R.params.size(), 4u);
  EXPECT_EQ(Show(R.params[1]), "t:2");
  EXPECT_EQ(Show(R.params[2]), "12");
  EXPECT_EQ(Messages, (std::vector<std::string>{"big 12"}));
  // Only the two selects without INTO become result sets; the SELECT INTO feeds the variables
  // instead.
  ASSERT_EQ(R.resultSets.size(), 2u);
  EXPECT_EQ(R.resultSets[0].columns, (std::vector<std::string>{"name"}));
  ASSERT_EQ(R.resultSets[0].rows.size(), 2u);
  EXPECT_EQ(Show(R.resultSets[0].rows[1][0]), "nut");
  EXPECT_EQ(Show(R.resultSets[1].rows[0][0]), "3");
  EXPECT_EQ(Db.Rows("select qty from item where id = 3"), (std::vector<std::string>{"5"}));

  // Named argument for the default, the ELSEIF branch and the other loop step.
  Messages.clear();
  // With lo = 6 only qty 7 matches, so total 7 and n = 1. The loop goes from 0 to 5 in one step,
  // and 7 falls to the ELSEIF.
  R = In.Call("dba", "p_stock", {Int(6), Str("x"), {"step", OwnedValue(SqlValue::Integer(5))}});
  EXPECT_EQ(Show(R.returnValue), "5");
  EXPECT_EQ(Show(R.params[1]), "x:1");
  EXPECT_EQ(Messages, (std::vector<std::string>{"small"}));

  // No row: SUM gives NULL, so neither branch of the comparison holds.
  R = In.Call("", "p_stock", {Int(100), Str("y")});
  // The ELSE branch overwrote the 'y:0' built earlier in the body.
  EXPECT_EQ(Show(R.params[1]), "none");
  EXPECT_EQ(Show(R.params[2]), "NULL");
}

TEST(ProcInterp, NestedCallsPassOutValuesBack) {
  TCatalogFixture Db;
  Db.Exec(kProcs);
  ProcInterpreter In(Db.Handle(), kDbaUserId);
  // p_outer passes its locals t and s, so both hold p_stock's final values when its RETURN reads
  // them.
  ProcCallResult R = In.Call("", "p_outer", {Int(2)});
  EXPECT_EQ(Show(R.returnValue), "15");  // total 12 + length('o:2')
  EXPECT_EQ(R.resultSets.size(), 2u);    // the inner call's result sets are the caller's
}

TEST(ProcInterp, FailuresCarryTheServersCodes) {
  TCatalogFixture Db;
  Db.Exec(kProcs);
  ProcInterpreter In(Db.Handle(), kDbaUserId);
  struct TCase {
    const char* Name;
    std::vector<ProcArg> Args;
    int32_t Code;
  } Cases[] = {
      {"p_loop", {Int(0)}, errNestingTooDeep},
      {"p_fail", {}, errPrimaryKeyNotUnique},
      {"no_such", {}, errProcedureNotFound},
      {"p_stock", {}, errNotEnoughValues},
      {"p_stock", {Int(1), Str("a"), Int(3), Int(4), Int(5)}, errInvalidParameter},
  };
  // Endless recursion, a duplicate key, an unknown name, no arguments at all, and five arguments
  // for four parameters.
  for (const TCase& C : Cases) {
    try {
      In.Call("", C.Name, C.Args);
      ADD_FAILURE() << C.Name << " succeeded";
    } catch (const ServerError& E) {
      EXPECT_EQ(E.Code(), C.Code) << C.Name << ": " << E.what();
    }
  }
  // p_fail's failed insert left the existing row with id 1 as it was.
  EXPECT_EQ(Db.Rows("select name from item where id = 1"), (std::vector<std::string>{"bolt"}));
}

TEST(ProcInterp, ValuesTakeTheDeclaredTypes) {
  TCatalogFixture Db;
  Db.Exec(kProcs);
  Db.Exec(R"(
create procedure p_types(in n integer, in s varchar(10), out o integer, inout d double)
begin
  select typeof(n) || ' ' || typeof(s) as kinds, o as seen_out;
  set o = '7';
  set d = d / 4;
  select name, qty * 1.5 as half from item where id = 1;
end;
create function f_text(x integer) returns varchar(10) begin return x + 1 end;
)");
  ProcInterpreter In(Db.Handle(), kDbaUserId);
  // Every argument has a type other than its parameter's: '12' goes into an integer, 5 into a
  // varchar and '10' into a double.
  ProcCallResult R = In.Call("", "p_types", {Str("12"), Int(5), Int(99), Str("10")});
  ASSERT_EQ(R.resultSets.size(), 2u);
  // An OUT parameter starts NULL whatever the caller passes.
  EXPECT_EQ(Show(R.resultSets[0].rows[0][0]) + "/" + Show(R.resultSets[0].rows[0][1]), "integer text/NULL");
  // The text '7' assigned to the integer parameter o comes back as an integer.
  EXPECT_EQ(R.params[2].kind, svInteger);
  EXPECT_EQ(Show(R.params[2]), "7");
  EXPECT_EQ(R.params[3].kind, svDouble);
  // 10 converted to a double and divided by 4 gives 2.5, not the 2 of integer division.
  EXPECT_DOUBLE_EQ(R.params[3].d, 2.5);
  // Column types: declared columns keep theirs, expressions go by their values.
  const auto& Types = R.resultSets[1].types;
  ASSERT_EQ(Types.size(), 2u);
  // name keeps item's declared varchar(20), while qty * 1.5 has no declared type and is typed by
  // its double values.
  EXPECT_EQ(Types[0].code, stVarchar);
  EXPECT_EQ(Types[0].length, 20);
  EXPECT_EQ(Types[1].code, stDouble);
  EXPECT_EQ(R.resultSets[0].types[0].code, stVarchar);

  // x + 1 = 42 is converted to the declared varchar(10) return type, so it comes back as text.
  R = In.Call("", "f_text", {Int(41)});
  EXPECT_EQ(R.returnValue.kind, svText);
  EXPECT_EQ(Show(R.returnValue), "42");

  try {
    In.Call("", "p_types", {Str("twelve"), Int(5)});
    ADD_FAILURE() << "a text that is no number went into an integer";
  } catch (const ServerError& E) {
    EXPECT_EQ(E.Code(), errConversion);
  }
}

TEST(ProcInterp, HooksCarryOutBuiltinsAndShareTheDepth) {
  TCatalogFixture Db;
  Db.Exec(kProcs);
  ProcInterpreter In(Db.Handle(), kDbaUserId);
  std::string Seen;
  // No script defines vp_alert_receive, so the hook carries it out: it reads the two inputs and
  // fills the third argument and the return value, which come back as params[2] and returnValue.
  In.onBuiltin = [&](const ProcDefinition& Def, std::vector<OwnedValue>& Args, OwnedValue& Ret) {
    Seen = Def.name + "(" + Show(Args[0]) + "," + Show(Args[1]) + ")";
    Args[2] = OwnedValue(SqlValue::Text("name"));
    Ret = OwnedValue(SqlValue::Integer(0));
  };
  ProcCallResult R = In.Call("dba", "vp_alert_receive", {Int(3), Str("250")});
  EXPECT_EQ(Seen, "vp_alert_receive(3,250)");
  EXPECT_EQ(Show(R.params[2]), "name");
  EXPECT_EQ(Show(R.returnValue), "0");

  int Shared = ProcInterpreter::kMaxDepth;  // calls already running elsewhere
  // Pointing sharedDepth at a counter already at kMaxDepth leaves no room even for p_outer's
  // nested call.
  In.sharedDepth = &Shared;
  try {
    In.Call("", "p_outer", {Int(2)});
    ADD_FAILURE() << "the shared depth was not counted";
  } catch (const ServerError& E) {
    EXPECT_EQ(E.Code(), errNestingTooDeep);
  }
  // The counter is back at its starting value, so depth taken by the failed call is given back on
  // the error path too.
  EXPECT_EQ(Shared, ProcInterpreter::kMaxDepth);
}

}  // namespace

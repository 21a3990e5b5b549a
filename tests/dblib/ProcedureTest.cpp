// Stored procedures and functions at the C ABI, driven the way the statement
// component drives them: probe describe, input describe with output-only
// marks, output describe, execute into the output descriptor, and cursors
// over calls stepped through their result sets with resume.
#include "StatementFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace dblibtest {

namespace {

// Server codes the header does not name.
constexpr int32_t kProcedureNotFound = -265;
// These codes are compared with what Exec, prepare and execute_into answer, so a test fails when a
// backend reports a failure under a different code.
constexpr int32_t kPrimaryKeyNotUnique = -193;
constexpr int32_t kConversion = -157;
constexpr int32_t kNotEnoughValues = -188;
constexpr int32_t kSyntax = -131;
constexpr int32_t kItemExists = -110;
constexpr int32_t kNestingTooDeep = -274;
constexpr int32_t kWrongParameterCount = -154;

// Filled by OnMessage and cleared in SetUp, so each test sees only the messages its own calls
// sent; a free function registered as a callback reaches it without any fixture pointer.
std::vector<std::string> gMessages;

// Stores "type text". The text is taken by its length, not read up to a terminator: a client
// message of type 0 saying "working on 6" becomes "0 working on 6".
void OnMessage(SQLCA*, uint8_t type, int32_t, uint16_t length, const char* text) {
  gMessages.push_back(std::to_string(type) + " " + std::string(text, length));
}

// Uses every parameter mode, a return value, a message and two result sets. With a = 6 and c = 4:
// b = "got 6", c = 4*10+6 = 46 and the return value is 106. With a = 5 the first result set holds
// bolt(5) and nut(7), not gear(1), and the second holds the count 3.
constexpr const char* kDemo =
    "create procedure p_demo(in a integer, out b varchar(20), inout c integer)\n"
    "begin\n"
    "  message 'working on ' || a to client;\n"
    "  set b = 'got ' || a;\n"
    "  set c = c * 10 + a;\n"
    "  select name, qty from item where qty >= a order by id;\n"
    "  select count(*) as n from item;\n"
    "  return a + 100;\n"
    "end";

class ProcedureTest : public StatementTest {
 protected:
  // Returns early when the base fixture skipped or failed, so nothing is created on a backend that
  // is not under test. The commit makes the three rows and p_demo visible to other connections and
  // to Beside.
  void SetUp() override {
    StatementTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    gMessages.clear();
    Exec("create table item(id integer primary key, name varchar(20), qty integer)");
    Exec("insert into item values (1, 'bolt', 5), (2, 'nut', 7), (3, 'gear', 1)");
    Exec(kDemo);
    Exec("commit");
  }

  // Works on the prepared statement "VDB" whose number is passed by address; kind selects bind
  // variables, select list or probe. Answers the server code.
  int32_t Describe(int16_t number, SQLDA* da, uint32_t kind) {
    return esql.describe(&*client, nullptr, "VDB", &number, da, kind);
  }

  // Describes the input variables the way the component does: a probe of
  // zero entries for the count, then the real descriptor.
  std::unique_ptr<Da> DescribeInput(int16_t number) {
    // The zero-entry probe only learns the count from sqld; the second describe fills a descriptor
    // of exactly that size.
    Da probe(lib, 0);
    EXPECT_EQ(0, Describe(number, probe.get(), DESCRIBE_BIND_VARS)) << client->Message();
    auto da = std::make_unique<Da>(lib, probe.get()->sqld);
    EXPECT_EQ(0, Describe(number, da->get(), DESCRIBE_BIND_VARS)) << client->Message();
    return da;
  }
  // Same probe-then-fill pattern as DescribeInput, for the output (select-list) entries.
  std::unique_ptr<Da> DescribeOutput(int16_t number) {
    Da probe(lib, 0);
    EXPECT_EQ(0, Describe(number, probe.get(), DESCRIBE_SELECT_LIST)) << client->Message();
    auto da = std::make_unique<Da>(lib, probe.get()->sqld);
    EXPECT_EQ(0, Describe(number, da->get(), DESCRIBE_SELECT_LIST)) << client->Message();
    return da;
  }

  // An entry counts as output-only when its indicator has bit 0x8000 set and bit 0x4000 clear; the
  // first test shows the return value and OUT b marked this way and IN a and INOUT c not.
  static bool OutputOnly(const sqlvar& v) { return v.sqlind && (*v.sqlind & 0x8000) && !(*v.sqlind & 0x4000); }
  // sqlname is read by its length, so it need not be terminated.
  static std::string Name(const sqlvar& v) { return std::string(v.sqlname.data, v.sqlname.length); }

  // Input values bound in order to the entries that are not output-only, as
  // the component binds its descriptors; every entry keeps its own buffer.
  struct Bound {
    // The descriptor entries point into these vectors, so a Bound must outlive every execute or
    // open that uses the descriptor.
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
  };
  // Values are used in order, and only by entries that are not output-only. For {6, 4} over
  // [return, a, b, c]: the return value is null, a = 6, b is null and c = 4. Entries left over
  // once the values run out are also sent as null.
  void BindInts(Da& in, const std::vector<int32_t>& values, Bound& b) {
    b.ints = values;
    size_t j = 0;
    for (int i = 0; i < in.get()->sqld; ++i) {
      sqlvar& v = in[i];
      if (OutputOnly(v)) {
        *v.sqlind = -1;
        continue;
      }
      if (j >= b.ints.size()) {
        *v.sqlind = -1;
        continue;
      }
      // Every bound entry is retyped to a 4-byte integer, whatever type the describe reported.
      v.sqltype = DT_INT;
      v.sqllen = 4;
      v.sqldata = &b.ints[j++];
      *v.sqlind = 0;
    }
  }
  // Host types and buffers for an output descriptor.
  static void Buffers(Da& out) {
    for (int i = 0; i < out.get()->sqld; ++i) {
      sqlvar& v = out[i];
      // All integer kinds map to a 4-byte int buffer; everything else becomes a string one byte
      // longer than sqllen, leaving room for a terminator. For example, varchar(20) gets 21 bytes.
      int16_t t = v.sqltype & DT_TYPES;
      if (t == DT_INT || t == DT_SMALLINT || t == DT_TINYINT)
        out.Entry(i, DT_INT | DT_NULLABLE, 4);
      else
        out.Entry(i, DT_STRING | DT_NULLABLE, static_cast<uint16_t>(v.sqllen + 1));
    }
    // Fill comes only after every entry has its type and length.
    out.Fill();
  }
  static int32_t IntAt(Da& out, int i) {
    // Copies the 4 bytes with memcpy instead of a pointer cast, so sqldata need not be aligned for
    // int32_t.
    int32_t x;
    std::memcpy(&x, out[i].sqldata, 4);
    return x;
  }
};

TEST_P(ProcedureTest, CallWithInOutInoutReturnValueAndMessageExecutesIntoOutputs) {
  // The message callback is cast to the generic callback type the registration takes.
  ASSERT_EQ(0, lib.db_register_a_callback(&*client, DB_CALLBACK_MESSAGE,
                                          reinterpret_cast<db_any_callback_fn>(&OnMessage)));
  int16_t n = Prepare("?=call p_demo(?,?,?)");
  ASSERT_NE(0, n);

  Da probe(lib, 0, false);
  ASSERT_EQ(0, Describe(n, probe.get(), DESCRIBE_PROBE));
  // The probe reports no row count, because a call's result sets exist only once it runs.
  EXPECT_EQ(0, SQLCOUNT(client->ca));  // a call: result sets are known only when it runs
  EXPECT_EQ(0, SQLNORESULT(client->ca)) << "p_demo selects rows";

  auto in = DescribeInput(n);
  // Four input entries: the return-value marker, then a, b and c in declaration order.
  ASSERT_EQ(4, in->get()->sqld);
  EXPECT_TRUE(OutputOnly((*in)[0])) << "the return value";
  EXPECT_FALSE(OutputOnly((*in)[1]));
  EXPECT_TRUE(OutputOnly((*in)[2])) << "OUT b";
  EXPECT_FALSE(OutputOnly((*in)[3])) << "INOUT c";
  EXPECT_EQ(DT_INT, (*in)[1].sqltype & DT_TYPES);

  auto out = DescribeOutput(n);
  // Only values that come back are outputs: the return value (named after the procedure), b and c;
  // IN a is not among them.
  ASSERT_EQ(3, out->get()->sqld);
  EXPECT_EQ("p_demo", Name((*out)[0]));
  EXPECT_EQ("b", Name((*out)[1]));
  EXPECT_EQ("c", Name((*out)[2]));
  EXPECT_EQ(DT_INT, (*out)[0].sqltype & DT_TYPES);
  EXPECT_EQ(DT_VARCHAR, (*out)[1].sqltype & DT_TYPES);
  EXPECT_EQ(20, (*out)[1].sqllen);
  Buffers(*out);

  Bound b;
  BindInts(*in, {6, 4}, b);  // a = 6, c = 4; b is skipped
  // An indicator of -1 shows that BindInts left the output-only b as null.
  EXPECT_EQ(-1, *(*in)[2].sqlind);
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, in->get(), out->get())) << client->Message();
  // Traced from kDemo: 6 + 100 = 106, and c = 4*10 + 6 = 46.
  EXPECT_EQ(106, IntAt(*out, 0));
  EXPECT_EQ("got 6", out->Text(1));
  EXPECT_EQ(46, IntAt(*out, 2));
  EXPECT_EQ(0, out->Ind(0));
  EXPECT_EQ((std::vector<std::string>{"0 working on 6"}), gMessages);
  // The statement is dropped so its number is not left open for the next test.
  EXPECT_EQ(0, esql.dropstmt(&*client, nullptr, "VDB", &n));
}

// The call texts the datasets build, owner prefix and named markers
// included, describe and run like the positional form.
TEST_P(ProcedureTest, CallFormsOfTheDatasetsDescribeAndRunAlike) {
  // outputOnly holds the expected mark of each input entry. Forms without a leading return marker
  // have three inputs, [a, b, c], and two outputs.
  struct Case {
    const char* sql;
    std::vector<bool> outputOnly;
    std::vector<std::string> outputs;
  } cases[] = {
      {"?=call p_demo(?,?,?)", {true, false, true, false}, {"p_demo", "b", "c"}},
      {":Result = call dba.p_demo(:a,:b,:c)", {true, false, true, false}, {"p_demo", "b", "c"}},
      {"call dba.p_demo(:a,:b,:c)", {false, true, false}, {"b", "c"}},
      {"call p_demo(?, ?, ?)", {false, true, false}, {"b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    int16_t n = Prepare(c.sql);
    Da probe(lib, 0, false);
    ASSERT_EQ(0, Describe(n, probe.get(), DESCRIBE_PROBE));
    EXPECT_EQ(0, SQLCOUNT(client->ca));
    auto in = DescribeInput(n);
    std::vector<bool> marks;
    for (int i = 0; i < in->get()->sqld; ++i) marks.push_back(OutputOnly((*in)[i]));
    EXPECT_EQ(c.outputOnly, marks);
    auto out = DescribeOutput(n);
    std::vector<std::string> names;
    for (int i = 0; i < out->get()->sqld; ++i) names.push_back(Name((*out)[i]));
    EXPECT_EQ(c.outputs, names);
    Buffers(*out);
    Bound b;
    // Without the return entry, {6, 4} binds a = 6, skips b and binds c = 4, so the outputs match
    // the first test.
    BindInts(*in, {6, 4}, b);
    ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, in->get(), out->get())) << client->Message();
    // Index of b among the outputs: when the return value is present it takes slot 0 and b moves
    // to 1.
    const int first = c.outputs.size() == 3 ? 1 : 0;
    if (first == 1) {
      EXPECT_EQ(106, IntAt(*out, 0));
    }
    EXPECT_EQ("got 6", out->Text(first));
    EXPECT_EQ(46, IntAt(*out, first + 1));
    EXPECT_EQ(0, esql.dropstmt(&*client, nullptr, "VDB", &n));
  }
}

TEST_P(ProcedureTest, CursorOverCallDeliversEachResultSetThroughResume) {
  int16_t n = Prepare("call p_demo(?,?,?)");
  auto in = DescribeInput(n);
  ASSERT_EQ(3, in->get()->sqld);
  Bound b;
  // a = 5 makes the first result set bolt(5) and nut(7); c = 0 is bound but not checked here.
  BindInts(*in, {5, 0}, b);
  ASSERT_EQ(0, OpenCursor("VDB-1", n, CUR_READONLY, in->get())) << client->Message();

  // Describes by cursor name rather than statement number, so the answer follows whichever result
  // set the cursor is on now.
  auto describeCursor = [&](std::vector<std::string>& names) {
    Da probe(lib, 0, false);
    ASSERT_EQ(0, esql.describe_cursor(&*client, "VDB-1", probe.get(), DESCRIBE_SELECT_LIST));
    auto da = std::make_unique<Da>(lib, probe.get()->sqld);
    ASSERT_EQ(0, esql.describe_cursor(&*client, "VDB-1", da->get(), DESCRIBE_SELECT_LIST));
    for (int i = 0; i < da->get()->sqld; ++i) names.push_back(Name((*da)[i]));
  };
  std::vector<std::string> names;
  describeCursor(names);
  EXPECT_EQ((std::vector<std::string>{"name", "qty"}), names);

  // Two rows of (name, qty) in one block fetch.
  Da rows(lib, 4);
  for (int r = 0; r < 2; ++r) rows.Entry(r * 2, DT_STRING | DT_NULLABLE, 21).Entry(r * 2 + 1, DT_INT | DT_NULLABLE, 4);
  rows.Fill();
  ASSERT_EQ(0, esql.fetch_array(&*client, "VDB-1", 1, 1, rows.get(), 0, 0, 2)) << client->Message();
  EXPECT_EQ(2, SQLCOUNT(client->ca));
  EXPECT_EQ("bolt", rows.Text(0));
  EXPECT_EQ(5, IntAt(rows, 1));
  EXPECT_EQ("nut", rows.Text(2));
  // Only two rows qualify, so a further fetch answers 100 (no more rows) instead of wrapping into
  // the next result set.
  EXPECT_EQ(100, esql.fetch_array(&*client, "VDB-1", 2, 1, rows.get(), 0, 0, 2));

  // resume moves the cursor to the call's next result set; it must come before the second
  // describe, otherwise the cursor still shows (name, qty).
  ASSERT_EQ(0, esql.resume(&*client, "VDB-1")) << client->Message();
  names.clear();
  describeCursor(names);
  EXPECT_EQ((std::vector<std::string>{"n"}), names);
  Da one(lib, 1);
  one.Entry(0, DT_INT | DT_NULLABLE, 4).Fill();
  ASSERT_EQ(0, esql.fetch(&*client, "VDB-1", 1, 1, one.get(), nullptr, 0));
  // The second result set is count(*) over the three rows SetUp inserted.
  EXPECT_EQ(3, IntAt(one, 0));

  // After the last result set, resume answers SQLE_PROCEDURE_COMPLETE, and answers the same when
  // called again.
  EXPECT_EQ(SQLE_PROCEDURE_COMPLETE, esql.resume(&*client, "VDB-1"));
  EXPECT_EQ(SQLE_PROCEDURE_COMPLETE, esql.resume(&*client, "VDB-1"));
  EXPECT_EQ(0, esql.close(&*client, "VDB-1"));
  // Reopened, the call runs again from its first result set.
  ASSERT_EQ(0, esql.open(&*client, "VDB-1", nullptr, "VDB", &n, in->get(), nullptr, 0, CUR_READONLY));
  ASSERT_EQ(0, esql.fetch_array(&*client, "VDB-1", 1, 1, rows.get(), 0, 0, 2));
  EXPECT_EQ("bolt", rows.Text(0));
  EXPECT_EQ(0, esql.close(&*client, "VDB-1"));
}

TEST_P(ProcedureTest, CallWithoutResultSetOpensCompleted) {
  Exec("create procedure p_none(in x integer) begin update item set qty = x where id = 1 end");
  int16_t n = Prepare("call p_none(9)");
  Da probe(lib, 0, false);
  ASSERT_EQ(0, Describe(n, probe.get(), DESCRIBE_PROBE));
  EXPECT_EQ(0, SQLCOUNT(client->ca));
  // The procedure has no select, so the probe already knows that no result set exists.
  EXPECT_EQ(1, SQLNORESULT(client->ca)) << "known at prepare: executed, it would keep its outputs";
  // Opening answers procedure-complete at once, yet the body has still run: the select below reads
  // the 9 it wrote.
  EXPECT_EQ(SQLE_PROCEDURE_COMPLETE, OpenCursor("c", n));
  EXPECT_EQ(SQLE_PROCEDURE_COMPLETE, esql.resume(&*client, "c"));
  EXPECT_EQ(0, esql.close(&*client, "c"));
  Da one(lib, 1);
  one.Entry(0, DT_INT | DT_NULLABLE, 4).Fill();
  int16_t q = Prepare("select qty from item where id = 1");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &q, nullptr, one.get()));
  EXPECT_EQ(9, IntAt(one, 0));
}

TEST_P(ProcedureTest, CreateDropAndCallByImmediateExecution) {
  Exec("create function f_twice(in x integer) returns integer begin return x * 2 end");
  // Literal arguments need no descriptor; null fills OUT b's place.
  Exec("call p_demo(1, null, 0)");
  int16_t n = Prepare("? = call f_twice(?)");
  auto out = DescribeOutput(n);
  ASSERT_EQ(1, out->get()->sqld);
  EXPECT_EQ("f_twice", Name((*out)[0]));
  Buffers(*out);
  auto in = DescribeInput(n);
  Bound b;
  // One value binds x = 21, which doubles to 42.
  BindInts(*in, {21}, b);
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, in->get(), out->get())) << client->Message();
  EXPECT_EQ(42, IntAt(*out, 0));

  Exec("drop procedure p_demo");
  // After the drop, both a call and a plain drop fail as not found, while "if exists" succeeds,
  // and prepare reports the same code itself.
  EXPECT_EQ(kProcedureNotFound, client->Exec("call p_demo(1, null, 0)"));
  EXPECT_EQ(kProcedureNotFound, client->Exec("drop procedure p_demo"));
  Exec("drop procedure if exists p_demo");
  int16_t none = 0;
  EXPECT_EQ(kProcedureNotFound,
            esql.prepare(&*client, nullptr, "VDB", &none, "call p_demo(1, 2, 3)", nullptr, 1));
}

TEST_P(ProcedureTest, ProcedureCreatedOnOneConnectionRunsOnAnother) {
  // The second connection is opened before the procedure exists, so it must see catalog changes
  // committed later.
  auto other = Connect();
  Exec("create procedure p_add(in x integer) begin insert into item values (x, 'new', x) end");
  Exec("commit");
  ASSERT_EQ(0, other->Exec("call p_add(10)")) << other->Message();
  ASSERT_EQ(0, other->Exec("commit"));
  // SetUp's three rows plus the one p_add inserted on the other connection.
  EXPECT_EQ("4", Beside("select count(*) from item"));
}

TEST_P(ProcedureTest, FailuresInsideABodyCarryTheStatementsCode) {
  // p_dup inserts id 1, which is already there; p_deep recurses with no end; p_typed takes an
  // integer but will be given 'abc'.
  Exec("create procedure p_dup() begin insert into item values (1, 'dup', 0) end");
  Exec("create procedure p_deep(in n integer) begin call p_deep(n + 1) end");
  Exec("create procedure p_typed(in n integer) begin select n * 2 as twice end");
  struct Case {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"call p_dup()", kPrimaryKeyNotUnique},
      {"call p_deep(0)", kNestingTooDeep},
      {"call p_typed('abc')", kConversion},
      {"call p_demo()", kNotEnoughValues},
      {"create procedure p_bad() begin set x = end", kSyntax},
      {"create procedure p_dup() begin return 1 end", kItemExists},
  };
  // Each failure inside a body surfaces as the code of the statement that failed; the last case
  // fails because p_dup already exists.
  for (const Case& c : cases) EXPECT_EQ(c.code, client->Exec(c.sql)) << c.sql << ": " << client->Message();
  // A failed call leaves the connection usable.
  EXPECT_EQ(0, client->Exec("select 1"));
}

TEST_P(ProcedureTest, CommitAndRollbackInABodyEndTheConnectionsTransaction) {
  // The procedures are committed first, so the transaction work traced below involves only the
  // calls.
  Exec("create procedure p_keep(in x integer) begin insert into item values (x, 'kept', 0); commit end");
  Exec("create procedure p_undo() begin delete from item; rollback end");
  Exec("commit");
  Exec("call p_keep(20)");
  // p_keep's own commit makes its row visible outside the connection: 3 + 1 = 4.
  EXPECT_EQ("4", Beside("select count(*) from item"));  // committed: a reader beside the engine sees it
  Exec("call p_undo()");
  // p_undo's rollback undoes its delete, so the count stays 4.
  EXPECT_EQ("4", Beside("select count(*) from item"));
  // The connection's own account of the transaction still holds.
  Exec("insert into item values (21, 'gone', 0)");
  Exec("rollback");
  Exec("insert into item values (22, 'here', 0)");
  Exec("commit");
  // Row 21 was rolled back and row 22 committed, so 4 + 1 = 5.
  EXPECT_EQ("5", Beside("select count(*) from item"));
}

TEST_P(ProcedureTest, ArgumentsAreConvertedToTheDeclaredTypes) {
  SKIP_ON_POSTGRESQL("SQLite SQL: typeof");
  Exec("create procedure p_conv(in n integer, in s varchar(10), out t varchar(30)) "
       "begin set t = typeof(n) || ' ' || typeof(s) || ' ' || (n + 1) || ' ' || s end");
  // The text '41' goes to integer n and the number 7 to varchar s, so typeof reports integer then
  // text, and n + 1 gives 42.
  int16_t n = Prepare("call p_conv('41', 7, ?)");
  auto out = DescribeOutput(n);
  Buffers(*out);
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &n, nullptr, out->get())) << client->Message();
  EXPECT_EQ("integer text 42 7", out->Text(0));
}

// Over PostgreSQL a function that only returns an expression of its
// parameters is PostgreSQL's too; another one runs through a call only.
TEST_P(ProcedureTest, FunctionsAreCallableInSqlExpressions) {
  Exec("create function f_twice(x integer) returns integer begin return x * 2 end");
  Exec("create function f_label(s varchar(10), n integer) returns varchar(30) "
       "begin return upper(s) || '-' || f_twice(n) end");
  Exec("create function f_fail() returns integer begin insert into item values (1, 'dup', 0); return 1 end");
  Exec("create function f_self(n integer) returns integer begin return f_self(n + 1) end");
  Exec("create procedure p_uses(out r varchar(30)) begin set r = f_label('ab', 4) end");
  // Prepares on the given connection and reads one value into a 100-byte string. It answers "" and
  // leaves the failing code in code when prepare or execute fails; once prepare succeeds, the
  // statement is dropped either way.
  auto text = [&](Client& c, const std::string& sql, int32_t& code) {
    int16_t n = 0;
    code = esql.prepare(&c, nullptr, "VDB", &n, sql.c_str(), nullptr, 1);
    if (code != 0) return std::string();
    Da out(lib, 1);
    out.Entry(0, DT_STRING | DT_NULLABLE, 100).Fill();
    code = esql.execute_into(&c, nullptr, "VDB", &n, nullptr, out.get());
    esql.dropstmt(&c, nullptr, "VDB", &n);
    return code == 0 ? out.Text(0) : std::string();
  };
  constexpr int32_t kNotImplemented = -134;
  struct Case {
    const char* sql;
    int32_t code;
    const char* value;
    int32_t codeOnPostgreSQL;
  } cases[] = {
      {"select f_twice(21)", 0, "42", 0},
      {"select f_label('x', qty) from item where id = 2", 0, "X-14", 0},
      {"select sum(f_twice(qty)) from item", 0, "26", 0},
      {"select f_twice('4')", 0, "8", 0},
      {"select f_fail()", kPrimaryKeyNotUnique, "", kNotImplemented},
      {"select f_self(0)", kNestingTooDeep, "", kNestingTooDeep},
      // PostgreSQL knows it by its arguments: none is a wrong number of them.
      {"select f_twice()", kNotEnoughValues, "", kWrongParameterCount},
      {"select no_such_function(1)", kProcedureNotFound, "", kProcedureNotFound},
      {"call p_uses(?)", 0, "AB-8", 0},
  };
  for (const Case& c : cases) {
    int32_t code = 0;
    EXPECT_EQ(c.value, text(*client, c.sql, code)) << c.sql;
    // The expected code depends on the backend; the values are the same on both.
    EXPECT_EQ(OnPostgres() ? c.codeOnPostgreSQL : c.code, code) << c.sql << ": " << client->Message();
  }
  // Another connection finds the functions in the catalog when it first uses them.
  Exec("commit");
  auto other = Connect();
  int32_t code = 0;
  // The other connection resolves f_twice from the catalog at first use; after the drop is
  // committed it gets not found.
  EXPECT_EQ("6", text(*other, "select f_twice(3)", code));
  Exec("drop function f_twice");
  Exec("commit");
  EXPECT_EQ("", text(*other, "select f_twice(3)", code));
  EXPECT_EQ(kProcedureNotFound, code);
}

TEST_P(ProcedureTest, ObjectsCarryTheConnectedUserAsCreator) {
  SKIP_ON_POSTGRESQL("embedded-only: the embedded catalog's user numbers and how a call finds another user's procedure");
  Exec("grant connect to ALICE identified by pw");
  Exec("grant resource to ALICE");
  // DBA's procedure is ALICE's to call only once she may.
  Exec("grant execute on p_demo to ALICE");
  Exec("commit");
  Client alice(lib);
  ASSERT_EQ(0, alice.Connect("uid=ALICE;pwd=pw;eng=" + eng + ";dbf=" + db)) << alice.Message();
  // "create table if not exists item" does nothing, because item already exists; so item keeps its
  // first creator.
  for (const char* sql : {"create table a_tab(k integer primary key, v varchar(5))", "create view a_view as select k from a_tab",
                          "create index a_idx on a_tab(v)", "create table if not exists item(x integer)",
                          "create procedure a_proc() begin return 1 end", "commit"})
    ASSERT_EQ(0, alice.Exec(sql)) << sql << ": " << alice.Message();
  // Runs on the DBA's connection under cursor "r" and joins the first column of every row with ";"
  // until fetch answers nonzero.
  auto rows = [&](const std::string& sql) {
    int16_t n = Prepare(sql);
    EXPECT_EQ(0, OpenCursor("r", n));
    std::string all;
    Da row(lib, 1);
    row.Entry(0, DT_STRING | DT_NULLABLE, 100).Fill();
    while (esql.fetch(&*client, "r", 2, 1, row.get(), nullptr, 0) == 0) all += row.Text(0) + ";";
    esql.close(&*client, "r");
    return all;
  };
  // ALICE's table and view share one creator number, and item keeps a different one.
  EXPECT_EQ("a_tab 100;a_view 100;item 1;", rows("select table_name || ' ' || creator from sys.systable "
                                              "where table_name not like 'vdbsys%' order by 1"));
  EXPECT_EQ("a_idx 100;", rows("select index_name || ' ' || creator from sys.sysindex where index_name = 'a_idx'"));
  // Dropped and made again by another user, a name takes the new creator.
  Exec("drop table a_tab");
  // With a_tab dropped, the "if not exists" create does run, now under the DBA, so a_tab and its
  // new index take the same creator number that item had.
  Exec("create table if not exists a_tab(k integer)");
  Exec("create index a_idx on a_tab(k)");
  EXPECT_EQ("a_tab 1;a_idx 1;", rows("select table_name || ' ' || creator from sys.systable where table_name = 'a_tab' "
                                    "union all select index_name || ' ' || creator from sys.sysindex where index_name = 'a_idx'"));
  // Joining the creator with the user table turns the number into ALICE's name.
  EXPECT_EQ("a_proc ALICE;", rows("select proc_name || ' ' || user_name from sys.sysprocedure, sys.sysuserperms "
                                  "where creator = user_id and proc_name = 'a_proc'"));
  // A call without owner finds the caller's own procedure first, then the DBA's.
  EXPECT_EQ(0, alice.Exec("call p_demo(1, null, 0)")) << alice.Message();
  // Unqualified, the DBA does not find ALICE's procedure; the owner prefix does.
  EXPECT_EQ(kProcedureNotFound, client->Exec("call a_proc()"));
  EXPECT_EQ(0, client->Exec("call alice.a_proc()")) << client->Message();
}

INSTANTIATE_BACKENDS(ProcedureTest);

// Over PostgreSQL a procedure is a routine of PostgreSQL's catalog, owned by
// the role that made it; its body runs under that role where the caller's
// login role may take it, and the caller's role comes back afterwards.
class PgProcedureTest : public ProcedureTest {
 protected:
  // Every role made through Psql in these tests has the password pw.
  std::unique_ptr<Client> ConnectAs(const std::string& user) {
    auto c = std::make_unique<Client>(lib);
    EXPECT_EQ(0, c->Connect("uid=" + user + ";pwd=pw;" + Target())) << c->Message();
    return c;
  }
  // The single output of a call (text), or "code N"; its markers are
  // outputs only.
  std::string CallOutput(Client& c, const std::string& sql) {
    int16_t n = 0;
    int32_t code = esql.prepare(&c, nullptr, "VDB", &n, sql.c_str(), nullptr, 1);
    // The one input entry covers the "? = call" form, whose single marker is the return value.
    Da out(lib, 1), in(lib, 1);
    out.Entry(0, DT_STRING | DT_NULLABLE, 100).Fill();
    in.Entry(0, DT_INT | DT_NULLABLE, 4).Fill();
    *in[0].sqlind = -1;
    if (code == 0) code = esql.execute_into(&c, nullptr, "VDB", &n, in.get(), out.get());
    // Saved before dropstmt, which could replace the connection's message.
    message = c.Message();
    esql.dropstmt(&c, nullptr, "VDB", &n);
    return code == 0 ? out.Text(0) : "code " + std::to_string(code);
  }
  std::string message;  // of the last CallOutput
};

TEST_P(PgProcedureTest, BodiesRunUnderTheOwnersRoleWhereTheCallerMayTakeIt) {
  Exec("create table secret(n integer)");
  Exec("insert into secret values (7)");
  Exec("commit");
  // vdb_proc_member is a member of vdb_proc_owner and vdb_proc_other is not; only the owner gets
  // rights on secret and may create in schema public.
  ASSERT_NO_FATAL_FAILURE(
      Psql("create role vdb_proc_owner login password 'pw'; "
           "create role vdb_proc_member login password 'pw' in role vdb_proc_owner; "
           "create role vdb_proc_other login password 'pw'; "
           "grant select, insert on secret to vdb_proc_owner; grant create on schema public to vdb_proc_owner"));
  {
    auto owner = ConnectAs("vdb_proc_owner");
    // p_fail's second insert fails on conversion after its first insert of 8.
    for (const char* sql : {"create procedure p_secret(out r integer) begin select max(n) into r from secret end",
                            "create procedure p_fail() begin insert into secret values (8); "
                            "insert into secret values ('x') end",
                            "commit"})
      ASSERT_EQ(0, owner->Exec(sql)) << sql << ": " << owner->Message();
    EXPECT_EQ("vdb_proc_owner", Query("select r.rolname from pg_proc p join pg_roles r on r.oid = p.proowner "
                                      "where p.proname = 'p_secret'",
                                      *owner));
  }
  // vdb_proc_other may execute p_secret but not p_fail.
  ASSERT_NO_FATAL_FAILURE(Psql("grant execute on routine p_secret to vdb_proc_member, vdb_proc_other; "
                               "grant execute on routine p_fail to vdb_proc_member"));
  struct Case {
    const char* user;
    const char* call;
    std::string output;
  } cases[] = {
      {"vdb_proc_member", "call p_secret(?)", "7"},
      // The failing statement's code; the caller's role comes back all the same.
      {"vdb_proc_member", "call p_fail()", "code -157"},
      // A caller that may not take the owner's role runs the body as itself.
      {"vdb_proc_other", "call p_secret(?)", "code -121"},
      // Without the right to execute it, nothing runs.
      {"vdb_proc_other", "call p_fail()", "code -121"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + ": " + c.call);
    auto caller = ConnectAs(c.user);
    EXPECT_EQ(c.output, CallOutput(*caller, c.call)) << caller->Message();
    // After every call, failed or not, the session is back under the caller's own role.
    EXPECT_EQ(c.user, Query("select current_user", *caller));
    // secret still reads 7 from the DBA connection, so p_fail's insert of 8 did not persist.
    EXPECT_EQ("7", Query("select max(n) from secret", *client));
  }
  // Objects and grants are dropped first, because PostgreSQL refuses to drop a role that still
  // owns objects or holds privileges.
  Psql("drop owned by vdb_proc_owner, vdb_proc_member, vdb_proc_other; "
       "drop role vdb_proc_member; drop role vdb_proc_other; drop role vdb_proc_owner");
}

// PostgreSQL cannot run a function of the server's language with statements
// in its body inside its own SQL: there it answers "not implemented"; a
// call runs it.
TEST_P(PgProcedureTest, FunctionsRunThroughACallNotInsidePostgreSQLsSql) {
  // The declare and set statements put f_thrice among the functions PostgreSQL cannot run inside
  // its own SQL.
  Exec("create function f_thrice(x integer) returns integer begin declare y integer; set y = x * 3; return y end");
  Exec("commit");
  EXPECT_EQ("63", CallOutput(*client, "? = call f_thrice(21)"));
  // The same not-implemented code that f_fail gets in FunctionsAreCallableInSqlExpressions.
  EXPECT_EQ("code -134", CallOutput(*client, "select f_thrice(21)"));
  EXPECT_NE(std::string::npos, message.find("server's own language")) << message;
  EXPECT_EQ("1", Query("select 1")) << "the connection goes on";
}

// Only the PostgreSQL backend is instantiated, since these tests rely on PostgreSQL's roles and
// catalog.
INSTANTIATE_TEST_SUITE_P(, PgProcedureTest, ::testing::Values(Backend::PostgreSQL), BackendName);

}  // namespace
}  // namespace dblibtest

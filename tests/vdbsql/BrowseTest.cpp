// Browse mode, read off the screen of a pseudo-terminal: scrolling past the
// visible rows, search, edits, inserts and deletes that another connection
// sees, the error of an edit of a row another connection changed, a detail
// grid following its master, and a resize. Where there is no terminal the
// first screen is written once.
#include "PtyScreen.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ptytest::TPtyScreen;
using ::testing::HasSubstr;
using ::testing::Not;

// Keys as an xterm in keypad mode sends them.
const std::string kUp = "\x1bOA", kDown = "\x1bOB", kRight = "\x1bOC", kLeft = "\x1bOD", kHome = "\x1bOH", kEnd = "\x1bOF";
const std::string kPgDn = "\x1b[6~", kIns = "\x1b[2~", kDel = "\x1b[3~", kF5 = "\x1b[15~";
const std::string kBackspace = "\x7f", kEsc = "\x1b";

// Sixty items, one with a NULL quantity; a long note on the first.
constexpr const char* kItems =
    "create table items (id integer primary key, name varchar(20) not null, qty integer, added date, note long varchar);\n"
    "insert into items (id, name, qty, added) with recursive n(i) as (select 1 union all select i + 1 from n where i < 60) "
    "select i, 'item ' || i, i * 10, '2024-01-' || substr('0' || (1 + i % 28), -2) from n;\n"
    "update items set qty = null where id = 7;\n"
    "update items set note = 'a long note on item one' where id = 1;\n";

class BrowseTest : public VdbsqlTest {
 protected:
  std::unique_ptr<TPtyScreen> Browse(const std::string& Query, int Rows = 20, int Cols = 100,
                                     const std::vector<std::string>& More = {}) {
    std::vector<std::string> Args = {Db, "--browse", Query};
    Args.insert(Args.end(), More.begin(), More.end());
    auto T = std::make_unique<TPtyScreen>(BinDir() + "/vdbsql", Args, std::vector<std::string>{"HOME=" + Dir}, Rows,
                                          Cols);
    EXPECT_TRUE(T->Started());
    return T;
  }
  // What another connection reads.
  std::string Query(const std::string& SQL) {
    const TRun R = Run({Db, "--format", "tsv", "--no-header", "-c", SQL});
    EXPECT_EQ(R.Status, 0) << R.Err;
    return R.Out;
  }
  // The line of the screen that shows Text.
  static std::string LineWith(const TPtyScreen& T, const std::string& Text) {
    const int Row = T.RowOf(Text);
    return Row < 0 ? std::string() : T.Line(Row);
  }
};

TEST_F(BrowseTest, ScrollsSearchesAndFollowsTheTerminalsSize) {
  Setup(kItems);
  auto T = Browse("select id, name, qty, added, note from items order by id", 20, 100, {"--null", "(none)"});
  // 20 lines: the column names, 17 records, the status and the key line.
  ASSERT_TRUE(T->WaitFor("record 1 of 60 | browse | table items")) << T->Screen();
  // Columns as wide as the values on the screen.
  EXPECT_EQ(T->Line(0), "  id | name    | qty    | added      | note") << T->Screen();
  EXPECT_THAT(LineWith(*T, "item 1 "), HasSubstr("2024-01-02 | (23 chars)")) << T->Screen();
  EXPECT_THAT(LineWith(*T, "item 7 "), HasSubstr("(none)")) << T->Screen();
  EXPECT_EQ(T->RowOf("item 17 "), 17) << T->Screen();
  EXPECT_EQ(T->RowOf("item 18 "), -1) << T->Screen();
  EXPECT_EQ(T->RowOf("record 1 of 60"), 18);

  T->Send(kPgDn);
  ASSERT_TRUE(T->WaitFor("record 18 of 60")) << T->Screen();
  EXPECT_NE(T->RowOf("item 18 "), -1) << T->Screen();
  T->Send(kEnd);
  ASSERT_TRUE(T->WaitFor("record 60 of 60")) << T->Screen();
  EXPECT_EQ(T->RowOf("item 60 "), 17) << T->Screen();
  EXPECT_EQ(T->RowOf("item 17 "), -1) << T->Screen();
  T->Send(kUp + kUp);
  ASSERT_TRUE(T->WaitFor("record 58 of 60")) << T->Screen();
  EXPECT_EQ(LineWith(*T, "item 58 ").rfind("> ", 0), 0u) << T->Screen();
  T->Send(kHome);
  ASSERT_TRUE(T->WaitFor("record 1 of 60")) << T->Screen();
  EXPECT_EQ(T->RowOf("item 1 "), 1) << T->Screen();

  // A search in the selected column: a part of the text, any case; n finds
  // the next, a text nowhere says so and stays.
  T->Send(kRight + "/");
  ASSERT_TRUE(T->WaitFor("Search name:")) << T->Screen();
  T->Send("ITEM 4\r");
  ASSERT_TRUE(T->WaitFor("record 4 of 60")) << T->Screen();
  T->Send("n");
  ASSERT_TRUE(T->WaitFor("record 40 of 60")) << T->Screen();
  T->Send("/nothing\r");
  ASSERT_TRUE(T->WaitFor("not found: nothing")) << T->Screen();
  EXPECT_NE(T->RowOf("record 40 of 60"), -1);

  // A smaller terminal: fewer rows in the grid, the status line moves up,
  // the record stays; a larger one shows more again.
  T->Resize(10, 60);
  ASSERT_TRUE(T->WaitUntil([&] { return T->RowOf("record 40 of 60") == 8; })) << T->Screen();
  EXPECT_NE(T->RowOf("item 40 "), -1) << T->Screen();
  EXPECT_EQ(T->RowOf("item 33 "), -1) << T->Screen();
  T->Send(kDown);
  ASSERT_TRUE(T->WaitFor("record 41 of 60")) << T->Screen();
  T->Resize(30, 100);
  ASSERT_TRUE(T->WaitUntil([&] { return T->RowOf("record 41 of 60") == 28; })) << T->Screen();
  EXPECT_NE(T->RowOf("item 41 "), -1) << T->Screen();
  T->Send("q");
  EXPECT_EQ(T->Wait(), 0) << T->Screen();
}

TEST_F(BrowseTest, EditsInsertsAndDeletesReachAnotherConnection) {
  Setup(kItems);
  auto T = Browse("select id, name, qty from items where id <= 5 order by id");
  ASSERT_TRUE(T->WaitFor("record 1 of 5 | browse | table items")) << T->Screen();

  // Enter edits the cell: the value to change, Enter posts it.
  T->Send(kDown + kRight + kRight + "\r");
  ASSERT_TRUE(T->WaitFor("record 2 of 5 | edit")) << T->Screen();
  T->Send(std::string(2, kBackspace[0]) + "77\r");
  ASSERT_TRUE(T->WaitFor("record 2 of 5 | browse")) << T->Screen();
  EXPECT_THAT(LineWith(*T, "item 2 "), HasSubstr("77")) << T->Screen();
  EXPECT_EQ(Query("select qty from items where id = 2"), "77\n");

  // Esc cancels an edit: nothing written.
  T->Send("\r9");
  ASSERT_TRUE(T->WaitFor("record 2 of 5 | edit")) << T->Screen();
  T->Send(kEsc);
  ASSERT_TRUE(T->WaitFor("record 2 of 5 | browse")) << T->Screen();
  EXPECT_EQ(Query("select qty from items where id = 2"), "77\n");

  // A refused value: the server's code and text, the editor stays for
  // another try.
  T->Send(kHome + kLeft + kLeft + "\r");
  ASSERT_TRUE(T->WaitFor("record 1 of 5 | edit")) << T->Screen();
  T->Send(kBackspace + "2\r");
  ASSERT_TRUE(T->WaitFor("Error -193")) << T->Screen();
  EXPECT_NE(T->RowOf("record 1 of 5 | edit"), -1) << T->Screen();
  T->Send(kEsc);
  ASSERT_TRUE(T->WaitFor("record 1 of 5 | browse")) << T->Screen();

  // Ins appends a record column by column; after the last it goes in.
  T->Send(kIns);
  ASSERT_TRUE(T->WaitFor("new record | insert")) << T->Screen();
  T->Send("0\rnew thing\r5\r");
  ASSERT_TRUE(T->WaitFor("of 6 | browse")) << T->Screen();
  EXPECT_THAT(LineWith(*T, "new thing"), HasSubstr("5")) << T->Screen();
  EXPECT_EQ(Query("select name, qty from items where id = 0"), "new thing\t5\n");

  // Del asks first; n keeps the record, y deletes it.
  T->Send(kHome + kDown + kDel);
  ASSERT_TRUE(T->WaitFor("Delete this record? (y/n)")) << T->Screen();
  T->Send("n");
  ASSERT_TRUE(T->WaitGone("Delete this record?")) << T->Screen();
  EXPECT_EQ(Query("select count(*) from items where id = 1"), "1\n");
  T->Send(kDel);
  ASSERT_TRUE(T->WaitFor("Delete this record? (y/n)")) << T->Screen();
  T->Send("y");
  ASSERT_TRUE(T->WaitGone("item 1 ")) << T->Screen();
  EXPECT_EQ(Query("select count(*) from items where id = 1"), "0\n");
  T->Send("q");
  EXPECT_EQ(T->Wait(), 0) << T->Screen();
}

TEST_F(BrowseTest, AnotherConnectionsChangeRefusesTheEditAndTheGridGoesOn) {
  Setup(kItems);
  auto T = Browse("select id, name, qty from items where id <= 5 order by id");
  ASSERT_TRUE(T->WaitFor("record 1 of 5 | browse")) << T->Screen();
  EXPECT_EQ(Query("update items set qty = 555 where id = 1"), "");
  T->Send(kRight + kRight + "\r");
  ASSERT_TRUE(T->WaitFor("another user changed the record")) << T->Screen();
  EXPECT_NE(T->RowOf("record 1 of 5 | browse"), -1) << T->Screen();
  // F5 reads the rows again: the other change shows and can be edited.
  T->Send(kF5);
  ASSERT_TRUE(T->WaitFor("555")) << T->Screen();
  T->Send("\r");
  ASSERT_TRUE(T->WaitFor("record 1 of 5 | edit")) << T->Screen();
  T->Send(kBackspace + "6\r");
  ASSERT_TRUE(T->WaitFor("record 1 of 5 | browse")) << T->Screen();
  EXPECT_THAT(LineWith(*T, "item 1 "), HasSubstr("556")) << T->Screen();
  EXPECT_EQ(Query("select qty from items where id = 1"), "556\n");
  T->Send("q");
  EXPECT_EQ(T->Wait(), 0) << T->Screen();
}

TEST_F(BrowseTest, DetailGridFollowsItsMaster) {
  Setup(
      "create table orders (order_id integer primary key, customer varchar(20));\n"
      "create table lines (order_id integer, line_no integer, item varchar(20), primary key (order_id, line_no));\n"
      "insert into orders values (1, 'Ada'), (2, 'Brian'), (3, 'Cyd');\n"
      "insert into lines values (1, 1, 'beans'), (1, 2, 'cups'), (2, 1, 'filters');\n");
  auto T = Browse("select order_id, customer from orders order by order_id ;; "
                  "select line_no, item from lines where order_id = :order_id order by line_no");
  ASSERT_TRUE(T->WaitFor("master: record 1 of 3 | browse | table orders")) << T->Screen();
  ASSERT_TRUE(T->WaitFor("detail: record 1 of 2 | browse | table lines")) << T->Screen();
  EXPECT_NE(T->RowOf("cups"), -1) << T->Screen();
  T->Send(kDown);
  ASSERT_TRUE(T->WaitFor("detail: record 1 of 1")) << T->Screen();
  EXPECT_NE(T->RowOf("filters"), -1) << T->Screen();
  EXPECT_EQ(T->RowOf("cups"), -1) << T->Screen();
  T->Send(kDown);
  ASSERT_TRUE(T->WaitFor("detail: no records")) << T->Screen();
  // Tab: the keys go to the detail grid.
  T->Send(kUp + kUp + "\t" + kDown);
  ASSERT_TRUE(T->WaitFor("detail: record 2 of 2")) << T->Screen();
  EXPECT_NE(T->RowOf("master: record 1 of 3"), -1) << T->Screen();
  T->Send("q");
  EXPECT_EQ(T->Wait(), 0) << T->Screen();
}

TEST_F(BrowseTest, ReadOnlyResultsSayWhy) {
  Setup(kItems);
  auto T = Browse("select i.id, count(*) as n from items i join items j on j.id <= i.id group by i.id");
  ASSERT_TRUE(T->WaitFor("record 1 of 60 | browse | read-only")) << T->Screen();
  T->Send("\r");
  ASSERT_TRUE(T->WaitFor("read-only: the query does not read one table")) << T->Screen();
  T->Send(kEsc);
  ASSERT_TRUE(T->WaitFor("q leaves browse mode")) << T->Screen();
  T->Send(kIns);
  ASSERT_TRUE(T->WaitFor("read-only: the query does not read one table")) << T->Screen();
  EXPECT_NE(T->RowOf("record 1 of 60 | browse | read-only"), -1) << T->Screen();
  T->Send("q");
  EXPECT_EQ(T->Wait(), 0) << T->Screen();
}

TEST_F(BrowseTest, FromThePromptAndBackToIt) {
  Setup(kItems);
  TPtyScreen T(BinDir() + "/vdbsql", {Db}, {"HOME=" + Dir}, 20, 100);
  ASSERT_TRUE(T.WaitFor("vdbsql>")) << T.Screen();
  T.Send("\\browse select id, name from items where id = 3\r");
  ASSERT_TRUE(T.WaitFor("record 1 of 1 | browse | table items")) << T.Screen();
  T.Send(kRight + "\r");
  ASSERT_TRUE(T.WaitFor("record 1 of 1 | edit")) << T.Screen();
  T.Send(" renamed\r");
  ASSERT_TRUE(T.WaitFor("record 1 of 1 | browse")) << T.Screen();
  T.Send("q");
  ASSERT_TRUE(T.WaitGone("record 1 of 1")) << T.Screen();
  T.Send("select name from items where id = 3;\r");
  ASSERT_TRUE(T.WaitFor("item 3 renamed")) << T.Screen();
  T.Send("\\quit\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
}

TEST_F(BrowseTest, WithoutATerminalTheFirstScreenIsWrittenOnce) {
  Setup(kItems);
  const TRun R = Run({Db, "--null", "-", "--browse", "select id, qty, added, note from items where id in (1, 7) order by id"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out,
            "  id | qty | added      | note\n"
            ">  1 |  10 | 2024-01-02 | (23 chars)\n"
            "   7 |   - | 2024-01-08 | -\n"
            " record 1 of 2 | browse | table items\n");
  // Master and detail, from the prompt's \browse.
  const TRun Md = Run({Db, "-c", "\\browse select id from items where id = 2 ;; select name from items where id = :id"});
  EXPECT_EQ(Md.Status, 0) << Md.Err;
  EXPECT_THAT(Md.Out, HasSubstr(" master: record 1 of 1 | browse | table items\n"));
  EXPECT_THAT(Md.Out, HasSubstr("> item 2"));
  // Errors: the server's, and a missing query.
  const TRun Bad = Run({Db, "--browse", "select * from nowhere"});
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_THAT(Bad.Err, HasSubstr("Error -141: Table not found: no such table: nowhere"));
  const TRun Empty = Run({Db, "-c", "\\browse"});
  EXPECT_EQ(Empty.Status, 1);
  EXPECT_THAT(Empty.Err, HasSubstr("usage: \\browse SELECT"));
  EXPECT_THAT(Empty.Out, Not(HasSubstr("record")));
}

}  // namespace
}  // namespace vdbsqltest

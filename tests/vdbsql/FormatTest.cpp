// The exact output of every format for a table of every column type, with
// a row of NULLs and a row of edge values (empty text and binary, quotes,
// separators, line breaks, tabs and backslashes in text). Decimal columns
// print with their scale.
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

constexpr const char* kAllTypes = R"(create table alltypes (
  id integer not null primary key,
  i  integer, s smallint, b bigint, d double, n numeric(10,2), m decimal(19,4),
  vc varchar(20), ch char(3), tx varchar(30),
  dt date, tm time, ts timestamp, bt bit, bn binary(20)
);
insert into alltypes values (1, -7, 12, 9007199254740993, 1.5, 12.25, 1234.5678,
  'say "hi", ok', 'ab', 'two
lines', '2024-02-29', '13:45:30', '2024-02-29 13:45:30.250', 1, X'89504E470D0A1A0A0000000D4948445200');
insert into alltypes (id) values (2);
insert into alltypes values (3, 0, 0, -1, -0.1, 0, 0, '', 'x', 'tab	and \ back',
  '0001-01-01', '00:00:00', '1999-12-31 23:59:59', 0, X'');
)";

constexpr const char* kQuery = "select * from alltypes order by id";

class FormatTest : public VdbsqlTest {
 protected:
  void SetUp() override {
    VdbsqlTest::SetUp();
    Setup(kAllTypes);
  }
  // Builds the argument list as Db, then the Extra options, then -c and the query; for
  // {"--format","csv"} that gives {Db, "--format", "csv", "-c", kQuery}. A nonzero status or any
  // text on stderr fails the calling test, but stdout is still returned for comparison.
  std::string Output(const std::vector<std::string>& Extra) {
    std::vector<std::string> Args = {Db, "-c", kQuery};
    Args.insert(Args.begin() + 1, Extra.begin(), Extra.end());
    TRun R = Run(Args);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    return R.Out;
  }
};

// The header and rows end in CRLF. Fields with a comma, quote or line break are quoted with inner
// quotes doubled; the tab and backslash in row 3 stay bare. An empty text is written as "" so it
// differs from NULL, which is nothing between commas. The bigint 9007199254740993 is one past
// 2^53, so it prints exactly only if it never passes through a double.
TEST_F(FormatTest, Csv) {
  EXPECT_EQ(Output({"--format", "csv"}),
            "id,i,s,b,d,n,m,vc,ch,tx,dt,tm,ts,bt,bn\r\n"
            "1,-7,12,9007199254740993,1.5,12.25,1234.5678,\"say \"\"hi\"\", ok\",ab,\"two\nlines\",2024-02-29,"
            "13:45:30,2024-02-29 13:45:30.250,1,0x89504e470d0a1a0a0000000d4948445200\r\n"
            "2,,,,,,,,,,,,,,\r\n"
            "3,0,0,-1,-0.1,0.00,0.0000,\"\",x,tab\tand \\ back,0001-01-01,00:00:00,1999-12-31 23:59:59,0,0x\r\n");
  // Without the header, NULL spelt out; the empty text stays "".
  EXPECT_EQ(Output({"--format", "csv", "--no-header", "--null", "NULL"}),
            "1,-7,12,9007199254740993,1.5,12.25,1234.5678,\"say \"\"hi\"\", ok\",ab,\"two\nlines\",2024-02-29,"
            "13:45:30,2024-02-29 13:45:30.250,1,0x89504e470d0a1a0a0000000d4948445200\r\n"
            "2,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL\r\n"
            "3,0,0,-1,-0.1,0.00,0.0000,\"\",x,tab\tand \\ back,0001-01-01,00:00:00,1999-12-31 23:59:59,0,0x\r\n");
}

TEST_F(FormatTest, CsvIsTheDefaultOffATerminal) {
  // stdout is a pipe here; the table default on a terminal is in TerminalTest.
  TRun R = Run({Db, "-c", "select 1 as a, null as b, 'x,y' as c", "-c", "create table more (a integer)"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // The second -c creates a table and must add nothing to stdout, so the whole output is the one
  // result set.
  EXPECT_EQ(R.Out, "a,b,c\r\n1,,\"x,y\"\r\n") << "no row count after a statement outside the table format";
}

// Lines end in a bare LF. A line break and a tab inside text become the two characters \n and \t,
// so each row stays on one line.
TEST_F(FormatTest, Tsv) {
  // The NULL text goes out as given; backslashes in values are doubled.
  EXPECT_EQ(Output({"--format", "tsv", "--null", "\\N"}),
            "id\ti\ts\tb\td\tn\tm\tvc\tch\ttx\tdt\ttm\tts\tbt\tbn\n"
            "1\t-7\t12\t9007199254740993\t1.5\t12.25\t1234.5678\tsay \"hi\", ok\tab\ttwo\\nlines\t2024-02-29\t"
            "13:45:30\t2024-02-29 13:45:30.250\t1\t0x89504e470d0a1a0a0000000d4948445200\n"
            "2\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n"
            "3\t0\t0\t-1\t-0.1\t0.00\t0.0000\t\tx\ttab\\tand \\\\ back\t0001-01-01\t00:00:00\t1999-12-31 23:59:59\t0\t0x\n");
  // With --no-header the first row opens the output.
  EXPECT_EQ(Output({"--format", "tsv", "--no-header"}).substr(0, 5), "1\t-7\t");
}

// Each row is one JSON object on its own line. Integers and decimals are bare numbers, with
// decimals keeping their scale (0.00). Dates and times are strings, bit is true or false, and NULL
// is null. Binary is base64: the 17 bytes become 24 characters with one pad, and the empty binary
// becomes "".
TEST_F(FormatTest, Json) {
  EXPECT_EQ(Output({"--format", "json"}),
            "{\"id\":1,\"i\":-7,\"s\":12,\"b\":9007199254740993,\"d\":1.5,\"n\":12.25,\"m\":1234.5678,"
            "\"vc\":\"say \\\"hi\\\", ok\",\"ch\":\"ab\",\"tx\":\"two\\nlines\",\"dt\":\"2024-02-29\","
            "\"tm\":\"13:45:30\",\"ts\":\"2024-02-29 13:45:30.250\",\"bt\":true,\"bn\":\"iVBORw0KGgoAAAANSUhEUgA=\"}\n"
            "{\"id\":2,\"i\":null,\"s\":null,\"b\":null,\"d\":null,\"n\":null,\"m\":null,\"vc\":null,\"ch\":null,"
            "\"tx\":null,\"dt\":null,\"tm\":null,\"ts\":null,\"bt\":null,\"bn\":null}\n"
            "{\"id\":3,\"i\":0,\"s\":0,\"b\":-1,\"d\":-0.1,\"n\":0.00,\"m\":0.0000,\"vc\":\"\",\"ch\":\"x\","
            "\"tx\":\"tab\\tand \\\\ back\",\"dt\":\"0001-01-01\",\"tm\":\"00:00:00\",\"ts\":\"1999-12-31 23:59:59\","
            "\"bt\":false,\"bn\":\"\"}\n");
}

TEST_F(FormatTest, Table) {
  // Numbers are right-aligned and text is left-aligned, each padded to the widest of the header
  // and values. NULL, at four characters, widens one-letter columns such as bt. Binary is cut
  // after 16 bytes and then given its length. The last column is not padded. A row count follows.
  EXPECT_EQ(Output({"--format", "table"}),
            "id | i    | s    | b                | d    | n     | m         | vc           | ch   | tx              "
            "| dt         | tm       | ts                      | bt   | bn\n"
            "---+------+------+------------------+------+-------+-----------+--------------+------+-----------------"
            "+------------+----------+-------------------------+------+-------------------------------------------------\n"
            " 1 |   -7 |   12 | 9007199254740993 |  1.5 | 12.25 | 1234.5678 | say \"hi\", ok | ab   | two\\nlines      "
            "| 2024-02-29 | 13:45:30 | 2024-02-29 13:45:30.250 | 1    | 0x89504e470d0a1a0a0000000d49484452... (17 bytes)\n"
            " 2 | NULL | NULL |             NULL | NULL |  NULL |      NULL | NULL         | NULL | NULL            "
            "| NULL       | NULL     | NULL                    | NULL | NULL\n"
            " 3 |    0 |    0 |               -1 | -0.1 |  0.00 |    0.0000 |              | x    | tab\\tand \\ back "
            "| 0001-01-01 | 00:00:00 | 1999-12-31 23:59:59     | 0    | 0x\n"
            "(3 rows)\n");
  // Without the header, widths come from the values alone. id shrinks to one character with no
  // leading pad, and i to two (from -7), which gives "1 | -7 | 12 | ...".
  EXPECT_EQ(Output({"--format", "table", "--no-header", "--null", "-"}).substr(0, 20), "1 | -7 | 12 | 900719");
}

TEST_F(FormatTest, TextThatIsNotUtf8StaysReadableInJson) {
  // Windows-1252 bytes (e acute, euro sign) pass as their Latin-1 characters.
  const std::string Script = WriteFile("latin.sql", "select 'caf\xe9 \x80' as t, 'na\xc3\xafve' as u;\n");
  TRun R = Run({Db, "--format", "json", "-f", Script});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // Valid UTF-8 such as na\xc3\xafve passes unchanged. Each stray byte becomes the two-byte UTF-8
  // form of its Latin-1 code point.
  EXPECT_EQ(R.Out, "{\"t\":\"caf\xc3\xa9 \xc2\x80\",\"u\":\"na\xc3\xafve\"}\n");
}

// The people's formats on a few columns: an integer, a text with quotes and
// NULL and empty values, a decimal. They are switched at the prompt.
constexpr const char* kSmallQuery = "select id, vc, n from alltypes order by id";

TEST_F(FormatTest, Markdown) {
  // A pipe inside a value is escaped as \| and counts as two characters toward the width, so p is
  // four wide.
  TRun R = Run({Db, "-c", "\\format markdown", "-c", kSmallQuery, "-c", "select 'a|b' as p"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // Markdown prints NULL as an empty cell and prints no row count. Number columns get a --: rule,
  // and no column is narrower than three dashes.
  EXPECT_EQ(R.Out,
            "| id  | vc           | n     |\n"
            "| --: | ------------ | ----: |\n"
            "|   1 | say \"hi\", ok | 12.25 |\n"
            "|   2 |              |       |\n"
            "|   3 |              |  0.00 |\n"
            "| p    |\n"
            "| ---- |\n"
            "| a\\|b |\n");
}

TEST_F(FormatTest, Box) {
  TRun R = Run({Db, "--format", "box", "-c", kSmallQuery});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // The result is the table layout drawn with box characters, with NULL in place and the same row
  // count line.
  EXPECT_EQ(R.Out,
            "┌────┬──────────────┬───────┐\n"
            "│ id │ vc           │ n     │\n"
            "├────┼──────────────┼───────┤\n"
            "│  1 │ say \"hi\", ok │ 12.25 │\n"
            "│  2 │ NULL         │  NULL │\n"
            "│  3 │              │  0.00 │\n"
            "└────┴──────────────┴───────┘\n"
            "(3 rows)\n");
}

TEST_F(FormatTest, Line) {
  TRun R = Run({Db, "-c", "\\format line", "-c", "select id, vc, n, tx from alltypes where id < 3 order by id"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // Names are right-aligned to the longest, so n gets one leading space. A line break in a value
  // is printed raw, and a blank line separates records.
  EXPECT_EQ(R.Out,
            "id = 1\n"
            "vc = say \"hi\", ok\n"
            " n = 12.25\n"
            "tx = two\nlines\n"
            "\n"
            "id = 2\n"
            "vc = NULL\n"
            " n = NULL\n"
            "tx = NULL\n");
}

TEST_F(FormatTest, SwitchesAtThePrompt) {
  // Header off, a NULL text of one's own that outlives a format change, the
  // format's default again with a bare \null; a bad name changes nothing.
  TRun R = Run({Db},
               Typed("\\headers off\n\\null -\nselect 1 as a, null as b;\n\\format tsv\nselect null as c;\n"
                         "\\null\n\\headers on\nselect null as d;\n\\format squares\nselect 2 as e;\n"));
  EXPECT_EQ(R.Status, 1);
  // Trace: csv off a terminal with no header gives "1,-"; the \null - then outlives the switch to
  // tsv, giving "-"; a bare \null restores tsv's empty NULL, so with headers back on the output is
  // "d" and an empty line. The unknown format leaves tsv in force for e.
  EXPECT_EQ(R.Out, "1,-\r\n-\nd\n\ne\n2\n");
  // A failed command does not stop later input, but it makes the exit status 1.
  EXPECT_EQ(R.Err, "usage: \\format table|csv|tsv|json|markdown|box|line\n");

  TRun Bad = Run({Db, "--format", "squares"});
  // An unknown --format is an argument error, which exits with status 2 and does not run anything.
  EXPECT_EQ(Bad.Status, 2);
  EXPECT_THAT(Bad.Err, ::testing::HasSubstr("(table, csv, tsv, json, markdown, box or line)"));
}

}  // namespace
}  // namespace vdbsqltest

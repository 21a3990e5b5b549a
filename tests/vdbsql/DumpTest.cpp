// \dump and --dump: what loads back into a new database is equal to the
// original, rows and catalog; \schema, \views, \indexes and \tables SYS.
#include <fstream>
#include <sstream>

#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One table holds a column of each type with values at the ends of their ranges: the smallest and
// largest integers, extreme doubles, an empty binary, and text with quotes, a line break, a
// backslash and bytes built with char(). A second index, a unique constraint, a view, a procedure,
// a user and grants are added so the dump must reproduce each kind of catalog entry.
constexpr const char* kEveryType = R"(create table every (
  id integer not null primary key,
  i integer, s smallint, b bigint, d double, n numeric(10,2), m decimal(19,4),
  vc varchar(20) default 'none', ch char(3), tx long varchar,
  dt date, tm time, ts timestamp, bt bit not null default 0, bn binary(20), lb long binary,
  code varchar(10) not null,
  unique (code)
);
create index ix_every_b on every (b desc, i);
insert into every values (1, -2147483648, -32768, 9223372036854775807, 0.1, 12.25, -1234.5678,
  'it''s "q"', 'ab', 'two
lines and a \ backslash', '2024-02-29', '13:45:30.250', '2024-02-29 13:45:30.250', 1,
  X'00FF0D0A27', X'', 'a');
insert into every values (2, null, null, -9223372036854775808, 1.7976931348623157e308, null, null,
  null, null, null, null, null, null, 0, null, null, 'b');
insert into every (id, d, tx, code) values (3, -4.9e-324, '', 'c');
insert into every (id, d, tx, code) values (4, 123456789.123456789, 'caf' || char(195) || char(169), 'd');
create view cheap as select id, n from every where n < 100;
create procedure twice(in x integer) begin select x * 2 as y; end;
grant connect to reader identified by secret;
grant resource to reader;
grant select, update on every to reader;
grant execute on twice to reader;
)";

std::string ReadAll(const std::string& File) {
  // The file is opened in binary mode, so its bytes reach Setup unchanged.
  std::ifstream In(File, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

class DumpTest : public VdbsqlTest {
 protected:
  // The catalog and every table's rows of Database, as text to compare.
  std::string Contents(const std::string& Database) {
    // All catalog listings come from one run. The \tables rows are then read again to query each
    // table.
    TRun Catalog = Run({Database, "--format", "csv", "-c", "\\tables", "-c", "\\views", "-c", "\\indexes", "-c",
                        "\\schema", "-c", "\\users", "-c", "\\grants", "-c", "\\procs"});
    EXPECT_EQ(Catalog.Status, 0) << Catalog.Err;
    std::string Text = Catalog.Out;
    // --no-header leaves one "owner,name" line per table.
    TRun Tables = Run({Database, "--format", "csv", "--no-header", "-c", "\\tables"});
    std::istringstream Lines(Tables.Out);
    std::string Line;
    while (std::getline(Lines, Line)) {
      // getline strips only the \n, while CSV lines end in \r\n.
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      // The first comma becomes a dot, so "DBA,every" becomes "DBA.every", a qualified name the
      // select can use.
      const std::string Table = Line.replace(Line.find(','), 1, ".");
      // Rows are ordered by the first two columns, so both databases list them in the same order.
      TRun Rows = Run({Database, "--format", "json", "-c", "select * from " + Table + " order by 1, 2"});
      EXPECT_EQ(Rows.Status, 0) << Rows.Err;
      Text += Table + ":\n" + Rows.Out;
    }
    return Text;
  }

  // Dumps Db, loads the dump into a new database and compares the two.
  void RoundTrip() {
    // The original contents are read before anything else touches Db.
    const std::string Original = Contents(Db);
    TRun Dump = Run({Db, "--dump"});
    ASSERT_EQ(Dump.Status, 0) << Dump.Err;
    const std::string File = WriteFile("dump.sql", Dump.Out);
    const std::string Copy = Dir + "copy.db";
    // --create makes the copy empty, and then the dump file is loaded into it.
    TRun Load = Run({Copy, "--create", "-f", File});
    ASSERT_EQ(Load.Status, 0) << Load.Err << "\n" << Dump.Out;
    // Equality covers both the catalog listings and every table's rows. The dump is printed on
    // failure to show what was loaded.
    EXPECT_EQ(Contents(Copy), Original) << Dump.Out;
  }
};

TEST_F(DumpTest, EveryTypeLoadsBackEqual) {
  Setup(kEveryType);
  RoundTrip();
  TRun Dump = Run({Db, "-c", "\\dump"});
  ASSERT_EQ(Dump.Status, 0) << Dump.Err;
  // Users without their passwords, and saying so.
  EXPECT_THAT(Dump.Out, HasSubstr("grant connect to reader;\n"));
  EXPECT_THAT(Dump.Out, HasSubstr("without their passwords"));
  EXPECT_THAT(Dump.Out, Not(HasSubstr("secret")));
  // Binary values are written as lowercase hex literals, and the empty value stays X''.
  EXPECT_THAT(Dump.Out, HasSubstr("X'00ff0d0a27', X''"));
  // An apostrophe inside a string is doubled, and double quotes are kept as they are.
  EXPECT_THAT(Dump.Out, HasSubstr("'it''s \"q\"'"));
}

TEST_F(DumpTest, DemoDatabaseLoadsBackEqual) {
  // The demo's SQL serves as a second, larger database to round-trip.
  Setup(ReadAll(VDBSQL_SOURCE_DIR "/examples/demo.sql"));
  RoundTrip();
}

TEST_F(DumpTest, NamedTablesOnly) {
  Setup(kEveryType);
  // A second Setup adds a table to the same database, so "every" exists but must stay out of the
  // dump.
  Setup("create table other (a integer);\ninsert into other values (7);\n");
  TRun Dump = Run({Db, "-c", "\\dump other"});
  ASSERT_EQ(Dump.Status, 0) << Dump.Err;
  // Only the named table is dumped, with its owner-qualified create and insert and no grants.
  EXPECT_THAT(Dump.Out, HasSubstr("create table DBA.other (\n  a integer\n);\n"
                                  "insert into DBA.other (a) values (7);\n"));
  EXPECT_THAT(Dump.Out, Not(HasSubstr("every")));
  EXPECT_THAT(Dump.Out, Not(HasSubstr("grant")));
  TRun Missing = Run({Db, "-c", "\\dump nosuch"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Err, "no table or view nosuch\n");
}

TEST_F(DumpTest, SchemaViewsIndexesAndTheEnginesTables) {
  Setup(kEveryType);
  TRun Schema = Run({Db, "-c", "\\schema every"});
  ASSERT_EQ(Schema.Status, 0) << Schema.Err;
  // The primary key moves from the column to its own constraint line, "not null" follows the
  // default, and the index is listed after the table with its owner.
  EXPECT_EQ(Schema.Out,
            "create table DBA.every (\n"
            "  id integer,\n"
            "  i integer,\n"
            "  s smallint,\n"
            "  b bigint,\n"
            "  d double,\n"
            "  n numeric(10,2),\n"
            "  m decimal(19,4),\n"
            "  vc varchar(20) default 'none',\n"
            "  ch char(3),\n"
            "  tx long varchar,\n"
            "  dt date,\n"
            "  tm time,\n"
            "  ts timestamp,\n"
            "  bt bit default 0 not null,\n"
            "  bn binary(20),\n"
            "  lb long binary,\n"
            "  code varchar(10) not null,\n"
            "  primary key (id),\n"
            "  unique (code)\n"
            ");\n"
            "create index ix_every_b on DBA.every (b desc, i);\n");
  // The name is matched regardless of case: CHEAP finds the view cheap.
  TRun View = Run({Db, "-c", "\\schema CHEAP"});
  ASSERT_EQ(View.Status, 0) << View.Err;
  EXPECT_EQ(View.Out, "CREATE VIEW cheap as select id, n from every where n < 100;\n");

  // \views and \indexes every list user objects. The unique constraint appears among the indexes,
  // and the engine's vdbsys_ tables stay out of the plain \tables.
  TRun Lists = Run({Db, "--format", "csv", "-c", "\\views", "-c", "\\indexes every", "-c", "\\tables"});
  ASSERT_EQ(Lists.Status, 0) << Lists.Err;
  EXPECT_THAT(Lists.Out, HasSubstr("user_name,table_name\r\nDBA,cheap\r\n"));
  EXPECT_THAT(Lists.Out, HasSubstr("DBA,every,ix_every_b,\"\"\r\n"));
  EXPECT_THAT(Lists.Out, HasSubstr(",unique constraint\r\n"));
  EXPECT_THAT(Lists.Out, Not(HasSubstr("vdbsys_")));
  TRun System = Run({Db, "--format", "csv", "-c", "\\tables SYS"});
  ASSERT_EQ(System.Status, 0) << System.Err;
  // \tables SYS lists only the engine's tables.
  EXPECT_THAT(System.Out, HasSubstr("SYS,vdbsys_user\r\n"));
  EXPECT_THAT(System.Out, Not(HasSubstr("every")));
}

}  // namespace
}  // namespace vdbsqltest

// \import: CSV and TSV files into a table in one transaction; quoting,
// line breaks inside fields, a header, NULL against empty text, bad rows.
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;

class ImportTest : public VdbsqlTest {
 protected:
  void SetUp() override {
    VdbsqlTest::SetUp();
    Setup("create table items (id integer not null primary key, name varchar(20), price numeric(10,2));\n");
  }
  std::string Items() {
    // Reads the table back as JSON, so NULL and empty text differ in what the tests compare.
    TRun R = Run({Db, "--format", "json", "-c", "select * from items order by id"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    return R.Out;
  }
};

TEST_F(ImportTest, CsvWithQuotingLineBreaksAndAHeader) {
  // Records end in CRLF or in a bare LF. The quoted CRLF in record 2 is kept in the value. An
  // empty unquoted price becomes NULL while the quoted "" becomes empty text, and 1.5 is stored at
  // the column's scale as 1.50.
  const std::string File = WriteFile("items.csv",
                                     "id,name,price\r\n"
                                     "1,\"Smith, \"\"J\"\"\",1.5\r\n"
                                     "2,\"two\r\nlines\",\r\n"
                                     "3,\"\",2\n"
                                     "4,caf\xc3\xa9,3.25\n");
  TRun R = Run({Db, "-c", "\\import " + File + " items --header"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, "4 rows imported\n");
  EXPECT_EQ(Items(),
            "{\"id\":1,\"name\":\"Smith, \\\"J\\\"\",\"price\":1.50}\n"
            "{\"id\":2,\"name\":\"two\\r\\nlines\",\"price\":null}\n"
            "{\"id\":3,\"name\":\"\",\"price\":2.00}\n"
            "{\"id\":4,\"name\":\"caf\xc3\xa9\",\"price\":3.25}\n");
}

TEST_F(ImportTest, WhatVdbsqlWritesLoadsBack) {
  // Row 1 holds a real tab and a backslash, and a NULL price. Row 2 holds empty text.
  Setup("insert into items values (1, 'a\tb\\c', null);\ninsert into items values (2, '', 0.5);\n");
  const std::string Before = Items();
  for (const char* Format : {"csv", "tsv"}) {
    // TSV tells NULL from empty text by \N.
    TRun Out = Run({Db, "--format", Format, "--no-header", "--null", std::string(Format) == "tsv" ? "\\N" : "", "-c",
                    "select * from items"});
    ASSERT_EQ(Out.Status, 0) << Out.Err;
    const std::string File = WriteFile(std::string("items.") + Format, Out.Out);
    TRun Load = Run({Db, "-c", "delete from items", "-c", "\\import " + File + " items"});
    ASSERT_EQ(Load.Status, 0) << Load.Err;
    EXPECT_EQ(Items(), Before) << Format;
  }
}

TEST_F(ImportTest, ABadRowImportsNothingOrIsSkipped) {
  const std::string File = WriteFile("bad.csv", "1,one,1\n2,\"two\nlines\",2\n1,again,3\n4,four\n5,five,5\n");
  TRun R = Run({Db, "-c", "\\import " + File + " items"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_THAT(R.Err, HasSubstr(File + ":4: "));
  EXPECT_THAT(R.Err, HasSubstr("(nothing imported)"));
  // A failure without --continue rolls back the whole import, so rows 1 and 2 are gone too.
  EXPECT_EQ(Items(), "");

  TRun Skip = Run({Db, "-c", "\\import " + File + " items --continue"});
  EXPECT_EQ(Skip.Status, 1);
  EXPECT_THAT(Skip.Err, HasSubstr(File + ":4: "));
  EXPECT_THAT(Skip.Err, HasSubstr(File + ":5: 2 fields where the first record has 3 (skipped)"));
  // With --continue, ids 1, 2 and 5 go in and the two bad records are reported and skipped. The
  // status is still 1.
  EXPECT_EQ(Skip.Out, "3 rows imported, 2 bad rows skipped\n");
  EXPECT_THAT(Items(), HasSubstr("{\"id\":5,"));

  TRun Open = Run({Db, "-c", "\\import"});
  EXPECT_THAT(Open.Err, HasSubstr("usage: \\import FILE TABLE"));
  TRun Missing = Run({Db, "-c", "\\import " + Dir + "none.csv items"});
  EXPECT_THAT(Missing.Err, HasSubstr("cannot open " + Dir + "none.csv: No such file or directory"));
  TRun Unclosed = Run({Db, "-c", "\\import " + WriteFile("open.csv", "9,\"never closed\n") + " items"});
  EXPECT_THAT(Unclosed.Err, HasSubstr("the file ends inside a quoted field"));
}

TEST_F(ImportTest, CreateMakesTheTableFromTheHeader) {
  // A TSV header supplies the column names. The \N in the last record is read as NULL.
  const std::string File = WriteFile("people.tsv", "first name\tcity\nAda\tLondon\nAlan\t\\N\n");
  TRun R = Run({Db, "--format", "csv", "-c", "\\import " + File + " people --header --create", "-c",
                "select * from people order by 1", "-c", "\\schema people"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // The NULL city prints as nothing in csv. The created columns are long varchar, the name with a
  // space is quoted, and the table is owned by DBA.
  EXPECT_EQ(R.Out,
            "2 rows imported\n"
            "first name,city\r\nAda,London\r\nAlan,\r\n"
            "create table DBA.people (\n  \"first name\" long varchar,\n  city long varchar\n);\n");
}

}  // namespace
}  // namespace vdbsqltest

// The metadata of the driver library loaded by file name: the layouts of
// every answer on a known schema, the table kinds, the name filter, names
// that are data and never SQL, owners, and calls of stored procedures
// prepared from the catalog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "dbx/Command.h"
#include "dbx/EDbxError.h"
#include "dbx/ErrorText.h"
#include "dbx/MetaData.h"
#include "driver/dbxvdb.MetaLayout.h"
#include "driver/dbxvdb.ObjectName.h"

namespace drivertest {
namespace {

using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// Tables, a view, indexes (one descending, one unique), a function, an
// (IN, INOUT, OUT) procedure, a table with a quote in its name, and a second
// user owning a table and a procedure named like one of DBA's.
constexpr const char* kSchema[] = {
    "create table t1 (id integer primary key, name varchar(30) not null, note long varchar, pic long binary,"
    " b binary(8), d date, n numeric(10,2))",
    "create table \"O'Brien\" (k integer, \"x' or 'a'='a\" varchar(5))",
    "create view v1 as select id, name from t1",
    "create index ix_t1_name on t1 (name desc, id)",
    "create unique index ux_t1_d on t1 (d)",
    "create function f_add(a integer, b integer) returns integer begin return a + b end",
    "create procedure p_io(in a integer, inout b integer, out c varchar(20)) begin set b = b + a; set c = 'x' || a end",
    "grant connect to alice identified by pw",
    "grant resource to alice",
    "commit",
};

constexpr const char* kAliceSchema[] = {
    "create table a_tab (k integer primary key, v varchar(12))",
    "create index a_ix on a_tab (v)",
    "create procedure p_io(in z varchar(9)) begin select z || '!' as said end",
    "commit",
};

class MetaDataTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Library = LoadDriver();
    Conn = Connect("DBA", "SQL");
    dbx::TCommand Cmd(*Conn);
    for (const char* SQL : kSchema) dbx::RunQuery(Cmd, SQL);
    auto Alice = Connect("alice", "pw");
    dbx::TCommand AliceCmd(*Alice);
    for (const char* SQL : kAliceSchema) dbx::RunQuery(AliceCmd, SQL);
    Meta = std::make_unique<dbx::TMetaData>(*Conn);
  }
  void TearDown() override {
    Meta.reset();
    Conn.reset();
    Library.reset();
    DriverTest::TearDown();
  }
  std::unique_ptr<dbx::TConnection> Connect(const std::string& User, const std::string& Password) {
    auto C = std::make_unique<dbx::TConnection>(Library);
    C->Connect(ConnectString(), User, Password);
    return C;
  }
  // Every row as text.
  static Rows Read(dbx::TCursor& C) {
    Rows R;
    while (C.Next()) {
      Row Values;
      for (uint16_t I = 1; I <= C.Columns().size(); ++I) Values.push_back(C.Text(I));
      R.push_back(Values);
    }
    return R;
  }
  // Columns From to To (from 1) of every row.
  static Rows Read(dbx::TCursor& C, size_t From, size_t To) {
    Rows R;
    for (const Row& All : Read(C)) R.push_back(Row(All.begin() + (From - 1), All.begin() + To));
    return R;
  }
  // "NAME type length" of every column.
  static std::vector<std::string> Layout(const dbx::TCursor& C) {
    std::vector<std::string> L;
    for (const dbx::TColumnInfo& I : C.Columns())
      L.push_back(I.Name + " " + std::to_string(I.LogType) + " " + std::to_string(I.Length));
    return L;
  }

  // Column Number (from 1) of every row, NULL as "NULL".
  static std::vector<std::string> Column(std::unique_ptr<dbx::TCursor> C, size_t Number) {
    std::vector<std::string> R;
    for (const Row& All : Read(*C)) R.push_back(All[Number - 1] ? *All[Number - 1] : "NULL");
    return R;
  }

  std::shared_ptr<dbx::TDriverLibrary> Library;
  std::unique_ptr<dbx::TConnection> Conn;
  std::unique_ptr<dbx::TMetaData> Meta;
};

using Names = std::vector<std::string>;


// Names, types and lengths of every answer, the values of each layout
// column (RECNO counts from 1, CATALOG_NAME reads "<NULL>", domains as
// logical types, precision only for strings and bytes, a descending and a
// unique index), and text columns as long as their longest value.
TEST_F(MetaDataTest, LayoutsOfEveryAnswer) {
  auto Tables = Meta->Tables("", dbx::tkTable | dbx::tkView);
  EXPECT_EQ(Layout(*Tables), (Names{"RECNO 6 4", "CATALOG_NAME 1 7", "SCHEMA_NAME 1 129", "TABLE_NAME 1 12",
                                    "TABLE_TYPE 6 4"}));
  EXPECT_EQ(Read(*Tables), (Rows{{"1", "<NULL>", "DBA", "DBA.O'Brien", "1"},
                                 {"2", "<NULL>", "DBA", "DBA.t1", "1"},
                                 {"3", "<NULL>", "DBA", "DBA.v1", "2"}}));

  auto Procs = Meta->Procedures("DBA.p_io");
  EXPECT_EQ(Layout(*Procs), (Names{"RECNO 6 4", "CATALOG_NAME 1 7", "SCHEMA_NAME 1 129", "PROC_NAME 1 9",
                                   "PROC_TYPE 6 4", "IN_PARAMS 6 4", "OUT_PARAMS 6 4"}));
  EXPECT_EQ(Read(*Procs), (Rows{{"1", "<NULL>", "DBA", "DBA.p_io", "1", "0", "0"}}));

  auto Columns = Meta->Columns("t1");
  EXPECT_EQ(Layout(*Columns),
            (Names{"RECNO 6 4", "CATALOG_NAME 1 7", "SCHEMA_NAME 1 129", "TABLE_NAME 1 129", "COLUMN_NAME 1 129",
                   "COLUMN_POSITION 6 4", "COLUMN_TYPE 6 4", "COLUMN_DATATYPE 6 4", "COLUMN_TYPENAME 1 129",
                   "COLUMN_SUBTYPE 6 4", "COLUMN_LENGTH 6 4", "COLUMN_PRECISION 6 4", "COLUMN_SCALE 6 4",
                   "COLUMN_NULLABLE 6 4"}));
  EXPECT_EQ(Read(*Columns),
            (Rows{{"1", "<NULL>", "DBA", "t1", "id", "1", "8", "6", "integer", "0", "4", "0", "0", "0"},
                  {"2", "<NULL>", "DBA", "t1", "name", "2", "8", "1", "varchar", "0", "30", "30", "0", "0"},
                  {"3", "<NULL>", "DBA", "t1", "note", "3", "8", "3", "long varchar", "22", "32767", "0", "0", "1"},
                  {"4", "<NULL>", "DBA", "t1", "pic", "4", "8", "3", "long binary", "23", "32767", "0", "0", "1"},
                  {"5", "<NULL>", "DBA", "t1", "b", "5", "8", "9", "binary", "0", "8", "8", "0", "1"},
                  {"6", "<NULL>", "DBA", "t1", "d", "6", "8", "2", "date", "0", "4", "0", "0", "1"},
                  {"7", "<NULL>", "DBA", "t1", "n", "7", "8", "7", "numeric", "0", "10", "0", "2", "1"}}));

  auto Params = Meta->ProcedureParams("DBA.p_io");
  EXPECT_EQ(Layout(*Params),
            (Names{"RECNO 6 4", "CATALOG_NAME 1 7", "SCHEMA_NAME 1 129", "PROCEDURE_NAME 1 129", "PARAM_NAME 1 129",
                   "PARAM_POSITION 6 4", "PARAM_TYPE 6 4", "PARAM_DATATYPE 6 4", "PARAM_SUBTYPE 6 4",
                   "PARAM_TYPENAME 1 129", "PARAM_LENGTH 6 4", "PARAM_PRECISION 6 4", "PARAM_SCALE 6 4",
                   "PARAM_NULLABLE 6 4"}));
  // IN, INOUT, OUT.
  EXPECT_EQ(Read(*Params),
            (Rows{{"1", "<NULL>", "DBA", "p_io", "a", "1", "1", "6", "0", "integer", "4", "0", "0", "1"},
                  {"2", "<NULL>", "DBA", "p_io", "b", "2", "3", "6", "0", "integer", "4", "0", "0", "1"},
                  {"3", "<NULL>", "DBA", "p_io", "c", "3", "2", "1", "0", "varchar", "20", "20", "0", "1"}}));
  // The function's value is a return-value parameter.
  EXPECT_EQ(Read(*Meta->ProcedureParams("f_add"), 5, 7),
            (Rows{{"a", "1", "1"}, {"b", "2", "1"}, {"f_add", "3", "4"}}));

  auto Indices = Meta->Indices("t1");
  EXPECT_EQ(Layout(*Indices),
            (Names{"RECNO 6 4", "CATALOG_NAME 1 7", "SCHEMA_NAME 1 129", "TABLE_NAME 1 129", "INDEX_NAME 1 129",
                   "COLUMN_NAME 1 129", "COLUMN_POSITION 6 4", "PKEY_NAME 1 2", "INDEX_TYPE 6 4", "SORT_ORDER 1 2",
                   "FILTER 1 2"}));
  EXPECT_EQ(Read(*Indices),
            (Rows{{"1", "<NULL>", "DBA", "t1", "ix_t1_name", "name", "0", std::nullopt, "1", "d", std::nullopt},
                  {"2", "<NULL>", "DBA", "t1", "ix_t1_name", "id", "1", std::nullopt, "1", "a", std::nullopt},
                  {"3", "<NULL>", "DBA", "t1", "ux_t1_d", "d", "0", std::nullopt, "2", "a", std::nullopt}}));
}

// Getters of the wrong type, numbers outside the layout and reads beside a
// row answer codes and write nothing.
TEST_F(MetaDataTest, GetterCodesOfTheLayoutColumns) {
  auto Tables = Meta->Tables("DBA.t1", 0);
  dbx::ISQLCursor* C = Tables->Interface();
  char Text[64] = "untouched";
  int32_t Number = 77, Blank = 0;
  EXPECT_EQ(C->getString(4, Text, Blank), dbx::dbxEOF);  // before the first row
  ASSERT_EQ(C->next(), dbx::dbxSuccess);
  EXPECT_EQ(C->getString(0, Text, Blank), dbx::dbxOutOfRange);
  EXPECT_EQ(C->getString(6, Text, Blank), dbx::dbxOutOfRange);
  EXPECT_EQ(C->getString(1, Text, Blank), dbx::dbxWrongType);
  EXPECT_EQ(C->getLong(4, &Number, Blank), dbx::dbxWrongType);
  EXPECT_STREQ(Text, "untouched");
  EXPECT_EQ(Number, 77);
  EXPECT_EQ(C->getDouble(5, &Number, Blank), dbx::dbxNotSupported);
  EXPECT_EQ(C->getDouble(9, &Number, Blank), dbx::dbxOutOfRange);
  EXPECT_EQ(C->getLong(1, &Number, Blank), dbx::dbxSuccess);
  EXPECT_EQ(Number, 1);
  uint16_t NameLength = 0;
  ASSERT_EQ(C->getColumnNameLength(1, NameLength), dbx::dbxSuccess);
  EXPECT_EQ(NameLength, 6);  // "RECNO" and its terminator
  int32_t Flag = 0;
  EXPECT_EQ(C->isReadOnly(1, Flag), dbx::dbxSuccess);
  EXPECT_NE(Flag, 0);
  EXPECT_EQ(C->next(), dbx::dbxEOF);
  EXPECT_EQ(C->next(), dbx::dbxEOF);
  EXPECT_EQ(C->getLong(5, &Number, Blank), dbx::dbxEOF);
}

// Each combination of the table-kind flags; 0 means tables. Without the
// system-table flag only user number 1's objects are listed.
TEST_F(MetaDataTest, TableKindFlags) {
  const struct {
    uint32_t Flags;
    Names Expected;
  } Cases[] = {
      {0, {"DBA.O'Brien", "DBA.t1"}},
      {dbx::tkTable, {"DBA.O'Brien", "DBA.t1"}},
      {dbx::tkView, {"DBA.v1"}},
      {dbx::tkTable | dbx::tkView, {"DBA.O'Brien", "DBA.t1", "DBA.v1"}},
      {dbx::tkView | dbx::tkSystemTable, {"DBA.v1"}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Column(Meta->Tables("", Case.Flags), 4), Case.Expected) << Case.Flags;
  const Names All = Column(Meta->Tables("", dbx::tkTable | dbx::tkSystemTable), 4);
  ASSERT_FALSE(All.empty());
  EXPECT_EQ(All.front(), "alice.a_tab");
  EXPECT_NE(std::find(All.begin(), All.end(), "SYS.vdbsys_user"), All.end());
  EXPECT_EQ(std::find(All.begin(), All.end(), "DBA.v1"), All.end());
}

// The filter compares the whole value, case and owner included; RECNO
// counts the rows delivered.
TEST_F(MetaDataTest, TheNameFilterIsExact) {
  EXPECT_EQ(Read(*Meta->Tables("DBA.t1", 3), 1, 4), (Rows{{"1", "<NULL>", "DBA", "DBA.t1"}}));
  for (const char* Miss : {"t1", "dba.t1", "DBA.t", "DBA.t1 "}) EXPECT_EQ(Read(*Meta->Tables(Miss, 3)), Rows{}) << Miss;
  EXPECT_EQ(Read(*Meta->Procedures("alice.p_io"), 1, 4), (Rows{{"1", "<NULL>", "alice", "alice.p_io"}}));
  EXPECT_EQ(Read(*Meta->Columns("t1", "d"), 1, 6), (Rows{{"1", "<NULL>", "DBA", "t1", "d", "6"}}));
  EXPECT_EQ(Read(*Meta->ProcedureParams("DBA.p_io", "c"), 1, 7),
            (Rows{{"1", "<NULL>", "DBA", "p_io", "c", "3", "2"}}));
}

// Names are data: a quote in a name finds the object, a name built to
// change the query's text finds nothing, and names of any length work.
TEST_F(MetaDataTest, NamesAreBoundNotPasted) {
  const Names OBrien{"k", "x' or 'a'='a"};
  EXPECT_EQ(Column(Meta->Columns("O'Brien"), 5), OBrien);
  EXPECT_EQ(Column(Meta->Columns("DBA.O'Brien"), 5), OBrien);
  EXPECT_EQ(Column(Meta->Columns("\"DBA\".\"O'Brien\""), 5), OBrien);
  EXPECT_EQ(Column(Meta->Columns("O'Brien", "x' or 'a'='a"), 5), Names{"x' or 'a'='a"});
  for (const std::string& Hostile : {std::string("x' or 'a'='a"), std::string("t1' or '1'='1"),
                                     std::string("t1'; drop table t1; --"), std::string(5000, 'y')}) {
    EXPECT_EQ(Read(*Meta->Columns(Hostile)), Rows{}) << Hostile.substr(0, 40);
    EXPECT_EQ(Read(*Meta->ProcedureParams(Hostile)), Rows{});
    EXPECT_EQ(Read(*Meta->Indices(Hostile)), Rows{});
    EXPECT_EQ(Read(*Meta->Tables(Hostile, 7)), Rows{});
  }
  EXPECT_EQ(Column(Meta->Columns("t1"), 5).size(), 7u);
}

// Given an owner, only that owner's objects are listed; without one, the
// objects of every owner come one owner after the other.
TEST_F(MetaDataTest, OwnersAreRespected) {
  EXPECT_EQ(Read(*Meta->ProcedureParams("alice.p_io"), 3, 5), (Rows{{"alice", "p_io", "z"}}));
  EXPECT_EQ(Read(*Meta->ProcedureParams("ALICE.p_io"), 3, 5), (Rows{{"alice", "p_io", "z"}}));
  EXPECT_EQ(Column(Meta->ProcedureParams("DBA.p_io"), 5), (Names{"a", "b", "c"}));
  EXPECT_EQ(Column(Meta->ProcedureParams("p_io"), 3), (Names{"alice", "DBA", "DBA", "DBA"}));
  EXPECT_EQ(Column(Meta->ProcedureParams("nobody.p_io"), 5), Names{});
  EXPECT_EQ(Column(Meta->Columns("alice.a_tab"), 5), (Names{"k", "v"}));
  EXPECT_EQ(Column(Meta->Columns("DBA.a_tab"), 5), Names{});
  EXPECT_EQ(Column(Meta->Columns("a_tab"), 5), (Names{"k", "v"}));
  EXPECT_EQ(Column(Meta->Indices("alice.a_tab"), 5), Names{"a_ix"});
  EXPECT_EQ(Column(Meta->Indices("DBA.a_tab"), 5), Names{});
  EXPECT_EQ(Column(Meta->Indices("DBA.t1"), 5), (Names{"ix_t1_name", "ix_t1_name", "ux_t1_d"}));
}

// A stored procedure prepared by name: parameters named and placed from the
// catalog of the procedure a call reaches, outputs and the function's value
// read back, names checked before they become SQL text.
TEST_F(MetaDataTest, StoredProcedurePrepareAndExecute) {
  TTraceLog Log;
  TTraceLog::Current = &Log;
  ASSERT_EQ(Conn->Interface()->SetOption(dbx::coCallBack, reinterpret_cast<intptr_t>(&TTraceLog::Callback)), 0);
  dbx::TCommand Cmd(*Conn);
  const int32_t A = 5, B = 10;
  for (const char* Name : {"p_io", "DBA.p_io", "\"DBA\".\"p_io\""}) {
    Log.Messages.clear();
    Cmd.PrepareProcedure(Name, 3);
    ASSERT_FALSE(Log.Messages.empty());
    EXPECT_EQ(std::vector<std::string>(Log.Messages.end() - 2, Log.Messages.end()),
              (Names{"call \"DBA\".\"p_io\"(?,?,?)", "VDB - Prepare"}))
        << Name;
    Cmd.SetParameter(1, dbx::ptInput, dbx::ltInt32, 0, &A, sizeof A);
    Cmd.SetParameter(2, dbx::ptInputOutput, dbx::ltInt32, 0, &B, sizeof B);
    Cmd.SetParameter(3, dbx::ptOutput, dbx::ltZString, 0, nullptr, 0);
    EXPECT_EQ(Cmd.Execute(), nullptr);
    int32_t OutB = 0;
    char OutC[32] = {};
    ASSERT_TRUE(Cmd.GetParameter(2, &OutB, sizeof OutB));
    ASSERT_TRUE(Cmd.GetParameter(3, OutC, sizeof OutC));
    EXPECT_EQ(OutB, 15);
    EXPECT_STREQ(OutC, "x5");
  }
  ASSERT_EQ(Conn->Interface()->SetOption(dbx::coCallBack, 0), 0);
  TTraceLog::Current = nullptr;

  // The function's value is the result parameter, wherever the catalog lists it.
  Cmd.PrepareProcedure("f_add", 3);
  Cmd.SetParameter(1, dbx::ptInput, dbx::ltInt32, 0, &A, sizeof A);
  Cmd.SetParameter(2, dbx::ptInput, dbx::ltInt32, 0, &B, sizeof B);
  Cmd.SetParameter(3, dbx::ptResult, dbx::ltInt32, 0, nullptr, 0);
  EXPECT_EQ(Cmd.Execute(), nullptr);
  int32_t Sum = 0;
  ASSERT_TRUE(Cmd.GetParameter(3, &Sum, sizeof Sum));
  EXPECT_EQ(Sum, 15);

  // Another owner's procedure of the same name, by owner; and for its owner
  // without one, its own comes first.
  const char Hi[] = "hi";
  Cmd.PrepareProcedure("alice.p_io", 1);
  Cmd.SetParameter(1, dbx::ptInput, dbx::ltZString, 0, Hi, sizeof Hi);
  auto Said = Cmd.Execute();
  ASSERT_NE(Said, nullptr);
  EXPECT_EQ(Read(*Said), (Rows{{"hi!"}}));
  Said.reset();
  auto Alice = Connect("alice", "pw");
  dbx::TCommand AliceCmd(*Alice);
  AliceCmd.PrepareProcedure("p_io", 1);
  AliceCmd.SetParameter(1, dbx::ptInput, dbx::ltZString, 0, Hi, sizeof Hi);
  auto Own = AliceCmd.Execute();
  ASSERT_NE(Own, nullptr);
  EXPECT_EQ(Read(*Own), (Rows{{"hi!"}}));
  Own.reset();

  // Anything but [owner.]name is refused before it reaches the server.
  for (const char* Bad : {"p_io(1); drop table t1", "p_io; drop table t1", "p_io()", "a.b.c", "\"unterminated", "",
                          "DBA.", ".p_io", "p io"}) {
    try {
      Cmd.PrepareProcedure(Bad, 0);
      ADD_FAILURE() << Bad;
    } catch (const dbx::EDbxError& E) {
      EXPECT_EQ(E.Code(), dbx::dbxDriverError);
      EXPECT_NE(std::string(E.what()).find("is not a procedure name"), std::string::npos) << E.what();
    }
  }
  EXPECT_EQ(Column(Meta->Tables("DBA.t1", 1), 4), Names{"DBA.t1"});
  // A name the catalog does not know fails with the server's error.
  EXPECT_THROW(Cmd.PrepareProcedure("no_such_proc", 0), dbx::EDbxError);
}

// A failed request reports the server's text, each line ending in exactly
// one CR LF; the options and unsupported requests answer their codes.
TEST_F(MetaDataTest, ErrorsAndOptions) {
  dbx::ISQLMetaData* M = Meta->Interface();
  dbx::ISQLCursor* Cursor = nullptr;
  EXPECT_EQ(M->getObjectList(dbx::otTable, Cursor), dbx::dbxNotSupported);
  EXPECT_EQ(Cursor, nullptr);
  Conn->Disconnect();
  EXPECT_EQ(M->getTables("", 1, Cursor), dbx::dbxDriverError);
  EXPECT_EQ(Cursor, nullptr);
  int16_t Length = 0;
  ASSERT_EQ(M->getErrorMessageLen(Length), dbx::dbxSuccess);
  std::string Text(static_cast<size_t>(Length) + 1, 'z');
  ASSERT_EQ(M->getErrorMessage(Text.data()), dbx::dbxSuccess);
  Text.resize(static_cast<size_t>(Length));
  ASSERT_GE(Text.size(), 3u);
  EXPECT_EQ(Text.substr(Text.size() - 2), "\r\n");
  EXPECT_EQ(Text.find_first_of("\r\n"), Text.size() - 2) << Text;

  Conn->Connect(ConnectString(), "DBA", "SQL");
  const struct {
    dbx::TSQLMetaDataOption Option;
    dbx::SQLResult Code;
    int16_t Length;
    int32_t Value;
  } Cases[] = {
      {dbx::moCatalogName, 0, 0, 0},
      {dbx::moDatabaseVersion, 0, 0, 0},
      {dbx::moSupportsTransaction, 0, 1, 1},
      {dbx::moProcSupportsCursor, 0, 1, 1},
      {dbx::moProcSupportsCursors, 0, 1, 1},
      {dbx::moSupportsTransactions, 0, 1, 0},
      {dbx::moTransactionIsoLevel, 0, 4, dbx::xilCustom},
      {dbx::moPackageName, dbx::dbxNotSupported, -1, 0},
  };
  for (const auto& Case : Cases) {
    int32_t Value = 0;
    Length = -1;
    EXPECT_EQ(M->GetOption(Case.Option, &Value, sizeof Value, Length), Case.Code) << Case.Option;
    EXPECT_EQ(Length, Case.Length) << Case.Option;
    EXPECT_EQ(Value, Case.Value) << Case.Option;
  }
  char Quote = 'q';
  Length = -1;
  EXPECT_EQ(M->GetOption(dbx::moObjectQuoteChar, &Quote, 1, Length), dbx::dbxSuccess);
  EXPECT_EQ(Quote, '\0');
  EXPECT_EQ(Length, 1);
  EXPECT_EQ(M->SetOption(dbx::moSchemaName, 0), dbx::dbxSuccess);
  EXPECT_EQ(M->SetOption(dbx::moObjectQuoteChar, 0), dbx::dbxNotSupported);
}

TEST(MetaDataLayoutTest, DomainsAsLogicalTypes) {
  const std::pair<int32_t, uint16_t> Cases[] = {{-1, 0},   {0, 0},   {1, 5},   {2, 6},   {6, 2},   {7, 1},
                                                {10, 3},   {11, 9},  {12, 3},  {13, 11}, {14, 10}, {19, 5},
                                                {20, 18},  {21, 13}, {22, 12}, {23, 19}, {24, 4},  {27, 7},
                                                {28, 15},  {29, 0},  {30, 0},  {1000, 0}};
  for (const auto& [Domain, Type] : Cases) EXPECT_EQ(vdb::DomainLogType(Domain), Type) << Domain;
}

TEST(MetaDataLayoutTest, ObjectNames) {
  const struct {
    const char* Text;
    bool Strict;
    const char* Owner;
    const char* Name;
  } Cases[] = {
      {"p", true, "", "p"},
      {"DBA.p_1$#@", true, "DBA", "p_1$#@"},
      {"\"a.b\".\"c\"\"d\"", true, "a.b", "c\"d"},
      {"\"O'Brien\"", true, "", "O'Brien"},
      {"O'Brien", false, "", "O'Brien"},
      {"U.O'Brien", false, "U", "O'Brien"},
      {"x' or 'a'='a", false, "", "x' or 'a'='a"},
      {"a.b.c", false, "a", "b.c"},
      {"1abc", false, "", "1abc"},
      {"\"\"", false, "", "\"\""},
  };
  for (const auto& Case : Cases) {
    vdb::TSQLObjectNameVDB Parsed;
    EXPECT_EQ(vdb::TSQLObjectNameVDB::Parse(Case.Text, Parsed), Case.Strict) << Case.Text;
    const vdb::TSQLObjectNameVDB Split = vdb::TSQLObjectNameVDB::Split(Case.Text);
    EXPECT_EQ(Split.Owner, Case.Owner) << Case.Text;
    EXPECT_EQ(Split.Name, Case.Name) << Case.Text;
  }
  EXPECT_EQ((vdb::TSQLObjectNameVDB{"o\"x", "n"}).Quoted(), "\"o\"\"x\".\"n\"");
}

}  // namespace
}  // namespace drivertest

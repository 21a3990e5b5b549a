// TAsaDataset over real databases: every column type through its field,
// the record layout, browsing with row numbers and bookmarks, the session
// use, parameters, executing, form files, and failures of the server and of
// the storage reaching the program as dataset errors with nothing left
// behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AsaSqlFixture.h"
#include "FaultVfs.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/FormFiles.h"
#include "rtl/Palette.h"
#include "rtl/StrUtils.h"

namespace asatest {
namespace {

using vcl::Variant;
using vdb::EVantorDatasetError;
using vdb::TAsaDataset;

// The dataset's protected conversions and buffers, for checking the row
// format the engine keeps.
class TDatasetAccess : public TAsaDataset {
 public:
  using TAsaDataset::TAsaDataset;
  using TAsaDataset::ActiveBuffer;
  using TAsaDataset::FieldToRecBuf;
  using TAsaDataset::RecBufToField;
};

class DatasetTest : public AsaConnectedTest {
 protected:
  void SetUp() override {
    AsaConnectedTest::SetUp();
    Run("create table n (id integer primary key, v integer, s varchar(10))");
    Run("insert into n with recursive r(i) as (select 1 union all select i + 1 from r where i < 60) "
        "select i, i * 10, 'row ' || i from r");
  }
  void TearDown() override {
    Datasets.clear();
    AsaConnectedTest::TearDown();
  }

  // A dataset on Session (or S) over SQL.
  TDatasetAccess& NewDataset(const std::string& SQL, vdb::TAsaSession* S = nullptr) {
    Datasets.push_back(std::make_unique<TDatasetAccess>(nullptr));
    TDatasetAccess& D = *Datasets.back();
    D.SetSession(S != nullptr ? S : Session.get());
    D.SQL()->SetText(SQL);
    return D;
  }

  // The code of the EVantorDatasetError that Action raises (0: none).
  template <class F>
  static int32_t DatasetErrorCode(F Action, std::string* Message = nullptr) {
    try {
      Action();
    } catch (const EVantorDatasetError& E) {
      if (Message != nullptr) *Message = E.Message();
      return E.ErrorCode();
    }
    return 0;
  }

  // Browses D under a grid's window of ten records.
  void CheckWindow(TDatasetAccess& D, bool RowCounts);

  std::vector<std::unique_ptr<TDatasetAccess>> Datasets;
};

// Every column type reads back as stored, through a query with a parameter:
// exact 64-bit integers, decimals, binary values with their own length,
// dates and times in the framework's formats, NULLs.
TEST_F(DatasetTest, EveryColumnTypeReadsThroughItsField) {
  Run("create table every (id integer primary key, ti tinyint, si smallint, i integer, bi bigint, "
      "dc decimal(10,2), db double, c char(5), vc varchar(20), lvc long varchar, bn binary(16), lbn long binary, "
      "d date, t time, ts timestamp, b bit)");
  Run("insert into every values (1, 200, -32768, -2147483648, 9007199254740993, 12345.67, 0.1, 'ab', "
      "'var text', 'a long text', x'010203', x'00ff00', '2024-02-29', '13:45:56.789', "
      "'1999-12-31 23:59:59.123', 1)");
  Run("insert into every (id) values (2)");
  auto& D = NewDataset("select * from every where id = :id");
  ASSERT_EQ(D.ParamsCount(), 1);
  D.ParamByName("id")->SetAsInteger(1);
  D.Open();
  ASSERT_FALSE(D.IsEmpty());
  EXPECT_EQ(D.FieldByName("ti")->AsInteger(), 200);
  EXPECT_EQ(D.FieldByName("si")->AsInteger(), -32768);
  EXPECT_EQ(D.FieldByName("i")->AsInteger(), -2147483648);
  auto* Big = dynamic_cast<vcl::TLargeintField*>(D.FieldByName("bi"));
  ASSERT_NE(Big, nullptr);
  EXPECT_EQ(Big->AsLargeInt(), 9007199254740993LL);
  EXPECT_DOUBLE_EQ(D.FieldByName("dc")->AsFloat(), 12345.67);
  EXPECT_DOUBLE_EQ(D.FieldByName("db")->AsFloat(), 0.1);
  EXPECT_EQ(D.FieldByName("c")->AsString(), "ab");
  EXPECT_EQ(D.FieldByName("vc")->AsString(), "var text");
  EXPECT_EQ(D.FieldByName("vc")->Size(), 20);
  EXPECT_FALSE(D.FieldByName("lvc")->IsNull());
  EXPECT_EQ(D.FieldByName("lvc")->DataType(), vcl::ftMemo);
  EXPECT_EQ(D.FieldByName("lbn")->DataType(), vcl::ftBlob);
  EXPECT_EQ(D.FieldByName("bn")->AsString(), std::string("\1\2\3", 3));
  EXPECT_EQ(D.FieldByName("d")->AsDateTime().Val, vcl::EncodeDate(2024, 2, 29).Val);
  EXPECT_EQ(vcl::DateTimeToTimeStamp(D.FieldByName("t")->AsDateTime()).Time, ((13 * 60 + 45) * 60 + 56) * 1000 + 789);
  const vcl::TTimeStamp Ts = vcl::DateTimeToTimeStamp(D.FieldByName("ts")->AsDateTime());
  EXPECT_EQ(Ts.Date, vcl::DateTimeToTimeStamp(vcl::EncodeDate(1999, 12, 31)).Date);
  EXPECT_EQ(Ts.Time, ((23 * 60 + 59) * 60 + 59) * 1000 + 123);
  EXPECT_TRUE(D.FieldByName("b")->AsBoolean());

  D.Close();
  D.ParamByName("id")->SetAsInteger(2);
  D.Open();
  for (int32_t I = 1; I < D.FieldCount(); ++I) EXPECT_TRUE(D.Fields(I)->IsNull()) << D.Fields(I)->FieldName();
  EXPECT_TRUE(vcl::VarIsNull(D.FieldByName("bi")->Value()));
}

// Each column read into its field and written back gives the row's bytes
// again (dates, times, a 3-byte binary value keeping its length), and a
// date-time field that is no date writes the zero structure.
TEST_F(DatasetTest, ValuesWrittenBackUnchangedKeepTheRowBytes) {
  Run("create table rt (i integer, bi bigint, db double, vc varchar(8), bn binary(16), d date, t time, "
      "ts timestamp, b bit)");
  Run("insert into rt values (7, -5, 2.5, 'abc', x'0a0b0c', '2001-01-01', '00:00:01', '1970-06-15 12:00:00.5', 1)");
  auto& D = NewDataset("select * from rt");
  D.Open();
  const vdb::TVantorFieldDefs* Defs = D.Statement()->FieldDefs();
  for (int32_t I = 0; I < Defs->Count(); ++I) {
    const vdb::TVantorFieldDef* Def = Defs->Items(I);
    const uint8_t* Row = D.ActiveBuffer() + Def->Offset;
    std::vector<uint8_t> Field(static_cast<size_t>(D.Fields(I)->DataSize()) + 8, 0);
    std::vector<uint8_t> Back(static_cast<size_t>(Def->Size), 0xEE);
    if (Def->FieldType == vdb::vtString) Back.back() = 0;  // the terminator's place is left alone
    D.RecBufToField(Def, Row, Field.data());
    D.FieldToRecBuf(Def, Back.data(), Field.data());
    EXPECT_EQ(0, std::memcmp(Back.data(), Row, static_cast<size_t>(Def->Size))) << Def->Name;
  }
  EXPECT_EQ(D.FieldByName("bn")->AsString().size(), 3u);
  const vdb::TVantorFieldDef* Ts = Defs->Items(7);
  std::vector<uint8_t> Out(static_cast<size_t>(Ts->Size), 0xEE);
  const double NoDate = 0;
  EXPECT_NO_THROW(D.FieldToRecBuf(Ts, Out.data(), &NoDate));
  EXPECT_EQ(Out, std::vector<uint8_t>(Out.size(), 0));
}

// The record buffer: the row, the calculated fields, one 4-byte blob-cache
// slot per blob field, the 8-byte bookmark, then the indicators.
TEST_F(DatasetTest, RecordLayoutFollowsTheStatementsRow) {
  Run("create table lay (a integer, b varchar(10), m long varchar, c double)");
  auto& D = NewDataset("select a, b, m, c from lay");
  D.Open();
  const vdb::TVantorSQL& S = *D.Statement();
  const vdb::TVantorFieldDefs* Defs = S.FieldDefs();
  EXPECT_EQ(Defs->Items(0)->Offset, 0);
  EXPECT_EQ(Defs->Items(1)->Offset, 4);
  EXPECT_EQ(Defs->Items(2)->Offset, 15);
  EXPECT_EQ(Defs->Items(3)->Offset, 15 + Defs->Items(2)->Size);
  EXPECT_EQ(S.RecordSize(), 15 + Defs->Items(2)->Size + 8);
  EXPECT_EQ(S.IndicatorSize(), 8);
  EXPECT_EQ(D.BlobCacheOffset(), S.RecordSize());
  EXPECT_EQ(D.BookmarkOffset(), D.BlobCacheOffset() + 4);
  EXPECT_EQ(D.IndicatorOffset(), D.BookmarkOffset() + 8);
  EXPECT_EQ(D.RecordBufferSize(), D.IndicatorOffset() + 8);
  EXPECT_EQ(D.BookmarkSize(), 8);
  EXPECT_EQ(D.FieldByName("b")->DataType(), vcl::ftString);
}

// Browsing 60 rows (more than a fetch block and a buffer ring): Last, Prior,
// RecNo, SetRecNo, RecordCount and bookmarks, all by the server's row
// numbers.
TEST_F(DatasetTest, BrowsesByRowNumbersAndBookmarks) {
  auto& D = NewDataset("select id, v, s from n order by id");
  D.Open();
  EXPECT_EQ(D.RecordCount(), 60);
  EXPECT_EQ(D.RecNo(), 1);
  EXPECT_EQ(D.FieldByName("s")->AsString(), "row 1");
  D.Last();
  EXPECT_TRUE(D.Eof());
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 60);
  EXPECT_EQ(D.RecNo(), 60);
  D.Prior();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 59);
  EXPECT_EQ(D.RecNo(), 59);
  D.SetRecNo(30);
  EXPECT_EQ(D.FieldByName("v")->AsInteger(), 300);
  EXPECT_EQ(D.RecNo(), 30);
  const vcl::TBookmark At30 = D.GetBookmark();
  D.First();
  int32_t Seen = 0;
  while (!D.Eof()) {
    ++Seen;
    EXPECT_EQ(D.FieldByName("id")->AsInteger(), Seen);
    D.Next();
  }
  EXPECT_EQ(Seen, 60);
  const vcl::TBookmark AtEnd = D.GetBookmark();
  EXPECT_TRUE(D.BookmarkValid(At30));
  D.GotoBookmark(At30);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 30);
  EXPECT_EQ(D.CompareBookmarks(At30, AtEnd), -1);
  EXPECT_EQ(D.CompareBookmarks(AtEnd, At30), 1);
  EXPECT_EQ(D.CompareBookmarks(At30, At30), 0);
  EXPECT_EQ(D.CompareBookmarks(vcl::TBookmark(), At30), 1);
  EXPECT_EQ(D.CompareBookmarks(At30, vcl::TBookmark()), -1);
  D.Close();
  EXPECT_EQ(D.CompareBookmarks(At30, AtEnd), 2);
  EXPECT_FALSE(D.BookmarkValid(At30));
}

// A grid's window of ten records over the 60 rows: every record of the
// window holds its own row while the cursor moves forwards, backwards, to
// the end and by row number.
TEST_F(DatasetTest, AWindowOfRecordsFollowsTheCursor) {
  for (const bool RowCounts : {true, false}) {
    SCOPED_TRACE(RowCounts ? "row counts" : "no row counts");
    Session->SetWantRowCounts(RowCounts);
    CheckWindow(NewDataset("select id, s from n order by id"), RowCounts);
  }
}

void DatasetTest::CheckWindow(TDatasetAccess& D, bool RowCounts) {
  vcl::TDataSource Source(nullptr);
  Source.SetDataSet(&D);
  vcl::TDataLink Grid;
  Grid.SetDataSource(&Source);
  Grid.SetBufferCount(10);
  D.Open();
  // The ids the window shows, top to bottom, and the active one.
  auto Window = [&] {
    std::vector<int32_t> Ids;
    const int32_t Active = Grid.ActiveRecord();
    for (int32_t I = 0; I < Grid.RecordCount(); ++I) {
      Grid.SetActiveRecord(I);
      Ids.push_back(D.FieldByName("id")->AsInteger());
      EXPECT_EQ(D.FieldByName("s")->AsString(), "row " + std::to_string(Ids.back()));
    }
    Grid.SetActiveRecord(Active);
    return Ids;
  };
  auto Run = [](int32_t From) {
    std::vector<int32_t> Ids;
    for (int32_t I = From; I < From + 10; ++I) Ids.push_back(I);
    return Ids;
  };
  EXPECT_EQ(Window(), Run(1));
  D.MoveBy(25);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 26);
  EXPECT_EQ(Window(), Run(17));
  D.Last();
  EXPECT_EQ(Window(), Run(51));
  EXPECT_EQ(D.RecNo(), RowCounts ? 60 : -1);
  D.MoveBy(-12);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 48);
  EXPECT_EQ(Window(), Run(48));
  if (RowCounts) {
    D.SetRecNo(5);
  } else {
    D.First();
    D.MoveBy(4);
  }
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 5);
  const std::vector<int32_t> Around = Window();
  EXPECT_EQ(Around.size(), 10u);
  for (size_t I = 1; I < Around.size(); ++I) EXPECT_EQ(Around[I], Around[I - 1] + 1);
  D.Refresh();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 5);
  D.First();
  EXPECT_EQ(Window(), Run(1));
  D.Close();
}

// Without row counts the server numbers rows only from the start: records
// read backwards from the end carry no row number (RecNo -1), yet every
// record is found again by its bookmark, from either end.
TEST_F(DatasetTest, WithoutRowCountsEveryRecordIsFoundAgain) {
  Session->SetWantRowCounts(false);
  auto& D = NewDataset("select id from n order by id");
  D.Open();
  EXPECT_FALSE(D.IsSequenced());
  EXPECT_EQ(D.RecordCount(), -1);
  D.MoveBy(9);
  EXPECT_EQ(D.RecNo(), 10);
  const vcl::TBookmark At10 = D.GetBookmark();
  D.Last();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 60);
  EXPECT_EQ(D.RecNo(), -1);
  const vcl::TBookmark AtLast = D.GetBookmark();
  D.MoveBy(-7);
  const vcl::TBookmark At53 = D.GetBookmark();
  EXPECT_TRUE(D.BookmarkValid(AtLast));
  EXPECT_TRUE(D.BookmarkValid(At10));
  D.GotoBookmark(At10);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 10);
  EXPECT_EQ(D.RecNo(), 10);
  D.Next();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 11);
  EXPECT_EQ(D.RecNo(), 11);
  D.GotoBookmark(At53);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 53);
  D.GotoBookmark(AtLast);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 60);
  D.Prior();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 59);
  D.Refresh();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 59);
  D.GotoBookmark(At10);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 10);
}

// A session that does not keep its connection connects for the dataset and
// disconnects when it closes; disconnecting the session under an open
// dataset closes it, with one pair of disconnect events.
TEST_F(DatasetTest, SessionUseFollowsTheDataset) {
  auto S = NewSession();
  S->SetKeepConnection(false);
  int32_t Before = 0, After = 0;
  S->SetBeforeDisconnect([&](vcl::TObject*) { ++Before; });
  S->SetAfterDisconnect([&](vcl::TObject*) { ++After; });
  auto& D = NewDataset("select id from n", S.get());
  EXPECT_FALSE(S->Connected());
  D.Open();
  EXPECT_TRUE(S->Connected());
  EXPECT_EQ(S->OpenCount(), 1);
  D.Close();
  EXPECT_FALSE(S->Connected());
  EXPECT_EQ(After, 1);

  D.Open();
  S->Close();
  EXPECT_FALSE(D.Active());
  EXPECT_FALSE(D.Prepared());
  EXPECT_FALSE(S->Connected());
  EXPECT_EQ(Before, 2);
  EXPECT_EQ(After, 2);

  // An explicit prepare keeps the connection until UnPrepare.
  D.Prepare();
  D.Open();
  D.Close();
  EXPECT_TRUE(S->Connected());
  EXPECT_TRUE(D.Prepared());
  D.UnPrepare();
  EXPECT_FALSE(S->Connected());
  D.SetSession(nullptr);
  EXPECT_THROW(D.Open(), vdb::EVantorException);
}

// Statements that cannot be prepared: the server's code and text come as a
// dataset error and the session is not left counted; text that is no
// statement is refused before the server sees it.
TEST_F(DatasetTest, FailuresToPrepareLeaveTheSessionUnused) {
  auto& D = NewDataset("select * from no_such_table");
  std::string Message;
  EXPECT_EQ(DatasetErrorCode([&] { D.Open(); }, &Message), -141);
  EXPECT_NE(Message.find("no_such_table"), std::string::npos) << Message;
  EXPECT_FALSE(D.Active());
  EXPECT_FALSE(D.Prepared());
  EXPECT_EQ(Session->OpenCount(), 0);
  EXPECT_EQ(Session->GetDataSetCount(), 0);
  EXPECT_EQ(DatasetErrorCode([&] { D.Prepare(); }), -141);
  EXPECT_EQ(Session->OpenCount(), 0);

  for (const char* Text : {";", " ;; ", ""}) {
    D.SQL()->SetText(Text);
    try {
      D.Open();
      ADD_FAILURE() << "opened '" << Text << "'";
    } catch (const EVantorDatasetError&) {
      ADD_FAILURE() << "sent '" << Text << "' to the server";
    } catch (const vcl::EDatabaseError& E) {
      EXPECT_NE(E.Message().find("No SQL statement available"), std::string::npos) << E.Message();
    }
    EXPECT_EQ(Session->OpenCount(), 0);
  }
  // Trailing semicolons go, blanks before them stay.
  D.SQL()->SetText("select id from n ;; ");
  D.Open();
  EXPECT_EQ(D.Statement()->OpenSQL(), "select id from n ");
}

// ExecSQL runs a change and tells the rows it changed; the statement and
// the session use go afterwards.
TEST_F(DatasetTest, ExecSQLGivesRowsAffected) {
  auto& D = NewDataset("update n set v = -v where id <= :last");
  D.ParamByName("last")->SetAsInteger(25);
  D.ExecSQL();
  EXPECT_EQ(D.RowsAffected(), 25);
  EXPECT_FALSE(D.Prepared());
  EXPECT_EQ(Session->OpenCount(), 0);
  EXPECT_EQ(Value("select count(*) from n where v < 0").AsInteger(), 25);
  D.SQL()->SetText("select id from n");
  D.Open();
  EXPECT_THROW(D.ExecSQL(), vcl::EDatabaseError);
  D.Close();
  D.SQL()->SetText("update n set v = 0 where id = 'x' + ");
  EXPECT_LT(DatasetErrorCode([&] { D.ExecSQL(); }), 0);
  EXPECT_EQ(Session->OpenCount(), 0);
}

// A parameter nobody gave a value is refused instead of being sent as 0; a
// NULL is sent as NULL; a value given once serves every use of the name.
TEST_F(DatasetTest, ParametersWithoutValueAreRefused) {
  Run("insert into n values (0, 0, 'zero')");
  auto& D = NewDataset("delete from n where id = :id or id = :id + 100");
  EXPECT_EQ(D.ParamsCount(), 2);
  try {
    D.ExecSQL();
    ADD_FAILURE() << "executed";
  } catch (const vcl::EDatabaseError& E) {
    EXPECT_NE(E.Message().find("No value for parameter 'id'"), std::string::npos) << E.Message();
  }
  EXPECT_EQ(Value("select count(*) from n where id = 0").AsInteger(), 1);
  EXPECT_EQ(Session->OpenCount(), 0);
  D.ParamByName("id")->Clear();
  D.ExecSQL();
  EXPECT_EQ(D.RowsAffected(), 0);
  D.ParamByName("id")->SetAsInteger(0);
  D.ExecSQL();
  EXPECT_EQ(D.RowsAffected(), 1);

  // Changing the text keeps the values of the names that stay.
  D.SQL()->SetText("select s from n where id = :id and v >= :low");
  EXPECT_EQ(D.ParamByName("id")->AsInteger(), 0);
  D.ParamByName("id")->SetAsInteger(5);
  D.ParamByName("low")->SetAsInteger(0);
  D.Open();
  EXPECT_EQ(D.FieldByName("s")->AsString(), "row 5");
}

// The old value of a column that was NULL is NULL; of any other, the value
// as read.
TEST_F(DatasetTest, OldValuesOfNullColumnsAreNull) {
  Run("update n set s = null where id = 2");
  auto& D = NewDataset("select id, s from n where id in (1, 2) order by id");
  D.Open();
  EXPECT_EQ(D.FieldByName("s")->OldValue().AsString(), "row 1");
  D.Next();
  EXPECT_TRUE(vcl::VarIsNull(D.FieldByName("s")->OldValue()));
  EXPECT_EQ(D.FieldByName("id")->OldValue().AsInteger(), 2);
  // A new record has no old values.
  D.Close();
  D.SetReadOnly(false);
  D.Open();
  D.Insert();
  EXPECT_TRUE(vcl::VarIsNull(D.FieldByName("id")->OldValue()));
  EXPECT_TRUE(vcl::VarIsNull(D.FieldByName("s")->OldValue()));
  D.Cancel();
  EXPECT_EQ(D.FieldByName("id")->OldValue().AsInteger(), 1);
}

// A dataset stored open reopens when its form is read, with its session and
// its parameter values.
TEST_F(DatasetTest, AFormStoredOpenReopensWithItsParameters) {
  std::string Text;
  {
    vcl::TComponent Root(nullptr);
    Root.SetName("Root");
    auto* S = new vdb::TAsaSession(&Root);
    S->SetName("Sess");
    S->SetLoginDatabase(Db);
    S->SetLoginUser("DBA");
    S->SetLoginPassword("SQL");
    S->SetServerType(vdb::stServer);
    auto* D = new TAsaDataset(&Root);
    D->SetName("Query");
    D->SetSession(S);
    D->SQL()->SetText("select s from n where id = :id");
    D->ParamByName("id")->SetAsInteger(42);
    D->Open();
    Text = vcl::ComponentToText(&Root);
  }
  EXPECT_NE(Text.find("Active = True"), std::string::npos) << Text;
  vcl::TComponent Back(nullptr);
  vcl::ReadComponentFromText(Text, &Back);
  auto* D = dynamic_cast<TAsaDataset*>(Back.FindComponent("Query"));
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->Active());
  EXPECT_EQ(D->ParamByName("id")->AsInteger(), 42);
  EXPECT_EQ(D->FieldByName("s")->AsString(), "row 42");
  EXPECT_TRUE(D->ReadOnly());
}

// Components: on the palette page "VantorDB"; the cursor type changes only
// while closed; Resume without a pending result set; read-only by default.
TEST_F(DatasetTest, ComponentProperties) {
  const auto Classes = vcl::PaletteClasses("VantorDB");
  EXPECT_NE(std::find(Classes.begin(), Classes.end(), "TAsaDataset"), Classes.end());
  auto& D = NewDataset("select id from n");
  EXPECT_TRUE(D.ReadOnly());
  EXPECT_TRUE(D.ParamCheck());
  D.SetCursorType(vdb::actNoScroll);
  D.Open();
  EXPECT_FALSE(D.CanModify());
  EXPECT_THROW(D.Edit(), vcl::EDatabaseError);
  EXPECT_NO_THROW(D.SetCursorType(vdb::actNoScroll));
  EXPECT_THROW(D.SetCursorType(vdb::actDefault), vcl::EDatabaseError);
  EXPECT_EQ(D.CursorType(), vdb::actNoScroll);
  EXPECT_THROW(D.SetReadOnly(false), vcl::EDatabaseError);
  try {
    D.Resume();
    ADD_FAILURE() << "resumed";
  } catch (const vcl::EDatabaseError& E) {
    EXPECT_NE(E.Message().find("The Stored Procedure has completed"), std::string::npos);
  }
  D.Close();
  D.SetReadOnly(false);
  D.Open();
  EXPECT_TRUE(D.CanModify());
  EXPECT_EQ(D.PSGetTableName(), "n");
}

// Records the dataset makes or filters: a new record reads every field as
// NULL with RecNo -1; rows a filter rejects are skipped and the dataset is no
// longer sequenced; repeated column names become unique field names; text
// crosses to the OEM code page through the session.
TEST_F(DatasetTest, NewFilteredAndNamedRecords) {
  auto& D = NewDataset("select id, v, s from n order by id");
  D.SetReadOnly(false);
  D.Open();
  D.Insert();
  for (int32_t I = 0; I < D.FieldCount(); ++I) EXPECT_TRUE(D.Fields(I)->IsNull());
  EXPECT_EQ(D.RecNo(), -1);
  D.FieldByName("id")->SetAsInteger(1);
  EXPECT_THROW(D.Post(), EVantorDatasetError);  // the key exists: refused, still inserting
  EXPECT_EQ(D.State(), vcl::dsInsert);
  D.Cancel();
  EXPECT_EQ(D.RecNo(), 1);
  D.Close();

  D.SetOnFilterRecord([](vcl::TDataSet* DataSet, bool& Accept) {
    Accept = DataSet->FieldByName("id")->AsInteger() % 7 == 0;
  });
  D.SetFiltered(true);
  D.Open();
  EXPECT_FALSE(D.IsSequenced());
  EXPECT_EQ(D.RecordCount(), -1);
  std::vector<int32_t> Ids;
  for (; !D.Eof(); D.Next()) Ids.push_back(D.FieldByName("id")->AsInteger());
  EXPECT_EQ(Ids, (std::vector<int32_t>{7, 14, 21, 28, 35, 42, 49, 56}));
  D.Close();
  D.SetFiltered(false);

  D.SQL()->SetText("select id, id, v as id_1, v from n where id = 3");
  D.Open();
  std::vector<std::string> Names;
  D.GetFieldNames(Names);
  ASSERT_EQ(Names.size(), 4u);
  for (size_t I = 0; I < Names.size(); ++I)
    for (size_t J = I + 1; J < Names.size(); ++J) EXPECT_FALSE(vcl::AnsiSameText(Names[I], Names[J]));
  EXPECT_EQ(D.Fields(0)->AsInteger(), 3);
  EXPECT_EQ(D.Fields(1)->AsInteger(), 3);
  EXPECT_EQ(D.Fields(2)->AsInteger(), 30);
  D.Close();

  char Out[4] = {};
  Session->SetOEMConvert(true);
  EXPECT_EQ(D.Translate("\xE9t\xE9", Out, true), 3);
  EXPECT_EQ(std::string(Out), "\x82t\x82");
  Session->SetOEMConvert(false);
}

// A procedure's result sets one after another: Resume opens the next one,
// described anew and read-only; past the last the dataset is closed and
// unprepared and its session use ends.
TEST_F(DatasetTest, ResumeStepsThroughAProceduresResultSets) {
  Run("create procedure p_two(in k integer)\n"
      "begin\n"
      "  select id, s from n where id <= k order by id;\n"
      "  select count(*) as c from n;\n"
      "end");
  auto& D = NewDataset("call p_two(:k)");
  D.SetReadOnly(false);
  D.ParamByName("k")->SetAsInteger(5);
  D.Open();
  EXPECT_TRUE(D.StillInProc());
  std::vector<int32_t> Ids;
  for (; !D.Eof(); D.Next()) Ids.push_back(D.FieldByName("id")->AsInteger());
  EXPECT_EQ(Ids, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  D.Resume();
  ASSERT_TRUE(D.Active());
  ASSERT_EQ(D.FieldCount(), 1);
  EXPECT_EQ(D.FieldByName("c")->AsInteger(), 60);
  EXPECT_FALSE(D.CanModify());
  D.Resume();
  EXPECT_FALSE(D.Active());
  EXPECT_FALSE(D.Prepared());
  EXPECT_EQ(Session->OpenCount(), 0);
  EXPECT_THROW(D.Resume(), vcl::EDatabaseError);
}

// A provider's statement runs on the dataset's session: without a result set
// it answers the rows it changed, with one it hands out the open dataset.
TEST_F(DatasetTest, ProviderStatementsRunOnTheSession) {
  auto& D = NewDataset("select id from n");
  vcl::TParams Params;
  Params.CreateParam(vcl::ftInteger, "low", vcl::ptInput)->SetAsInteger(50);
  EXPECT_EQ(D.PSExecuteStatement("update n set v = 0 where id > :low", &Params), 10);
  std::unique_ptr<vcl::TDataSet> Result;
  D.PSExecuteStatement("select count(*) as c from n where v = 0", nullptr, &Result);
  ASSERT_NE(Result, nullptr);
  EXPECT_TRUE(Result->Active());
  EXPECT_EQ(Result->FieldByName("c")->AsInteger(), 10);
  Result.reset();
  EXPECT_EQ(Session->OpenCount(), 0);
}

// A table dropped between prepare and open: the server's error, and the
// explicit prepare still owns the session use until UnPrepare.
TEST_F(DatasetTest, ATableDroppedAfterPrepareFailsTheOpen) {
  Run("create table gone (x integer)");
  auto& D = NewDataset("select x from gone");
  D.Prepare();
  Run("drop table gone");
  EXPECT_LT(DatasetErrorCode([&] { D.Open(); }), 0);
  EXPECT_FALSE(D.Active());
  EXPECT_EQ(Session->OpenCount(), 1);
  D.UnPrepare();
  EXPECT_EQ(Session->OpenCount(), 0);
}

// A request cancelled from another thread ends the open with the server's
// error; nothing of the dataset stays open.
TEST_F(DatasetTest, ACancelledOpenFails) {
  auto& D = NewDataset(
      "select count(*) from (with recursive r(i) as (select 1 union all select i + 1 from r where i < 100000000) "
      "select i from r)");
  std::atomic<bool> Done{false};
  std::thread Canceller([&] {
    while (!Done.load()) Session->CancelRequest();
  });
  const int32_t Code = DatasetErrorCode([&] { D.Open(); });
  Done = true;
  Canceller.join();
  EXPECT_LT(Code, 0);
  EXPECT_FALSE(D.Active());
  EXPECT_EQ(Session->OpenCount(), 0);
  D.SQL()->SetText("select count(*) from n");
  D.Open();
  EXPECT_EQ(D.Fields(0)->AsInteger(), 60);
}

// The engine stops under an open dataset: the next fetch from the server
// fails with its error (or the session closes the dataset), never with rows
// of something else.
TEST_F(DatasetTest, AStoppedEngineEndsTheDataset) {
  auto& D = NewDataset("select id from n order by id");
  D.Open();
  StopEngine();
  try {
    D.Last();
    ADD_FAILURE() << "read past a stopped engine";
  } catch (const EVantorDatasetError& E) {
    EXPECT_LT(E.ErrorCode(), 0);
  } catch (const vdb::EVantorException& E) {
    EXPECT_LT(E.ErrorCode(), 0);
  }
  D.Close();
  EXPECT_EQ(Session->OpenCount(), 0);
}

// Storage that cannot be read: the server's I/O error reaches the program as
// a dataset error and the session is not left counted.
TEST_F(DatasetTest, UnreadableStorageFailsTheOpen) {
  const std::string File = NewDatabase("faulty.db");
  {
    auto S = NewSession("dblib7.dll", vdb::stServer, File);
    S->Open();
    ASSERT_EQ(0, Exec(*S, "create table t (n integer primary key, pad varchar(2000))"));
    ASSERT_EQ(0, Exec(*S, "insert into t with recursive r(i) as (select 1 union all select i + 1 from r "
                          "where i < 200) select i, hex(randomblob(300)) from r"));
    S->Commit();
  }
  StopEngines();
  vdbtest::FaultScope Faults;
  auto S = NewSession("dblib7.dll", vdb::stServer, File);
  S->Open();
  Faults.Vfs.Target(File);
  Faults.Vfs.FailReads(true);
  auto& D = NewDataset("select sum(length(pad)) from t", S.get());
  EXPECT_EQ(DatasetErrorCode([&] { D.Open(); }), -305);
  EXPECT_FALSE(D.Active());
  EXPECT_EQ(S->OpenCount(), 0);
  Faults.Vfs.FailReads(false);
  D.Open();
  EXPECT_EQ(D.Fields(0)->AsInteger(), 200 * 600);
  D.Close();
  Datasets.clear();
}

}  // namespace
}  // namespace asatest

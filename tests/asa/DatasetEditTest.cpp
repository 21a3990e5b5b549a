// Editing through TAsaDataset on real rows, with a second connection
// changing the same rows: the check when a record goes into edit mode, the
// retry from OnEditError, posts that find their row gone or changed, long
// values changed beyond what the row shows, inserts found again in the
// server's order (SyncInserts, key fields from the catalog), deleting, blob
// values written, posted and cancelled, and refreshing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

namespace asatest {
namespace {

using vdb::EVantorDatasetError;

std::string Hex(const std::string& Bytes) {
  static const char* Digits = "0123456789ABCDEF";
  std::string Text;
  for (unsigned char C : Bytes) {
    Text += Digits[C >> 4];
    Text += Digits[C & 15];
  }
  return Text;
}

constexpr const char* kChanged = "Couldn't perform the edit because another user changed the record";

class TEditDataset : public vdb::TAsaDataset {
 public:
  using TAsaDataset::TAsaDataset;
  // Names of the fields that identify a posted row, sorted.
  std::vector<std::string> KeyFieldNames() const {
    std::vector<std::string> Names;
    for (vcl::TField* F : FKeyFields) Names.push_back(F->FieldName());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
};

class DatasetEditTest : public AsaConnectedTest {
 protected:
  void SetUp() override {
    AsaConnectedTest::SetUp();
    Run("create table n (id integer primary key, v integer, w integer, s varchar(20))");
    Run("insert into n with recursive r(i) as (select 1 union all select i + 1 from r where i < 60) "
        "select i, i * 10, null, 'row ' || i from r");
    Other = NewSession();
    Other->Open();
  }
  void TearDown() override {
    Datasets.clear();
    Other.reset();
    AsaConnectedTest::TearDown();
  }

  // An editable dataset on Session over SQL, open.
  TEditDataset& Open(const std::string& SQL, bool SyncInserts = false) {
    Datasets.push_back(std::make_unique<TEditDataset>(nullptr));
    TEditDataset& D = *Datasets.back();
    D.SetSession(Session.get());
    D.SQL()->SetText(SQL);
    D.SetReadOnly(false);
    D.SetSyncInserts(SyncInserts);
    D.Open();
    return D;
  }

  // The other user's change, committed.
  void OtherRun(const std::string& SQL) {
    ASSERT_EQ(0, Exec(*Other, SQL)) << SQL;
    ASSERT_EQ(0, Exec(*Other, "commit"));
  }

  // What the other user reads: committed values only.
  vcl::Variant OtherValue(const std::string& SQL) {
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(Other.get());
    Q.SetWantExceptions(true);
    if (!Q.OpenRead(SQL, {})) return vcl::Null();
    return Q.GetFieldValue(0);
  }

  std::unique_ptr<vdb::TAsaSession> Other;
  std::vector<std::unique_ptr<TEditDataset>> Datasets;
};

// Each change of the other user to the row shown refuses the edit, also a
// NULL that became 0 (equal data bytes, different indicator) and a row
// deleted meanwhile; the record stays as shown and nothing is written. An
// unchanged row and a change to another row edit as usual.
TEST_F(DatasetEditTest, AnEditOfARowChangedMeanwhileIsRefused) {
  struct Case {
    const char* Change;
    bool Refused;
  };
  const Case Cases[] = {
      {"update n set v = 11 where id = 1", true},
      {"update n set w = 0 where id = 1", true},
      {"update n set s = 'row 1 changed' where id = 1", true},
      {"delete from n where id = 1", true},
      {"update n set v = 21 where id = 2", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Change);
    Run("delete from n where id in (1, 2)");
    Run("insert into n values (1, 10, null, 'row 1'), (2, 20, null, 'row 2')");
    auto& D = Open("select id, v, w, s from n order by id");
    OtherRun(C.Change);
    if (C.Refused) {
      EXPECT_NE(DatabaseErrorOf([&] { D.Edit(); }).find(kChanged), std::string::npos);
      EXPECT_EQ(D.State(), vcl::dsBrowse);
      EXPECT_EQ(D.FieldByName("v")->AsInteger(), 10);
      EXPECT_TRUE(D.FieldByName("w")->IsNull());
    } else {
      D.Edit();
      D.FieldByName("v")->SetAsInteger(12);
      D.Post();
      EXPECT_EQ(OtherValue("select v from n where id = 1").AsInteger(), 12);
    }
    D.Close();
  }
}

// The second user's edit after the first one's post is refused once; a retry
// from OnEditError edits the values the dataset shows (BeforeEdit ran once)
// and its post overwrites the first user's change.
TEST_F(DatasetEditTest, ARetryFromOnEditErrorOverwrites) {
  auto& First = Open("select id, v, s from n order by id");
  auto& Second = Open("select id, v, s from n order by id");
  First.Edit();
  First.FieldByName("v")->SetAsInteger(111);
  First.Post();
  EXPECT_EQ(OtherValue("select v from n where id = 1").AsInteger(), 111);

  EXPECT_NE(DatabaseErrorOf([&] { Second.Edit(); }).find(kChanged), std::string::npos);

  int BeforeEdits = 0, Errors = 0;
  Second.BeforeEdit = [&](vcl::TDataSet*) { ++BeforeEdits; };
  Second.OnEditError = [&](vcl::TDataSet*, vcl::EDatabaseError&, vcl::TDataAction& Action) {
    ++Errors;
    Action = vcl::daRetry;
  };
  Second.Edit();
  EXPECT_EQ(BeforeEdits, 1);
  EXPECT_EQ(Errors, 1);
  ASSERT_EQ(Second.State(), vcl::dsEdit);
  EXPECT_EQ(Second.FieldByName("v")->AsInteger(), 10);
  Second.FieldByName("s")->SetAsString("second");
  Second.Post();
  EXPECT_EQ(OtherValue("select v from n where id = 1").AsInteger(), 10);
  EXPECT_EQ(OtherValue("select s from n where id = 1").AsString(), "second");
  EXPECT_EQ(Second.FieldByName("v")->AsInteger(), 10);
}

// A row the other user deletes or changes between Edit and Post: the post
// is refused with the edit check's error, the record keeps its values in
// edit mode, and nothing is written or brought back. After a retry (no
// check) the update's row count still tells that the row is gone.
TEST_F(DatasetEditTest, APostWhoseRowWentAwayOrChangedIsRefused) {
  auto& D = Open("select id, v, s from n order by id");
  D.Edit();
  D.FieldByName("v")->SetAsInteger(99);
  OtherRun("delete from n where id = 1");
  EXPECT_NE(DatabaseErrorOf([&] { D.Post(); }).find(kChanged), std::string::npos);
  EXPECT_EQ(D.State(), vcl::dsEdit);
  EXPECT_EQ(D.FieldByName("v")->AsInteger(), 99);
  D.Cancel();
  EXPECT_EQ(OtherValue("select count(*) from n where id = 1").AsInteger(), 0);
  EXPECT_EQ(OtherValue("select count(*) from n where v = 99").AsInteger(), 0);

  // Changed meanwhile: the post would overwrite a value the user never saw.
  D.Refresh();
  D.First();
  ASSERT_EQ(D.FieldByName("id")->AsInteger(), 2);
  D.Edit();
  D.FieldByName("s")->SetAsString("mine");
  OtherRun("update n set v = 21 where id = 2");
  EXPECT_NE(DatabaseErrorOf([&] { D.Post(); }).find(kChanged), std::string::npos);
  D.Cancel();
  EXPECT_EQ(OtherValue("select s from n where id = 2").AsString(), "row 2");
  EXPECT_EQ(D.FieldByName("v")->AsInteger(), 21);

  // A retried edit of a row that was already gone does no check; the
  // update's row count tells that it reached no row.
  OtherRun("delete from n where id = 2");
  D.OnEditError = [](vcl::TDataSet*, vcl::EDatabaseError&, vcl::TDataAction& Action) { Action = vcl::daRetry; };
  D.Edit();
  ASSERT_EQ(D.State(), vcl::dsEdit);
  D.FieldByName("s")->SetAsString("mine");
  EXPECT_NE(DatabaseErrorOf([&] { D.Post(); }).find(kChanged), std::string::npos);
  D.Cancel();
  EXPECT_EQ(OtherValue("select count(*) from n where s = 'mine'").AsInteger(), 0);
  EXPECT_EQ(OtherValue("select count(*) from n where id = 2").AsInteger(), 0);
}

// A long value changed by the other user beyond the prefix the row holds
// (same length, so the row's bytes and indicators are equal): a post that
// writes the value is refused; a post that does not write it updates the
// other columns and the other user's value survives.
TEST_F(DatasetEditTest, ALongValueChangedBeyondItsPrefixIsNotOverwritten) {
  const std::string Mine(100, 'a');
  std::string Theirs = Mine;
  Theirs[50] = 'b';
  Run("create table m (id integer primary key, v integer, memo long varchar)");
  Run("insert into m values (1, 1, '" + Mine + "'), (2, 2, '" + Mine + "')");
  auto& D = Open("select id, v, memo from m order by id");

  D.Edit();
  OtherRun("update m set memo = '" + Theirs + "' where id = 1");
  D.FieldByName("memo")->SetAsString("written here");
  EXPECT_NE(DatabaseErrorOf([&] { D.Post(); }).find(kChanged), std::string::npos);
  EXPECT_EQ(D.State(), vcl::dsEdit);
  D.Cancel();
  EXPECT_EQ(OtherValue("select memo from m where id = 1").AsString(), Theirs);

  D.Next();
  D.Edit();
  OtherRun("update m set memo = '" + Theirs + "' where id = 2");
  D.FieldByName("v")->SetAsInteger(20);
  D.Post();
  EXPECT_EQ(OtherValue("select v from m where id = 2").AsInteger(), 20);
  EXPECT_EQ(OtherValue("select memo from m where id = 2").AsString(), Theirs);
}

// An appended row in a query ordered by another column: without SyncInserts
// the dataset goes to the end of the reopened result; with it, to the new
// row wherever the server sorts it (also for a row inserted in the middle).
TEST_F(DatasetEditTest, SyncInsertsFindsTheNewRowInTheServersOrder) {
  for (bool Sync : {false, true}) {
    SCOPED_TRACE(Sync ? "SyncInserts" : "no SyncInserts");
    Run("delete from n where id >= 100");
    auto& D = Open("select id, v, s from n order by s", Sync);
    EXPECT_EQ(D.KeyFieldNames(), Sync ? std::vector<std::string>{"id"} : std::vector<std::string>{});
    D.Append();
    D.FieldByName("id")->SetAsInteger(100);
    D.FieldByName("s")->SetAsString("aaa");  // sorts first
    D.Post();
    EXPECT_EQ(D.RecordCount(), 61);
    if (Sync) {
      EXPECT_EQ(D.FieldByName("id")->AsInteger(), 100);
      EXPECT_EQ(D.RecNo(), 1);
    } else {
      EXPECT_EQ(D.FieldByName("s")->AsString(), "row 9");
      EXPECT_EQ(D.RecNo(), 61);
    }
    D.MoveBy(20);
    D.Insert();
    D.FieldByName("id")->SetAsInteger(101);
    D.FieldByName("s")->SetAsString("row 45b");
    D.Post();
    if (Sync) {
      EXPECT_EQ(D.FieldByName("id")->AsInteger(), 101);
    }
    EXPECT_EQ(OtherValue("select count(*) from n where id in (100, 101)").AsInteger(), 2);
    D.Close();
  }
}

// The key fields come from the table's primary key, every column of it
// (owner-qualified or not); a new line of an order is found by both. A table
// without a primary key makes every field a key field, and a row with NULLs
// is still found.
TEST_F(DatasetEditTest, KeyFieldsAreThePrimaryKeyColumns) {
  Run("create table order_lines (order_id integer not null, line_no smallint not null, qty integer not null, "
      "primary key (order_id, line_no))");
  Run("insert into order_lines values (1001, 1, 5), (1001, 2, 5), (1002, 1, 5), (1002, 2, 7)");
  for (const char* SQL : {"select * from order_lines order by qty", "select * from DBA.order_lines order by qty",
                          "select * from dba.order_lines order by qty"}) {
    SCOPED_TRACE(SQL);
    Run("delete from order_lines where order_id = 1003");
    auto& D = Open(SQL, true);
    EXPECT_EQ(D.KeyFieldNames(), (std::vector<std::string>{"line_no", "order_id"}));
    D.Append();
    D.FieldByName("order_id")->SetAsInteger(1003);
    D.FieldByName("line_no")->SetAsInteger(1);
    D.FieldByName("qty")->SetAsInteger(5);
    D.Post();
    EXPECT_EQ(D.FieldByName("order_id")->AsInteger(), 1003);
    EXPECT_EQ(D.FieldByName("line_no")->AsInteger(), 1);
    D.Close();
  }

  Run("create table loose (a integer, b varchar(10))");
  Run("insert into loose values (1, 'x'), (2, 'y'), (3, 'z')");
  auto& D = Open("select a, b from loose order by a desc", true);
  EXPECT_EQ(D.KeyFieldNames(), (std::vector<std::string>{"a", "b"}));
  D.Append();
  D.FieldByName("b")->SetAsString("nul");
  D.Post();
  EXPECT_EQ(D.FieldByName("b")->AsString(), "nul");
  EXPECT_TRUE(D.FieldByName("a")->IsNull());
}

// Deleting in the middle shows the next row at the same row number; the
// last row leaves the dataset on the new last row; a row the other user
// deleted first is not reported as deleted.
TEST_F(DatasetEditTest, DeleteInTheMiddleAndAtTheEnd) {
  auto& D = Open("select id, v, s from n order by id");
  D.SetRecNo(30);
  D.Delete();
  EXPECT_EQ(D.RecNo(), 30);
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 31);
  EXPECT_EQ(D.RecordCount(), 59);
  D.Last();
  D.Delete();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 59);
  EXPECT_EQ(OtherValue("select count(*) from n").AsInteger(), 58);

  D.First();
  OtherRun("delete from n where id = 1");
  EXPECT_NE(DatabaseErrorOf([&] { D.Delete(); }).find(kChanged), std::string::npos);
  EXPECT_EQ(OtherValue("select count(*) from n").AsInteger(), 57);
}

// Without row counts the records read backwards from the end are numbered
// from there: an edit, a post and a delete near the end find their rows, and
// the dataset comes back to the same place.
TEST_F(DatasetEditTest, WithoutRowCountsRecordsNearTheEndEditAndDelete) {
  Session->SetWantRowCounts(false);
  auto& D = Open("select id, v, s from n order by id");
  D.Last();
  D.MoveBy(-2);
  ASSERT_EQ(D.FieldByName("id")->AsInteger(), 58);
  D.Edit();
  D.FieldByName("v")->SetAsInteger(5800);
  D.Post();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 58);
  EXPECT_EQ(D.FieldByName("v")->AsInteger(), 5800);
  EXPECT_EQ(OtherValue("select v from n where id = 58").AsInteger(), 5800);
  EXPECT_EQ(OtherValue("select count(*) from n where v <> id * 10").AsInteger(), 1);

  D.Last();
  D.Delete();
  EXPECT_EQ(OtherValue("select count(*) from n").AsInteger(), 59);
  EXPECT_EQ(OtherValue("select count(*) from n where id = 60").AsInteger(), 0);
  D.Last();
  EXPECT_EQ(D.FieldByName("id")->AsInteger(), 59);
  D.Edit();
  D.FieldByName("s")->SetAsString("last");
  D.Post();
  EXPECT_EQ(OtherValue("select s from n where id = 59").AsString(), "last");
  EXPECT_EQ(D.FieldByName("s")->AsString(), "last");
}

// Blob values written through a field's stream are posted with the record
// (edit and insert), survive the dataset reading other records before the
// post, and are discarded by Cancel.
TEST_F(DatasetEditTest, BlobValuesArePostedWithTheRecordOrDiscarded) {
  Run("create table b (id integer primary key, memo long varchar, data long binary)");
  Run("insert into b values (1, 'one', x'01'), (2, 'two', x'02'), (3, 'three', x'03')");
  std::string Bytes(70000, '\0');
  for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<char>(I * 31 + I / 251);
  auto& D = Open("select id, memo, data from b order by id");

  D.Edit();
  {
    std::unique_ptr<vcl::TStream> S = D.CreateBlobStream(D.FieldByName("data"), vcl::bmWrite);
    S->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  }
  // A grid attaching meanwhile reads the records after this one.
  vcl::TDataSource Source(nullptr);
  Source.SetDataSet(&D);
  vcl::TDataLink Grid;
  Grid.SetDataSource(&Source);
  Grid.SetBufferCount(3);
  D.Post();
  EXPECT_EQ(OtherValue("select length(data) from b where id = 1").AsInteger(), 70000);
  EXPECT_TRUE(OtherValue("select hex(data) from b where id = 1").AsString() == Hex(Bytes));
  EXPECT_TRUE(D.FieldByName("data")->AsString() == Bytes);

  D.Append();
  D.FieldByName("id")->SetAsInteger(4);
  D.FieldByName("memo")->SetAsString("four, written through a stream");
  D.Post();
  EXPECT_EQ(OtherValue("select memo from b where id = 4").AsString(), "four, written through a stream");

  D.First();
  D.Edit();
  D.FieldByName("memo")->SetAsString("never posted");
  D.Cancel();
  EXPECT_EQ(D.FieldByName("memo")->AsString(), "one");
  EXPECT_FALSE(static_cast<vcl::TBlobField*>(D.FieldByName("memo"))->Modified());
  EXPECT_FALSE(D.Statement()->BlobManager()->BlobByName("memo")->Modified());
  D.Edit();
  D.FieldByName("id")->SetAsInteger(1);
  D.Post();
  EXPECT_EQ(OtherValue("select memo from b where id = 1").AsString(), "one");
}

// Refresh shows the other user's rows; while a procedure still has result
// sets it is refused.
TEST_F(DatasetEditTest, RefreshShowsTheServersRows) {
  auto& D = Open("select id, v, s from n order by id");
  D.SetRecNo(5);
  OtherRun("update n set v = 55 where id = 5");
  OtherRun("delete from n where id = 60");
  D.Refresh();
  EXPECT_EQ(D.RecNo(), 5);
  EXPECT_EQ(D.FieldByName("v")->AsInteger(), 55);
  EXPECT_EQ(D.RecordCount(), 59);

  Run("create procedure p_two()\nbegin\n  select id from n where id < 3;\n  select count(*) as c from n;\nend");
  auto& P = Open("call p_two()");
  ASSERT_TRUE(P.StillInProc());
  EXPECT_EQ(DatabaseErrorOf([&] { P.Refresh(); }), "Cannot perform this operation on a Stored Procedure");
}

}  // namespace
}  // namespace asatest

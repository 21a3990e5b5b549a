// Editing: the framework's sequences around the descendant's Internal...
// steps, checked operations and their error events, blob fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DbTestUtil.h"
#include "db/DB.IndexDefs.h"
#include "db/DB.Params.h"
#include "db/DB.UpdateError.h"
#include "rtl/Streams.h"

namespace {

using namespace vcl;
using dbtest::DatabaseErrorOf;
using dbtest::TLinkedPeople;
using dbtest::TMemDataSet;

// Returns First..Last inclusive. Range(1, 20) is the ID list of a fresh 20-row people table, where
// row n holds ID n + 1.
std::vector<int32_t> Range(int32_t First, int32_t Last) {
  std::vector<int32_t> Ids;
  for (int32_t I = First; I <= Last; ++I) Ids.push_back(I);
  return Ids;
}

// Records the events of a dataset in order.
struct TEventLog {
  // Event names in firing order. The handlers capture this, so the log must stay alive as long as
  // the dataset can still fire them.
  std::vector<std::string> Events;
  explicit TEventLog(TDataSet& D) {
    // Builds one handler per event. The inner lambda keeps the name pointer, which stays valid
    // because every name is a string literal.
    auto Log = [this](const char* Name) { return [this, Name](TDataSet*) { Events.push_back(Name); }; };
    D.BeforeEdit = Log("BeforeEdit");
    D.AfterEdit = Log("AfterEdit");
    D.BeforeInsert = Log("BeforeInsert");
    D.AfterInsert = Log("AfterInsert");
    D.OnNewRecord = Log("OnNewRecord");
    D.BeforePost = Log("BeforePost");
    D.AfterPost = Log("AfterPost");
    D.BeforeCancel = Log("BeforeCancel");
    D.AfterCancel = Log("AfterCancel");
    D.BeforeDelete = Log("BeforeDelete");
    D.AfterDelete = Log("AfterDelete");
    D.BeforeScroll = Log("BeforeScroll");
    D.AfterScroll = Log("AfterScroll");
  }
};

// MoveBy(7) lands on row 7, ID 8. The link sees the edit state, and Modified turns on with the
// first field write, which sends one record change. Post writes row 7 and returns to browse.
TEST(DataSetEditTest, EditAndPostWriteTheActiveRecord) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.MoveBy(7);
  TEventLog Log(P.DataSet);
  P.DataSet.Edit();
  EXPECT_EQ(P.DataSet.State(), dsEdit);
  EXPECT_TRUE(P.Link.Editing());
  EXPECT_FALSE(P.DataSet.Modified());
  P.DataSet.FieldByName("NAME")->SetAsString("renamed");
  EXPECT_TRUE(P.DataSet.Modified());
  EXPECT_EQ(P.Link.RecordChanges, 1);
  P.DataSet.Post();
  EXPECT_EQ(P.DataSet.State(), dsBrowse);
  EXPECT_FALSE(P.Link.Editing());
  EXPECT_EQ(P.DataSet.RowName(7), "renamed");
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 8);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));

  // Cancel drops the change; posting outside the edit states is refused.
  P.DataSet.Edit();
  P.DataSet.FieldByName("NAME")->SetAsString("dropped");
  P.DataSet.Cancel();
  EXPECT_EQ(P.DataSet.FieldByName("NAME")->AsString(), "renamed");
  EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.Post(); }), "Dataset not in edit or insert mode");
  EXPECT_EQ(P.DataSet.State(), dsBrowse);
}

// Scrolling away posts a modified record, so row 0 keeps "kept". An unmodified edit is cancelled
// instead, and PostCalls does not grow.
TEST(DataSetEditTest, ScrollingPostsAModifiedRecordAndCancelsAnUnmodifiedOne) {
  TLinkedPeople P(5);
  P.DataSet.Open();
  P.DataSet.Edit();
  P.DataSet.FieldByName("NAME")->SetAsString("kept");
  P.DataSet.Next();
  EXPECT_EQ(P.DataSet.RowName(0), "kept");
  P.DataSet.Edit();
  const int32_t Posts = P.DataSet.PostCalls;
  P.DataSet.Next();
  EXPECT_EQ(P.DataSet.PostCalls, Posts);
  EXPECT_EQ(P.DataSet.State(), dsBrowse);
}

// The descendant's edit step fails Failures times, and the handler picks the action each time.
// Retry calls the step again (2 failures plus 1 success make 3 calls) and ends in dsEdit. Fail
// rethrows the database error, abort raises EAbort, and BeforeEdit fires once in every case.
TEST(DataSetEditTest, EditErrorsAreHandledByTheEditErrorEvent) {
  struct Case {
    TDataAction Action;
    int32_t Failures;
    bool Raises;       // an EDatabaseError comes out
    bool Aborts;       // EAbort comes out
    int32_t EditCalls;
  } Cases[] = {
      {daRetry, 2, false, false, 3},
      {daFail, 1, true, false, 1},
      {daAbort, 1, false, true, 1},
  };
  for (const Case& C : Cases) {
    TLinkedPeople P(5);
    P.DataSet.Open();
    int32_t BeforeEdit = 0, Handled = 0;
    P.DataSet.BeforeEdit = [&](TDataSet*) { ++BeforeEdit; };
    P.DataSet.OnEditError = [&](TDataSet*, EDatabaseError& E, TDataAction& Action) {
      EXPECT_EQ(E.Message(), "changed by another user");
      ++Handled;
      Action = C.Action;
    };
    P.DataSet.FailEdits = C.Failures;
    bool Raised = false, Aborted = false;
    try {
      P.DataSet.Edit();
    } catch (const EAbort&) {
      Aborted = true;
    } catch (const EDatabaseError&) {
      Raised = true;
    }
    EXPECT_EQ(Raised, C.Raises);
    EXPECT_EQ(Aborted, C.Aborts);
    EXPECT_EQ(P.DataSet.EditCalls, C.EditCalls);
    EXPECT_EQ(BeforeEdit, 1);
    EXPECT_EQ(Handled, C.Failures);
    EXPECT_EQ(P.DataSet.State(), C.Raises || C.Aborts ? dsBrowse : dsEdit);
  }
}

// Only an EDatabaseError is passed to the error event. A conversion error from the delete step
// goes straight out and all 5 rows stay.
TEST(DataSetEditTest, OtherExceptionsPassTheErrorEvent) {
  TLinkedPeople P(5);
  P.DataSet.Open();
  bool Handled = false;
  P.DataSet.OnDeleteError = [&](TDataSet*, EDatabaseError&, TDataAction&) { Handled = true; };
  P.DataSet.FailDeleteWith = "convert";
  EXPECT_THROW(P.DataSet.Delete(), EConvertError);
  EXPECT_FALSE(Handled);
  EXPECT_EQ(P.DataSet.RowCount(), 5u);
}

// Row 6 is active while MoveCursorTo sends the descendant's cursor to row 15. Delete still removes
// ID 7, the record at row 6, so it seeks the active record first.
TEST(DataSetEditTest, DeleteAndCancelWorkOnTheActiveRecordWhereverTheCursorWent) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.MoveBy(8);
  P.DataSet.MoveBy(-2);  // row 6, in the middle of a ring of five
  TEventLog Log(P.DataSet);
  P.DataSet.MoveCursorTo(15);  // a search went elsewhere
  P.DataSet.Delete();
  EXPECT_EQ(P.DataSet.Ids(), [] {
    auto Ids = Range(1, 20);
    Ids.erase(Ids.begin() + 6);
    return Ids;
  }());
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 8);  // the next row took its place
  // Delete's scroll events nest inside its pair: BeforeScroll follows BeforeDelete, and
  // AfterScroll follows AfterDelete.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));

  P.DataSet.Edit();
  P.DataSet.MoveCursorTo(2);
  P.DataSet.Cancel();
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 8);
  // CancelRow is the row the cancel step was run on: still the active row 6, not row 2 where the
  // cursor was moved.
  EXPECT_EQ(P.DataSet.CancelRow, 6);
}

// Insert at row 4 gives a blank buffer flagged bfInserted whose bookmark is row 4, and it has no
// RecNo yet. Posting puts ID 100 at index 4 and shifts ID 5 to index 5. OnNewRecord fires between
// BeforeScroll and AfterInsert.
TEST(DataSetEditTest, InsertCarriesItsNeighboursBookmarkAndAppendTheEndFlag) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.MoveBy(4);
  TEventLog Log(P.DataSet);
  P.DataSet.Insert();
  EXPECT_EQ(P.DataSet.State(), dsInsert);
  EXPECT_EQ(P.DataSet.ActiveBookmarkFlag(), bfInserted);
  EXPECT_EQ(P.DataSet.ActiveBookmarkRow(), 4);  // the record it goes before
  EXPECT_TRUE(P.DataSet.FieldByName("ID")->IsNull());
  EXPECT_EQ(P.DataSet.RecNo(), -1);
  P.DataSet.FieldByName("ID")->SetAsInteger(100);
  P.DataSet.Post();
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 100);
  EXPECT_EQ(P.DataSet.Ids()[4], 100);
  EXPECT_EQ(P.DataSet.Ids()[5], 5);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                                  "AfterScroll", "BeforePost", "AfterPost"}));

  P.DataSet.Append();
  EXPECT_EQ(P.DataSet.ActiveBookmarkFlag(), bfEOF);
  EXPECT_EQ(P.DataSet.ActiveRecord(), 4);  // the last rows fill the ring before it
  P.DataSet.FieldByName("ID")->SetAsInteger(200);
  P.DataSet.Post();
  EXPECT_EQ(P.DataSet.Ids().back(), 200);
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 200);

  // An insert cancelled leaves nothing behind.
  P.DataSet.First();
  P.DataSet.Insert();
  P.DataSet.Cancel();
  // The table now holds 20 rows plus the two that were posted; the cancelled insert added none and
  // returns to ID 1.
  EXPECT_EQ(P.DataSet.RowCount(), 22u);
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 1);
}

// For both rows, growing to eight buffers during the insert must fill the seven other buffers with
// rows 0..6 in order and keep the insert's bookmark.
TEST(DataSetEditTest, ARingGrowingDuringAnInsertReadsTheRowsAfterIt) {
  // The cursor stays on the last row read (row 4); the insert shifts the
  // buffers after the active one, or pushes the last one out of the ring.
  for (int32_t Row : {1, 4}) {
    TLinkedPeople P(20);
    P.DataSet.Open();
    P.DataSet.MoveBy(Row);
    P.DataSet.Insert();
    dbtest::TCountingLink Grid;
    Grid.SetBufferCount(8);
    Grid.SetDataSource(&P.Source);
    std::vector<int32_t> Rows;
    for (int32_t I = 0; I < P.DataSet.BufferedRecordCount(); ++I)
      if (I != P.DataSet.ActiveRecord()) Rows.push_back(P.DataSet.BufferRow(I));
    EXPECT_EQ(Rows, Range(0, 6)) << Row;
    EXPECT_EQ(P.DataSet.ActiveBookmarkRow(), Row);
    P.DataSet.FieldByName("ID")->SetAsInteger(100);
    P.DataSet.Post();
    EXPECT_EQ(P.DataSet.Ids()[static_cast<size_t>(Row)], 100);
    // IDs are the row number plus one, so this is the displaced row Row, now right after the new
    // ID 100.
    EXPECT_EQ(P.DataSet.Ids()[static_cast<size_t>(Row) + 1], Row + 1);
    Grid.SetDataSource(nullptr);
  }
}

// A required ID left null makes Post raise a message naming the dataset and field. The record
// stays in insert mode with its values, and nothing is written, so the table still has 2 rows.
TEST(DataSetEditTest, AFailedPostKeepsTheRecordForTheNextTry) {
  TMemDataSet DataSet;
  DataSet.SetName("People");
  dbtest::FillPeople(DataSet, 2);
  DataSet.Open();
  DataSet.FieldByName("ID")->SetRequired(true);
  DataSet.Append();
  DataSet.FieldByName("NAME")->SetAsString("new");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Post(); }), "People: Field 'ID' must have a value");
  EXPECT_EQ(DataSet.State(), dsInsert);
  EXPECT_TRUE(DataSet.Modified());
  EXPECT_EQ(DataSet.FieldByName("NAME")->AsString(), "new");
  EXPECT_EQ(DataSet.RowCount(), 2u);

  // The post error event may mend the record and retry, or abort.
  int32_t Handled = 0;
  // The handler sets ID 3 and asks for a retry; the second attempt succeeds, so the handler runs
  // once.
  DataSet.OnPostError = [&](TDataSet* D, EDatabaseError&, TDataAction& Action) {
    ++Handled;
    D->FieldByName("ID")->SetAsInteger(3);
    Action = daRetry;
  };
  DataSet.Post();
  EXPECT_EQ(Handled, 1);
  EXPECT_EQ(DataSet.Ids(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(DataSet.State(), dsBrowse);

  // Abort raises EAbort and leaves the dataset in edit. Cancel then drops the cleared ID and
  // restores 3.
  DataSet.OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = daAbort; };
  DataSet.Edit();
  DataSet.FieldByName("ID")->Clear();
  EXPECT_THROW(DataSet.Post(), EAbort);
  EXPECT_EQ(DataSet.State(), dsEdit);
  DataSet.Cancel();
  EXPECT_EQ(DataSet.FieldByName("ID")->AsInteger(), 3);
}

// Edit on an empty dataset switches to insert, with the buffer flagged bfBOF.
TEST(DataSetEditTest, EditingAnEmptyDatasetInserts) {
  TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 0);
  DataSet.Open();
  DataSet.Edit();
  EXPECT_EQ(DataSet.State(), dsInsert);
  EXPECT_EQ(DataSet.ActiveBookmarkFlag(), bfBOF);
  DataSet.FieldByName("ID")->SetAsInteger(1);
  DataSet.Post();
  EXPECT_EQ(DataSet.Ids(), std::vector<int32_t>{1});
  // The first Delete empties the dataset, so the second raises the empty-dataset error.
  EXPECT_EQ(DatabaseErrorOf([&] {
              DataSet.Delete();
              DataSet.Delete();
            }),
            "Cannot perform this operation on an empty dataset");
}

// Traced: after Next, ID 10 goes before ID 2, and ID 20 goes at the end, where the cursor stays.
TEST(DataSetEditTest, InsertRecordAndAppendRecordPostWholeRecords) {
  TLinkedPeople P(3);
  P.DataSet.Open();
  P.DataSet.Next();
  P.DataSet.InsertRecord({10, "ten"});
  P.DataSet.AppendRecord({20, Unassigned()});  // Empty leaves the field alone
  EXPECT_EQ(P.DataSet.Ids(), (std::vector<int32_t>{1, 10, 2, 3, 20}));
  EXPECT_EQ(P.DataSet.RowName(1), "ten");
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 20);
  EXPECT_TRUE(P.DataSet.FieldByName("NAME")->IsNull());

  // A record that cannot be written is cancelled.
  EXPECT_NE(DatabaseErrorOf([&] { P.DataSet.InsertRecord({30, "far too long a name"}); }), "");
  // Three values for two fields raise, and the half-made record is cancelled, leaving 5 rows in
  // browse.
  EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.AppendRecord({1, "a", 3}); }), "Field index out of range");
  EXPECT_EQ(P.DataSet.State(), dsBrowse);
  EXPECT_EQ(P.DataSet.RowCount(), 5u);
}

TEST(DataSetEditTest, ClosedAndReadOnlyDatasetsAreNotEdited) {
  TMemDataSet DataSet;
  DataSet.SetName("People");
  dbtest::FillPeople(DataSet, 3);
  // Member-function pointers let one loop drive all four operations. On a closed dataset each
  // raises with the dataset's name as prefix.
  for (auto Op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete})
    EXPECT_EQ(DatabaseErrorOf([&] { (DataSet.*Op)(); }),
              "People: Cannot perform this operation on a closed dataset");
  DataSet.ReadOnly = true;
  DataSet.Open();
  for (auto Op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete}) {
    // Read-only refuses every operation before the dataset leaves browse.
    EXPECT_EQ(DatabaseErrorOf([&] { (DataSet.*Op)(); }), "People: Cannot modify a read-only dataset");
    EXPECT_EQ(DataSet.State(), dsBrowse);
  }
  EXPECT_EQ(DataSet.RowCount(), 3u);
}

// A field write needs an edit state and a writable field. A refused write leaves both the value
// and Modified unchanged.
TEST(DataSetEditTest, ReadOnlyFieldsAndFieldsOutsideTheEditStates) {
  TMemDataSet DataSet;
  DataSet.SetName("People");
  dbtest::FillPeople(DataSet, 3);
  DataSet.Open();
  TField* Id = DataSet.FieldByName("ID");
  EXPECT_EQ(DatabaseErrorOf([&] { Id->SetAsInteger(5); }), "People: Dataset not in edit or insert mode");
  Id->SetReadOnly(true);
  DataSet.Edit();
  EXPECT_EQ(DatabaseErrorOf([&] { Id->SetAsInteger(5); }), "People: Field 'ID' cannot be modified");
  EXPECT_EQ(Id->AsInteger(), 1);
  EXPECT_FALSE(DataSet.Modified());
  // A filter callback (the filter state) may still write it.
  DataSet.BeginScratch();
  Id->SetAsInteger(5);
  EXPECT_EQ(Id->AsInteger(), 5);
  DataSet.EndScratch();
  // EndScratch returns to the edit state that was current before BeginScratch.
  EXPECT_EQ(DataSet.State(), dsEdit);
}

// The temporary dsFilter state does not clear Modified, so the later Next still posts the change.
TEST(DataSetEditTest, TemporaryStatesKeepModified) {
  TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 3);
  DataSet.Open();
  DataSet.Edit();
  DataSet.FieldByName("NAME")->SetAsString("x");
  ASSERT_TRUE(DataSet.Modified());
  DataSet.BeginScratch();
  EXPECT_EQ(DataSet.State(), dsFilter);
  DataSet.EndScratch();
  EXPECT_TRUE(DataSet.Modified());
  DataSet.Next();  // posts, because it was modified
  EXPECT_EQ(DataSet.RowName(0), "x");
}

// The lookup field reads CODE from DataSet, finds that key in Codes and returns its TEXT.
TEST(DataSetEditTest, LookupValuesFollowTheirKey) {
  TMemDataSet Codes;
  Codes.SetColumns({{"CODE", ftInteger}, {"TEXT", ftString, 8}});
  Codes.AppendRow({1, "one"});
  Codes.AppendRow({2, "two"});
  TMemDataSet DataSet;
  DataSet.SetColumns({{"CODE", ftInteger}});
  DataSet.AppendRow({1});
  auto* Code = new TIntegerField(&DataSet);
  Code->SetFieldName("CODE");
  Code->SetDataSet(&DataSet);
  auto* Text = new TStringField(&DataSet);
  Text->SetFieldName("CODETEXT");
  Text->SetSize(8);
  Text->SetLookup(true);
  Text->SetKeyFields("CODE");
  Text->SetLookupDataSet(&Codes);
  Text->SetLookupKeyFields("CODE");
  Text->SetLookupResultField("TEXT");
  Text->SetDataSet(&DataSet);
  Codes.Open();
  DataSet.Open();
  EXPECT_EQ(Text->AsString(), "one");
  DataSet.Edit();
  Code->SetAsInteger(2);
  EXPECT_EQ(Text->AsString(), "two");
  // With automatic calculation off, a key change is not followed at once; the text stays "two"
  // until Post recalculates it to "one".
  DataSet.SetAutoCalcFields(false);
  Code->SetAsInteger(1);
  EXPECT_EQ(Text->AsString(), "two");
  DataSet.Post();
  EXPECT_EQ(Text->AsString(), "one");
}

TEST(DataSetEditTest, BlobFieldsGoThroughStreamsAndForgetModifiedAfterPostAndCancel) {
  TMemDataSet DataSet;
  DataSet.SetName("Docs");
  DataSet.SetColumns({{"ID", ftInteger}, {"BODY", ftMemo}, {"DATA", ftBlob}});
  DataSet.AppendRow({1, "first text", std::string("\x00\x01", 2)});
  DataSet.AppendRow({2, Null(), Null()});
  DataSet.Open();
  auto* Body = static_cast<TBlobField*>(DataSet.FieldByName("BODY"));
  auto* Data = static_cast<TBlobField*>(DataSet.FieldByName("DATA"));
  // An ftMemo column gets a memo field, a kind of blob field. BODY and DATA are numbered among
  // blob fields only (0 and 1), apart from ID.
  EXPECT_EQ(Body->ClassName(), "TMemoField");
  EXPECT_EQ(Body->Offset(), 0);
  EXPECT_EQ(Data->Offset(), 1);
  EXPECT_EQ(Body->AsString(), "first text");
  EXPECT_EQ(VarType(Body->AsVariant()), varString);
  EXPECT_EQ(VarType(Data->AsVariant()), varArray | varByte);
  EXPECT_EQ(Data->AsString(), std::string("\x00\x01", 2));
  // Only blob fields give streams, and a write still needs an edit state.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.CreateBlobStream(DataSet.FieldByName("ID"), bmRead); }),
            "Docs: Field 'ID' is not a blob field");
  EXPECT_EQ(DatabaseErrorOf([&] { Body->SetAsString("x"); }), "Docs: Dataset not in edit or insert mode");

  DataSet.Edit();
  Body->SetAsString("second text");
  EXPECT_TRUE(Body->Modified());
  EXPECT_TRUE(DataSet.Modified());
  DataSet.Post();
  // Post clears the field's Modified and stores the text in row 0, blob column 1.
  EXPECT_FALSE(Body->Modified());
  EXPECT_EQ(DataSet.RowBlob(0, 1), "second text");

  DataSet.Edit();
  Body->Clear();
  EXPECT_TRUE(Body->IsNull());
  DataSet.Cancel();
  // Cancel also clears Modified and brings back the posted text.
  EXPECT_FALSE(Body->Modified());
  EXPECT_EQ(Body->AsString(), "second text");

  // Whole values through other streams and files.
  DataSet.Next();
  EXPECT_TRUE(Data->IsNull());
  EXPECT_TRUE(VarIsNull(Data->AsVariant()));
  DataSet.Edit();
  // A 100000-byte value is written through one stream and read back through another.
  TStringStream In(std::string(100000, 'z'));
  Data->LoadFromStream(In);
  DataSet.Post();
  TStringStream Out;
  Data->SaveToStream(Out);
  EXPECT_EQ(Out.DataString(), std::string(100000, 'z'));

  // And through files; a file that cannot be opened writes nothing.
  std::string Template = (std::filesystem::temp_directory_path() / "vdb-db-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the template is passed as writable data; a null
  // result stops the test.
  ASSERT_NE(mkdtemp(Template.data()), nullptr);
  const std::filesystem::path Dir = Template;
  const std::string File = (Dir / "data.bin").string();
  Data->SaveToFile(File);
  DataSet.Edit();
  // Loading from a file that does not exist raises EFOpenError and leaves the field unmodified.
  EXPECT_THROW(Body->LoadFromFile((Dir / "none.txt").string()), EFOpenError);
  EXPECT_FALSE(Body->Modified());
  Body->LoadFromFile(File);
  DataSet.Post();
  EXPECT_EQ(DataSet.RowBlob(1, 1), std::string(100000, 'z'));
  // Removes the temporary directory together with the file saved in it.
  std::filesystem::remove_all(Dir);
}

// The base dataset leaves searching to the descendant. Locate and FindFirst raise "Capability not
// supported", and the filter text is only stored and flagged.
TEST(DataSetEditTest, SearchingIsTheDescendantsAndProviderSupportHasDefaults) {
  TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 3);
  DataSet.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Locate("ID", 2, {}); }), "Capability not supported");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.FindFirst(); }), "Capability not supported");
  DataSet.SetFilter("ID > 1");
  EXPECT_EQ(DataSet.Filter(), "ID > 1");
  DataSet.SetFiltered(true);
  EXPECT_TRUE(DataSet.Filtered());
  EXPECT_EQ(DataSet.RecordCount(), 3);  // the text is kept, not evaluated

  // The provider-support calls default to: no transaction, not SQL-based, no params, no default
  // order and no record update, and both execute calls raise.
  EXPECT_FALSE(DataSet.PSInTransaction());
  EXPECT_FALSE(DataSet.PSIsSQLBased());
  EXPECT_EQ(DataSet.PSGetParams(), nullptr);
  EXPECT_EQ(DataSet.PSGetDefaultOrder(), nullptr);
  EXPECT_FALSE(DataSet.PSUpdateRecord(ukModify, &DataSet));
  EXPECT_NE(DatabaseErrorOf([&] { DataSet.PSExecute(); }), "");
  EXPECT_NE(DatabaseErrorOf([&] { DataSet.PSExecuteStatement("select 1", nullptr); }), "");

  // The wrapped exception takes the original exception's message and the previous error's code 7,
  // and it keeps the original exception so that it can be rethrown.
  const EUpdateError Previous("earlier", "", 7, 0, nullptr);
  std::exception_ptr Original = std::make_exception_ptr(EDatabaseError("row locked"));
  const std::unique_ptr<EUpdateError> Error = DataSet.PSGetUpdateException(Original, &Previous);
  EXPECT_EQ(Error->Message(), "row locked");
  EXPECT_EQ(Error->PreviousError(), 7);
  EXPECT_THROW(std::rethrow_exception(Error->OriginalException()), EDatabaseError);
}

}  // namespace

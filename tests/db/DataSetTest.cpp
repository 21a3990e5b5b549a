// The dataset's lifecycle, record-buffer ring, navigation and bookmarks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

using namespace vcl;
using dbtest::DatabaseErrorOf;
using dbtest::TLinkedPeople;
using dbtest::TMemDataSet;

// The rows held in the ring, in buffer order.
std::vector<int32_t> RingRows(TMemDataSet& DataSet) {
  std::vector<int32_t> Rows;
  for (int32_t I = 0; I < DataSet.BufferedRecordCount(); ++I) Rows.push_back(DataSet.BufferRow(I));
  return Rows;
}

// Count consecutive zero-based rows from First; for example, Range(15, 5) is {15, 16, 17, 18, 19}.
// Tests compare it with RingRows to check which window of rows the ring holds.
std::vector<int32_t> Range(int32_t First, int32_t Count) {
  std::vector<int32_t> Rows;
  for (int32_t I = 0; I < Count; ++I) Rows.push_back(First + I);
  return Rows;
}

TEST(DataSetTest, OpenFillsTheRingAndCloseGivesEverythingBack) {
  TLinkedPeople P(20);
  std::vector<std::string> Events;
  P.DataSet.BeforeOpen = [&](TDataSet*) { Events.push_back("BeforeOpen"); };
  P.DataSet.AfterOpen = [&](TDataSet*) { Events.push_back("AfterOpen"); };
  P.DataSet.AfterScroll = [&](TDataSet*) { Events.push_back("AfterScroll"); };
  P.DataSet.BeforeClose = [&](TDataSet*) { Events.push_back("BeforeClose"); };
  P.DataSet.AfterClose = [&](TDataSet*) { Events.push_back("AfterClose"); };

  P.DataSet.Open();
  EXPECT_EQ(P.DataSet.State(), dsBrowse);
  EXPECT_TRUE(P.DataSet.Bof());
  EXPECT_FALSE(P.DataSet.Eof());
  // The link asks for five buffers, the TLinkedPeople default, so only rows 0 to 4 are read into
  // the ring although twenty rows exist.
  EXPECT_EQ(P.DataSet.BufferCount(), 5);
  EXPECT_EQ(RingRows(P.DataSet), Range(0, 5));
  ASSERT_EQ(P.DataSet.FieldCount(), 2);
  EXPECT_TRUE(P.DataSet.DefaultFields());
  // Fields(1) is NAME, and the first row has ID 1, so its text is "name1".
  EXPECT_EQ(P.DataSet.Fields(1)->AsString(), "name1");
  EXPECT_EQ(P.DataSet.RecordCount(), 20);
  // CursorUses counts the cursor opened for the dataset: 1 while open, back to 0 after Close.
  EXPECT_EQ(P.DataSet.CursorUses, 1);
  EXPECT_TRUE(P.Link.Active());

  P.DataSet.Close();
  EXPECT_EQ(P.DataSet.State(), dsInactive);
  EXPECT_EQ(P.DataSet.FieldCount(), 0);
  EXPECT_EQ(P.DataSet.CursorUses, 0);
  EXPECT_FALSE(P.Link.Active());
  // Opening fires AfterScroll once after AfterOpen, not once per filled buffer, and no other
  // handled event comes between these five.
  EXPECT_EQ(Events, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll", "BeforeClose", "AfterClose"}));
}

TEST(DataSetTest, AnEmptyDatasetOpensEmpty) {
  TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 0);
  DataSet.Open();
  // With no rows, Bof and Eof are both true, fields read null, MoveBy reports no rows moved, and
  // there is no bookmark to take.
  EXPECT_TRUE(DataSet.IsEmpty());
  EXPECT_TRUE(DataSet.Bof());
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_TRUE(DataSet.FieldByName("ID")->IsNull());
  EXPECT_EQ(DataSet.MoveBy(1), 0);
  EXPECT_TRUE(DataSet.GetBookmark().empty());
}

TEST(DataSetTest, AFailedOpenLeavesTheDatasetInactiveWithCloseCursorRun) {
  TLinkedPeople P(3);
  // FailInternalOpen makes the open step raise "cannot open", so this checks that nothing from the
  // half-done open survives.
  P.DataSet.FailInternalOpen = true;
  bool AfterOpen = false;
  P.DataSet.AfterOpen = [&](TDataSet*) { AfterOpen = true; };
  EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.Open(); }), "cannot open");
  EXPECT_EQ(P.DataSet.State(), dsInactive);
  EXPECT_FALSE(P.DataSet.Active());
  // Even though the open failed, CloseCursor ran exactly once, CursorUses is back to 0, no fields
  // were kept, AfterOpen never fired and the link saw no active dataset.
  EXPECT_EQ(P.DataSet.CloseCursorCalls, 1);
  EXPECT_EQ(P.DataSet.CursorUses, 0);
  EXPECT_EQ(P.DataSet.FieldCount(), 0);
  EXPECT_FALSE(AfterOpen);
  EXPECT_FALSE(P.Link.Active());

  P.DataSet.FailInternalOpen = false;
  // The same object opens normally once the flag is cleared, reading ID 1 on the first row.
  P.DataSet.Open();
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 1);
}

TEST(DataSetTest, ClosedDatasetsRefuseNavigationAndOpenOnesRefuseStructureChanges) {
  TMemDataSet DataSet;
  DataSet.SetName("People");
  dbtest::FillPeople(DataSet, 3);
  // Error messages are prefixed with the dataset's name, "People" here.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Next(); }), "People: Cannot perform this operation on a closed dataset");
  DataSet.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.CheckInactive(); }),
            "People: Cannot perform this operation on an open dataset");
  // Resizing a field counts as a structure change, so it is refused with the same message as
  // CheckInactive while the dataset is open.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Fields(0)->SetSize(4); }),
            "People: Cannot perform this operation on an open dataset");
  // With designing set, CheckInactive no longer raises, and the dataset is inactive afterwards.
  DataSet.SetDesigning(true);
  DataSet.CheckInactive();
  EXPECT_FALSE(DataSet.Active());
}

// Resync with five buffers on twenty rows, from the cursor standing on a
// given row.
TEST(DataSetTest, ResyncPlacesTheActiveRecordAsTheFrameworkDoes) {
  struct Case {
    int32_t ActiveIndex;  // where the active record stands before
    int32_t CursorRow;    // the row the descendant's cursor is on
    TResyncMode Mode;
    // Index of the active record in the ring after Resync.
    int32_t ExpectedIndex;
    // Row held by buffer 0 after Resync; the ring then holds five consecutive rows starting there.
    int32_t ExpectedFirstRow;
  } Cases[] = {
      {0, 9, {rmCenter}, 2, 7},   // centred: two records before it
      {0, 1, {rmCenter}, 1, 0},   // only one row precedes
      {0, 0, {rmCenter}, 0, 0},
      {0, 19, {rmCenter}, 4, 15}, // forward to the end, then backward
      {3, 12, {}, 3, 9},          // keeps its index
      {3, 1, {}, 1, 0},           // keeps it as far as rows precede
      {0, 18, {rmCenter}, 3, 15}, // the end is reached: filled backward
  };
  for (const Case& C : Cases) {
    // A fresh twenty-row dataset per case, so one case's ring cannot affect the next.
    TLinkedPeople P(20);
    P.DataSet.Open();
    // From the first window (rows 0 to 4), moving by ActiveIndex only shifts the active index,
    // which the assertion confirms.
    P.DataSet.MoveBy(C.ActiveIndex);
    ASSERT_EQ(P.DataSet.ActiveRecord(), C.ActiveIndex);
    // Moves the descendant's cursor without touching the ring, as if the cursor had been used
    // elsewhere; Resync must then rebuild the ring around that row.
    P.DataSet.MoveCursorTo(C.CursorRow);
    // Worked cases: rmCenter on row 9 puts two rows before it (ring 7..11, index 2). On row 19 no
    // row follows, so the ring is filled backward (15..19, index 4). With no mode, index 3 is kept
    // (row 12 gives 9..13) unless fewer rows precede (row 1 gives index 1, 0..4).
    P.DataSet.Resync(C.Mode);
    EXPECT_EQ(P.DataSet.ActiveRecord(), C.ExpectedIndex) << C.CursorRow;
    EXPECT_EQ(RingRows(P.DataSet), Range(C.ExpectedFirstRow, 5)) << C.CursorRow;
    // Resync leaves the active record on the cursor's row; Row() reads ID minus one.
    EXPECT_EQ(P.Row(), C.CursorRow);
  }
}

TEST(DataSetTest, ResyncWhenTheCurrentRowIsGone) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.MoveBy(2);
  P.DataSet.MoveCursorTo(2);
  // Removes the row with ID 3, which the active record and the cursor both stand on.
  P.DataSet.DeleteRow(2);  // by someone else
  // Zeroes the link's counters so only what Resync sends is counted.
  P.Link.Reset();
  // With rmExact a vanished row is an error, and the ring and the link are left as they were:
  // index 2 and no notifications.
  EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.Resync({rmExact}); }), "Record not found");
  EXPECT_EQ(P.DataSet.ActiveRecord(), 2);
  EXPECT_EQ(P.Link.Notifications(), 0);

  // Without rmExact the next row takes its place.
  P.DataSet.Resync({});
  // Without rmExact the row that followed, ID 4, now sits at row 2 and becomes the active record
  // at the same index.
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 4);
  EXPECT_EQ(P.DataSet.ActiveRecord(), 2);

  // No row at all: the buffers are cleared.
  while (P.DataSet.RowCount() > 0) P.DataSet.DeleteRow(0);
  P.DataSet.Resync({});
  EXPECT_TRUE(P.DataSet.IsEmpty());
  // Once every row is gone, Resync empties the ring, and the dataset reads as empty with Bof and
  // Eof both set.
  EXPECT_EQ(P.DataSet.BufferedRecordCount(), 0);
  EXPECT_TRUE(P.DataSet.Bof());
  EXPECT_TRUE(P.DataSet.Eof());
  EXPECT_TRUE(P.DataSet.FieldByName("ID")->IsNull());
}

TEST(DataSetTest, LastThenPriorAcrossAFullRing) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.Last();
  EXPECT_TRUE(P.DataSet.Eof());
  // Last fills the ring backward from the final row, so the active record sits in the last buffer.
  EXPECT_EQ(P.DataSet.ActiveRecord(), 4);
  EXPECT_EQ(RingRows(P.DataSet), Range(15, 5));
  for (int32_t Row = 18; Row >= 9; --Row) {
    P.DataSet.Prior();
    EXPECT_EQ(P.Row(), Row);
    // The first four Prior calls only walk the index down inside the ring 15..19 (row 18 gives
    // index 3, row 15 gives index 0). After that, each Prior shifts the ring back one row and the
    // index stays 0, which is std::max(0, Row - 15).
    EXPECT_EQ(P.DataSet.ActiveRecord(), std::max(0, Row - 15));
  }
  EXPECT_EQ(RingRows(P.DataSet), Range(9, 5));
  EXPECT_FALSE(P.DataSet.Bof());
  EXPECT_FALSE(P.DataSet.Eof());

  // From row 9 only nine rows precede, so MoveBy returns the distance actually moved, -9, and sets
  // Bof.
  EXPECT_EQ(P.DataSet.MoveBy(-100), -9);
  EXPECT_TRUE(P.DataSet.Bof());
  EXPECT_EQ(P.Row(), 0);
  // From row 0 the last row is 19 rows away, so MoveBy returns 19 and sets Eof.
  EXPECT_EQ(P.DataSet.MoveBy(100), 19);
  EXPECT_TRUE(P.DataSet.Eof());
  EXPECT_EQ(P.Row(), 19);
  P.DataSet.First();
  // First reloads the ring from row 0 instead of keeping the window it passed through.
  EXPECT_EQ(RingRows(P.DataSet), Range(0, 5));
  EXPECT_TRUE(P.DataSet.Bof());
}

TEST(DataSetTest, ScrollEventsFrameEveryMove) {
  TLinkedPeople P(3);
  P.DataSet.Open();
  int32_t Before = 0, After = 0;
  P.DataSet.BeforeScroll = [&](TDataSet*) { ++Before; };
  P.DataSet.AfterScroll = [&](TDataSet*) { ++After; };
  P.DataSet.Next();
  P.DataSet.Last();
  // Already on the last row, so Next moves nothing.
  P.DataSet.Next();  // at the end: no move
  P.DataSet.First();
  // BeforeScroll fired for all four calls, including the Next that could not move.
  EXPECT_EQ(Before, 4);
  // AfterScroll fired only for the three calls that moved.
  EXPECT_EQ(After, 3);
}

TEST(DataSetTest, BookmarksRoundTripAndCompare) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.MoveBy(3);
  const TBookmark Third = P.DataSet.GetBookmark();
  P.DataSet.MoveBy(10);
  // Bookmark() gives the same kind of value as GetBookmark(); both are compared below.
  const TBookmark Thirteenth = P.DataSet.Bookmark();
  // Bookmarks of this dataset are four bytes long.
  ASSERT_EQ(Third.size(), 4u);
  // The bookmark on the earlier row, row 3, compares as less than the one on row 13.
  EXPECT_EQ(P.DataSet.CompareBookmarks(Third, Thirteenth), -1);
  EXPECT_EQ(P.DataSet.CompareBookmarks(Thirteenth, Third), 1);
  EXPECT_EQ(P.DataSet.CompareBookmarks(Third, Third), 0);
  EXPECT_TRUE(P.DataSet.BookmarkValid(Third));

  P.DataSet.GotoBookmark(Third);
  EXPECT_EQ(P.Row(), 3);
  // GotoBookmark centres its row, with two records before it, just as Resync with rmCenter does.
  EXPECT_EQ(P.DataSet.ActiveRecord(), 2);  // centred
  // SetBookmark is the setter form and moves the dataset too.
  P.DataSet.SetBookmark(Thirteenth);
  EXPECT_EQ(P.Row(), 13);

  TBookmark None;
  // An empty bookmark is ignored: no error and no move.
  P.DataSet.GotoBookmark(None);
  EXPECT_EQ(P.Row(), 13);
  TBookmark Freed = Third;
  // FreeBookmark empties the bookmark it is given.
  P.DataSet.FreeBookmark(Freed);
  EXPECT_TRUE(Freed.empty());
}

TEST(DataSetTest, ForeignAndStaleBookmarksChangeNothing) {
  TLinkedPeople P(20), Other(20);
  P.DataSet.Open();
  Other.DataSet.Open();
  Other.DataSet.MoveBy(7);
  const TBookmark Foreign = Other.DataSet.GetBookmark();
  P.DataSet.MoveBy(5);
  // A bookmark taken from another dataset is refused and the current row, 5, is kept.
  EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.GotoBookmark(Foreign); }), "Invalid bookmark");
  EXPECT_FALSE(P.DataSet.BookmarkValid(Foreign));
  EXPECT_EQ(P.Row(), 5);

  P.DataSet.MoveBy(3);
  const TBookmark Gone = P.DataSet.GetBookmark();
  P.DataSet.MoveBy(-3);
  // Deletes row 8, the row the bookmark named Gone points to, while the dataset stands on row 5.
  P.DataSet.DeleteRow(8);
  EXPECT_FALSE(P.DataSet.BookmarkValid(Gone));
  // A bookmark to a deleted row raises "Record not found" and leaves the dataset on row 5.
  EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.GotoBookmark(Gone); }), "Record not found");
  EXPECT_EQ(P.Row(), 5);
}

TEST(DataSetTest, RecNoMovesCentredAndRefusesRowsOutOfRange) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  // RecNo counts from 1, so record 15 is row 14; the ring is centred on it, giving active index 2.
  P.DataSet.SetRecNo(15);
  EXPECT_EQ(P.DataSet.RecNo(), 15);
  EXPECT_EQ(P.DataSet.ActiveRecord(), 2);
  // RecNo must lie between 1 and RecordCount (20). The values 0, -1 and 21 are refused, and the
  // dataset stays on record 15.
  for (int32_t Bad : {0, -1, 21}) {
    EXPECT_EQ(DatabaseErrorOf([&] { P.DataSet.SetRecNo(Bad); }), "Record not found");
    EXPECT_EQ(P.DataSet.RecNo(), 15);
  }
}

TEST(DataSetTest, RefreshRereadsAroundTheActiveRecord) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.DataSet.MoveBy(6);
  P.DataSet.MoveCursorTo(0);  // the cursor went elsewhere meanwhile
  // The new row at position 0 pushes every existing row down by one, so the active record with ID
  // 7 moves from row 6 to row 7.
  P.DataSet.InsertRow(0, {100, "new"});
  std::vector<std::string> Events;
  P.DataSet.BeforeRefresh = [&](TDataSet*) { Events.push_back("BeforeRefresh"); };
  P.DataSet.AfterRefresh = [&](TDataSet*) { Events.push_back("AfterRefresh"); };
  P.DataSet.Refresh();
  // Refresh finds the active record again by its data, ID 7, and keeps it at ring index 4.
  // BeforeRefresh and AfterRefresh each fire once.
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 7);
  EXPECT_EQ(P.DataSet.ActiveRecord(), 4);
  EXPECT_EQ(Events, (std::vector<std::string>{"BeforeRefresh", "AfterRefresh"}));
}

TEST(DataSetTest, FieldsAreFoundByNameAndListsOfNames) {
  TMemDataSet DataSet;
  DataSet.SetName("People");
  dbtest::FillPeople(DataSet, 3);
  DataSet.Open();
  // Name lookup ignores case: "name" finds the NAME field.
  EXPECT_EQ(DataSet.FieldByName("name"), DataSet.Fields(1));
  EXPECT_EQ(DataSet.FindField("nope"), nullptr);
  // FindField returns nullptr for an unknown name, while FieldByName raises.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.FieldByName("nope"); }), "People: Field 'nope' not found");

  std::vector<TField*> List;
  DataSet.GetFieldList(List, " name ;ID");
  // Blanks around names are trimmed, and the list follows the order of the names, not the order of
  // the columns.
  EXPECT_EQ(List, (std::vector<TField*>{DataSet.Fields(1), DataSet.Fields(0)}));
  // An unknown name, an empty entry, an empty list and a trailing separator are all refused, and
  // the output list keeps its one prior entry.
  for (const char* Bad : {"ID;nope", "ID;;NAME", "", "ID;"}) {
    std::vector<TField*> Unchanged{DataSet.Fields(0)};
    EXPECT_NE(DatabaseErrorOf([&] { DataSet.GetFieldList(Unchanged, Bad); }), "") << Bad;
    EXPECT_EQ(Unchanged.size(), 1u) << Bad;
  }

  // Several names give a Variant array in the listed order; a single name gives the plain value.
  const Variant Values = DataSet.FieldValues("NAME;ID");
  ASSERT_TRUE(VarIsArray(Values));
  EXPECT_EQ(Values.GetElement(0).AsString(), "name1");
  EXPECT_EQ(Values.GetElement(1).AsInteger(), 1);
  EXPECT_EQ(DataSet.FieldValues("ID").AsInteger(), 1);
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.FieldValues("nope"); }), "People: Field 'nope' not found");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Fields(5); }), "People: Field index out of range");
}

TEST(DataSetTest, PersistentFieldsMustMatchTheirColumns) {
  struct Case {
    const char* Name;
    TFieldType Type;
    int32_t Size;
    const char* Error;  // "" when the field binds
  } Cases[] = {
      {"NAME", ftString, 10, ""},
      {"ID", ftString, 10, "People: Type mismatch for field 'ID', expecting: String actual: Integer"},
      {"NAME", ftString, 5, "People: Size mismatch for field 'NAME', expecting: 5 actual: 10"},
      {"NAME", ftString, 40, "People: Size mismatch for field 'NAME', expecting: 40 actual: 10"},
      {"NAME", ftInteger, 0, "People: Type mismatch for field 'NAME', expecting: Integer actual: String"},
      {"OTHER", ftInteger, 0, "People: Field 'OTHER' not found"},
  };
  for (const Case& C : Cases) {
    TMemDataSet DataSet;
    DataSet.SetName("People");
    dbtest::FillPeople(DataSet, 3);
    // The dataset is passed as owner, so it deletes the field along with itself.
    TField* Field = C.Type == ftString ? static_cast<TField*>(new TStringField(&DataSet))
                                       : static_cast<TField*>(new TIntegerField(&DataSet));
    // Only string fields take a size; the integer field keeps its own.
    if (C.Type == ftString) Field->SetSize(C.Size);
    Field->SetFieldName(C.Name);
    // Joining the dataset makes the field persistent, and Open then binds it to the column of the
    // same name or refuses it.
    Field->SetDataSet(&DataSet);
    // A string field's size must equal the column's size exactly: both 5 and 40 are refused
    // against NAME's 10.
    EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Open(); }), C.Error) << C.Name << " " << C.Size;
    // Error is "" exactly when the field binds, so *C.Error == 0 tests for success.
    EXPECT_EQ(DataSet.Active(), *C.Error == 0);
    EXPECT_EQ(DataSet.FieldCount(), 1);  // persistent fields stay, unbound when refused
    // A bound field takes its column's 1-based number, 2 for NAME; a refused field keeps 0.
    EXPECT_EQ(Field->FieldNo(), *C.Error == 0 ? 2 : 0);
    if (DataSet.Active()) {
      EXPECT_EQ(Field->AsString(), "name1");
    }
  }
}

TEST(DataSetTest, PersistentFieldNamesAreUniqueAndFieldsLeaveWithTheirOwner) {
  TMemDataSet DataSet;
  DataSet.SetName("People");
  dbtest::FillPeople(DataSet, 3);
  auto* Id = new TIntegerField(nullptr);
  Id->SetFieldName("ID");
  Id->SetDataSet(&DataSet);
  TIntegerField Twin(nullptr);
  Twin.SetFieldName("id");
  // Field names are compared without regard to case, so "id" clashes with "ID" and Twin stays
  // detached.
  EXPECT_EQ(DatabaseErrorOf([&] { Twin.SetDataSet(&DataSet); }), "People: Duplicate field name 'id'");
  EXPECT_EQ(Twin.DataSet(), nullptr);
  // Deleting a field takes it out of its dataset's field list.
  delete Id;
  EXPECT_EQ(DataSet.FieldCount(), 0);
}

TEST(DataSetTest, CalculatedFieldsHaveTheirOwnAreaAndRecalculatePerRecord) {
  TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 5);
  auto* Id = new TIntegerField(&DataSet);
  Id->SetFieldName("ID");
  Id->SetDataSet(&DataSet);
  auto* Doubled = new TIntegerField(&DataSet);
  Doubled->SetFieldName("DOUBLED");
  // SetCalculated(true) and SetFieldKind(fkCalculated) are two ways to make a field calculated;
  // this test uses both.
  Doubled->SetCalculated(true);
  Doubled->SetDataSet(&DataSet);
  auto* Label = new TStringField(&DataSet);
  Label->SetFieldName("LABEL");
  Label->SetSize(15);
  Label->SetFieldKind(fkCalculated);
  Label->SetDataSet(&DataSet);
  std::vector<TDataSetState> States;
  DataSet.OnCalcFields = [&](TDataSet* D) {
    States.push_back(D->State());
    if (D->FieldByName("ID")->AsInteger() != 3) D->FieldByName("DOUBLED")->SetAsInteger(Id->AsInteger() * 2);
    D->FieldByName("LABEL")->SetAsString(std::string("n") + Id->AsString());
  };
  DataSet.Open();
  // Each calculated field takes its DataSize plus one byte. DOUBLED takes 4 + 1, and LABEL takes
  // 16 + 1, its size 15 plus one for DataSize, for 22 in all.
  EXPECT_EQ(DataSet.CalcFieldsSize(), (4 + 1) + (16 + 1));
  EXPECT_EQ(Doubled->Offset(), 0);
  // Offsets follow declaration order in the calculated area, so LABEL starts after DOUBLED's 5
  // bytes.
  EXPECT_EQ(Label->Offset(), 5);
  // Calculated fields have no column, so their FieldNo is -1.
  EXPECT_EQ(Doubled->FieldNo(), -1);
  for (int32_t Row = 1; Row <= 5; ++Row) {
    EXPECT_EQ(Label->AsString(), std::string("n") + std::to_string(Row));
    // The handler skips DOUBLED for ID 3, so it reads null there rather than keeping the previous
    // record's 4.
    EXPECT_EQ(Doubled->IsNull(), Row == 3);  // cleared before every calculation
    if (Row != 3) {
      EXPECT_EQ(Doubled->AsInteger(), Row * 2);
    }
    DataSet.Next();
  }
  // OnCalcFields always runs with the dataset in dsCalcFields.
  for (TDataSetState S : States) EXPECT_EQ(S, dsCalcFields);
  // Outside OnCalcFields, a calculated field in a browsing dataset cannot be written.
  EXPECT_EQ(DatabaseErrorOf([&] { Label->SetAsString("x"); }), "Dataset not in edit or insert mode");
}

TEST(DataSetTest, LookupFieldsAskTheLookupDataset) {
  TMemDataSet Codes;
  Codes.SetColumns({{"CODE", ftInteger}, {"TEXT", ftString, 8}});
  Codes.AppendRow({1, "one"});
  Codes.AppendRow({2, "two"});
  TMemDataSet DataSet;
  DataSet.SetName("Items");
  DataSet.SetColumns({{"ID", ftInteger}, {"CODE", ftInteger}});
  DataSet.AppendRow({10, 2});
  DataSet.AppendRow({11, 3});
  DataSet.AppendRow({12, 1});
  for (const char* Name : {"ID", "CODE"}) {
    auto* Field = new TIntegerField(&DataSet);
    Field->SetFieldName(Name);
    Field->SetDataSet(&DataSet);
  }
  auto* Text = new TStringField(&DataSet);
  Text->SetFieldName("CODETEXT");
  Text->SetSize(8);
  Text->SetLookup(true);
  Text->SetKeyFields("CODE");
  Text->SetLookupKeyFields("CODE");
  Text->SetLookupResultField("TEXT");
  Text->SetDataSet(&DataSet);
  // No lookup dataset has been set yet, so Open refuses the lookup field.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.Open(); }), "Items: Lookup information for field 'CODETEXT' is incomplete");
  Text->SetLookupDataSet(&Codes);

  Codes.Open();
  DataSet.Open();
  // The first item has CODE 2, so the field shows the TEXT of that code's row.
  EXPECT_EQ(Text->AsString(), "two");
  DataSet.Next();
  EXPECT_TRUE(Text->IsNull());  // no code 3
  DataSet.Next();
  EXPECT_EQ(Text->AsString(), "one");
  // The lookup does not move Codes, which stays on record 1.
  EXPECT_EQ(Codes.RecNo(), 1);  // the lookup dataset did not move
  DataSet.Close();

  // A lookup dataset that goes away is forgotten.
  {
    TMemDataSet Gone;
    Text->SetLookupDataSet(&Gone);
  }
  // Gone is destroyed at the end of the block, and the field drops its reference to it.
  EXPECT_EQ(Text->LookupDataSet(), nullptr);
}

TEST(DataSetTest, FieldDefinitionsAreUpdatedWithoutOpening) {
  TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 2);
  // Update reads the column definitions without opening the dataset: it stays inactive and no
  // cursor is in use.
  DataSet.FieldDefs()->Update();
  ASSERT_EQ(DataSet.FieldDefs()->Count(), 2);
  EXPECT_FALSE(DataSet.Active());
  EXPECT_EQ(DataSet.CursorUses, 0);
  // Find ignores case, as field lookup does.
  const TFieldDef* Name = DataSet.FieldDefs()->Find("name");
  EXPECT_EQ(Name->FieldNo(), 2);
  EXPECT_EQ(Name->DataType(), ftString);
  EXPECT_EQ(Name->Size(), 10);
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.FieldDefs()->Find("X"); }), "Field 'X' not found");
  // Adding "Id" clashes with the existing "ID" because the comparison ignores case.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.FieldDefs()->Add("Id", ftInteger); }),
            "Duplicate name 'Id' in TFieldDefs");
  std::vector<std::string> Names;
  DataSet.GetFieldNames(Names);
  // The names come back in column order, spelled as the columns declare them.
  EXPECT_EQ(Names, (std::vector<std::string>{"ID", "NAME"}));

}

TEST(DataSetTest, ColumnsOfUnknownTypesGetNoFieldAndTypesWithoutAClassRaise) {
  TMemDataSet Odd;
  Odd.SetColumns({{"ID", ftInteger}, {"ODD", ftUnknown}});
  Odd.Open();
  // A column of unknown type gets no field, so only ID has one.
  EXPECT_EQ(Odd.FieldCount(), 1);
  TMemDataSet Ref;
  Ref.SetColumns({{"ID", ftInteger}, {"REF", ftReference}});
  // A known type with no field class makes Open raise and leaves the dataset inactive with no
  // fields.
  EXPECT_EQ(DatabaseErrorOf([&] { Ref.Open(); }), "Field 'REF' is of an unknown type");
  EXPECT_FALSE(Ref.Active());
  EXPECT_EQ(Ref.FieldCount(), 0);
}

}  // namespace

// Data sources and data links: what they are told, and when.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbTestUtil.h"

namespace {

using namespace vcl;
using dbtest::DatabaseErrorOf;
using dbtest::TCountingLink;
using dbtest::TLinkedPeople;
using dbtest::TMemDataSet;

// Each move reaches the link as one notification, however far it goes. Traced on 20 rows: -100
// lands on row 0, so the following -1 cannot move and sends none. Likewise +100 stops on the last
// row, so the following +1 sends none.
TEST(DataLinkTest, OneNotificationPerMove) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  struct Move {
    int32_t Distance;
    int32_t Notifications;
  } Moves[] = {{1, 1}, {3, 1}, {10, 1}, {-2, 1}, {-100, 1}, {-1, 0}, {100, 1}, {1, 0}};
  for (const Move& M : Moves) {
    P.Link.Reset();
    P.DataSet.MoveBy(M.Distance);
    EXPECT_EQ(P.Link.Notifications(), M.Notifications) << M.Distance;
  }
  // First jumps the whole window back, so the link counts it as one change and not as a scroll.
  P.Link.Reset();
  P.DataSet.First();
  EXPECT_EQ(P.Link.Changed, 1);
  EXPECT_EQ(P.Link.Scrolled, 0);
}

TEST(DataLinkTest, TheWindowFollowsTheActiveRecord) {
  TLinkedPeople P(20);
  TCountingLink Single;
  Single.SetDataSource(&P.Source);
  P.DataSet.Open();
  // P's link keeps a five-record window, while the second link, which sets no buffer count, gets
  // one.
  EXPECT_EQ(P.Link.RecordCount(), 5);
  EXPECT_EQ(Single.RecordCount(), 1);
  P.DataSet.MoveBy(2);
  EXPECT_EQ(P.Link.ActiveRecord(), 2);
  EXPECT_EQ(Single.ActiveRecord(), 0);
  EXPECT_EQ(Single.LastDistance, 2);
  P.DataSet.MoveBy(5);  // the ring scrolled under both windows
  EXPECT_EQ(P.Link.ActiveRecord(), 4);
  EXPECT_EQ(P.Link.LastDistance, 3);  // rows 0..4 became rows 3..7
  // A one-record window keeps its active record at index 0 whatever the dataset does.
  EXPECT_EQ(Single.ActiveRecord(), 0);

  // A grid moving within its window moves the dataset.
  P.Link.SetActiveRecord(1);
  // Active index 1 in a window holding rows 3..7 is row 4, whose ID is 5.
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 5);
  // Index 5 lies outside the five-record window, so it raises and the dataset keeps its record.
  EXPECT_EQ(DatabaseErrorOf([&] { P.Link.SetActiveRecord(5); }), "Record index out of range");
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 5);
}

// The dataset's buffer count follows the largest count among its links. Attaching a six-record
// grid raises it from 1 to 6 and fills six buffers, and detaching drops it back. Neither step
// moves the active record, which stays on ID 11 after MoveBy(10).
TEST(DataLinkTest, TheLargestLinkSetsTheBufferCount) {
  TLinkedPeople P(20, 1);
  P.DataSet.Open();
  EXPECT_EQ(P.DataSet.BufferCount(), 1);
  P.DataSet.MoveBy(10);
  TCountingLink Grid;
  Grid.SetBufferCount(6);
  Grid.SetDataSource(&P.Source);
  EXPECT_EQ(P.DataSet.BufferCount(), 6);
  EXPECT_EQ(P.DataSet.BufferedRecordCount(), 6);
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 11);
  Grid.SetDataSource(nullptr);
  EXPECT_EQ(P.DataSet.BufferCount(), 1);
  EXPECT_EQ(P.DataSet.FieldByName("ID")->AsInteger(), 11);
}

// DisableControls nests, so links stay silent until every disable is matched by an enable. Then
// one data change, not a scroll, stands for all moves made in between.
TEST(DataLinkTest, DisabledControlsHearNothingUntilTheLastEnable) {
  TLinkedPeople P(20);
  P.DataSet.Open();
  P.Link.Reset();
  P.DataSet.DisableControls();
  P.DataSet.DisableControls();
  EXPECT_TRUE(P.DataSet.ControlsDisabled());
  P.DataSet.MoveBy(3);
  P.DataSet.Last();
  P.DataSet.EnableControls();
  EXPECT_EQ(P.Link.Notifications(), 0);
  P.DataSet.EnableControls();
  EXPECT_FALSE(P.DataSet.ControlsDisabled());
  EXPECT_EQ(P.Link.Changed, 1);
  EXPECT_EQ(P.Link.Scrolled, 0);
  P.DataSet.EnableControls();  // unbalanced: ignored
  EXPECT_EQ(P.Link.Changed, 1);

  // Closed while disabled: the state change arrives on enabling.
  P.DataSet.DisableControls();
  P.DataSet.Close();
  // The link still reports active: the close is held back until enabling delivers it.
  EXPECT_TRUE(P.Link.Active());
  P.DataSet.EnableControls();
  EXPECT_FALSE(P.Link.Active());
}

// Disabling the source looks like a close to its link, and enabling looks like an open. Its states
// run browse, inactive, browse, inactive, and the link counts four active changes. Only one data
// change arrives, with a null field.
TEST(DataLinkTest, DataSourcesFollowTheDatasetState) {
  TLinkedPeople P(3);
  std::vector<TDataSetState> States;
  P.Source.OnStateChange = [&](TObject*) { States.push_back(P.Source.State()); };
  int32_t DataChanges = 0;
  P.Source.OnDataChange = [&](TObject*, TField* Field) {
    EXPECT_EQ(Field, nullptr);
    ++DataChanges;
  };
  P.DataSet.Open();
  P.DataSet.Next();
  P.Source.SetEnabled(false);
  EXPECT_FALSE(P.Link.Active());
  P.DataSet.Next();
  P.Source.SetEnabled(true);
  EXPECT_TRUE(P.Link.Active());
  P.DataSet.Close();
  EXPECT_EQ(States, (std::vector<TDataSetState>{dsBrowse, dsInactive, dsBrowse, dsInactive}));
  EXPECT_EQ(DataChanges, 1);
  EXPECT_EQ(P.Link.ActiveChanges, 4);
  EXPECT_EQ(P.Link.EditingChanges, 0);
}

// A dataset may not take as master any source that leads back to itself, directly or through other
// datasets. The attempt raises and leaves the link unset.
TEST(DataLinkTest, CircularLinksAreRefused) {
  TMemDataSet Master, Detail, Third;
  TDataSource MasterSource(nullptr), DetailSource(nullptr);
  MasterSource.SetName("MasterSource");
  MasterSource.SetDataSet(&Master);
  Detail.SetMasterDataSource(&MasterSource);
  DetailSource.SetDataSet(&Detail);
  // IsLinkedTo(S) is true when S's dataset follows this dataset, which is exactly when making S
  // this dataset's master would close a loop.
  EXPECT_TRUE(Detail.IsLinkedTo(&MasterSource) == false);
  EXPECT_TRUE(Master.IsLinkedTo(&DetailSource));

  // The master following its own detail, directly or through a third.
  EXPECT_EQ(DatabaseErrorOf([&] { Master.SetMasterDataSource(&DetailSource); }),
            "Circular datalinks are not allowed");
  EXPECT_EQ(Master.DataSource(), nullptr);
  Third.SetMasterDataSource(&DetailSource);
  TDataSource ThirdSource(nullptr);
  ThirdSource.SetDataSet(&Third);
  EXPECT_NE(DatabaseErrorOf([&] { Master.SetMasterDataSource(&ThirdSource); }), "");

  // A data source given the dataset that follows it.
  TDataSource Own(nullptr);
  Own.SetName("Own");
  TMemDataSet Follower;
  Follower.SetMasterDataSource(&Own);
  // This time the named source raises, so its name prefixes the message. The master case above had
  // no prefix because the unnamed Master raised.
  EXPECT_EQ(DatabaseErrorOf([&] { Own.SetDataSet(&Follower); }), "Own: Circular datalinks are not allowed");
  EXPECT_EQ(Own.DataSet(), nullptr);
  Detail.SetMasterDataSource(nullptr);
  Third.SetMasterDataSource(nullptr);
  Follower.SetMasterDataSource(nullptr);
}

// Destroying the dataset first detaches it from the source and deactivates the link. Destroying
// the source next clears both the link's source and its dataset.
TEST(DataLinkTest, EitherSideMayGoFirst) {
  auto DataSet = std::make_unique<TMemDataSet>();
  dbtest::FillPeople(*DataSet, 3);
  auto Source = std::make_unique<TDataSource>(nullptr);
  Source->SetDataSet(DataSet.get());
  TCountingLink Link;
  Link.SetDataSource(Source.get());
  DataSet->Open();
  EXPECT_TRUE(Link.Active());
  DataSet.reset();
  EXPECT_EQ(Source->DataSet(), nullptr);
  EXPECT_FALSE(Link.Active());
  Source.reset();
  EXPECT_EQ(Link.DataSource(), nullptr);
  EXPECT_EQ(Link.DataSet(), nullptr);
}

}  // namespace

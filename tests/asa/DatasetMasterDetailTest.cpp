// A TAsaDataset as the detail of another over the demo shop's orders and
// their lines: the detail runs its query again once per record the master
// moves to, never per field edited; values the program set stay; a pending
// edit of the detail is posted before the master moves; a master without
// the parameter's field and circular links are refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

namespace asatest {
namespace {

using vdb::TAsaDataset;

// "line_no:qty" of every line of the demo's orders.
const std::map<int32_t, std::string> kLines = {
    {1001, "1:1 2:2 3:1"}, {1002, "1:1 2:2"}, {1003, "1:6"},
    {1004, "1:1 2:3 3:2"}, {1005, "1:3 2:1"}, {1006, "1:1 2:1 3:2"},
};

class DatasetMasterDetailTest : public AsaConnectedTest {
 protected:
  void SetUp() override {
    AsaConnectedTest::SetUp();
    LoadDemo();
    Master = NewDataset("select order_id, customer_id, status from orders order by order_id");
    MasterSource = std::make_unique<vcl::TDataSource>(nullptr);
    MasterSource->SetDataSet(Master);
  }
  void TearDown() override {
    DetailSources.clear();
    MasterSource.reset();
    Datasets.clear();
    AsaConnectedTest::TearDown();
  }

  TAsaDataset* NewDataset(const std::string& SQL) {
    Datasets.push_back(std::make_unique<TAsaDataset>(nullptr));
    TAsaDataset* D = Datasets.back().get();
    D->SetName(Datasets.size() == 1 ? "Master" : "Detail");
    D->SetSession(Session.get());
    D->SQL()->SetText(SQL);
    return D;
  }

  // A detail of Master counting how often its query runs.
  TAsaDataset* NewDetail(const std::string& SQL) {
    TAsaDataset* D = NewDataset(SQL);
    D->SetDataSource(MasterSource.get());
    D->AfterOpen = [this](vcl::TDataSet*) { ++Queries; };
    return D;
  }

  vcl::TDataSource* SourceOf(TAsaDataset* D) {
    DetailSources.push_back(std::make_unique<vcl::TDataSource>(nullptr));
    DetailSources.back()->SetDataSet(D);
    return DetailSources.back().get();
  }

  // "line_no:qty" of the detail's records, read from its first.
  static std::string LinesOf(vcl::TDataSet* D) {
    std::string Text;
    for (D->First(); !D->Eof(); D->Next())
      Text += (Text.empty() ? "" : " ") + D->FieldByName("line_no")->AsString() + ":" +
              D->FieldByName("qty")->AsString();
    return Text;
  }

  int32_t OrderId() const { return Master->FieldByName("order_id")->AsInteger(); }

  std::vector<std::unique_ptr<TAsaDataset>> Datasets;
  std::vector<std::unique_ptr<vcl::TDataSource>> DetailSources;
  std::unique_ptr<vcl::TDataSource> MasterSource;
  TAsaDataset* Master = nullptr;
  int32_t Queries = 0;
};

// Every move of the master to another record runs the detail's query once
// and the detail shows that order's lines (a grid on the detail sees them
// too); Edit runs it once more, field edits do not. Closing the master
// leaves the detail's rows; opening it again follows its first record.
TEST_F(DatasetMasterDetailTest, ADetailFollowsItsMaster) {
  Master->SetReadOnly(false);
  Master->Open();
  TAsaDataset* Detail = NewDetail("select line_no, qty from order_lines where order_id = :order_id order by line_no");
  vcl::TDataLink Grid;
  Grid.SetBufferCount(2);
  Grid.SetDataSource(SourceOf(Detail));
  Detail->Open();
  EXPECT_EQ(Queries, 1);
  EXPECT_EQ(LinesOf(Detail), kLines.at(1001));

  for (int32_t Expected = 1002; Expected <= 1006; ++Expected) {
    const int32_t Before = Queries;
    Master->Next();
    ASSERT_EQ(OrderId(), Expected);
    EXPECT_EQ(Queries, Before + 1) << Expected;
    EXPECT_EQ(Detail->ParamByName("order_id")->AsInteger(), Expected);
    EXPECT_FALSE(Detail->ParamByName("order_id")->Bound());
    EXPECT_EQ(Grid.RecordCount(), Expected == 1003 ? 1 : 2);
    EXPECT_TRUE(Detail->Bof()) << Expected;
    EXPECT_EQ(Detail->FieldByName("line_no")->AsInteger(), 1) << Expected;
    EXPECT_EQ(LinesOf(Detail), kLines.at(Expected));
  }
  int32_t Before = Queries;
  Master->First();
  EXPECT_EQ(Queries, Before + 1);
  EXPECT_EQ(LinesOf(Detail), kLines.at(1001));

  Before = Queries;
  Master->Edit();
  EXPECT_EQ(Queries, Before + 1);
  Master->FieldByName("status")->SetAsString("packed");
  Master->FieldByName("customer_id")->SetAsInteger(2);
  EXPECT_EQ(Queries, Before + 1);
  Master->Post();
  EXPECT_EQ(Value("select status from orders where order_id = 1001").AsString(), "packed");
  EXPECT_EQ(LinesOf(Detail), kLines.at(1001));

  // An order without lines: the detail is empty, and fills again after.
  Run("insert into orders values (1000, 1, '2024-01-01 00:00:00', 'open')");
  Master->Refresh();
  Master->First();
  ASSERT_EQ(OrderId(), 1000);
  EXPECT_TRUE(Detail->IsEmpty());
  EXPECT_TRUE(Detail->Eof());
  EXPECT_EQ(Grid.RecordCount(), 0);
  Master->Next();
  EXPECT_EQ(LinesOf(Detail), kLines.at(1001));

  Before = Queries;
  Master->Close();
  EXPECT_EQ(Queries, Before);
  EXPECT_TRUE(Detail->Active());
  EXPECT_EQ(LinesOf(Detail), kLines.at(1001));
  Master->SQL()->SetText("select order_id from orders where order_id > 1003 order by order_id");
  Master->Open();
  EXPECT_GT(Queries, Before);
  EXPECT_EQ(LinesOf(Detail), kLines.at(1004));
  Detail->Close();
  Master->Close();
  EXPECT_EQ(Session->OpenCount(), 0);
}

// A parameter the program set keeps its value while the master moves; the
// others follow the master.
TEST_F(DatasetMasterDetailTest, AParameterTheProgramSetKeepsItsValue) {
  Master->Open();
  TAsaDataset* Detail = NewDetail(
      "select line_no, qty from order_lines where order_id = :order_id and qty >= :qty order by line_no");
  Detail->ParamByName("qty")->SetAsInteger(2);
  Detail->Open();
  const std::map<int32_t, std::string> Expected = {{1001, "2:2"}, {1002, "2:2"}, {1003, "1:6"},
                                                   {1004, "2:3 3:2"}, {1005, "1:3"}, {1006, "3:2"}};
  for (; !Master->Eof(); Master->Next()) {
    EXPECT_EQ(LinesOf(Detail), Expected.at(OrderId())) << OrderId();
    EXPECT_EQ(Detail->ParamByName("qty")->AsInteger(), 2);
    EXPECT_TRUE(Detail->ParamByName("qty")->Bound());
  }
}

// The master is about to move: a modified record of the detail is posted
// first, an unmodified one cancelled.
TEST_F(DatasetMasterDetailTest, ThePendingEditOfTheDetailIsPostedBeforeTheMasterMoves) {
  Master->Open();
  TAsaDataset* Detail =
      NewDetail("select order_id, line_no, qty from order_lines where order_id = :order_id order by line_no");
  Detail->SetReadOnly(false);
  Detail->Open();
  Detail->Edit();
  Detail->FieldByName("qty")->SetAsInteger(9);
  Master->Next();
  EXPECT_EQ(Detail->State(), vcl::dsBrowse);
  EXPECT_EQ(Value("select qty from order_lines where order_id = 1001 and line_no = 1").AsInteger(), 9);
  EXPECT_EQ(LinesOf(Detail), kLines.at(1002));

  Detail->Edit();
  Master->Next();
  EXPECT_EQ(Detail->State(), vcl::dsBrowse);
  EXPECT_EQ(LinesOf(Detail), kLines.at(1003));
}

// Refusals: a parameter the master has no field for (nothing stays open),
// and links that would lead back to the dataset itself (the link stays).
TEST_F(DatasetMasterDetailTest, MissingMasterFieldsAndCircularLinksAreRefused) {
  Master->Open();
  TAsaDataset* Detail = NewDetail("select line_no from order_lines where order_id = :no_such");
  EXPECT_EQ(DatabaseErrorOf([&] { Detail->Open(); }), "Master: Field 'no_such' not found");
  EXPECT_FALSE(Detail->Active());
  EXPECT_EQ(Session->OpenCount(), 1);

  vcl::TDataSource* DetailSource = SourceOf(Detail);
  TAsaDataset* Third = NewDataset("select 1 as x");
  Third->SetDataSource(DetailSource);
  vcl::TDataSource* ThirdSource = SourceOf(Third);
  struct Case {
    TAsaDataset* Dataset;
    vcl::TDataSource* Source;
    vcl::TDataSource* Kept;
  };
  for (const Case& C : {Case{Detail, DetailSource, MasterSource.get()}, Case{Master, DetailSource, nullptr},
                        Case{Master, ThirdSource, nullptr}, Case{Third, ThirdSource, DetailSource}}) {
    EXPECT_NE(DatabaseErrorOf([&] { C.Dataset->SetDataSource(C.Source); }).find("Circular datalinks are not allowed"),
              std::string::npos);
    EXPECT_EQ(C.Dataset->DataSource(), C.Kept);
  }
  // A chain without a circle is fine.
  Third->SetDataSource(MasterSource.get());
  EXPECT_EQ(Third->DataSource(), MasterSource.get());
}

}  // namespace
}  // namespace asatest

// TAsaDataset and TAsaStoredProc answering a data provider over the demo
// shop: transactions that hold the session from start to end, statements
// run for the provider with their parameters matched by name, parameters
// handed out and taken in, the cursor reset under a grid, update errors
// carrying the server's code, and updates applied by OnUpdateRecord.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

namespace asatest {
namespace {

using vcl::Variant;
using vdb::TAsaDataset;

class DatasetProviderTest : public AsaConnectedTest {
 protected:
  void SetUp() override {
    AsaConnectedTest::SetUp();
    LoadDemo();
  }
  void TearDown() override {
    Datasets.clear();
    AsaConnectedTest::TearDown();
  }

  TAsaDataset& NewDataset(const std::string& SQL) {
    Datasets.push_back(std::make_unique<TAsaDataset>(nullptr));
    TAsaDataset& D = *Datasets.back();
    D.SetName("Query");
    D.SetSession(Session.get());
    D.SQL()->SetText(SQL);
    return D;
  }

  std::string CityOf(int32_t Customer) {
    return Value("select city from customers where customer_id = " + std::to_string(Customer)).AsString();
  }

  std::vector<std::unique_ptr<TAsaDataset>> Datasets;
};

// Between PSStartTransaction and PSEndTransaction the dataset, closed all
// along, holds the session; the statement run in between is committed or
// rolled back with the bracket. A bracket that cannot start, or whose end
// fails, lets the session go.
TEST_F(DatasetProviderTest, ATransactionHoldsTheSessionFromStartToEnd) {
  auto& D = NewDataset("select name from customers");
  EXPECT_TRUE(D.PSIsSQLBased());
  EXPECT_TRUE(D.PSIsSQLSupported());
  EXPECT_EQ(D.PSGetQuoteChar(), "\"");
  for (bool Commit : {false, true}) {
    SCOPED_TRACE(Commit);
    EXPECT_FALSE(D.PSInTransaction());
    D.PSStartTransaction();
    EXPECT_TRUE(D.PSInTransaction());
    EXPECT_EQ(Session->OpenCount(), 1);
    vcl::TParams Params;
    Params.CreateParam(vcl::ftString, "name", vcl::ptInput)->SetAsString("Ken Thompson");
    Params.CreateParam(vcl::ftInteger, "id", vcl::ptInput)->SetAsInteger(9);
    EXPECT_EQ(D.PSExecuteStatement("insert into customers (customer_id, name) values (:id, :name)", &Params), 1);
    EXPECT_EQ(Session->OpenCount(), 1);
    EXPECT_EQ(Value("select count(*) from customers where customer_id = 9").AsInteger(), 1);
    D.PSEndTransaction(Commit);
    EXPECT_FALSE(D.PSInTransaction());
    EXPECT_EQ(Session->OpenCount(), 0);
    EXPECT_EQ(Value("select count(*) from customers where name = 'Ken Thompson'").AsInteger(), Commit ? 1 : 0);
  }

  Session->StartTransaction();
  EXPECT_THROW(D.PSStartTransaction(), vdb::EVantorException);
  EXPECT_EQ(Session->OpenCount(), 0);
  Session->Rollback();

  Session->SetWantExceptions(true);
  D.PSStartTransaction();
  StopEngine();
  EXPECT_THROW(D.PSEndTransaction(true), vdb::EVantorException);
  EXPECT_EQ(Session->OpenCount(), 0);
}

// A provider's parameter list reaches named markers by name, whatever its
// order or the case of its names; "?" markers take the list by position.
// A named marker the list lacks is refused before anything runs. The same
// holds for values taken in through PSSetParams, which closes the dataset.
TEST_F(DatasetProviderTest, ProviderParametersReachNamedMarkersByName) {
  auto& D = NewDataset("select name from customers");
  struct Case {
    const char* SQL;
    std::vector<std::pair<const char*, Variant>> Params;
    int32_t Customer;
    const char* City;
  };
  const Case Cases[] = {
      {"update customers set city = :city where customer_id = :id", {{"id", 1}, {"city", "Paris"}}, 1, "Paris"},
      {"update customers set city = :city where customer_id = :id", {{"CITY", "Oslo"}, {"Id", 2}}, 2, "Oslo"},
      {"update customers set city = :city where customer_id = :id or city = :city",
       {{"id", 3}, {"city", "Arlington"}}, 3, "Arlington"},
      {"update customers set city = ? where customer_id = ?", {{"b", "Rome"}, {"a", 4}}, 4, "Rome"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.SQL);
    vcl::TParams Params;
    for (const auto& [Name, Value] : C.Params) Params.CreateParam(vcl::ftUnknown, Name, vcl::ptInput)->SetValue(Value);
    EXPECT_EQ(D.PSExecuteStatement(C.SQL, &Params), 1);
    EXPECT_EQ(CityOf(C.Customer), C.City);
  }
  vcl::TParams OnlyId;
  OnlyId.CreateParam(vcl::ftInteger, "id", vcl::ptInput)->SetAsInteger(5);
  const std::string Before = CityOf(5);
  EXPECT_EQ(DatabaseErrorOf([&] {
              D.PSExecuteStatement("update customers set city = :city where customer_id = :id", &OnlyId);
            }),
            "No value for parameter 'city'");
  EXPECT_EQ(CityOf(5), Before);
  EXPECT_EQ(Session->OpenCount(), 0);

  auto& Q = NewDataset("select name from customers where city = :city and customer_id >= :low");
  Q.ParamByName("city")->SetAsString("Nowhere");
  Q.ParamByName("low")->SetAsInteger(0);
  Q.Open();
  vcl::TParams Params;
  Params.CreateParam(vcl::ftInteger, "low", vcl::ptInput)->SetAsInteger(1);
  Params.CreateParam(vcl::ftString, "city", vcl::ptInput)->SetAsString("Paris");
  Q.PSSetParams(&Params);
  EXPECT_FALSE(Q.Active());
  ASSERT_EQ(Q.ParamsCount(), 2);
  EXPECT_EQ(Q.Params()->Items(0)->Name(), "city");
  Q.Open();
  EXPECT_EQ(Q.FieldByName("name")->AsString(), "Ada Lovelace");
  EXPECT_EQ(Q.RecordCount(), 1);
  vcl::TParams None;
  Q.PSSetParams(&None);
  EXPECT_FALSE(Q.Active());
  EXPECT_EQ(Q.ParamByName("city")->AsString(), "Paris");
}

// With a result set the caller receives an open dataset and frees it,
// which gives the session back; a failing statement hands out nothing.
TEST_F(DatasetProviderTest, AStatementWithAResultSetIsHandedOutOpen) {
  auto& D = NewDataset("select name from customers");
  vcl::TParams Params;
  Params.CreateParam(vcl::ftInteger, "cust", vcl::ptInput)->SetAsInteger(1);
  std::unique_ptr<vcl::TDataSet> Result;
  D.PSExecuteStatement("select order_id from orders where customer_id = :cust order by order_id", &Params, &Result);
  ASSERT_NE(Result, nullptr);
  ASSERT_TRUE(Result->Active());
  EXPECT_EQ(Result->FieldByName("order_id")->AsInteger(), 1001);
  Result->Next();
  EXPECT_EQ(Result->FieldByName("order_id")->AsInteger(), 1003);
  EXPECT_EQ(Session->OpenCount(), 1);
  Result.reset();
  EXPECT_EQ(Session->OpenCount(), 0);

  EXPECT_THROW(D.PSExecuteStatement("select nothing from nowhere", nullptr, &Result), vdb::EVantorDatasetError);
  EXPECT_EQ(Result, nullptr);
  EXPECT_EQ(Session->OpenCount(), 0);
}

// PSGetParams copies names, directions and values (NULL and bytes
// included), anew on each call.
TEST_F(DatasetProviderTest, ParametersAreHandedOutWithTheirDirections) {
  vdb::TAsaStoredProc F(nullptr);
  F.SetSession(Session.get());
  F.SetStoredProcName("line_total");
  F.Prepare();
  F.ParamByName("qty")->SetAsInteger(3);
  F.ParamByName("price")->SetAsFloat(4.5);
  F.ExecProc();
  vcl::TParams* Params = F.PSGetParams();
  ASSERT_EQ(Params->Count(), 3);
  F.PSGetParams();
  ASSERT_EQ(Params->Count(), 3);
  EXPECT_EQ(Params->ParamByName("line_total")->ParamType(), vcl::ptResult);
  EXPECT_DOUBLE_EQ(Params->ParamByName("line_total")->AsFloat(), 13.5);
  EXPECT_EQ(Params->ParamByName("qty")->ParamType(), vcl::ptInput);
  EXPECT_EQ(Params->ParamByName("qty")->AsInteger(), 3);
  EXPECT_DOUBLE_EQ(Params->ParamByName("price")->AsFloat(), 4.5);

  auto& D = NewDataset("select :a, :b");
  D.ParamByName("a")->SetAsBinary(std::string("\x00\x01", 2));
  D.ParamByName("b")->Clear();
  Params = D.PSGetParams();
  ASSERT_EQ(Params->Count(), 2);
  EXPECT_EQ(Params->Items(0)->ParamType(), vcl::ptUnknown);
  EXPECT_EQ(Params->Items(0)->DataType(), vcl::ftBlob);
  const auto Bytes = vcl::VarArrayBytes(Params->Items(0)->Value());
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.end()), (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(Params->Items(1)->IsNull());
}

// PSReset reopens the cursor on the active record's row; a grid's records
// read on from where the framework last read, not from the reset row.
TEST_F(DatasetProviderTest, AResetCursorReadsOnFromTheRightRow) {
  auto& D = NewDataset("select customer_id, city from customers order by customer_id");
  vcl::TDataSource Source(nullptr);
  Source.SetDataSet(&D);
  vcl::TDataLink Grid;
  Grid.SetBufferCount(3);
  Grid.SetDataSource(&Source);
  D.Open();
  ASSERT_EQ(Grid.RecordCount(), 3);
  Run("update customers set city = 'Paris' where customer_id = 4");
  D.PSReset();
  EXPECT_TRUE(D.Active());
  D.MoveBy(3);
  EXPECT_EQ(D.FieldByName("customer_id")->AsInteger(), 4);
  EXPECT_EQ(D.FieldByName("city")->AsString(), "Paris");
  D.First();
  EXPECT_EQ(D.FieldByName("customer_id")->AsInteger(), 1);
}

// Update errors: a dataset error gives its server code, the previous
// error's code is kept, the original exception travels along; other
// exceptions get the framework's default (code 0).
TEST_F(DatasetProviderTest, UpdateErrorsCarryTheServersCode) {
  auto& D = NewDataset("select customer_id, name from customers");
  D.SetReadOnly(false);
  D.Open();
  std::exception_ptr Failure;
  int32_t Code = 0;
  try {
    D.AppendRecord({1, "Duplicate"});
  } catch (const vdb::EVantorDatasetError& E) {
    Code = E.ErrorCode();
    Failure = std::current_exception();
  }
  ASSERT_LT(Code, 0);
  const vcl::EUpdateError Previous("earlier", "", -7, 0, nullptr);
  auto Error = D.PSGetUpdateException(Failure, &Previous);
  EXPECT_EQ(Error->ErrorCode(), Code);
  EXPECT_EQ(Error->PreviousError(), -7);
  EXPECT_TRUE(Error->Context().empty());
  EXPECT_THROW(std::rethrow_exception(Error->OriginalException()), vdb::EVantorDatasetError);
  try {
    std::rethrow_exception(Failure);
  } catch (const vdb::EVantorDatasetError& E) {
    EXPECT_EQ(Error->Message(), E.Message());
  }

  auto Other = D.PSGetUpdateException(std::make_exception_ptr(vcl::Exception("other")), nullptr);
  EXPECT_EQ(Other->Message(), "other");
  EXPECT_EQ(Other->ErrorCode(), 0);
  EXPECT_EQ(Other->PreviousError(), 0);
  EXPECT_EQ(D.PSGetUpdateException(nullptr, &Previous)->PreviousError(), -7);
}

// PSUpdateRecord is true exactly when OnUpdateRecord answers uaApplied; the
// handler sees the provider's delta and the kind of update.
TEST_F(DatasetProviderTest, UpdatesAreAppliedByOnUpdateRecord) {
  auto& D = NewDataset("select name from customers");
  auto& Delta = NewDataset("select name from customers");
  EXPECT_FALSE(D.PSUpdateRecord(vcl::ukModify, &Delta));
  struct Case {
    vcl::TUpdateAction Answer;
    bool Applied;
  };
  for (const Case& C : {Case{vcl::uaFail, false}, Case{vcl::uaAbort, false}, Case{vcl::uaSkip, false},
                        Case{vcl::uaRetry, false}, Case{vcl::uaApplied, true}}) {
    vcl::TDataSet* Seen = nullptr;
    vcl::TUpdateKind Kind = vcl::ukModify;
    vcl::TUpdateAction Start = vcl::uaApplied;
    D.OnUpdateRecord = [&](vcl::TDataSet* DataSet, vcl::TUpdateKind UpdateKind, vcl::TUpdateAction& Action) {
      Seen = DataSet;
      Kind = UpdateKind;
      Start = Action;
      Action = C.Answer;
    };
    EXPECT_EQ(D.PSUpdateRecord(vcl::ukDelete, &Delta), C.Applied) << C.Answer;
    EXPECT_EQ(Seen, &Delta);
    EXPECT_EQ(Kind, vcl::ukDelete);
    EXPECT_EQ(Start, vcl::uaFail);
  }
}

}  // namespace
}  // namespace asatest

// TAsaStoredProc over real databases: parameters described from the
// catalog, the call built from them, result sets stepped through with
// Resume, outputs and function results after ExecProc, the late description,
// names checked before anything reaches the server, and form files.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "rtl/FormFiles.h"
#include "rtl/Palette.h"
#include "rtl/StrUtils.h"

namespace asatest {
namespace {

using vcl::Variant;
using vdb::TAsaStoredProc;
using vdb::TVantorParam;
using vdb::TVantorParams;

class TProcAccess : public TAsaStoredProc {
 public:
  using TAsaStoredProc::TAsaStoredProc;
  using TAsaStoredProc::SPNeedsLateDescribe;
};

class DatasetStoredProcTest : public AsaSqlTest {
 protected:
  void SetUp() override {
    AsaSqlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LoadDemo();
    Run("create procedure p_abc(in a integer, out b varchar(20), inout c integer)\n"
        "begin\n"
        "  set b = 'got ' || a;\n"
        "  set c = c * 10 + a;\n"
        "end");
    Run("create table t (id integer primary key)");
    Run("insert into t values (1), (2), (3)");
  }
  void TearDown() override {
    Procs.clear();
    AsaSqlTest::TearDown();
  }

  TProcAccess& NewProc(const std::string& Name) {
    Procs.push_back(std::make_unique<TProcAccess>(nullptr));
    TProcAccess& P = *Procs.back();
    P.SetName("Proc");
    P.SetSession(Session.get());
    P.SetStoredProcName(Name);
    return P;
  }

  int32_t RowsOf(const std::string& Table) { return Value("select count(*) from " + Table).AsInteger(); }

  std::vector<std::unique_ptr<TProcAccess>> Procs;
};
INSTANTIATE_BACKENDS(DatasetStoredProcTest);

// The demo's customer_report: Open gives the orders and the order count,
// Resume the products (read-only even on a writable dataset), the next
// Resume closes and unprepares, another raises; Refresh is refused while
// sets are pending. The description and the call stay for ExecProc, which
// returns the count.
TEST_P(DatasetStoredProcTest, CustomerReportStepsThroughItsResultSets) {
  auto& P = NewProc("customer_report");
  P.SetReadOnly(false);
  P.Prepare();
  ASSERT_EQ(P.ParamsCount(), 2);
  EXPECT_EQ(P.Params()->Items(0)->Name(), "cust");
  EXPECT_EQ(P.Params()->Items(0)->ParamType(), vdb::vptInput);
  EXPECT_EQ(P.Params()->Items(0)->DataType(), vdb::vtInteger);
  EXPECT_EQ(P.Params()->Items(1)->Name(), "order_count");
  EXPECT_EQ(P.Params()->Items(1)->ParamType(), vdb::vptOutput);
  EXPECT_EQ(vcl::Trim(P.SQL()->Text()), "call customer_report(:cust,:order_count)");
  P.UnPrepare();
  EXPECT_EQ(Session->OpenCount(), 0);

  P.ParamByName("cust")->SetAsInteger(1);
  P.Open();
  ASSERT_TRUE(P.StillInProc());
  EXPECT_EQ(P.ParamByName("order_count")->AsInteger(), 2);
  std::vector<std::string> Names;
  P.GetFieldNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"order_id", "placed", "status", "total"}));
  std::vector<int32_t> Orders;
  std::vector<double> Totals;
  for (; !P.Eof(); P.Next()) {
    Orders.push_back(P.FieldByName("order_id")->AsInteger());
    // PostgreSQL's sum of numbers without a declared scale reads as text.
    Totals.push_back(OnPostgres() ? std::stod(P.FieldByName("total")->AsString()) : P.FieldByName("total")->AsFloat());
  }
  EXPECT_EQ(Orders, (std::vector<int32_t>{1001, 1003}));
  ASSERT_EQ(Totals.size(), 2u);
  EXPECT_NEAR(Totals[0], 74.30, 1e-9);
  EXPECT_NEAR(Totals[1], 27.00, 1e-9);
  EXPECT_EQ(DatabaseErrorOf([&] { P.Refresh(); }), "Proc: Cannot perform this operation on a Stored Procedure");
  EXPECT_TRUE(P.Active());

  P.Resume();
  ASSERT_TRUE(P.Active());
  EXPECT_FALSE(P.CanModify());
  Names.clear();
  P.GetFieldNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"name", "bought"}));
  std::vector<std::string> Bought;
  for (; !P.Eof(); P.Next())
    Bought.push_back(P.FieldByName("name")->AsString() + "=" + P.FieldByName("bought")->AsString());
  EXPECT_EQ(Bought, (std::vector<std::string>{"Espresso cup=6", "Filter papers (100)=2", "House blend (1 kg)=1",
                                              "Pour-over kettle=1"}));

  P.Resume();
  EXPECT_FALSE(P.Active());
  EXPECT_FALSE(P.Prepared());
  EXPECT_EQ(Session->OpenCount(), 0);
  EXPECT_EQ(DatabaseErrorOf([&] { P.Resume(); }), "Proc: The Stored Procedure has completed");

  ASSERT_EQ(P.ParamsCount(), 2);
  EXPECT_FALSE(P.SQL()->Text().empty());
  P.ParamByName("cust")->SetAsInteger(4);
  P.ExecProc();
  EXPECT_EQ(P.ParamByName("order_count")->AsInteger(), 1);
  EXPECT_EQ(Session->OpenCount(), 0);
  EXPECT_FALSE(P.Prepared());
}

// ExecProc with IN, OUT and INOUT parameters returns the outputs and leaves
// the session's use as it was, with and without an explicit Prepare (also
// when a provider runs it); a function described from the catalog returns
// its value through the result parameter, which the server names after the
// function.
TEST_P(DatasetStoredProcTest, ExecProcReturnsOutputsAndFunctionResults) {
  auto& P = NewProc("p_abc");
  P.Prepare();
  P.UnPrepare();
  for (const bool Explicit : {false, true}) {
    SCOPED_TRACE(Explicit ? "prepared" : "unprepared");
    if (Explicit) P.Prepare();
    const int32_t Uses = Session->OpenCount();
    P.ParamByName("a")->SetAsInteger(3);
    P.ParamByName("c")->SetAsInteger(4);
    P.ExecProc();
    EXPECT_EQ(P.ParamByName("b")->AsString(), "got 3");
    EXPECT_EQ(P.ParamByName("c")->AsInteger(), 43);
    EXPECT_EQ(P.ParamByName("b")->DataType(), vdb::vtString);
    EXPECT_EQ(Session->OpenCount(), Uses);
    EXPECT_EQ(P.Prepared(), Explicit);
  }
  P.UnPrepare();
  EXPECT_EQ(Session->OpenCount(), 0);

  // A provider names the procedure and runs it the same way.
  auto& X = NewProc("");
  X.PSSetCommandText("");
  EXPECT_EQ(X.StoredProcName(), "");
  X.PSSetCommandText("p_abc");
  EXPECT_EQ(X.StoredProcName(), "p_abc");
  X.Prepare();
  X.ParamByName("a")->SetAsInteger(5);
  X.ParamByName("c")->SetAsInteger(0);
  X.PSExecute();
  EXPECT_EQ(X.ParamByName("b")->AsString(), "got 5");
  EXPECT_EQ(X.ParamByName("c")->AsInteger(), 5);
  X.UnPrepare();

  auto& F = NewProc("line_total");
  F.Prepare();
  ASSERT_EQ(F.ParamsCount(), 3);
  TVantorParam* Result = nullptr;
  for (int32_t I = 0; I < F.ParamsCount(); ++I)
    if (F.Params()->Items(static_cast<uint16_t>(I))->ParamType() == vdb::vptResult)
      Result = F.Params()->Items(static_cast<uint16_t>(I));
  ASSERT_NE(Result, nullptr);
  EXPECT_EQ(vcl::Trim(F.SQL()->Text()), ":line_total = call line_total(:qty,:price)");
  F.ParamByName("qty")->SetAsInteger(3);
  F.ParamByName("price")->SetAsFloat(4.5);
  F.ExecProc();
  EXPECT_DOUBLE_EQ(Result->AsFloat(), 13.5);
  F.UnPrepare();
}

// A list the program builds: the result parameter named "Result" (the server
// calls the value line_total) takes the call's value; an alias with "@" is
// called by the name without it; a list with two results or an untyped
// parameter is refused when prepared.
TEST_P(DatasetStoredProcTest, ProgrammaticParameterLists) {
  auto& F = NewProc("line_total");
  TVantorParams List;
  auto Add = [&List](const std::string& Name, vdb::TVantorParamType Type) {
    auto* Param = new TVantorParam(&List, Name);
    Param->SetAlias(Name);
    Param->SetParamType(Type);
    return Param;
  };
  Add("Result", vdb::vptResult);
  Add("@qty", vdb::vptInput)->SetAsInteger(2);
  Add("price", vdb::vptInput)->SetAsFloat(1.25);
  F.SetParams(&List);
  F.ExecProc();
  EXPECT_EQ(vcl::Trim(F.SQL()->Text()), ":Result = call line_total(:qty,:price)");
  EXPECT_DOUBLE_EQ(F.ParamByName("Result")->AsFloat(), 2.5);

  // Replacing the list of a prepared procedure rebuilds the call.
  F.Prepare();
  List.Clear();
  Add("qty", vdb::vptInput)->SetAsInteger(1);
  Add("price", vdb::vptInput)->SetAsFloat(1);
  Add("r", vdb::vptResult);
  F.SetParams(&List);
  EXPECT_TRUE(F.Prepared());
  EXPECT_EQ(vcl::Trim(F.SQL()->Text()), ":r = call line_total(:qty,:price)");
  F.UnPrepare();

  struct Case {
    vdb::TVantorParamType Second;
    const char* Error;
  } Cases[] = {
      {vdb::vptResult, "Proc: Too many Stored Function result parameters"},
      {vdb::vptUnknown, "Proc: No parameter type for parameter 'qty'"},
  };
  for (const Case& C : Cases) {
    List.Clear();
    Add("r", vdb::vptResult);
    Add("qty", C.Second);
    F.SetParams(&List);
    EXPECT_EQ(DatabaseErrorOf([&] { F.ExecProc(); }), C.Error);
    EXPECT_FALSE(F.Prepared());
    EXPECT_EQ(Session->OpenCount(), 0);
  }
}

// A procedure with an output parameter before its RESULT clause is described
// when it runs and delivers both: Open its rows and its output, ExecProc its
// output. The test is a case-sensitive search for "out" before "result(".
TEST_P(DatasetStoredProcTest, LateDescribedProcedureDeliversRowsAndOutput) {
  Run("create procedure p_late(in k integer, out total integer) result(id integer)\n"
      "begin\n"
      "  select count(*) into total from t where id <= k;\n"
      "  select id from t where id <= k order by id;\n"
      "end");
  Run("create procedure p_res_only(in k integer) result(id integer) begin select id from t where id <= k end");
  Run("create procedure p_after(in k integer) result(id integer)\n"
      "begin declare about integer; select id from t where id <= k end");
  Run("create procedure p_upper(in k integer, OUT c integer) RESULT(id integer) begin select id from t end");
  struct Case {
    const char* Name;
    bool Late;
  } Cases[] = {
      {"p_late", true},        {"p_res_only", false}, {"p_after", false},
      {"p_upper", false},      {"customer_report", false}, {"no_such_proc", false},
  };
  for (const Case& C : Cases) {
    auto& P = NewProc(C.Name);
    EXPECT_EQ(P.SPNeedsLateDescribe(), C.Late) << C.Name;
  }

  auto& P = NewProc("p_late");
  P.Prepare();
  ASSERT_EQ(P.ParamsCount(), 2);
  P.ParamByName("k")->SetAsInteger(2);
  P.UnPrepare();
  P.Open();
  EXPECT_EQ(P.ParamByName("total")->AsInteger(), 2);
  std::vector<int32_t> Ids;
  for (; !P.Eof(); P.Next()) Ids.push_back(P.FieldByName("id")->AsInteger());
  EXPECT_EQ(Ids, (std::vector<int32_t>{1, 2}));
  P.Close();
  P.ParamByName("k")->SetAsInteger(3);
  P.ExecProc();
  EXPECT_EQ(P.ParamByName("total")->AsInteger(), 3);
  EXPECT_EQ(Session->OpenCount(), 0);

  // Opening returns the outputs of the call it ran, never an earlier
  // execution's.
  Run("create procedure p_io(inout c integer) result(id integer) begin set c = c + 1; select id from t end");
  auto& Io = NewProc("p_io");
  Io.Prepare();
  Io.ParamByName("c")->SetAsInteger(1);
  Io.ExecProc();
  EXPECT_EQ(Io.ParamByName("c")->AsInteger(), 2);
  Io.ParamByName("c")->SetAsInteger(7);
  Io.Open();
  EXPECT_FALSE(Io.IsEmpty());
  EXPECT_EQ(Io.ParamByName("c")->AsInteger(), 8);
  Io.Close();
  Io.UnPrepare();
}

// CopyParams of a closed, unprepared procedure describes it from the catalog
// (every parameter, the first included) and leaves it unprepared with its
// description; of a described one it copies the list as it is.
TEST_P(DatasetStoredProcTest, CopyParamsOfAClosedProcedure) {
  auto& P = NewProc("p_abc");
  TVantorParams Copy;
  P.CopyParams(&Copy);
  ASSERT_EQ(Copy.Count(), 3);
  EXPECT_EQ(Copy.Items(0)->Name(), "a");
  EXPECT_EQ(Copy.Items(0)->ParamType(), vdb::vptInput);
  EXPECT_EQ(Copy.Items(1)->ParamType(), vdb::vptOutput);
  EXPECT_EQ(Copy.Items(2)->ParamType(), vdb::vptInputOutput);
  EXPECT_FALSE(P.Prepared());
  EXPECT_EQ(P.ParamsCount(), 3);
  EXPECT_EQ(Session->OpenCount(), 0);

  P.ParamByName("a")->SetAsInteger(9);
  TVantorParams Again;
  P.CopyParams(&Again);
  EXPECT_EQ(Again.ParamByName("a")->AsInteger(), 9);

  // An unknown procedure: no parameters, no error until the server is asked
  // to run it.
  auto& U = NewProc("no_such_proc");
  TVantorParams None;
  U.CopyParams(&None);
  EXPECT_EQ(None.Count(), 0);
  EXPECT_NE(DatabaseErrorOf([&] { U.ExecProc(); }), "");
  EXPECT_EQ(Session->OpenCount(), 0);
}

// StoredProcName with and without owner, quoted, trimmed: the owner narrows
// the catalog query and the server takes the call as written. An empty
// owner and hostile names raise when the procedure is prepared (here through
// CopyParams), before any catalog query or call reaches the server, never
// when the name is set.
TEST_P(DatasetStoredProcTest, ProcedureNamesAreCheckedWhenPrepared) {
  Run("create procedure \"odd \"\"proc\"(in a integer) begin update t set id = id where id = a end");
  struct Case {
    const char* Name;
    const char* Call;  // the call text, or "" when the name is refused
    int32_t Params;    // PostgreSQL's role names keep their case: "DBA" is not "dba"
  } Cases[] = {
      {"p_abc", "call p_abc(:a,:b,:c)", 3},
      {"  p_abc  ", "call p_abc(:a,:b,:c)", 3},
      {"dba.p_abc", "call dba.p_abc(:a,:b,:c)", 3},
      {"DBA . p_abc", OnPostgres() ? "call DBA.p_abc()" : "call DBA.p_abc(:a,:b,:c)", OnPostgres() ? 0 : 3},
      {"\"dba\".\"p_abc\"", "call dba.p_abc(:a,:b,:c)", 3},
      {"nobody.p_abc", "call nobody.p_abc()", 0},
      {"\"odd \"\"proc\"", "call \"odd \"\"proc\"(:a)", 1},
      {".p_abc", "", 0},
      {"dba.", "", 0},
      {"\"\".p_abc", "", 0},
      {"a.b.c", "", 0},
      {"x' or '1'='1.p_abc", "", 0},
      {"x.p' or '1'='1", "", 0},
      {"p_abc(1); delete from t; --", "", 0},
      {"p_abc\ndelete from t", "", 0},
      {"\"p_abc\nx\"", "", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto& P = NewProc(C.Name);
    TVantorParams Described;
    const std::string Error = DatabaseErrorOf([&] { P.CopyParams(&Described); });
    if (*C.Call != 0) {
      EXPECT_EQ(Error, "");
      EXPECT_EQ(vcl::Trim(P.SQL()->Text()), C.Call);
    } else {
      EXPECT_EQ(Error, "Proc: Invalid stored procedure name '" + vcl::Trim(C.Name) + "'");
      EXPECT_TRUE(P.SQL()->Text().empty());
    }
    EXPECT_FALSE(P.Prepared());
    EXPECT_EQ(Described.Count(), C.Params);
    EXPECT_EQ(P.ParamsCount(), C.Params);
    if (C.Params > 0) {
      // The server takes the call as written.
      P.Params()->Items(0)->SetAsInteger(1);
      if (C.Params == 3) P.ParamByName("c")->SetAsInteger(1);
      EXPECT_EQ(DatabaseErrorOf([&] { P.ExecProc(); }), "");
    }
    EXPECT_EQ(Session->OpenCount(), 0);
    EXPECT_EQ(RowsOf("t"), 3);
  }

  // An alias that is no identifier never reaches the call either.
  auto& P = NewProc("p_abc");
  TVantorParams List;
  auto* A = new TVantorParam(&List, "a");
  A->SetAlias("a); delete from t; --");
  A->SetParamType(vdb::vptInput);
  A->SetAsInteger(1);
  P.SetParams(&List);
  EXPECT_EQ(DatabaseErrorOf([&] { P.ExecProc(); }),
            "Proc: Invalid stored procedure parameter name 'a); delete from t; --'");
  EXPECT_EQ(RowsOf("t"), 3);
  EXPECT_EQ(Session->OpenCount(), 0);

  // Sent in the OEM code page, typographic quotes and dashes become plain
  // ones: such names are refused while the session converts, and letters
  // above 127 still pass.
  Session->SetOEMConvert(true);
  for (const std::string Name : {"\"x\x94; delete from t; --\"", "p\x96\x96", "x\x92p"}) {
    auto& O = NewProc(Name);
    EXPECT_EQ(DatabaseErrorOf([&] { O.ExecProc(); }), "Proc: Invalid stored procedure name '" + Name + "'");
  }
  auto& Q = NewProc("p_abc");
  TVantorParams Quoted;
  auto* B = new TVantorParam(&Quoted, "a");
  B->SetAlias("a\x96\x96");
  B->SetParamType(vdb::vptInput);
  B->SetAsInteger(1);
  Q.SetParams(&Quoted);
  EXPECT_EQ(DatabaseErrorOf([&] { Q.ExecProc(); }), "Proc: Invalid stored procedure parameter name 'a\x96\x96'");
  auto& Letters = NewProc("caf\xE9");
  TVantorParams Described;
  EXPECT_EQ(DatabaseErrorOf([&] { Letters.CopyParams(&Described); }), "");
  EXPECT_EQ(vcl::Trim(Letters.SQL()->Text()), "call caf\xE9()");
  Session->SetOEMConvert(false);
  EXPECT_EQ(RowsOf("t"), 3);
  EXPECT_EQ(Session->OpenCount(), 0);

  // An empty name.
  auto& E = NewProc("");
  EXPECT_EQ(DatabaseErrorOf([&] { E.ExecProc(); }), "Proc: Empty or missing Stored Procedure name");
  EXPECT_EQ(DatabaseErrorOf([&] { E.Open(); }), "Proc: Empty or missing Stored Procedure name");
  EXPECT_FALSE(E.Active());
  EXPECT_EQ(Session->OpenCount(), 0);

  // A new name clears the description and the call; the same name again
  // changes nothing, the same with blanks does.
  auto& N = NewProc("customer_report");
  N.Prepare();
  N.UnPrepare();
  N.SetStoredProcName("customer_report");
  EXPECT_EQ(N.ParamsCount(), 2);
  N.SetStoredProcName(" customer_report");
  EXPECT_EQ(N.StoredProcName(), "customer_report");
  EXPECT_EQ(N.ParamsCount(), 0);
  EXPECT_TRUE(N.SQL()->Text().empty());
  N.Open();
  EXPECT_EQ(N.ParamsCount(), 2);
  EXPECT_THROW(N.SetStoredProcName("p_abc"), vcl::EDatabaseError);
  N.Close();
}

// Persistent fields the next result set does not have: Resume raises the
// binding error after closing the cursor and releasing the session's use;
// the procedure opens again afterwards.
TEST_P(DatasetStoredProcTest, ResumeFailingOnItsFieldsLeavesNothingBehind) {
  auto& P = NewProc("customer_report");
  auto* Order = new vcl::TIntegerField(&P);
  Order->SetFieldName("order_id");
  Order->SetDataSet(&P);
  P.Prepare();
  P.ParamByName("cust")->SetAsInteger(1);
  P.UnPrepare();
  P.Open();
  EXPECT_EQ(Order->AsInteger(), 1001);
  EXPECT_EQ(DatabaseErrorOf([&] { P.Resume(); }), "Proc: Field 'order_id' not found");
  EXPECT_FALSE(P.Active());
  EXPECT_FALSE(P.Statement()->Active());
  EXPECT_FALSE(P.Prepared());
  EXPECT_EQ(Session->OpenCount(), 0);
  EXPECT_FALSE(P.StillInProc());

  P.Open();
  EXPECT_EQ(Order->AsInteger(), 1001);
  P.Close();
  EXPECT_EQ(Session->OpenCount(), 0);
}

// On the palette; stored in a form with its session, name and parameter
// values, read back open; a hostile name is read without a complaint and
// refused when the procedure opens.
TEST_P(DatasetStoredProcTest, FormFilesAndPalette) {
  SKIP_ON_POSTGRESQL("embedded-only: the form's session logs in to the database file");
  const auto Classes = vcl::PaletteClasses("VantorDB");
  EXPECT_NE(std::find(Classes.begin(), Classes.end(), "TAsaStoredProc"), Classes.end());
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
    auto* P = new TAsaStoredProc(&Root);
    P->SetName("Report");
    P->SetSession(S);
    P->SetStoredProcName("customer_report");
    P->Prepare();
    P->ParamByName("cust")->SetAsInteger(2);
    P->UnPrepare();
    P->Open();
    Text = vcl::ComponentToText(&Root);
  }
  EXPECT_NE(Text.find("StoredProcName = 'customer_report'"), std::string::npos) << Text;
  {
    vcl::TComponent Back(nullptr);
    vcl::ReadComponentFromText(Text, &Back);
    auto* P = dynamic_cast<TAsaStoredProc*>(Back.FindComponent("Report"));
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(P->Active());
    EXPECT_EQ(P->ParamByName("cust")->AsInteger(), 2);
    EXPECT_EQ(P->FieldByName("order_id")->AsInteger(), 1002);
  }

  std::string Hostile = Text;
  const std::string From = "StoredProcName = 'customer_report'";
  Hostile.replace(Hostile.find(From), From.size(), "StoredProcName = 'p(1); delete from t; --'");
  const std::string Active = "Active = True";
  ASSERT_NE(Hostile.find(Active), std::string::npos);
  Hostile.replace(Hostile.find(Active), Active.size(), "Active = False");
  vcl::TComponent Back(nullptr);
  ASSERT_NO_THROW(vcl::ReadComponentFromText(Hostile, &Back));
  auto* P = dynamic_cast<TAsaStoredProc*>(Back.FindComponent("Report"));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->StoredProcName(), "p(1); delete from t; --");
  EXPECT_EQ(DatabaseErrorOf([&] { P->Open(); }), "Report: Invalid stored procedure name 'p(1); delete from t; --'");
  EXPECT_EQ(RowsOf("t"), 3);
}

}  // namespace
}  // namespace asatest

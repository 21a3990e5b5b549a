// The catalog helpers over the sessions of a form and a data module: the
// database names (files of one bare name told apart by their folders),
// finding a session by name, and the table, procedure and column names of
// several owners read through a session that connects only for the query
// when it does not keep its connection.
#include <gtest/gtest.h>

#include <memory>

#include "DesignFixture.h"
#include "asa/VdbAsaDS.h"
#include "asa/VdbAsaLg.h"
#include "core/design/VdbApp.h"
#include "forms/Form.h"
#include "rtl/DataModule.h"

namespace designtest {
namespace {

using vdb::TVantorSession;

std::vector<std::string> Lines(vcl::TStrings& List) {
  std::vector<std::string> Result;
  for (int32_t i = 0; i < List.Count(); ++i) Result.push_back(List.Strings(i));
  return Result;
}

class CatalogTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    vdb::VdbAsaDSRegister();
    vdb::VdbAsaLgRegister();
    A = NewDatabaseAt("a/demo.db");
    B = NewDatabaseAt("b/demo.db");
    Other = NewDatabase("other.db");
    Form = std::make_unique<vcl::TForm>(nullptr);
    S1 = OwnedSession(Form.get(), A);
    S2 = OwnedSession(Form.get(), B);
    OwnedSession(Form.get(), "  ");
    new vdb::TAsaLogin(Form.get());
    Module = std::make_unique<vcl::TDataModule>(nullptr);
    S4 = OwnedSession(Module.get(), Other);
    S4->SetKeepConnection(false);
    OwnedSession(Module.get(), A);
    Missing = OwnedSession(Module.get(), Dir + "missing.db");
  }
  void TearDown() override {
    Module.reset();
    Form.reset();
    DesignTest::TearDown();
  }

  const vcl::TComponentClass& Query() { return vcl::FindClass("TAsaDataset"); }

  std::string A, B, Other;
  std::unique_ptr<vcl::TForm> Form;
  std::unique_ptr<vcl::TDataModule> Module;
  TVantorSession* S1 = nullptr;
  TVantorSession* S2 = nullptr;
  TVantorSession* S4 = nullptr;
  TVantorSession* Missing = nullptr;
};

TEST_F(CatalogTest, DatabaseNamesTellFilesOfOneBareNameApartAndFindTheirSessions) {
  vcl::TStringList Names;
  Names.Add("stale");
  vdb::VdbGetDatabaseNames(&Names);
  EXPECT_EQ(Lines(Names), (std::vector<std::string>{"a/demo", "b/demo", "missing", "other"}));
  const std::vector<vcl::TObject*> Sessions{S1, S2, Missing, S4};
  for (int32_t i = 0; i < Names.Count(); ++i) EXPECT_EQ(Names.Objects(i), Sessions[static_cast<size_t>(i)]) << i;

  struct TCase {
    std::string Name;
    TVantorSession* Found;
  };
  const TCase Cases[] = {
      {A, S1},                    // the full name first; the second session on it is not listed
      {B, S2},
      {Dir + "a/DEMO.db", nullptr},  // file names are case-sensitive, and the bare name is shared
      {"a/demo", S1},             // as listed, without regard to case
      {"B/Demo", S2},
      {"demo", nullptr},          // shared by two files: neither
      {"demo.db", nullptr},
      {"OTHER", S4},              // a bare name of one file, from any folder
      {"/elsewhere/Other.db", S4},
      {"", nullptr},
      {"nope", nullptr},
  };
  for (const TCase& C : Cases) EXPECT_EQ(vdb::VdbFindDatabase(C.Name), C.Found) << C.Name;
}

TEST_F(CatalogTest, CatalogNamesOfSeveralOwnersThroughASessionThatConnectsOnlyForThem) {
  Run(Other, "DBA", "SQL",
      {"create table t1(id integer, name varchar(10))", "create procedure zeta() begin select 1 end",
       "create procedure alpha() begin select 1 end", "grant connect to alice identified by apw",
       "grant resource to alice"});
  Run(Other, "alice", "apw", {"create table t2(k integer)", "create procedure beta() begin select 1 end"});
  vcl::TStringList List;
  // Every owner's tables include the server's own (owner SYS), left out here.
  auto Users = [](vcl::TStrings& L) {
    std::vector<std::string> Result;
    for (const std::string& S : Lines(L))
      if (S.rfind("SYS.", 0) != 0 && S.rfind("vdbsys_", 0) != 0) Result.push_back(S);
    return Result;
  };
  struct TTables {
    bool AllOwners, WithOwner;
    std::vector<std::string> Expected;  // by owner (case ignored), then name
  };
  for (const TTables& C : {TTables{false, false, {"t1"}}, TTables{false, true, {"DBA.t1"}},
                           TTables{true, false, {"t2", "t1"}}, TTables{true, true, {"alice.t2", "DBA.t1"}}}) {
    List.Add("stale");
    vdb::VdbGetTableNames("other", C.AllOwners, C.WithOwner, &List, Query());
    EXPECT_EQ(Users(List), C.Expected) << C.AllOwners << C.WithOwner;
    if (!C.AllOwners) {
      EXPECT_EQ(Lines(List), C.Expected);
    }
    EXPECT_FALSE(S4->Connected()) << "a session without KeepConnection disconnects again";
    EXPECT_EQ(S4->OpenCount(), 0);
  }
  const std::vector<std::string> Alerts{"vp_alert_clear", "vp_alert_receive", "vp_alert_send",
                                        "vp_alert_stop",  "vp_alert_subscribe", "vp_alert_unsubscribe"};
  std::vector<std::string> Procs{"alice.beta", "DBA.alpha"};
  for (const std::string& P : Alerts) Procs.push_back("DBA." + P);
  Procs.push_back("DBA.zeta");
  vdb::VdbGetStoredProcNames("other", true, &List, Query());
  EXPECT_EQ(Lines(List), Procs);
  vdb::VdbGetStoredProcNames("Other", false, &List, Query());
  EXPECT_EQ(List.Strings(0), "beta");
  EXPECT_EQ(List.Strings(List.Count() - 1), "zeta");

  struct TFields {
    const char* Table;
    std::vector<std::string> Expected;
  };
  for (const TFields& C : {TFields{"t1", {"id", "name"}}, TFields{"DBA.t1", {"id", "name"}},
                           TFields{" alice . t2 ", {"k"}}, TFields{"alice.t1", {}}, TFields{"t1.", {}},
                           TFields{"", {}}}) {
    List.Add("stale");
    vdb::VdbGetFieldNames("other", C.Table, &List, Query());
    EXPECT_EQ(Lines(List), C.Expected) << C.Table;
  }
  EXPECT_FALSE(S4->Connected());

  // A session that keeps its connection stays connected; an unknown name
  // leaves the list empty without connecting anything.
  vdb::VdbGetTableNames("a/demo", true, false, &List, Query());
  EXPECT_TRUE(S1->Connected());
  List.Add("stale");
  vdb::VdbGetTableNames("demo", true, false, &List, Query());
  EXPECT_EQ(List.Count(), 0);
  EXPECT_FALSE(S2->Connected());
}

TEST_F(CatalogTest, FailuresPropagateAndLeaveTheSessionAsItWas) {
  vcl::TStringList List;
  EXPECT_THROW(vdb::VdbGetTableNames("other", true, true, &List, vcl::FindClass("TAsaLogin")),
               vcl::EInvalidOperation);
  EXPECT_FALSE(S4->Connected());
  EXPECT_EQ(S4->OpenCount(), 0);
  EXPECT_EQ(List.UpdateCount(), 0);
  List.Add("stale");
  EXPECT_THROW(vdb::VdbGetStoredProcNames("missing", true, &List, Query()), vcl::Exception);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.UpdateCount(), 0);
  EXPECT_EQ(Missing->OpenCount(), 0);
}

}  // namespace
}  // namespace designtest

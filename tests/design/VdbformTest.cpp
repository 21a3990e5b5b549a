// vdbform run as a program on a form file holding a session, a query, a
// stored procedure and a login: listing, value lists, setting through the
// editors (the saved file differs exactly in the changed properties),
// errors that leave the file alone, and the login verb on a terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "DesignFixture.h"
#include "PtyScreen.h"
#include "asa/VdbAsaDS.h"
#include "asa/VdbAsaLg.h"
#include "rtl/DataModule.h"
#include "rtl/FormFiles.h"

namespace designtest {
namespace {

// Status stays -1 unless the program exited normally.
struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// Read in binary, so CRLF line ends survive and comparisons are exact. A missing file gives an
// empty string.
std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Only the first occurrence is replaced. A missing From fails the test and leaves the text
// unchanged, so the later file comparison shows the difference.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  if (At != std::string::npos) Text.replace(At, From.size(), To);
  return Text;
}

class VdbformTest : public DesignTest {
 protected:
  // zeta is created before the module is written, so it is among the procedure names offered. The
  // written file's bytes are kept as Original for every later comparison.
  void SetUp() override {
    DesignTest::SetUp();
    vdb::VdbAsaDSRegister();
    vdb::VdbAsaLgRegister();
    Run(Db, "DBA", "SQL", {"create procedure zeta() begin select 1 end"});
    vcl::TDataModule Module(nullptr);
    Module.SetName("Module1");
    auto* S = OwnedSession(&Module, Db);
    S->SetName("AsaSession1");
    S->SetServerParams("start=dbeng7");
    auto* Query = new vdb::TAsaDataset(&Module);
    Query->SetName("AsaDataset1");
    Query->SetSession(S);
    Query->SQL()->Add("select :a");
    auto* Proc = new vdb::TAsaStoredProc(&Module);
    Proc->SetName("AsaStoredProc1");
    Proc->SetSession(S);
    auto* Login = new vdb::TAsaLogin(&Module);
    Login->SetName("AsaLogin1");
    Login->SetSession(S);
    File = Dir + "module.dfm";
    vcl::WriteComponentResFile(File, &Module);
    Original = ReadFile(File);
  }

  TRun Vdbform(const std::vector<std::string>& Args) {
    // Each argument is wrapped in single quotes for the shell. Output and errors go to files in
    // Dir, and stdin is /dev/null so nothing can wait for input.
    std::string Cmd = "'" + BinDir() + "/vdbform' '" + File + "'";
    for (const std::string& A : Args) Cmd += " '" + A + "'";
    Cmd += " >'" + Dir + "out' 2>'" + Dir + "err' </dev/null";
    TRun R;
    const int Raw = std::system(Cmd.c_str());
    // A run ended by a signal counts as -1.
    R.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    R.Out = ReadFile(Dir + "out");
    R.Err = ReadFile(Dir + "err");
    return R;
  }

  std::string File, Original;
};

TEST_F(VdbformTest, ListValuesAndSetChangeExactlyTheSetProperties) {
  TRun R = Vdbform({"list"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // Owned components are listed below the module, indented by two blanks, in creation order.
  EXPECT_EQ(R.Out,
            "Module1: TDataModule\n  AsaSession1: TAsaSession\n  AsaDataset1: TAsaDataset\n"
            "  AsaStoredProc1: TAsaStoredProc\n  AsaLogin1: TAsaLogin\n");
  R = Vdbform({"values", "AsaStoredProc1.StoredProcName"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // The procedure name values are owner-qualified and sorted; zeta from SetUp appears as DBA.zeta.
  EXPECT_EQ(R.Out,
            "DBA.vp_alert_clear\nDBA.vp_alert_receive\nDBA.vp_alert_send\nDBA.vp_alert_stop\n"
            "DBA.vp_alert_subscribe\nDBA.vp_alert_unsubscribe\nDBA.zeta\n");
  R = Vdbform({"values", "AsaSession1.ServerType"});
  EXPECT_EQ(R.Out, "stClient\nstServer\nstWorkgroup\n");
  R = Vdbform({"verbs", "AsaLogin1"});
  EXPECT_EQ(R.Out, "0: Login...\n");
  R = Vdbform({"props", "AsaDataset1"});
  EXPECT_NE(R.Out.find("Session = AsaSession1\n"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("SQL = (TStrings)\n"), std::string::npos) << R.Out;
  // Listing, values, verbs and props must leave the file's bytes untouched.
  EXPECT_EQ(ReadFile(File), Original) << "commands that change nothing do not write";

  R = Vdbform({"set", "AsaStoredProc1.StoredProcName=DBA.zeta"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // Only the first '=' splits name from value, so the value is "alice = bob", blanks included.
  R = Vdbform({"set", "AsaSession1.LoginUser=alice = bob"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  R = Vdbform({"set", "AsaSession1.KeepConnection=false"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // LoginUser changes in place. KeepConnection=False is written just before LoginDatabase, and
  // StoredProcName is added after the procedure's Session line. No other byte differs.
  std::string Expected = Replaced(Original, "    LoginUser = 'DBA'\r\n", "    LoginUser = 'alice = bob'\r\n");
  Expected = Replaced(Expected, "    LoginDatabase", "    KeepConnection = False\r\n    LoginDatabase");
  Expected = Replaced(Expected, "    Session = AsaSession1\r\n  end\r\n  object AsaLogin1",
                      "    Session = AsaSession1\r\n    StoredProcName = 'DBA.zeta'\r\n  end\r\n  object AsaLogin1");
  EXPECT_EQ(ReadFile(File), Expected);
}

TEST_F(VdbformTest, RefusedCommandsSayWhyAndLeaveTheFileAlone) {
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    const char* Error;
  };
  // Status 1 marks a well-formed command refused on the file. Status 2 marks a malformed command
  // line and points to --help.
  const TCase Cases[] = {
      {{"set", "AsaSession1.Nope=1"}, 1, "vdbform: Property Nope does not exist\n"},
      {{"set", "AsaDataset1.SQL=select 2"}, 1, "vdbform: Property SQL cannot be set as text\n"},
      {{"set", "AsaSession1.ServerType=stNope"}, 1, "vdbform: Invalid property value\n"},
      {{"set", "Nobody.Tag=1"}, 1, "vdbform: No component named Nobody\n"},
      {{"values", "AsaSession1.LoginUser"}, 1, "vdbform: AsaSession1.LoginUser has no list of values\n"},
      {{"verb", "AsaLogin1", "1"}, 1, "vdbform: AsaLogin1 has no verb 1\n"},
      {{"set", "AsaSession1"}, 2, "vdbform: expected COMPONENT.PROPERTY=VALUE, not 'AsaSession1' (vdbform --help)\n"},
      {{"frobnicate"}, 2, "vdbform: unknown command 'frobnicate' (vdbform --help)\n"},
      {{"verb", "AsaLogin1"}, 2, "vdbform: wrong number of arguments for verb (vdbform --help)\n"},
  };
  for (const TCase& C : Cases) {
    TRun R = Vdbform(C.Args);
    EXPECT_EQ(R.Status, C.Status) << C.Args[0];
    EXPECT_EQ(R.Err, C.Error);
  }
  // None of the refused commands wrote the file.
  EXPECT_EQ(ReadFile(File), Original);
  File = Dir + "nothing.dfm";
  // A form file that does not exist is also refused with status 1.
  EXPECT_EQ(Vdbform({"list"}).Status, 1);
}

TEST_F(VdbformTest, LoginVerbShowsTheDialogOnTheTerminalAndSavesTheSession) {
  // HOME points into the test directory, so the program's per-user files land there.
  ptytest::TPtyScreen T(BinDir() + "/vdbform", {File, "verb", "AsaLogin1", "0"}, {"HOME=" + Dir}, 30, 100, Dir);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("Sybase SQL Anywhere Login")) << T.Screen();
  ASSERT_TRUE(T.WaitFor("User ID:")) << T.Screen();
  // User and password come from the session; OK connects.
  T.Send("\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
  const std::string Saved = ReadFile(File);
  // The session is saved connected and keeps its user.
  EXPECT_NE(Saved.find("    Connected = True\r\n"), std::string::npos) << Saved;
  EXPECT_NE(Saved.find("    LoginUser = 'DBA'\r\n"), std::string::npos) << Saved;
}

TEST_F(VdbformTest, EditRunsTheParameterDialogOnTheTerminalAndSavesTheNewStoredForm) {
  ptytest::TPtyScreen T(BinDir() + "/vdbform", {File, "edit", "AsaDataset1.Params"}, {"HOME=" + Dir}, 30, 100, Dir);
  ASSERT_TRUE(T.Started());
  ASSERT_TRUE(T.WaitFor("AsaDataset1.Params Parameters")) << T.Screen();
  ASSERT_TRUE(T.WaitFor("Declare Parameters")) << T.Screen();
  // Alt+N: the name, "a" becomes "x"; Alt+D: two down to vtInteger;
  // Alt+V: the value, taken by Enter (OK).
  const std::string Alt = "\x1b", Down = "\x1bOB", Backspace = "\x7f";
  // One Backspace removes the "a", leaving the name as "x".
  T.Send(Alt + "n" + Backspace + "x");
  T.Send(Alt + "d" + Down + Down);
  // Waiting until vtInteger is on screen makes the two Down keys take effect before Alt+V moves
  // on.
  ASSERT_TRUE(T.WaitFor("vtInteger")) << T.Screen();
  T.Send(Alt + "v" + "42\r");
  EXPECT_EQ(T.Wait(), 0) << T.Screen();
  std::unique_ptr<vcl::TComponent> Read(vcl::ReadComponentResFile(File));
  auto* Query = dynamic_cast<vdb::TAsaDataset*>(Read->FindComponent("AsaDataset1"));
  ASSERT_NE(Query, nullptr);
  ASSERT_EQ(Query->Params()->Count(), 1);
  EXPECT_EQ(Query->Params()->Items(0)->Name(), "x");
  EXPECT_EQ(Query->Params()->Items(0)->DataType(), vdb::vtInteger);
  EXPECT_EQ(Query->Params()->Items(0)->AsInteger(), 42);
}

}  // namespace
}  // namespace designtest

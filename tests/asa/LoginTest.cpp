// TAsaLogin and its dialog, driven through the headless presenter against
// real sessions: the dialog's layout, what is read from and written back to
// the session for each option set, the start line, the library version,
// the automatic library path, auto-connect, cancel and failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "AsaFixture.h"
#include "asa/VdbAsaLg.h"
#include "forms/Bevel.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/GroupBox.h"
#include "forms/HeadlessPresenter.h"
#include "forms/Label.h"
#include "forms/OpenDialog.h"
#include "forms/Panel.h"
#include "rtl/Application.h"
#include "rtl/FormFiles.h"
#include "rtl/Palette.h"

namespace asatest {
namespace {

namespace fs = std::filesystem;
using vcl::THeadlessPresenter;
using vdb::TAsaLogin;
using vdb::TAsaLoginForm;
using vdb::TAsaLoginOptions;
using vdb::TAsaSession;

// The reference dynamic_cast throws std::bad_cast when the modal form is not a login form, so the
// wrong dialog stops the script at once.
TAsaLoginForm& AsLogin(vcl::TForm& F) { return dynamic_cast<TAsaLoginForm&>(F); }

// What the session held when it was about to connect.
struct TSeen {
  // RefuseConnect fills these fields by position in a braced initializer, and they are all
  // strings, so reordering them would still compile but pair getters with the wrong fields.
  std::string LibraryFile, LibraryPath, User, Password, Engine, ServerParams, Database, ClientParams;
  // The default only matters for a TSeen built without a type; RefuseConnect always sets it from
  // the session.
  vdb::TAsaServerType Type = vdb::stClient;
};

class LoginTest : public AsaTest {
 protected:
  // Each test starts with a fresh session from the fixture and a login component linked to it; the
  // scripts given to P run when the component shows its dialog.
  void SetUp() override {
    AsaTest::SetUp();
    S = NewSession();
    Login = std::make_unique<TAsaLogin>(nullptr);
    Login->SetSession(S.get());
  }
  void TearDown() override {
    // The login component is released before the session it points to.
    Login.reset();
    S.reset();
    AsaTest::TearDown();
  }
  // The next connect records the session's settings and is refused.
  void RefuseConnect() {
    // The handler runs inside the connect that Execute starts; throwing EAbort there makes the
    // connect fail, so Execute throws EAbort and Seen holds the values the dialog had written into
    // the session.
    S->SetBeforeConnect([this](vcl::TObject*) {
      Seen = TSeen{S->LibraryFile(), S->LibraryPath(), S->LoginUser(),   S->LoginPassword(),
                   S->LoginEngineName(), S->ServerParams(), S->LoginDatabase(), S->ClientParams(),
                   S->ServerType()};
      throw vcl::EAbort("refused by the test");
    });
  }

  std::unique_ptr<TAsaSession> S;
  std::unique_ptr<TAsaLogin> Login;
  THeadlessPresenter P;
  // Stays empty until a refused connect fills it; tests reset it before Execute so that a value
  // left from an earlier case cannot satisfy ASSERT_TRUE(Seen).
  std::optional<TSeen> Seen;
};

TEST_F(LoginTest, OptionsSessionAndPalette) {
  // The defaults are loAutoLibraryPath and loAllowDetails.
  EXPECT_EQ(Login->Options(), (TAsaLoginOptions{vdb::loAutoLibraryPath, vdb::loAllowDetails}));
  // Given together with loAlwaysDetails, loAllowDetails is dropped, as the next check shows.
  Login->SetOptions({vdb::loAllowDetails, vdb::loAlwaysDetails});
  EXPECT_EQ(Login->Options(), TAsaLoginOptions{vdb::loAlwaysDetails});
  // The component must be registered on the VantorDB palette page.
  const auto Palette = vcl::PaletteClasses("VantorDB");
  EXPECT_NE(std::find(Palette.begin(), Palette.end(), "TAsaLogin"), Palette.end());
  // The session going away clears the link; Execute then refuses.
  S.reset();
  EXPECT_EQ(Login->Session(), nullptr);
  // Without a session, Execute throws EVantorException with exactly this text and shows no dialog,
  // so ModalCount stays 0.
  try {
    Login->Execute();
    FAIL() << "no exception";
  } catch (const vdb::EVantorException& E) {
    EXPECT_STREQ(E.what(), "The session property is not linked to a session");
  }
  EXPECT_EQ(P.ModalCount(), 0);
}

TEST_F(LoginTest, OptionsStreamInFormFiles) {
  // Reading from a form file follows the same rule as SetOptions: loAllowDetails next to
  // loAlwaysDetails is dropped, and only the two remaining names are written back.
  std::unique_ptr<vcl::TComponent> C(
      vcl::ComponentFromText("object Login1: TAsaLogin\n  Options = [loAutoConnect, loAllowDetails, loAlwaysDetails]\nend\n"));
  auto* L = dynamic_cast<TAsaLogin*>(C.get());
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Options(), (TAsaLoginOptions{vdb::loAutoConnect, vdb::loAlwaysDetails}));
  EXPECT_NE(vcl::ComponentToText(L).find("Options = [loAutoConnect, loAlwaysDetails]"), std::string::npos)
      << vcl::ComponentToText(L);
  TAsaLogin Defaults(nullptr);
  // A component with default options writes no Options line at all.
  EXPECT_EQ(vcl::ComponentToText(&Defaults).find("Options"), std::string::npos) << "defaults are not written";
}

TEST_F(LoginTest, LayoutOfTheDialog) {
  // The form is built directly rather than through Execute, so these checks see it as constructed,
  // before any session value or option is applied.
  TAsaLoginForm F(nullptr);
  EXPECT_EQ(F.Caption(), "Sybase SQL Anywhere Login");
  EXPECT_EQ(F.ClientWidth(), 313);
  EXPECT_EQ(F.ClientHeight(), 310);
  EXPECT_EQ(F.Height(), 335);
  EXPECT_EQ(F.BorderStyle(), vcl::bsDialog);
  EXPECT_EQ(F.FormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(F.Position(), vcl::poScreenCenter);
  EXPECT_EQ(F.Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(F.Font()->Size(), 8);
  struct TPlace {
    vcl::TControl* Control;
    vcl::TWinControl* Parent;
    int32_t Left, Top, Width, Height;
    const char* Caption;
    int32_t TabOrder;  // -1: not checked
  };
  // In this table, -1 for width or height skips that check; tab orders count within each parent,
  // so edUserID is 0 inside gbLogin while cbVersion is 0 inside pnlDatabaseParams.
  const TPlace Places[] = {
      {F.gbLogin, &F, 8, 3, 297, 266, "", 0},
      {F.lblUserID, F.gbLogin, 16, 22, -1, -1, "&User ID:", -1},
      {F.edUserID, F.gbLogin, 96, 19, 185, -1, "", 0},
      {F.lblPassword, F.gbLogin, 16, 49, -1, -1, "&Password:", -1},
      {F.edPassword, F.gbLogin, 96, 47, 185, -1, "", 1},
      {F.Bevel1, F.gbLogin, 1, 72, 295, 9, "", -1},
      {F.pnlDatabaseParams, F.gbLogin, 8, 88, 281, 169, "", 2},
      {F.lblVersion, F.pnlDatabaseParams, 8, 5, -1, -1, "&Version:", -1},
      {F.cbVersion, F.pnlDatabaseParams, 88, 3, 185, -1, "", 0},
      {F.lblServerName, F.pnlDatabaseParams, 8, 34, -1, -1, "&Server name:", -1},
      {F.edServerName, F.pnlDatabaseParams, 88, 31, 185, -1, "", 1},
      {F.lblStartLine, F.pnlDatabaseParams, 8, 63, -1, -1, "Sta&rt line:", -1},
      {F.edStartLine, F.pnlDatabaseParams, 88, 60, 185, -1, "", 2},
      {F.lblConnParams, F.pnlDatabaseParams, 8, 90, -1, -1, "&Conn. params:", -1},
      {F.edConnParams, F.pnlDatabaseParams, 88, 88, 185, -1, "", 3},
      {F.lblDatabase, F.pnlDatabaseParams, 8, 119, -1, -1, "&Database:", -1},
      {F.edDatabase, F.pnlDatabaseParams, 88, 116, 185, -1, "", 4},
      {F.btnBrowse, F.pnlDatabaseParams, 200, 145, 73, 23, "&Browse...", 5},
      {F.pnlButtons, &F, 0, 271, 313, 39, "", -1},
      {F.btnOK, F.pnlButtons, 72, 7, 75, 23, "OK", -1},
      {F.btnCancel, F.pnlButtons, 152, 7, 75, 23, "Cancel", -1},
      {F.btnMore, F.pnlButtons, 232, 7, 75, 23, "More >>", -1},
  };
  for (const auto& Pl : Places) {
    SCOPED_TRACE(Pl.Control->Name());
    EXPECT_EQ(Pl.Control->Parent(), Pl.Parent);
    EXPECT_EQ(Pl.Control->Left(), Pl.Left);
    EXPECT_EQ(Pl.Control->Top(), Pl.Top);
    if (Pl.Width >= 0) { EXPECT_EQ(Pl.Control->Width(), Pl.Width); }
    if (Pl.Height >= 0) { EXPECT_EQ(Pl.Control->Height(), Pl.Height); }
    EXPECT_EQ(Pl.Control->Caption(), Pl.Caption);
    // Rows with a tab order must name windowed controls, because the cast result is used without a
    // null check.
    if (Pl.TabOrder >= 0) { EXPECT_EQ(dynamic_cast<vcl::TWinControl*>(Pl.Control)->TabOrder(), Pl.TabOrder); }
  }
  EXPECT_EQ(F.pnlButtons->Align(), vcl::alBottom);
  EXPECT_EQ(F.pnlDatabaseParams->BevelOuter(), vcl::bvNone);
  EXPECT_EQ(F.Bevel1->Shape(), vcl::bsBottomLine);
  EXPECT_EQ(F.edPassword->PasswordChar(), '*');
  EXPECT_FALSE(F.btnBrowse->TabStop());
  EXPECT_TRUE(F.btnOK->Default());
  EXPECT_EQ(F.btnOK->ModalResult(), vcl::mrOk);
  EXPECT_TRUE(F.btnCancel->Cancel());
  EXPECT_EQ(F.btnCancel->ModalResult(), vcl::mrCancel);
  EXPECT_EQ(F.cbVersion->Style(), vcl::csDropDownList);
  EXPECT_EQ(F.cbVersion->ItemIndex(), 0);
  // Item 0 is "(Not listed)", and item i+1 belongs to the i-th library file in the list below.
  EXPECT_EQ(F.cbVersion->Items()->Text(),
            "(Not listed)\r\nWatcom SQL 3.2\r\nWatcom SQL 4.0\r\nSQL Anywhere 5\r\nSQL Anywhere 6\r\n"
            "SQL Anywhere 7\r\nSQL Anywhere 8\r\nSQL Anywhere 9\r\n");
  EXPECT_EQ(F.odDatabase->Filter(), "Databases (*.db)|*.db|All Files (*.*)|*.*");
  EXPECT_TRUE(F.odDatabase->Options().Contains(vcl::ofNoChangeDir));
  EXPECT_TRUE(F.odDatabase->Options().Contains(vcl::ofPathMustExist));
  EXPECT_TRUE(F.odDatabase->Options().Contains(vcl::ofFileMustExist));
  EXPECT_EQ(F.lblPassword->FocusControl(), F.edPassword);

  // Versions by exact file name; anything else keeps the choice.
  const char* Files[] = {"dbl30t.dll", "dbl40t.dll", "dbl50t.dll", "dblib6.dll",
                         "dblib7.dll", "dblib8.dll", "dblib9.dll"};
  // SetComboVendorLib selects item i+1 for the i-th file, e.g. "dblib6.dll" (i=3) selects item 4,
  // "SQL Anywhere 6"; GetComboVendorLib then returns that file and ignores its argument.
  for (int i = 0; i < 7; ++i) {
    F.SetComboVendorLib(Files[i]);
    EXPECT_EQ(F.cbVersion->ItemIndex(), i + 1);
    EXPECT_EQ(F.GetComboVendorLib("x"), Files[i]);
  }
  // The match is exact, so the upper-case name leaves the index at 7, the value set by the last
  // loop step.
  F.SetComboVendorLib("DBLIB9.DLL");
  EXPECT_EQ(F.cbVersion->ItemIndex(), 7);
  F.cbVersion->SetItemIndex(0);
  // With "(Not listed)" selected, the argument comes back unchanged; this is how a library outside
  // the list survives OK.
  EXPECT_EQ(F.GetComboVendorLib("own.dll"), "own.dll");
}

// Per option set: what the dialog shows when it comes up and after "More".
TEST_F(LoginTest, DetailsAndButtonsPerOptionSet) {
  struct TCase {
    TAsaLoginOptions Options;
    bool More;           // btnMore visible
    bool Details;        // details shown at first
    int32_t OKLeft, CancelLeft;
  };
  // When btnMore is hidden, OK and Cancel move 80 pixels right into the places of Cancel and More
  // (72 to 152, 152 to 232); empty options show no details and give no button to open them.
  const TCase Cases[] = {
      {{vdb::loAllowDetails}, true, false, 72, 152},
      {{vdb::loAlwaysDetails}, false, true, 152, 232},
      {{}, false, false, 152, 232},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Options.Bits());
    Login->SetOptions(C.Options);
    P.OnModal([&](vcl::TForm& Form) {
      auto& F = AsLogin(Form);
      EXPECT_EQ(F.btnMore->Visible(), C.More);
      EXPECT_EQ(F.btnOK->Left(), C.OKLeft);
      EXPECT_EQ(F.btnCancel->Left(), C.CancelLeft);
      EXPECT_EQ(F.pnlDatabaseParams->Showing(), C.Details);
      EXPECT_EQ(F.Bevel1->Showing(), C.Details);
      // Hiding the details shrinks the form and gbLogin by the same 184 pixels (335 to 151, 266 to
      // 82).
      EXPECT_EQ(F.Height(), C.Details ? 335 : 151);
      EXPECT_EQ(F.gbLogin->Height(), C.Details ? 266 : 82);
      // pnlButtons is bottom-aligned and 39 high, so its top follows the client height after every
      // resize.
      EXPECT_EQ(F.pnlButtons->Top(), F.ClientHeight() - 39);
      if (C.More) {
        // Each click toggles the details and the caption; the second click restores the collapsed
        // size and makes edDatabase unfocusable again.
        F.btnMore->Click();
        EXPECT_EQ(F.btnMore->Caption(), "More <<");
        EXPECT_EQ(F.Height(), 335);
        EXPECT_TRUE(F.edDatabase->CanFocus());
        F.btnMore->Click();
        EXPECT_EQ(F.btnMore->Caption(), "More >>");
        EXPECT_EQ(F.Height(), 151);
        EXPECT_FALSE(F.edDatabase->CanFocus());
      }
      // Tab goes round the controls that show, and only those.
      F.edUserID->SetFocus();
      std::vector<std::string> Order;
      // The loop stops when focus returns to the first recorded control; the bound of 12 ends it
      // if focus never comes back, and the collected list then fails the comparison.
      for (int i = 0; i < 12 && (Order.empty() || F.ActiveControl()->Name() != Order.front()); ++i) {
        Order.push_back(F.ActiveControl()->Name());
        THeadlessPresenter::Press(F, vcl::vkTab);
      }
      std::vector<std::string> Expected = {"edUserID", "edPassword"};
      if (C.Details)
        Expected.insert(Expected.end(), {"cbVersion", "edServerName", "edStartLine", "edConnParams", "edDatabase"});
      Expected.insert(Expected.end(), {"btnOK", "btnCancel"});
      if (C.More) Expected.push_back("btnMore");
      EXPECT_EQ(Order, Expected);
      // Escape cancels the dialog, so Execute returns false in every case.
      THeadlessPresenter::Press(F, vcl::vkEscape);
    });
    EXPECT_FALSE(Login->Execute());
  }
}

TEST_F(LoginTest, FocusOnShow) {
  struct TCase {
    std::string User;
    TAsaLoginOptions Options;
    const char* Focused;
  };
  // A stored user moves the focus to the password only when details start hidden; with
  // loAlwaysDetails the focus stays on edUserID.
  const TCase Cases[] = {
      {"DBA", {vdb::loAllowDetails}, "edPassword"},
      {"", {vdb::loAllowDetails}, "edUserID"},
      {"DBA", {vdb::loAlwaysDetails}, "edUserID"},
  };
  for (const auto& C : Cases) {
    S->SetLoginUser(C.User);
    Login->SetOptions(C.Options);
    P.OnModal([&](vcl::TForm& F) {
      EXPECT_EQ(F.ActiveControl()->Name(), C.Focused) << C.User;
      // Setting a modal result closes the dialog; Execute's result is not checked here.
      F.SetModalResult(vcl::mrCancel);
    });
    Login->Execute();
  }
}

TEST_F(LoginTest, DialogReadsTheSessionAndCancelChangesNothing) {
  // The session is opened first, so the dialog comes up over a live connection that Cancel must
  // leave connected and unchanged.
  S->SetServerParams("START=dbeng9 -c 8m");
  S->SetLoginEngineName("eng1");
  S->SetClientParams("links=tcpip");
  S->Open();
  P.OnModal([&](vcl::TForm& Form) {
    auto& F = AsLogin(Form);
    EXPECT_EQ(F.edUserID->Text(), "DBA");
    EXPECT_EQ(F.edPassword->Text(), "SQL");
    // "SQL Anywhere 7" is the item for the session's default library file, dblib7.dll.
    EXPECT_EQ(F.cbVersion->Text(), "SQL Anywhere 7");
    EXPECT_EQ(F.edServerName->Text(), "eng1");
    // The dialog shows the server params without their "START=" prefix.
    EXPECT_EQ(F.edStartLine->Text(), "dbeng9 -c 8m");
    EXPECT_EQ(F.edDatabase->Text(), Db);
    EXPECT_EQ(F.odDatabase->FileName(), Db);
    EXPECT_EQ(F.edConnParams->Text(), "links=tcpip");
    // Escape discards all of these edits, including item 7 ("SQL Anywhere 9").
    F.edUserID->SetText("other");
    F.edStartLine->SetText("");
    F.cbVersion->SetItemIndex(7);
    THeadlessPresenter::Press(F, vcl::vkEscape);
  });
  EXPECT_FALSE(Login->Execute());
  EXPECT_TRUE(S->Connected());
  EXPECT_EQ(S->LoginUser(), "DBA");
  EXPECT_EQ(S->ServerParams(), "START=dbeng9 -c 8m");
  EXPECT_EQ(S->LibraryFile(), "dblib7.dll");
}

// The start line: shown without a leading "start=", stored back exactly
// when left alone, else completed with "start=" unless it names one.
TEST_F(LoginTest, StartLineRoundTrip) {
  struct TCase {
    std::string ServerParams;            // before
    std::string Shown;                   // in the dialog
    std::optional<std::string> Typed;    // nothing: left as shown
    std::string Stored;
    vdb::TAsaServerType Type;
  };
  // From the cases: "  start= dbeng9 -c 8m " is shown as "dbeng9 -c 8m" yet stored byte for byte
  // when left alone; typed "dbsrv9 -c 8m" gains "start=", while typed "START=dbsrv9" keeps its own
  // prefix; an empty or blank line stores "" and gives stClient, and any non-empty line gives
  // stServer.
  const TCase Cases[] = {
      {"eng=x;start=dbeng9 -c 8m", "eng=x;start=dbeng9 -c 8m", std::nullopt, "eng=x;start=dbeng9 -c 8m", vdb::stServer},
      {"START=dbeng9", "dbeng9", std::nullopt, "START=dbeng9", vdb::stServer},
      {"  start= dbeng9 -c 8m ", "dbeng9 -c 8m", std::nullopt, "  start= dbeng9 -c 8m ", vdb::stServer},
      {"dbeng9", "dbeng9", std::nullopt, "dbeng9", vdb::stServer},
      {"", "", "dbsrv9 -c 8m", "start=dbsrv9 -c 8m", vdb::stServer},
      {"", "", "START=dbsrv9", "START=dbsrv9", vdb::stServer},
      {"start=dbeng9", "dbeng9", "", "", vdb::stClient},
      {"start=dbeng9", "dbeng9", "   ", "", vdb::stClient},
      {"", "", std::nullopt, "", vdb::stClient},
  };
  // One handler serves every case, since it is installed on the session once and stays there.
  RefuseConnect();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.ServerParams);
    S->SetServerParams(C.ServerParams);
    P.OnModal([&](vcl::TForm& Form) {
      auto& F = AsLogin(Form);
      EXPECT_EQ(F.edStartLine->Text(), C.Shown);
      if (C.Typed) F.edStartLine->SetText(*C.Typed);
      // Return presses the default OK button.
      THeadlessPresenter::Press(F, vcl::vkReturn);
    });
    Seen.reset();
    EXPECT_THROW(Login->Execute(), vcl::EAbort);
    ASSERT_TRUE(Seen);
    EXPECT_EQ(Seen->ServerParams, C.Stored);
    EXPECT_EQ(Seen->Type, C.Type);
    EXPECT_EQ(S->ServerParams(), C.Stored) << "kept after the failure";
  }
}

// What OK writes back, per option set.
TEST_F(LoginTest, SettingsWrittenPerOptionSet) {
  struct TCase {
    TAsaLoginOptions Options;
    bool DetailsWritten;
  };
  for (const TCase& C : {TCase{{vdb::loAllowDetails}, true}, TCase{{vdb::loAlwaysDetails}, true},
                         TCase{{}, false}}) {
    SCOPED_TRACE(C.Options.Bits());
    // Each case gets a new session whose library file is named in capitals; replacing S destroys
    // the previous session, and SetSession links the component to the new one.
    S = NewSession("DBLIB7.DLL", vdb::stClient);
    Login->SetSession(S.get());
    Login->SetOptions(C.Options);
    // The handler belongs to a session, so it must be installed again on the new one.
    RefuseConnect();
    P.OnModal([&](vcl::TForm& Form) {
      auto& F = AsLogin(Form);
      // A library named in capitals is none of the listed versions.
      EXPECT_EQ(F.cbVersion->ItemIndex(), 0);
      // With empty options the detail fields are hidden but still filled here; the else branch
      // shows they are not written back.
      F.edUserID->SetText("u1");
      F.edPassword->SetText("p1");
      F.edServerName->SetText("eng2");
      F.edStartLine->SetText("dbeng9");
      F.edDatabase->SetText("c:\\data\\x.db");
      F.edConnParams->SetText("cp=1");
      F.btnOK->Click();
    });
    EXPECT_THROW(Login->Execute(), vcl::EAbort);
    ASSERT_TRUE(Seen);
    EXPECT_EQ(Seen->User, "u1");
    EXPECT_EQ(Seen->Password, "p1");
    // Item 0, "(Not listed)", returns the session's own file name, so "DBLIB7.DLL" comes back
    // unchanged.
    EXPECT_EQ(Seen->LibraryFile, "DBLIB7.DLL");
    if (C.DetailsWritten) {
      EXPECT_EQ(Seen->Engine, "eng2");
      // "dbeng9" gains "start=", and the non-empty start line switches the type to stServer.
      EXPECT_EQ(Seen->ServerParams, "start=dbeng9");
      EXPECT_EQ(Seen->Type, vdb::stServer);
      EXPECT_EQ(Seen->Database, "c:\\data\\x.db");
      EXPECT_EQ(Seen->ClientParams, "cp=1");
    } else {
      EXPECT_EQ(Seen->Engine, "");
      EXPECT_EQ(Seen->Type, vdb::stClient);
      // Db is the fixture's database, which the session held before the dialog opened.
      EXPECT_EQ(Seen->Database, Db);
    }
    EXPECT_EQ(Seen->LibraryPath, "") << "no automatic path without the option";
  }
}

TEST_F(LoginTest, AutomaticLibraryPathFromTheDatabase) {
  Login->SetOptions({vdb::loAutoLibraryPath, vdb::loAllowDetails});
  RefuseConnect();
  P.OnModal([](vcl::TForm& Form) {
    AsLogin(Form).edDatabase->SetText("c:\\data\\x.db");
    Form.SetModalResult(vcl::mrOk);
  });
  EXPECT_THROW(Login->Execute(), vcl::EAbort);
  ASSERT_TRUE(Seen);
  // The automatic path is the directory of the typed database, trailing backslash included.
  EXPECT_EQ(Seen->LibraryPath, "c:\\data\\");
  EXPECT_EQ(S->LibraryPath(), "") << "set back after the failed connect";
  // A library path of its own is kept.
  S->SetLibraryPath("/somewhere/");
  P.OnModal([](vcl::TForm& Form) {
    AsLogin(Form).edDatabase->SetText("c:\\data\\x.db");
    Form.SetModalResult(vcl::mrOk);
  });
  // Seen is not reset here; the second refused connect overwrites it.
  EXPECT_THROW(Login->Execute(), vcl::EAbort);
  EXPECT_EQ(Seen->LibraryPath, "/somewhere/");
}

// A relative database name typed with the automatic path used to be looked
// up again from its own directory once the session switched there.
TEST_F(LoginTest, RelativeDatabaseWithAutomaticPathConnects) {
  fs::create_directories(Dir + "sub");
  NewDatabase("sub/rel.db");
  const fs::path Saved = fs::current_path();
  // Moving the process into Dir makes "sub/rel.db" relative to the current directory.
  fs::current_path(Dir);
  S->SetServerParams("start=dbeng9");
  P.OnModal([](vcl::TForm& Form) {
    AsLogin(Form).edDatabase->SetText("sub/rel.db");
    Form.SetModalResult(vcl::mrOk);
  });
  // Exceptions are caught so that the next line always restores the current directory; a throw
  // escaping here would leave later tests running inside Dir.
  try {
    EXPECT_TRUE(Login->Execute());
  } catch (const std::exception& E) {
    ADD_FAILURE() << E.what();
  }
  fs::current_path(Saved);
  EXPECT_TRUE(S->Connected());
  // Through the dialog with the automatic path, the stored database name becomes absolute, and the
  // library path becomes the database's own directory.
  EXPECT_EQ(S->LoginDatabase(), Dir + "sub/rel.db");
  EXPECT_EQ(S->LibraryPath(), Dir + "sub/");
}

TEST_F(LoginTest, VersionChoiceConnectsWithThatLibrary) {
  S->SetServerParams("start=dbeng9");
  P.OnModal([](vcl::TForm& Form) {
    auto& F = AsLogin(Form);
    EXPECT_EQ(F.cbVersion->Text(), "SQL Anywhere 7");
    // The details must be shown before cbVersion can take the focus.
    F.btnMore->Click();
    F.cbVersion->SetFocus();
    // End selects the last item, so the connect uses dblib9.dll and the session reports version 9.
    THeadlessPresenter::Press(F, vcl::vkEnd);  // "SQL Anywhere 9"
    THeadlessPresenter::Press(F, vcl::vkReturn);
  });
  EXPECT_TRUE(Login->Execute());
  EXPECT_TRUE(S->Connected());
  EXPECT_EQ(S->LibraryFile(), "dblib9.dll");
  EXPECT_EQ(S->LibraryVersion(), 9);
}

TEST_F(LoginTest, FailedConnectRestoresTheLibraryAndRaises) {
  S->SetServerParams("start=dbeng9");
  P.OnModal([](vcl::TForm& Form) {
    auto& F = AsLogin(Form);
    F.edPassword->SetText("wrong");
    F.cbVersion->SetItemIndex(4);  // "SQL Anywhere 6"
    // The chosen version is item 4, dblib6.dll, yet the check below expects dblib7.dll after the
    // failure.
    F.edDatabase->SetText(F.edDatabase->Text());
    F.btnOK->Click();
  });
  try {
    Login->Execute();
    ADD_FAILURE() << "no exception";
  } catch (const vdb::EAsaException& E) {
    // The engine's refusal reaches the caller as an EAsaException thrown out of Execute.
    EXPECT_NE(E.Message().find("Invalid user ID or password"), std::string::npos) << E.Message();
  }
  EXPECT_FALSE(S->Connected());
  // The library file and the automatic path are put back, while the login values stay as typed.
  EXPECT_EQ(S->LibraryFile(), "dblib7.dll");
  EXPECT_EQ(S->LibraryPath(), "");
  EXPECT_EQ(S->LoginPassword(), "wrong") << "the rest stays as entered";
  // Every script queued with the presenter was used up.
  EXPECT_EQ(P.PendingScripts(), 0u);
}

TEST_F(LoginTest, AutoConnectTriesTheStoredLoginFirst) {
  Login->SetOptions({vdb::loAutoConnect, vdb::loAllowDetails});
  S->SetServerType(vdb::stServer);
  std::vector<std::string> Reported;
  // The refused automatic attempt is reported through Application->OnException rather than thrown;
  // this handler collects the messages.
  vcl::Application->OnException = [&](vcl::TObject*, const vcl::Exception& E) { Reported.push_back(E.Message()); };
  // Stored user and password: no dialog at all.
  EXPECT_TRUE(Login->Execute());
  EXPECT_TRUE(S->Connected());
  EXPECT_EQ(P.ModalCount(), 0);
  // A refused stored login is reported, then the dialog asks.
  S->Close();
  S->SetLoginPassword("wrong");
  P.OnModal([](vcl::TForm& Form) {
    auto& F = AsLogin(Form);
    EXPECT_EQ(F.ActiveControl(), F.edPassword);
    // Five backspaces erase "wrong", then "SQL" is typed and Return confirms.
    THeadlessPresenter::Type(F, "\b\b\b\b\bSQL");
    THeadlessPresenter::Press(F, vcl::vkReturn);
  });
  EXPECT_TRUE(Login->Execute());
  EXPECT_TRUE(S->Connected());
  EXPECT_EQ(Reported.size(), 1u);
  // An empty stored password skips the attempt.
  S->Close();
  S->SetLoginPassword("");
  P.OnModal([&](vcl::TForm& Form) {
    // No connect was tried before the dialog appeared.
    EXPECT_FALSE(S->Connected());
    Form.SetModalResult(vcl::mrCancel);
  });
  EXPECT_FALSE(Login->Execute());
  EXPECT_EQ(Reported.size(), 1u);
  // Two dialogs were shown in all, because the first Execute needed none.
  EXPECT_EQ(P.ModalCount(), 2);
  // Cleared so that the handler, which captures a local vector, is not called after this test
  // ends.
  vcl::Application->OnException = nullptr;
}

TEST_F(LoginTest, BrowseFillsTheDatabase) {
  const std::string Other = NewDatabase("other.db");
  P.OnModal([&](vcl::TForm& Form) {
    auto& F = AsLogin(Form);
    F.btnMore->Click();
    // Browse shows the open dialog, whose script below answers with Other, and the field takes
    // that path.
    F.btnBrowse->Click();
    EXPECT_EQ(F.edDatabase->Text(), Other);
    THeadlessPresenter::Press(F, vcl::vkEscape);
  });
  // This script runs when btnBrowse is clicked inside the modal script; the dialog starts at the
  // current database file, and the returned name stands for the file the user picked.
  P.OnOpenDialog([&](vcl::TOpenDialog& D) {
    EXPECT_EQ(D.FileName(), Db);
    return std::optional<std::string>(Other);
  });
  EXPECT_FALSE(Login->Execute());
  EXPECT_EQ(P.PendingScripts(), 0u);
}

}  // namespace
}  // namespace asatest

// The SQL Anywhere editors through the designer: the stored-procedure name
// list of several owners, and the login verb with the dialog driven by the
// headless presenter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "DesignFixture.h"
#include "asa/VdbAsaDS.h"
#include "asa/VdbAsaLg.h"
#include "asa/design/VdbAsaEd.h"
#include "core/design/VdbDirEd.h"
#include "forms/DirectoryListBox.h"
#include "design/FormDesigner.h"
#include "forms/Button.h"
#include "forms/Edit.h"
#include "forms/HeadlessPresenter.h"
#include "forms/OpenDialog.h"
#include "rtl/DataModule.h"

namespace designtest {
namespace {

class AsaEditorsTest : public DesignTest {
 protected:
  // Components are created under Root and Root is then moved into the designer, which owns them;
  // the raw pointers stay valid only while Designer lives.
  void SetUp() override {
    DesignTest::SetUp();
    vdb::VdbAsaEd::Register();
    auto Root = std::make_unique<vcl::TDataModule>(nullptr);
    Session = OwnedSession(Root.get(), Db);
    Session->SetName("Session1");
    // The dialog keeps a private server only with a start line.
    Session->SetServerParams("start=dbeng7");
    // Owned by Root, so it is freed with the designer and never deleted directly.
    Proc = new vdb::TAsaStoredProc(Root.get());
    Proc->SetName("Proc1");
    Proc->SetSession(Session);
    Login = new vdb::TAsaLogin(Root.get());
    Login->SetName("Login1");
    Login->SetSession(Session);
    Designer = std::make_unique<vcl::TFormDesigner>(std::move(Root), Dir + "module.dfm");
  }
  void TearDown() override {
    // Destroys the designer and the session it owns before the base fixture's own cleanup runs.
    Designer.reset();
    DesignTest::TearDown();
  }

  std::unique_ptr<vcl::TFormDesigner> Designer;
  vdb::TAsaSession* Session = nullptr;
  vdb::TAsaStoredProc* Proc = nullptr;
  vdb::TAsaLogin* Login = nullptr;
};

// Procedures are made under two owners so that the name list must qualify each name with its
// owner.
TEST_F(AsaEditorsTest, StoredProcNamesOfEveryOwnerAndTheChosenOneStoredQualified) {
  Run(Db, "DBA", "SQL",
      {"create procedure zeta() begin select 1 end", "grant connect to alice identified by apw",
       "grant resource to alice"});
  Run(Db, "alice", "apw", {"create procedure beta(in x integer) begin select x end"});
  Designer->Select(Proc);
  auto Editor = Designer->GetPropertyEditor("StoredProcName");
  EXPECT_EQ(Editor->ClassName(), "TAsaStoredProcNameProperty");
  // A value list that the inspector sorts, also offered when several components are selected.
  EXPECT_EQ(Editor->GetAttributes(), (vcl::TPropertyAttributes{vcl::paValueList, vcl::paMultiSelect, vcl::paSortList}));
  std::vector<std::string> Values;
  Editor->GetValues([&](const std::string& S) { Values.push_back(S); });
  // In the query's order: by owner, then name, as the server compares
  // identifiers (without regard to case); the inspector sorts the list.
  std::vector<std::string> Expected{"alice.beta"};
  for (const char* P : {"clear", "receive", "send", "stop", "subscribe", "unsubscribe"})
    Expected.push_back(std::string("DBA.vp_alert_") + P);
  Expected.push_back("DBA.zeta");
  EXPECT_EQ(Values, Expected);
  // Setting a value through the editor marks the designer as modified and writes the qualified
  // name to the component.
  Editor->SetValue("alice.beta");
  EXPECT_TRUE(Designer->IsModified());
  EXPECT_EQ(Proc->StoredProcName(), "alice.beta");
  // Prepare finds beta's single parameter x, which shows that the owner-qualified name resolves.
  Proc->Prepare();
  EXPECT_EQ(Proc->ParamsCount(), 1) << "the owner-qualified name finds the procedure";
  Proc->UnPrepare();

  // Without a session the query raises and nothing is listed.
  Proc->SetSession(nullptr);
  Values.clear();
  // The editor raises without calling the callback even once, so no partial list is left.
  EXPECT_THROW(Editor->GetValues([&](const std::string& S) { Values.push_back(S); }), vcl::Exception);
  EXPECT_TRUE(Values.empty());
}

TEST_F(AsaEditorsTest, LoginVerbRunsTheDialogAndTellsTheDesigner) {
  auto Editor = Designer->GetComponentEditor(Login);
  ASSERT_EQ(Editor->ClassName(), "TAsaLoginComponentEditor");
  ASSERT_EQ(Editor->GetVerbCount(), 1);
  EXPECT_EQ(Editor->GetVerb(0), "&Login...");
  // An index past the only verb yields an empty text, and executing it below shows no dialog and
  // leaves the designer unmodified.
  EXPECT_EQ(Editor->GetVerb(1), "");
  vcl::THeadlessPresenter P;
  Editor->ExecuteVerb(1);
  EXPECT_EQ(P.ModalCount(), 0);
  EXPECT_FALSE(Designer->IsModified());

  struct TCase {
    const char* Password;
    bool Ok;           // OK rather than Cancel
    bool Raises;       // the login fails
    bool Connected;
    bool Modified;
  };
  // Each row runs the verb once: Cancel still tells the designer; a wrong password raises, so
  // nothing is connected or modified; the right one connects and marks the designer.
  const TCase Cases[] = {
      {"SQL", false, false, false, true},  // cancelled: told all the same
      {"wrong", true, true, false, false},
      {"SQL", true, false, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Password) + (C.Ok ? " OK" : " Cancel"));
    // Save clears the modified flag and Close disconnects, so each row starts from the same state.
    Designer->Save();
    Session->Close();
    P.OnModal([&](vcl::TForm& Form) {
      auto& F = dynamic_cast<vdb::TAsaLoginForm&>(Form);
      F.edPassword->SetText(C.Password);
      (C.Ok ? F.btnOK : F.btnCancel)->Click();
    });
    if (C.Raises) {
      EXPECT_THROW(Editor->ExecuteVerb(0), vcl::Exception);
    } else {
      Editor->ExecuteVerb(0);
    }
    // The scripted reply was consumed, which shows that exactly one modal form was shown for the
    // verb.
    EXPECT_EQ(P.PendingScripts(), 0u);
    EXPECT_EQ(Session->Connected(), C.Connected);
    EXPECT_EQ(Designer->IsModified(), C.Modified);
  }
  // A double click runs the same verb.
  Designer->Save();
  P.OnModal([](vcl::TForm& Form) { Form.SetModalResult(vcl::mrCancel); });
  Editor->Edit();
  // Three runs from the table plus this Edit make 4; ExecuteVerb(1) showed none.
  EXPECT_EQ(P.ModalCount(), 4);
  EXPECT_TRUE(Designer->IsModified());
}

// LoginDatabase stores the full chosen path and LibraryFile only the file name; a cancelled dialog
// (nullopt) leaves the stored name unchanged.
TEST_F(AsaEditorsTest, FileDialogsOfTheSessionStoreTheFullDatabaseAndTheLibraryName) {
  std::filesystem::create_directories(Dir + "lib");
  // A real file on disk for the library case to choose.
  std::ofstream(Dir + "lib/dblib9.dll") << "x";
  struct TCase {
    const char* Property;
    const char* Editor;
    const char* Filter;
    std::optional<std::string> Chosen;  // nothing: cancelled
    std::string Stored;
  };
  const TCase Cases[] = {
      {"LoginDatabase", "TVantorDBFileProperty", "Databases (*.db)|*.db|All Files (*.*)|*.*", Db, Db},
      {"LibraryFile", "TVantorLibFileProperty", "Library Files (*.dll)|*.dll|All Files (*.*)|*.*",
       Dir + "lib/dblib9.dll", "dblib9.dll"},
      {"LibraryFile", "TVantorLibFileProperty", "Library Files (*.dll)|*.dll|All Files (*.*)|*.*", std::nullopt,
       "dblib9.dll"},
  };
  vcl::THeadlessPresenter P;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Property);
    Designer->Select(Session);
    auto Editor = Designer->GetPropertyEditor(C.Property);
    EXPECT_EQ(Editor->ClassName(), C.Editor);
    EXPECT_EQ(Editor->GetAttributes(), (vcl::TPropertyAttributes{vcl::paDialog, vcl::paRevertable}));
    // The dialog is expected to open at the property's current value.
    const std::string Before = Editor->GetValue();
    P.OnOpenDialog([&](vcl::TOpenDialog& D) {
      EXPECT_EQ(D.Filter(), C.Filter);
      EXPECT_EQ(D.FileName(), Before);
      EXPECT_EQ(D.Options(), (vcl::TOpenOptions{vcl::ofFileMustExist, vcl::ofPathMustExist, vcl::ofNoChangeDir}));
      return C.Chosen;
    });
    Editor->Edit();
    EXPECT_EQ(Editor->GetValue(), C.Stored);
  }
}

// Three rows: an existing folder is shown as it is, a missing one falls back to the root "/", and
// a blank value starts at the process's current directory; only the row that takes OK changes the
// stored path.
TEST_F(AsaEditorsTest, FolderDialogShowsTheLibraryPathOrTheRootAndStoresTheChosenFolder) {
  std::filesystem::create_directories(Dir + "lib/sub");
  std::error_code Ec;
  // The error_code overload yields an empty path on failure instead of throwing.
  const std::string Current = std::filesystem::current_path(Ec).lexically_normal().string();
  struct TCase {
    std::string Path;   // LibraryPath before
    std::string Shown;  // the dialog's folder
    bool IntoSub;       // goes into "sub" and takes OK
    std::string Stored;
  };
  const TCase Cases[] = {
      {Dir + "lib", Dir + "lib", true, Dir + "lib/sub"},  // a folder on the one drive "/" is shown as it is
      {Dir + "nope", "/", false, Dir + "nope"},           // a folder that is not there: the root
      {"  ", Current, false, "  "},                        // blank: where the dialog starts
  };
  vcl::THeadlessPresenter P;
  Designer->Select(Session);
  auto Editor = Designer->GetPropertyEditor("LibraryPath");
  EXPECT_EQ(Editor->ClassName(), "TVantorPathProperty");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    Session->SetLibraryPath(C.Path);
    P.OnModal([&](vcl::TForm& Form) {
      auto& F = dynamic_cast<vdb::TVantorPathDialog&>(Form);
      EXPECT_EQ(F.Caption(), "Choose Folder");
      EXPECT_EQ(F.dlDirectories->Directory(), C.Shown);
      EXPECT_EQ(F.edPath->Text(), C.Shown);
      if (!C.IntoSub) {
        F.btnCancel->Click();
        return;
      }
      // The list starts with the parent entry, so "sub" is looked up by name rather than by
      // position.
      EXPECT_EQ(F.dlDirectories->Items()->Strings(0), "..");
      F.dlDirectories->SetItemIndex(F.dlDirectories->Items()->IndexOf("sub"));
      char Space = ' ';
      // Space opens the selected folder, which updates Path before OK is clicked.
      F.dlDirectories->KeyPress(Space);
      EXPECT_EQ(F.Path(), Dir + "lib/sub");
      F.btnOK->Click();
    });
    Editor->Edit();
    EXPECT_EQ(Session->LibraryPath(), C.Stored);
  }
}

}  // namespace
}  // namespace designtest

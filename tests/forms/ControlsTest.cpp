// The controls' own keys and values, the file dialog's rules, file-name
// completion, accelerators and the module string table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "forms/Accelerators.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/FileCompletion.h"
#include "forms/HeadlessPresenter.h"
#include "forms/ListBox.h"
#include "forms/ModuleStrings.h"
#include "forms/OpenDialog.h"
#include "forms/OpenDialogForm.h"
#include "forms/Button.h"
#include "forms/Label.h"

namespace {

using namespace vcl;
namespace fs = std::filesystem;

// Key is passed to KeyDown as this function's own copy, so anything the control does to it is
// lost; tests that check whether a key was consumed call KeyDown on a local variable instead.
void Press(TWinControl& C, uint16_t Key, TShiftState Shift = {}) { C.KeyDown(Key, Shift); }
// Each character goes to KeyPress through a local copy, so nothing KeyPress does to it reaches the
// caller's string; "\b" is sent as a backspace character.
void Type(TWinControl& C, const std::string& Text) {
  for (char Ch : Text) {
    char K = Ch;
    C.KeyPress(K);
  }
}

TEST(Controls, EditTypesAtTheCaretAndPasswordsShowOnlyTheirChar) {
  TEdit E(nullptr);
  int Changes = 0;
  E.OnChange = [&](TObject*) { ++Changes; };
  // Left puts the caret before the "o", so the next "l" is inserted there to make "hello".
  Type(E, "helo");
  Press(E, vkLeft);
  Type(E, "l");
  EXPECT_EQ(E.Text(), "hello");
  // Home and Delete remove the "h"; End, backspace and "!" turn "ello" into "ell!".
  Press(E, vkHome);
  Press(E, vkDelete);
  Press(E, vkEnd);
  Type(E, "\b!");
  EXPECT_EQ(E.Text(), "ell!");
  // Eight changes: four for "helo", one for "l", and one each for Delete, backspace and "!"; caret
  // moves raise none.
  EXPECT_EQ(Changes, 8);
  E.SetPasswordChar('*');
  // Text stays "ell!" while its four characters display as stars.
  EXPECT_EQ(E.DisplayText(), "****");
  // A limit refuses typed characters and refuses (does not cut) set text.
  E.SetMaxLength(5);
  // "ell!" has four characters, so with a limit of five only "x" fits and "y" and "z" are refused.
  Type(E, "xyz");
  EXPECT_EQ(E.Text(), "ell!x");
  EXPECT_THROW(E.SetText("toolong"), EInvalidOperation);
  EXPECT_EQ(E.Text(), "ell!x");
  // Keys it does not use stay for the form.
  uint16_t Key = vkTab;
  E.KeyDown(Key, {});
  EXPECT_EQ(Key, vkTab);
}

TEST(Controls, ComboBoxChoosesByArrowsLettersAndDropDown) {
  TComboBox C(nullptr);
  for (const char* Item : {"(Not listed)", "Alpha", "Beta", "Bravo"}) C.Items()->Add(Item);
  std::vector<std::string> Changes;
  C.OnChange = [&](TObject*) { Changes.push_back(C.Text()); };
  C.SetItemIndex(0);  // set by the program: no OnChange
  // Items are 0 "(Not listed)", 1 Alpha, 2 Beta, 3 Bravo; Down moves from 0 to Alpha.
  Press(C, vkDown);
  EXPECT_EQ(C.Text(), "Alpha");
  // Each "b" steps to the next item starting with that letter, Beta then Bravo, and Up then goes
  // back to Beta.
  Type(C, "b");
  Type(C, "b");
  EXPECT_EQ(C.Text(), "Bravo");
  Press(C, vkUp);
  // Dropped down, the arrows move the highlight; Esc keeps the choice.
  Press(C, vkDown, {ssAlt});
  ASSERT_TRUE(C.DroppedDown());
  EXPECT_EQ(C.DropIndex(), 2);
  // Up moves only the highlight to Alpha, so Esc leaves the chosen text at Beta and raises no
  // change.
  Press(C, vkUp);
  uint16_t Esc = vkEscape;
  C.KeyDown(Esc, {});
  EXPECT_EQ(Esc, 0) << "Esc closing the list must not cancel the form";
  EXPECT_EQ(C.Text(), "Beta");
  // F4 drops the list again, Home highlights index 0 and Enter chooses it, which is the fifth
  // change.
  Press(C, vkF4);
  Press(C, vkHome);
  uint16_t Enter = vkReturn;
  C.KeyDown(Enter, {});
  EXPECT_EQ(Enter, 0);
  EXPECT_FALSE(C.DroppedDown());
  EXPECT_EQ(C.ItemIndex(), 0);
  EXPECT_EQ(Changes, (std::vector<std::string>{"Alpha", "Beta", "Bravo", "Beta", "(Not listed)"}));
  // An index past the last item leaves no selection (-1).
  C.SetItemIndex(9);
  EXPECT_EQ(C.ItemIndex(), -1);
  // Text that equals an item selects that item, here index 1.
  C.SetText("Alpha");
  EXPECT_EQ(C.ItemIndex(), 1);
}

TEST(Controls, ListBoxMovesAndClicks) {
  TListBox L(nullptr);
  int Clicks = 0;
  L.OnClick = [&](TObject*) { ++Clicks; };
  // With no items, Down keeps the index at -1 and raises no click.
  Press(L, vkDown);
  EXPECT_EQ(L.ItemIndex(), -1);
  for (const char* Item : {"a", "b", "c", "d"}) L.Items()->Add(Item);
  Press(L, vkDown);
  Press(L, vkEnd);
  // Down on the last item stays at 3 without a click, so only the Down to 0 and the End to 3 count
  // as clicks.
  Press(L, vkDown);
  EXPECT_EQ(L.ItemIndex(), 3);
  EXPECT_EQ(Clicks, 2);
  EXPECT_EQ(L.TopIndex(2), 2);
}

TEST(Controls, Accelerators) {
  EXPECT_EQ(StripHotKey("Sta&rt line:"), "Start line:");
  // The letter after a single "&" is the hot key, reported in upper case; "&&" stands for a
  // literal "&", and a trailing "&" gives no key.
  EXPECT_EQ(GetHotKey("Sta&rt line:"), 'R');
  EXPECT_EQ(GetHotKeyPos("Sta&rt line:"), 3);
  EXPECT_EQ(StripHotKey("A && B"), "A & B");
  EXPECT_EQ(GetHotKey("A && B"), 0);
  EXPECT_EQ(GetHotKey("trailing&"), 0);
  EXPECT_TRUE(IsAccel('u', "&User ID:"));
}

TEST(Controls, ModuleStringsLoadAndReplace) {
  TModuleStrings S{{1, "More >>"}, {2, "More <<"}};
  EXPECT_EQ(S.Load(2), "More <<");
  S.Replace(2, "Less");
  EXPECT_EQ(S.Load(2), "Less");
  // An id never loaded or replaced throws EResNotFound.
  EXPECT_THROW(S.Load(3), EResNotFound);
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device Rd;
    // A random suffix gives each test its own directory under the system temp path, and TearDown
    // removes the whole tree.
    Dir = fs::temp_directory_path() / ("forms-" + std::to_string(Rd()));
    fs::create_directories(Dir / "data" / "deeper");
    for (const char* Name : {"data/a.db", "data/ab.DB", "data/notes.txt", "data/.hidden.db", "only.db"})
      std::ofstream(Dir / Name) << "x";
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST_F(FileDialogTest, FilterPicksMasksAndCompletionFollowsThem) {
  TOpenDialog D(nullptr);
  D.SetFilter("Databases (*.db)|*.db|All Files (*.*)|*.*");
  ASSERT_EQ(D.FilterEntries().size(), 2u);
  EXPECT_EQ(D.ActiveMasks(), std::vector<std::string>{"*.db"});
  // Index 7 is past both entries, yet the masks stay those of the first entry.
  D.SetFilterIndex(7);
  EXPECT_EQ(D.ActiveMasks(), std::vector<std::string>{"*.db"});

  const std::string Base = Dir.string();
  TFileCompletion C = CompleteFileName("da", {"*.db"}, Base);
  EXPECT_EQ(C.Text, "data/");
  // Masks match regardless of case, so ab.DB is listed; notes.txt fails the mask and .hidden.db is
  // left out while the typed part does not start with a dot.
  C = CompleteFileName("data/", {"*.db"}, Base);
  EXPECT_EQ(C.Candidates, (std::vector<std::string>{"a.db", "ab.DB", "deeper/"}));
  EXPECT_EQ(C.Text, "data/");
  // a.db and ab.DB share only "a", so the text does not grow.
  C = CompleteFileName("data/a", {"*.db"}, Base);
  EXPECT_EQ(C.Text, "data/a");
  C = CompleteFileName("data/n", {"*.*"}, Base);
  EXPECT_EQ(C.Text, "data/notes.txt");
  C = CompleteFileName("data/.h", {"*.db"}, Base);
  EXPECT_EQ(C.Text, "data/.hidden.db");
  // With no base directory, an absolute prefix is completed on its own.
  C = CompleteFileName(Base + "/data/ab", {"*.db"});
  EXPECT_EQ(C.Text, Base + "/data/ab.DB");
  EXPECT_TRUE(CompleteFileName("nowhere/x", {"*"}, Base).Candidates.empty());
}

TEST_F(FileDialogTest, CheckAndExecuteGiveAbsoluteExistingNames) {
  TOpenDialog D(nullptr);
  D.SetOptions({ofPathMustExist, ofFileMustExist, ofNoChangeDir});
  D.SetInitialDir(Dir.string());
  EXPECT_EQ(D.CheckFileName("data/a.db"), "");
  EXPECT_EQ(D.CheckFileName("data/missing.db"), "File not found: data/missing.db");
  // A missing directory is reported by its absolute path, while a missing file keeps the name as
  // typed.
  EXPECT_EQ(D.CheckFileName("nodir/x.db"), "Path not found: " + (Dir / "nodir").string());
  EXPECT_EQ(D.CheckFileName("data"), "Not a file: data");
  EXPECT_EQ(D.CheckFileName(" "), "No file name given");

  // Execute needs a presenter in existence and throws without one.
  EXPECT_THROW(D.Execute(), EInvalidOperation);  // no presenter
  THeadlessPresenter P;
  const fs::path Cwd = fs::current_path();
  // The returned name is made absolute against the initial directory with "." removed;
  // ofNoChangeDir leaves the working directory as it was.
  P.OnOpenDialog([](TOpenDialog&) { return std::optional<std::string>("data/./a.db"); });
  ASSERT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), (Dir / "data" / "a.db").string());
  EXPECT_EQ(fs::current_path(), Cwd);
  P.OnOpenDialog([](TOpenDialog&) { return std::nullopt; });
  // A cancelled dialog returns false and keeps the previous FileName.
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.FileName(), (Dir / "data" / "a.db").string());
  P.OnOpenDialog([](TOpenDialog&) { return std::optional<std::string>("data/missing.db"); });
  // A returned name that fails the existence check throws rather than returning false.
  EXPECT_THROW(D.Execute(), EInvalidOperation);
}

}  // namespace

namespace {

TEST_F(FileDialogTest, PathEntryFormCompletesAndRefusesWithReason) {
  TOpenDialog D(nullptr);
  D.SetFilter("Databases (*.db)|*.db|All Files (*.*)|*.*");
  D.SetOptions({ofPathMustExist, ofFileMustExist});
  D.SetInitialDir(Dir.string());
  THeadlessPresenter P;
  // ShowModal runs this callback, which drives the form by keys; the edit starts at the initial
  // directory plus "/".
  P.OnModal([&](TForm& Form) {
    auto& F = static_cast<TOpenDialogForm&>(Form);
    EXPECT_EQ(F.ActiveControl(), F.edFileName);
    EXPECT_EQ(F.edFileName->Text(), Dir.string() + "/");
    F.edFileName->SetText("da");
    THeadlessPresenter::Press(F, vkTab);  // completes, keeps the focus
    EXPECT_EQ(F.edFileName->Text(), "data/");
    EXPECT_EQ(F.ActiveControl(), F.edFileName);
    // A second Tab with nothing more to complete fills lbNames with the three candidates a.db,
    // ab.DB and deeper/.
    THeadlessPresenter::Press(F, vkTab);
    ASSERT_EQ(F.lbNames->Items()->Count(), 3);
    // Down into the list, Enter takes the highlighted name.
    THeadlessPresenter::Press(F, vkDown);
    EXPECT_EQ(F.ActiveControl(), F.lbNames);
    // Enter on the list puts the highlighted first name into the edit and returns focus there.
    THeadlessPresenter::Press(F, vkReturn);
    EXPECT_EQ(F.edFileName->Text(), "data/a.db");
    EXPECT_EQ(F.ActiveControl(), F.edFileName);
    THeadlessPresenter::Type(F, "x");
    THeadlessPresenter::Press(F, vkReturn);  // refused: stays open with the reason
    EXPECT_EQ(F.ModalResult(), mrNone);
    EXPECT_EQ(F.lblStatus->Caption(), "File not found: data/a.dbx");
    // Backspace removes the "x", so Enter accepts "data/a.db" and the form closes with mrOk.
    THeadlessPresenter::Type(F, "\b");
    THeadlessPresenter::Press(F, vkReturn);
  });
  TOpenDialogForm Form(D);
  ASSERT_EQ(Form.ShowModal(), mrOk);
  EXPECT_EQ(Form.ChosenName(), "data/a.db");
}

}  // namespace

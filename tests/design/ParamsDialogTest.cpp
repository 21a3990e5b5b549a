// The parameter editors of query and stored-procedure datasets, driven
// through the designer and the headless presenter: what the dialogs show,
// their enabling rules, Cancel restoring and OK keeping the edits, and the
// stored form of the parameters after OK.
#include <gtest/gtest.h>

#include <memory>

#include "DesignFixture.h"
#include "asa/VdbAsaDS.h"
#include "core/design/VdbPrcEd.h"
#include "core/design/VdbPrmEd.h"
#include "design/FormDesigner.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/HeadlessPresenter.h"
#include "forms/ListBox.h"
#include "rtl/Application.h"
#include "rtl/DataModule.h"
#include "rtl/FormFiles.h"
#include "rtl/Streams.h"

namespace designtest {
namespace {

using vcl::THeadlessPresenter;
using vdb::TVantorParams;
using vdb::TVantorParamsDlgBase;

// What a user's choice does: the item, then the control's event.
void Pick(vcl::TListBox* List, int32_t Index) {
  // The item is set before the event is raised because a handler reads the control's current
  // index. A control with no handler only moves its selection.
  List->SetItemIndex(Index);
  if (List->OnClick) List->OnClick(List);
}
void Choose(vcl::TComboBox* Box, int32_t Index) {
  Box->SetItemIndex(Index);
  if (Box->OnChange) Box->OnChange(Box);
}

// Collects the list's texts in display order, so a whole list can be checked in one expectation.
std::vector<std::string> Items(vcl::TListBox* List) {
  std::vector<std::string> Result;
  for (int32_t i = 0; i < List->Items()->Count(); ++i) Result.push_back(List->Items()->Strings(i));
  return Result;
}

// Writes the parameters through WriteBinaryData into a memory stream and returns those bytes. Two
// lists compare equal here exactly when their stored forms match byte for byte.
std::string StoredForm(const TVantorParams* Params) {
  vcl::TMemoryStream S;
  Params->WriteBinaryData(S);
  return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

class ParamsDialogTest : public DesignTest {
 protected:
  // The two parameter editors and the data module class are registered before the designer is
  // built. The query text names :a and :b, which the dialog shows as the parameters a and b.
  void SetUp() override {
    DesignTest::SetUp();
    vdb::VdbPrmEd::Register();
    vdb::VdbPrcEd::Register();
    vcl::RegisterDataModuleClass();
    // Root owns the session, query and procedure, so the raw pointers kept below stay valid until
    // the designer that takes Root is reset.
    auto Root = std::make_unique<vcl::TDataModule>(nullptr);
    Root->SetName("Module1");
    Session = OwnedSession(Root.get(), Db);
    Session->SetName("Session1");
    Query = new vdb::TAsaDataset(Root.get());
    Query->SetName("Query1");
    Query->SetSession(Session);
    Query->SQL()->Add("select :a, :b");
    Proc = new vdb::TAsaStoredProc(Root.get());
    Proc->SetName("Proc1");
    // The designer takes ownership of the module and saves it to module.dfm in the test's
    // directory.
    Designer = std::make_unique<vcl::TFormDesigner>(std::move(Root), Dir + "module.dfm");
  }
  void TearDown() override {
    // The designer goes first, destroying the module and every component on it while the base
    // fixture's database still exists.
    Designer.reset();
    DesignTest::TearDown();
  }
  // The component is selected first because the property editor is looked up for the designer's
  // current selection.
  std::unique_ptr<vcl::TPropertyEditor> ParamsEditor(vcl::TComponent* C) {
    Designer->Select(C);
    return Designer->GetPropertyEditor("Params");
  }

  // Each lambda given to OnModal receives the form that the next Edit call shows modally, and
  // closes it by clicking a button.
  THeadlessPresenter P;
  std::unique_ptr<vcl::TFormDesigner> Designer;
  vdb::TAsaSession* Session = nullptr;
  vdb::TAsaDataset* Query = nullptr;
  vdb::TAsaStoredProc* Proc = nullptr;
};

TEST_F(ParamsDialogTest, QueryParametersCancelRestoresEveryEditAndOkKeepsThem) {
  auto Editor = ParamsEditor(Query);
  EXPECT_EQ(Editor->ClassName(), "TVantorParamsProperty");
  EXPECT_EQ(Editor->GetAttributes(), vcl::TPropertyAttributes{vcl::paDialog});
  EXPECT_EQ(Editor->GetValue(), "(TVantorParams)");
  // Kept so that Cancel can be checked against the exact bytes from before the dialog opened.
  const std::string Before = StoredForm(Query->Params());

  // Rename, New, a type and a value, Delete: then Cancel.
  P.OnModal([](vcl::TForm& Form) {
    auto& F = dynamic_cast<TVantorParamsDlgBase&>(Form);
    EXPECT_EQ(F.Caption(), "Query1.Params Parameters");
    EXPECT_EQ(Items(F.lbParams), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(F.edName->Text(), "a");
    // Renaming in the edit renames the selected list item at once, before any OK.
    F.edName->SetText("x");
    EXPECT_EQ(Items(F.lbParams), (std::vector<std::string>{"x", "b"}));
    F.btnNew->Click();
    // No name of the form pN is taken yet, so the first new parameter is p1 and it becomes the
    // selected one.
    EXPECT_EQ(F.edName->Text(), "p1");
    Choose(F.cbDataType, vdb::vtInteger);
    // The value goes in as keystrokes to the focused edit. The focus then leaves that edit before
    // another parameter is picked.
    F.SetActiveControl(F.edValue);
    THeadlessPresenter::Type(F, "7");
    F.SetActiveControl(F.edName);
    Pick(F.lbParams, 1);
    // Index 1 is "b", so deleting it leaves x and the new p1.
    F.btnDelete->Click();
    EXPECT_EQ(Items(F.lbParams), (std::vector<std::string>{"x", "p1"}));
    F.btnCancel->Click();
  });
  Editor->Edit();
  // Cancel leaves rename, addition, typed value and deletion all undone, and the designer is not
  // marked modified.
  EXPECT_EQ(StoredForm(Query->Params()), Before);
  EXPECT_FALSE(Designer->IsModified());

  P.OnModal([](vcl::TForm& Form) {
    auto& F = dynamic_cast<TVantorParamsDlgBase&>(Form);
    // Two New clicks give a, b, p1, p2. Picking index 2 and deleting removes p1, so the third New
    // takes p1 again.
    F.btnNew->Click();
    F.btnNew->Click();
    Pick(F.lbParams, 2);
    F.btnDelete->Click();
    // The first name not in use, not a second p2.
    F.btnNew->Click();
    EXPECT_EQ(Items(F.lbParams), (std::vector<std::string>{"a", "b", "p2", "p1"}));
    // Untyped stays untyped.
    Pick(F.lbParams, 2);
    Choose(F.cbDataType, vdb::vtString);
    // Going back to vtUnknown after vtString clears the value edit.
    Choose(F.cbDataType, vdb::vtUnknown);
    EXPECT_EQ(F.edValue->Text(), "");
    // A value typed and taken by Enter (OK) while its edit has the focus.
    Pick(F.lbParams, 0);
    Choose(F.cbDataType, vdb::vtInteger);
    F.SetActiveControl(F.edValue);
    THeadlessPresenter::Type(F, "42");
    // Return in the focused value edit closes the dialog as OK, and 42 is taken with it.
    THeadlessPresenter::Press(F, vcl::vkReturn);
  });
  Editor->Edit();
  // OK, unlike Cancel, marks the designer modified.
  EXPECT_TRUE(Designer->IsModified());
  TVantorParams* Params = Query->Params();
  ASSERT_EQ(Params->Count(), 4);
  EXPECT_EQ(Params->Items(2)->Name(), "p2");
  EXPECT_EQ(Params->Items(2)->DataType(), vdb::vtUnknown);
  EXPECT_EQ(Params->ParamByName("a")->DataType(), vdb::vtInteger);
  EXPECT_EQ(Params->ParamByName("a")->AsInteger(), 42);

  // The saved form file carries the new stored form.
  Designer->Save();
  // The file is read back on its own, apart from the designer, so the comparison covers what was
  // actually written.
  std::unique_ptr<vcl::TComponent> Read(vcl::ReadComponentResFile(Dir + "module.dfm"));
  auto* Copy = dynamic_cast<vdb::TAsaDataset*>(Read->FindComponent("Query1"));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(StoredForm(Copy->Params()), StoredForm(Params));
}

TEST_F(ParamsDialogTest, EnablingRulesNullValueResetAndHelp) {
  // Query dialog: everything about a parameter only with one selected.
  vdb::TVantorParamsDlg Q(nullptr);
  // An empty list means nothing is selected, so every per-parameter control is disabled.
  TVantorParams Empty;
  Q.SetParams(&Empty);
  for (vcl::TControl* C : std::initializer_list<vcl::TControl*>{Q.btnDelete, Q.edName, Q.cbDataType, Q.edValue, Q.cbNull})
    EXPECT_FALSE(C->Enabled()) << C->Name();
  EXPECT_TRUE(Q.btnNew->Enabled());
  // New adds a parameter and selects it, enabling everything that edits one.
  Q.btnNew->Click();
  for (vcl::TControl* C : std::initializer_list<vcl::TControl*>{Q.btnDelete, Q.edName, Q.cbDataType, Q.edValue, Q.cbNull})
    EXPECT_TRUE(C->Enabled()) << C->Name();
  // Null Value: checked clears the value, a parameter shown never clicks it.
  Choose(Q.cbDataType, vdb::vtString);
  Q.edValue->SetText("abc");
  // Checking Null Value sets the parameter null and empties the edit.
  Q.cbNull->SetChecked(true);
  EXPECT_TRUE(Empty.Items(0)->IsNull());
  EXPECT_EQ(Q.edValue->Text(), "");
  // Moving away and back to index 0 shows the box checked again, and the parameter is still null
  // afterwards.
  Q.btnNew->Click();
  Pick(Q.lbParams, 0);
  EXPECT_TRUE(Q.cbNull->Checked());
  EXPECT_TRUE(Empty.Items(0)->IsNull());
  // 255 parameters at the most.
  while (Empty.Count() < TVantorParamsDlgBase::kMaxParams) Q.btnNew->Click();
  // One more New at the limit adds nothing.
  Q.btnNew->Click();
  EXPECT_EQ(Empty.Count(), TVantorParamsDlgBase::kMaxParams);
  // Reset rebuilds the dataset's list from its text.
  Query->Params()->Clear();
  Q.SetDataset(Query);
  Q.SetParams(Query->Params());
  Q.btnReset->Click();
  EXPECT_EQ(Items(Q.lbParams), (std::vector<std::string>{"a", "b"}));
  std::string Topic;
  // The handler is removed again right after the click because it captures the local Topic.
  vcl::Application->OnHelp = [&](const std::string& K) { Topic = K; };
  Q.btnHelp->Click();
  vcl::Application->OnHelp = nullptr;
  EXPECT_EQ(Topic, "Params_Property");

  // Procedure dialog: with a procedure name nothing is added or deleted;
  // outputs and results take no value.
  vdb::TVantorProcParamsDlg D(nullptr);
  TVantorParams List;
  struct TRow {
    vdb::TVantorParamType Type;
    bool Takes;
  };
  // The names come from Count()+1 before each addition, so the four rows become p1 to p4 with the
  // types listed.
  for (const TRow& R : {TRow{vdb::vptInput, true}, TRow{vdb::vptInputOutput, true}, TRow{vdb::vptOutput, false},
                        TRow{vdb::vptResult, false}})
    (new vdb::TVantorParam(&List, "p" + std::to_string(List.Count() + 1)))->SetParamType(R.Type);
  for (const char* Name : {"", "dba.proc"}) {
    SCOPED_TRACE(Name);
    D.SetStoredProcName(Name);
    D.SetParams(&List);
    // An empty procedure name is the only case in which New and Delete are enabled.
    const bool Free = std::string(Name).empty();
    EXPECT_EQ(D.btnNew->Enabled(), Free);
    EXPECT_EQ(D.btnDelete->Enabled(), Free);
    int32_t i = 0;
    for (const TRow& R : {TRow{vdb::vptInput, true}, TRow{vdb::vptInputOutput, true}, TRow{vdb::vptOutput, false},
                          TRow{vdb::vptResult, false}}) {
      Pick(D.lbParams, i++);
      // The combo's index is the type's value less one, so vptInput sits at index 0.
      EXPECT_EQ(D.cbParamType->ItemIndex(), static_cast<int32_t>(R.Type) - 1);
      EXPECT_TRUE(D.edName->Enabled() && D.cbParamType->Enabled() && D.cbDataType->Enabled());
      EXPECT_EQ(D.edValue->Enabled(), R.Takes);
      EXPECT_EQ(D.cbNull->Enabled(), R.Takes);
    }
  }
  // Changing the direction changes what takes a value.
  Pick(D.lbParams, 2);
  // Index 0 turns p3 from an output into an input, and so its value edit becomes enabled.
  Choose(D.cbParamType, 0);
  EXPECT_EQ(List.Items(2)->ParamType(), vdb::vptInput);
  EXPECT_TRUE(D.edValue->Enabled());
}

TEST_F(ParamsDialogTest, ProcedureParametersAreEditedOnACopy) {
  // Own is a local list; Assign copies its one parameter into the procedure's list.
  TVantorParams Own;
  (new vdb::TVantorParam(&Own, "x"))->SetParamType(vdb::vptInput);
  Proc->Params()->Assign(&Own);
  const std::string Before = StoredForm(Proc->Params());
  auto Editor = ParamsEditor(Proc);
  EXPECT_EQ(Editor->ClassName(), "TVantorProcParamsProperty");
  // The Cancel round runs first. The OK round therefore still starts from "x", which shows that
  // Cancel discarded the rename and the addition.
  for (bool Ok : {false, true}) {
    P.OnModal([Ok](vcl::TForm& Form) {
      auto& F = dynamic_cast<TVantorParamsDlgBase&>(Form);
      EXPECT_EQ(F.Caption(), "Proc1.Params Parameters");
      EXPECT_EQ(Items(F.lbParams), (std::vector<std::string>{"x"}));
      F.edName->SetText("y");
      F.btnNew->Click();
      (Ok ? F.btnOK : F.btnCancel)->Click();
    });
    Editor->Edit();
    if (!Ok) {
      EXPECT_EQ(StoredForm(Proc->Params()), Before);
      EXPECT_FALSE(Designer->IsModified());
    }
  }
  // After OK both the rename to y and the added p1 are kept, in that order.
  ASSERT_EQ(Proc->Params()->Count(), 2);
  EXPECT_EQ(Proc->Params()->Items(0)->Name(), "y");
  EXPECT_EQ(Proc->Params()->Items(1)->Name(), "p1");
  EXPECT_TRUE(Designer->IsModified());

  // With a procedure on the server, its own parameters are shown.
  Run(Db, "DBA", "SQL", {"create procedure twice(in n integer, out r integer) begin set r = n * 2 end"});
  Proc->SetSession(Session);
  Proc->SetStoredProcName("twice");
  P.OnModal([](vcl::TForm& Form) {
    auto& F = dynamic_cast<TVantorParamsDlgBase&>(Form);
    EXPECT_EQ(Items(F.lbParams).size(), 2u);
    EXPECT_FALSE(F.btnNew->Enabled());
    F.btnCancel->Click();
  });
  Editor->Edit();
}

}  // namespace
}  // namespace designtest

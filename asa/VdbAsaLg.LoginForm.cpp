/*
 * Builds the login dialog in code. A group box holds the user and password and a panel of details:
 * version, server name, start line, connection parameters, and the database with a browse button.
 * A bottom panel holds OK, Cancel and More. The version combo maps to library files through
 * kVendorLibs. FShowMore decides whether the details are visible when the form is shown and is
 * toggled by More, and SizeLoginForm sets both heights to match.
 */
#include "asa/VdbAsaLg.LoginForm.h"

#include <iterator>

#include "asa/VdbAsaLg.Strings.h"
#include "forms/Bevel.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/OpenDialog.h"
#include "forms/Panel.h"
#include "forms/PlaceControl.h"

namespace vdb {

namespace {

struct TVendorLib {
  const char* Item;
  const char* LibraryFile;  // nullptr: the session's own file
};

// Entry 0 must stay the null entry, because both combo lookups skip it or answer Default for it.
// The item order must also match the combo's.
constexpr TVendorLib kVendorLibs[] = {
    {"(Not listed)", nullptr},           {"Watcom SQL 3.2", "dbl30t.dll"},  {"Watcom SQL 4.0", "dbl40t.dll"},
    {"SQL Anywhere 5", "dbl50t.dll"},    {"SQL Anywhere 6", "dblib6.dll"},  {"SQL Anywhere 7", "dblib7.dll"},
    {"SQL Anywhere 8", "dblib8.dll"},    {"SQL Anywhere 9", "dblib9.dll"},
};

// Form heights with and without the details, and the group box's.
constexpr int32_t kHeightShown = 335;
constexpr int32_t kHeightHidden = 151;
constexpr int32_t kGroupShown = 266;
constexpr int32_t kGroupHidden = 82;

template <class T>
T* Place(vcl::TComponent* Owner, vcl::TWinControl* Parent, const char* Name, int32_t Left, int32_t Top,
         int32_t Width, int32_t Height) {
  T* C = vcl::PlaceControl<T>(Owner, Parent, Left, Top, Width, Height);
  C->SetName(Name);
  return C;
}

// A label and its edit on one line of the dialog.
vcl::TEdit* LabelledEdit(vcl::TComponent* Owner, vcl::TWinControl* Parent, vcl::TLabel*& Label,
                         const char* LabelName, const char* Caption, int32_t LabelLeft, int32_t LabelTop,
                         const char* EditName, int32_t EditLeft, int32_t EditTop) {
  // Every line uses a 72 by 13 label and a 185 by 21 edit.
  Label = Place<vcl::TLabel>(Owner, Parent, LabelName, LabelLeft, LabelTop, 72, 13);
  Label->SetCaption(Caption);
  auto* Edit = Place<vcl::TEdit>(Owner, Parent, EditName, EditLeft, EditTop, 185, 21);
  // The label's accelerator focuses the edit.
  Label->SetFocusControl(Edit);
  return Edit;
}

vcl::TButton* Button(vcl::TComponent* Owner, vcl::TWinControl* Parent, const char* Name, const std::string& Caption,
                     int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  auto* B = Place<vcl::TButton>(Owner, Parent, Name, Left, Top, Width, Height);
  B->SetCaption(Caption);
  return B;
}

}  // namespace

TAsaLoginForm::TAsaLoginForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
  SetName("AsaLoginForm");
  SetCaption("Sybase SQL Anywhere Login");
  SetBorderStyle(vcl::bsDialog);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poScreenCenter);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);
  SetClientWidth(313);
  SetClientHeight(310);

  // The group box starts at its shown height; FormShow resizes it.
  gbLogin = Place<vcl::TGroupBox>(this, this, "gbLogin", 8, 3, 297, kGroupShown);
  edUserID = LabelledEdit(this, gbLogin, lblUserID, "lblUserID", "&User ID:", 16, 22, "edUserID", 96, 19);
  edPassword =
      LabelledEdit(this, gbLogin, lblPassword, "lblPassword", "&Password:", 16, 49, "edPassword", 96, 47);
  edPassword->SetPasswordChar('*');
  Bevel1 = Place<vcl::TBevel>(this, gbLogin, "Bevel1", 1, 72, 295, 9);
  Bevel1->SetShape(vcl::bsBottomLine);

  pnlDatabaseParams = Place<vcl::TPanel>(this, gbLogin, "pnlDatabaseParams", 8, 88, 281, 169);
  pnlDatabaseParams->SetBevelOuter(vcl::bvNone);
  auto* P = pnlDatabaseParams;
  lblVersion = Place<vcl::TLabel>(this, P, "lblVersion", 8, 5, 72, 13);
  lblVersion->SetCaption("&Version:");
  cbVersion = Place<vcl::TComboBox>(this, P, "cbVersion", 88, 3, 185, 21);
  // The list takes no free text, so the choice is read by ItemIndex alone.
  cbVersion->SetStyle(vcl::csDropDownList);
  // Items are added in table order, so an item index is a kVendorLibs index.
  for (const auto& V : kVendorLibs) cbVersion->Items()->Add(V.Item);
  lblVersion->SetFocusControl(cbVersion);
  edServerName =
      LabelledEdit(this, P, lblServerName, "lblServerName", "&Server name:", 8, 34, "edServerName", 88, 31);
  edStartLine = LabelledEdit(this, P, lblStartLine, "lblStartLine", "Sta&rt line:", 8, 63, "edStartLine", 88, 60);
  edConnParams =
      LabelledEdit(this, P, lblConnParams, "lblConnParams", "&Conn. params:", 8, 90, "edConnParams", 88, 88);
  edDatabase = LabelledEdit(this, P, lblDatabase, "lblDatabase", "&Database:", 8, 119, "edDatabase", 88, 116);
  btnBrowse = Button(this, P, "btnBrowse", "&Browse...", 200, 145, 73, 23);
  // Left out of the tab order; the button is reached by its accelerator or the mouse.
  btnBrowse->SetTabStop(false);

  pnlButtons = Place<vcl::TPanel>(this, this, "pnlButtons", 0, 271, 313, 39);
  pnlButtons->SetBevelOuter(vcl::bvNone);
  // alBottom keeps the buttons at the form's bottom edge when SizeLoginForm changes the height.
  pnlButtons->SetAlign(vcl::alBottom);
  btnOK = Button(this, pnlButtons, "btnOK", "OK", 72, 7, 75, 23);
  btnOK->SetDefault(true);
  // This ModalResult ends ShowModal with mrOk, which DoLogin checks.
  btnOK->SetModalResult(vcl::mrOk);
  btnCancel = Button(this, pnlButtons, "btnCancel", "Cancel", 152, 7, 75, 23);
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(vcl::mrCancel);
  btnMore = Button(this, pnlButtons, "btnMore", VdbAsaLgStrings().Load(SAsaLoginMoreHidden), 232, 7, 75, 23);

  // Owned by the form, so it is freed with it.
  odDatabase = new vcl::TOpenDialog(this);
  odDatabase->SetName("odDatabase");
  odDatabase->SetFilter("Databases (*.db)|*.db|All Files (*.*)|*.*");
  odDatabase->SetOptions({vcl::ofHideReadOnly, vcl::ofNoChangeDir, vcl::ofPathMustExist, vcl::ofFileMustExist,
                          vcl::ofEnableSizing});

  OnCreate = [this](vcl::TObject*) { FormCreate(); };
  OnShow = [this](vcl::TObject*) { FormShow(); };
  btnMore->OnClick = [this](vcl::TObject*) { btnMoreClick(); };
  btnBrowse->OnClick = [this](vcl::TObject*) { btnBrowseClick(); };
  // DoCreate comes last, so OnCreate is set and FormCreate runs on a complete form.
  DoCreate();
}

void TAsaLoginForm::FormCreate() {
  FShowMore = false;
  // The combo shows "(Not listed)" until SetComboVendorLib finds a match.
  cbVersion->SetItemIndex(0);
}

void TAsaLoginForm::FormShow() {
  SizeLoginForm(FShowMore);
  // When the user ID is already filled in and the details are hidden, focus moves to the next
  // control in tab order.
  if (!FShowMore && !edUserID->Text().empty()) SelectNext(ActiveControl(), true, true);
}

void TAsaLoginForm::btnMoreClick() {
  FShowMore = !FShowMore;
  btnMore->SetCaption(VdbAsaLgStrings().Load(FShowMore ? SAsaLoginMoreShown : SAsaLoginMoreHidden));
  SizeLoginForm(FShowMore);
}

void TAsaLoginForm::btnBrowseClick() {
  if (odDatabase->Execute()) edDatabase->SetText(odDatabase->FileName());
}

void TAsaLoginForm::SizeLoginForm(bool Show) {
  pnlDatabaseParams->SetVisible(Show);
  Bevel1->SetVisible(Show);
  // Growing sets the form before the group box, and shrinking sets the group box before the form.
  // This way the box, whose top is 3, never reaches past the form: 3+266 fits in 335 and 3+82 fits
  // in 151.
  if (Show) {
    SetHeight(kHeightShown);
    gbLogin->SetHeight(kGroupShown);
  } else {
    gbLogin->SetHeight(kGroupHidden);
    SetHeight(kHeightHidden);
  }
}

void TAsaLoginForm::SetVisibleMore(bool Visible) {
  btnMore->SetVisible(Visible);
  // Shown: OK at 72, Cancel at 152, More at 232. Hidden: OK moves to 152 and Cancel to More's 232,
  // keeping the pair right-aligned.
  if (Visible) {
    btnOK->SetLeft(72);
    btnCancel->SetLeft(152);
  } else {
    btnOK->SetLeft(152);
    btnCancel->SetLeft(btnMore->Left());
  }
}

std::string TAsaLoginForm::GetComboVendorLib(const std::string& Default) const {
  const int32_t Index = cbVersion->ItemIndex();
  // -1 (nothing chosen), 0 ("(Not listed)") and any index past the table all give Default.
  if (Index <= 0 || Index >= static_cast<int32_t>(std::size(kVendorLibs))) return Default;
  return kVendorLibs[Index].LibraryFile;
}

void TAsaLoginForm::SetComboVendorLib(const std::string& LibraryFile) {
  // The loop starts at 1, passing over the null entry; an empty or unlisted name finds nothing.
  for (size_t i = 1; i < std::size(kVendorLibs); ++i)
    if (LibraryFile == kVendorLibs[i].LibraryFile) {
      cbVersion->SetItemIndex(static_cast<int32_t>(i));
      return;
    }
}

}  // namespace vdb

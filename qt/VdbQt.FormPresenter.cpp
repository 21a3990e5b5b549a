/*
 * Shows a framework form as a modal QDialog and a framework open dialog as Qt's file dialog.
 * RunModal gathers the form's controls recursively and turns each showing label whose focus
 * control is a showing TEdit or TComboBox into a form-layout row. Each showing TButton that has a
 * modal result becomes a dialog button. A click first copies every row's value back into its
 * control, then clicks the framework button, and ends the Qt dialog only when the form reports its
 * modal loop done. ExecuteOpenDialog repeats Qt's file dialog until the dialog's CheckFileName
 * accepts a name or the user cancels.
 */
#include "qt/VdbQt.FormPresenter.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/OpenDialog.h"
#include "forms/WinControl.h"
#include "rtl/Classes.h"

namespace vdbqt {

namespace {

// These convert the opposite way from the same-named helper in the field-value conversions: bytes
// in, QString out.
QString Utf8(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

std::string Bytes(const QString& Text) {
  const QByteArray B = Text.toUtf8();
  return std::string(B.constData(), static_cast<size_t>(B.size()));
}

// The form's controls in their order, nested ones included.
void Collect(vcl::TWinControl& Parent, std::vector<vcl::TControl*>& Controls) {
  // Depth-first, with each container listed before its children, so rows and buttons appear in the
  // form's control order.
  for (int32_t I = 0; I < Parent.ControlCount(); ++I) {
    vcl::TControl* C = Parent.Controls(I);
    Controls.push_back(C);
    if (auto* W = dynamic_cast<vcl::TWinControl*>(C)) Collect(*W, Controls);
  }
}

}  // namespace

void TVdbFormPresenter::RunModal(vcl::TForm& Form) {
  QDialog Dialog;
  Dialog.setWindowTitle(Utf8(Form.Caption()));
  auto* Rows = new QFormLayout;
  auto* Buttons = new QDialogButtonBox;
  // Each row writes its value back into the form's control.
  std::vector<std::function<void()>> WriteBack;
  std::vector<vcl::TControl*> Controls;
  Collect(Form, Controls);
  for (vcl::TControl* C : Controls) {
    auto* Label = dynamic_cast<vcl::TLabel*>(C);
    // Rows hang off labels: an edit or combo box that no showing label points to gets no row at
    // all.
    if (Label == nullptr || !Label->Showing() || Label->FocusControl() == nullptr ||
        !Label->FocusControl()->Showing())
      continue;
    // Captions mark their accelerator with '&', as Qt's labels do.
    auto* Caption = new QLabel(Utf8(Label->Caption()));
    if (auto* Edit = dynamic_cast<vcl::TEdit*>(Label->FocusControl())) {
      auto* Line = new QLineEdit(Utf8(Edit->Text()));
      Line->setObjectName(Utf8(Edit->Name()));
      // Any nonzero password character maps to Qt's Password echo mode; the character itself is
      // not carried over.
      if (Edit->PasswordChar() != 0) Line->setEchoMode(QLineEdit::Password);
      Line->setReadOnly(Edit->ReadOnly());
      // A MaxLength of 0 means no limit, so Qt's default is left alone.
      if (Edit->MaxLength() > 0) Line->setMaxLength(Edit->MaxLength());
      Caption->setBuddy(Line);
      Rows->addRow(Caption, Line);
      WriteBack.push_back([Edit, Line] { Edit->SetText(Bytes(Line->text())); });
    } else if (auto* Combo = dynamic_cast<vcl::TComboBox*>(Label->FocusControl())) {
      auto* Box = new QComboBox;
      Box->setObjectName(Utf8(Combo->Name()));
      for (int32_t I = 0; I < Combo->Items()->Count(); ++I) Box->addItem(Utf8(Combo->Items()->Strings(I)));
      Box->setCurrentIndex(Combo->ItemIndex());
      Caption->setBuddy(Box);
      Rows->addRow(Caption, Box);
      WriteBack.push_back([Combo, Box] { Combo->SetItemIndex(Box->currentIndex()); });
    } else {
      // A label whose focus control is neither kind was never put in a layout, so nothing parents
      // it and it must be deleted here.
      delete Caption;
    }
  }
  for (vcl::TControl* C : Controls) {
    auto* Button = dynamic_cast<vcl::TButton*>(C);
    if (Button == nullptr || !Button->Showing() || Button->ModalResult() == vcl::mrNone) continue;
    QPushButton* Push = Buttons->addButton(Utf8(Button->Caption()), QDialogButtonBox::ActionRole);
    Push->setObjectName(Utf8(Button->Name()));
    Push->setDefault(Button->Default());
    // Form, Dialog and WriteBack are captured by reference; that holds because clicks are only
    // handled inside Dialog.exec below, while this function's locals still live.
    QObject::connect(Push, &QPushButton::clicked, &Dialog, [&Form, &Dialog, &WriteBack, Button] {
      for (const auto& Write : WriteBack) Write();
      Button->Click();
      // If the button's handler leaves the form open (ModalDone false), the Qt dialog stays up and
      // the user can correct the values.
      if (Form.ModalDone()) Dialog.done(static_cast<int>(Form.ModalResult()));
    });
  }
  auto* Layout = new QVBoxLayout(&Dialog);
  Layout->addLayout(Rows);
  Layout->addWidget(Buttons);
  // Closing the window or Esc is the form's Cancel; a form that refuses to
  // close stays open.
  while (Dialog.exec() == QDialog::Rejected && Form.ModalResult() == vcl::mrNone) {
    Form.SetModalResult(vcl::mrCancel);
    if (Form.ModalDone()) break;
  }
}

std::optional<std::string> TVdbFormPresenter::ExecuteOpenDialog(vcl::TOpenDialog& Dialog) {
  QStringList Filters;
  for (const vcl::TFilterEntry& E : Dialog.FilterEntries()) {
    QStringList Masks;
    for (const std::string& M : E.Masks) Masks << Utf8(M);
    // Each filter reads "Description (mask1 mask2)", and ";;" below is Qt's separator between
    // filters.
    Filters << Utf8(E.Description) + " (" + Masks.join(' ') + ")";
  }
  for (;;) {
    const QString Chosen = QFileDialog::getOpenFileName(nullptr, Utf8(Dialog.Title()), Utf8(Dialog.InitialDir()),
                                                        Filters.join(";;"));
    // Qt returns an empty name when the user cancels.
    if (Chosen.isEmpty()) return std::nullopt;
    const std::string Name = Bytes(Chosen);
    // Any non-empty answer from CheckFileName rejects the name and the file dialog opens again.
    if (Dialog.CheckFileName(Name).empty()) return Name;
  }
}

}  // namespace vdbqt

/*
 * Turns a form's pixel layout into character-cell drawing on a terminal. Paint draws the window
 * frame and title, records the client area's screen cell in FOriginRow/FOriginCol, and walks the
 * control tree through PaintChildren and PaintControl. PaintControl converts each control's
 * form-relative pixel position to a cell and draws it according to its concrete type. A
 * dropped-down combo box is only remembered during the walk, and PaintDropDown draws its list
 * after everything else. Paint must run first, since it resets the origin and the remembered
 * combo.
 */
#include "forms/TerminalPainter.h"

#include <algorithm>

#include "forms/Accelerators.h"
#include "forms/Bevel.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/Panel.h"
#include "forms/Terminal.h"

namespace vcl {

namespace {

// Cuts Text to Width characters or pads it with spaces to exactly Width; a negative Width gives an
// empty string. For example, Fit("abc", 5) is "abc  " and Fit("abcdef", 4) is "abcd".
std::string Fit(const std::string& Text, int32_t Width) {
  std::string S = Text.substr(0, static_cast<size_t>(std::max(Width, 0)));
  S.resize(static_cast<size_t>(std::max(Width, 0)), ' ');
  return S;
}

}  // namespace

void TTerminalPainter::Paint(TForm& Form) {
  // The +2 adds one frame cell on each side of the client area; a ClientHeight of 140 gives Row
  // 10, so the window is 12 rows high.
  const int32_t Rows = Row(Form.ClientHeight()) + 2;
  const int32_t Cols = Col(Form.ClientWidth()) + 2;
  int32_t Top = Row(Form.Top()), Left = Col(Form.Left());
  switch (Form.Position()) {
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter:
      // Centring uses the full window size including the frame: 25 terminal rows and a 12-row
      // window give Top 6. A window larger than the terminal gives a negative value, which is
      // clamped below.
      Top = (FTerminal.Rows() - Rows) / 2;
      Left = (FTerminal.Cols() - Cols) / 2;
      break;
    default: break;
  }
  Top = std::max(Top, 0);
  Left = std::max(Left, 0);
  // The client area starts one cell inside the frame on both axes.
  FOriginRow = Top + 1;
  FOriginCol = Left + 1;
  // Cleared on every paint, so only a combo that is still dropped in this form is drawn over it.
  // The cursor is reset too; only a focused TEdit sets a position during this pass.
  FDropped = nullptr;
  FTerminal.SetCursor(-1, -1);
  for (int32_t R = Top; R < Top + Rows; ++R) FTerminal.Fill(R, Left, Cols, taWindow);
  FTerminal.Box(Top, Left, Rows, Cols, taFrame);
  const std::string Title = " " + Form.Caption() + " ";
  // The title sits on the top frame row, centred and at least one column in from the corner, and
  // is cut to Cols - 2 characters.
  FTerminal.Put(Top, Left + std::max((Cols - static_cast<int32_t>(Title.size())) / 2, 1),
                Title.substr(0, static_cast<size_t>(std::max(Cols - 2, 0))), taFrame);
  PaintChildren(Form, 0, 0);
  // The list is drawn last so that controls painted after the combo cannot cover it.
  if (FDropped) PaintDropDown(*FDropped, FDropRow, FDropCol, FDropWidth);
}

void TTerminalPainter::PaintChildren(TControl& Container, int32_t X, int32_t Y) {
  // Only windowed controls have children; anything else ends the recursion.
  auto* Win = dynamic_cast<TWinControl*>(&Container);
  if (!Win) return;
  for (int32_t i = 0; i < Win->ControlCount(); ++i) {
    TControl* C = Win->Controls(i);
    // Child Left/Top are relative to the container, so they are added to X and Y to keep
    // coordinates relative to the form's client area.
    if (C->Visible()) PaintControl(*C, X + C->Left(), Y + C->Top());
  }
}

void TTerminalPainter::PutCaption(int32_t R, int32_t C, int32_t Width, const std::string& Caption, bool Enabled) {
  // The hot-key position is used as an index into the stripped and cut text. A position beyond the
  // cut is not highlighted, and a disabled caption gets no highlight.
  const std::string Text = StripHotKey(Caption).substr(0, static_cast<size_t>(std::max(Width, 0)));
  FTerminal.Put(R, C, Text, Enabled ? taWindow : taDisabled);
  const int Hot = GetHotKeyPos(Caption);
  if (Enabled && Hot >= 0 && Hot < static_cast<int>(Text.size()))
    FTerminal.Put(R, C + Hot, Text.substr(static_cast<size_t>(Hot), 1), taHotKey);
}

void TTerminalPainter::PaintControl(TControl& Control, int32_t X, int32_t Y) {
  auto* Win = dynamic_cast<TWinControl*>(&Control);
  // Box-shaped controls place their top edge by rounding Y. Single-line controls use LineRow,
  // which rounds by their middle.
  const bool Box = dynamic_cast<TGroupBox*>(&Control) || dynamic_cast<TPanel*>(&Control) ||
                   dynamic_cast<TListBox*>(&Control) || dynamic_cast<TBevel*>(&Control);
  const int32_t R = FOriginRow + (Box ? Row(Y) : LineRow(Y, Control.Height()));
  const int32_t C = FOriginCol + Col(X);
  const int32_t W = std::max(Col(Control.Width()), 1);
  // The last row the control covers, kept at least one row below R so that a box always has a top
  // and a bottom edge.
  const int32_t Bottom = std::max(FOriginRow + Row(Y + Control.Height()) - 1, R + 1);
  const bool Enabled = Control.EnabledInChain();
  const bool Focused = Win && Win->Focused();

  if (auto* L = dynamic_cast<TLabel*>(&Control)) {
    // A label's caption may run two cells past its converted width. Without the accelerator char,
    // the caption is drawn uncut and with no hot-key handling.
    if (L->ShowAccelChar())
      PutCaption(R, C, W + 2, L->Caption(), Enabled);
    else
      FTerminal.Put(R, C, L->Caption(), Enabled ? taWindow : taDisabled);
  } else if (auto* E = dynamic_cast<TEdit*>(&Control)) {
    const std::string Text = E->DisplayText();
    // Scrolls horizontally so the caret stays in view. With W 10 and SelStart 14, Scroll is 5: the
    // text is shown from character 5, and the cursor lands at C + 9, the last cell.
    const int32_t Scroll = std::max(E->SelStart() - W + 1, 0);
    FTerminal.Put(R, C, Fit(Text.substr(std::min(static_cast<size_t>(Scroll), Text.size())), W),
                  Focused ? taFocused : Enabled ? taField : taDisabled);
    if (Focused) FTerminal.SetCursor(R, C + E->SelStart() - Scroll);
  } else if (auto* Cb = dynamic_cast<TComboBox*>(&Control)) {
    // The text is fitted to W - 2 and followed by " v", so the field is exactly W cells wide. A
    // dropped list is placed on the row just below.
    FTerminal.Put(R, C, Fit(Cb->Text(), W - 2) + " v", Focused ? taFocused : Enabled ? taField : taDisabled);
    if (Cb->DroppedDown()) {
      FDropped = Cb;
      FDropRow = R + 1;
      FDropCol = C;
      FDropWidth = W;
    }
  } else if (auto* B = dynamic_cast<TButton*>(&Control)) {
    const std::string Text = StripHotKey(B->Caption());
    // Pad centres the caption inside the brackets. With W 10 and "OK", Pad is (10-2-2)/2 = 3 and
    // the face is "[   OK   ]". Disabled wins over focused, and focused wins over default.
    const int32_t Pad = std::max((W - 2 - static_cast<int32_t>(Text.size())) / 2, 0);
    const std::string Face = "[" + Fit(std::string(static_cast<size_t>(Pad), ' ') + Text, W - 2) + "]";
    FTerminal.Put(R, C, Face,
                  !Enabled ? taDisabled : Focused ? taFocused : B->Default() ? taDefaultButton : taButton);
  } else if (auto* K = dynamic_cast<TCheckBox*>(&Control)) {
    FTerminal.Put(R, C, K->Checked() ? "[x]" : "[ ]", Focused ? taFocused : Enabled ? taField : taDisabled);
    PutCaption(R, C + 4, W - 4, K->Caption(), Enabled);
  } else if (auto* Lb = dynamic_cast<TListBox*>(&Control)) {
    // Rows spans from R to Bottom, and TopIndex(Rows) picks the first item shown. Rows past the
    // last item are drawn as blank fields. The selected item uses taFocused only while the list
    // has focus, and taButton otherwise.
    const int32_t Rows = Bottom - R + 1;
    const int32_t First = Lb->TopIndex(Rows);
    for (int32_t i = 0; i < Rows; ++i) {
      const int32_t Index = First + i;
      const bool Exists = Index < Lb->Items()->Count();
      const bool Selected = Exists && Index == Lb->ItemIndex();
      FTerminal.Put(R + i, C, Fit(Exists ? Lb->Items()->Strings(Index) : "", W),
                    Selected && Focused ? taFocused : Selected ? taButton : taField);
    }
  } else if (dynamic_cast<TGroupBox*>(&Control)) {
    FTerminal.Box(R, C, Bottom - R + 1, W, taFrame);
    // The caption is drawn on the top border, two cells in from the corner.
    if (!Control.Caption().empty()) PutCaption(R, C + 2, W - 4, " " + Control.Caption() + " ", Enabled);
  } else if (auto* P = dynamic_cast<TPanel*>(&Control)) {
    // A panel with no outer bevel draws nothing of its own; only its children appear.
    if (P->BevelOuter() != bvNone) FTerminal.Box(R, C, Bottom - R + 1, W, taFrame);
  } else if (auto* Bv = dynamic_cast<TBevel*>(&Control)) {
    switch (Bv->Shape()) {
      case bsTopLine: FTerminal.HLine(R, C, W, taFrame); break;
      // The bottom line goes on the row of the control's last pixel, not on its rounded bottom
      // edge.
      case bsBottomLine: FTerminal.HLine(FOriginRow + Row(Y + Control.Height() - 1), C, W, taFrame); break;
      case bsBox:
      case bsFrame: FTerminal.Box(R, C, Bottom - R + 1, W, taFrame); break;
      default: break;
    }
  }
  // Children are painted after the container's own frame, so they draw over it.
  PaintChildren(Control, X, Y);
}

void TTerminalPainter::PaintDropDown(TComboBox& Combo, int32_t R, int32_t C, int32_t Width) {
  const int32_t Count = Combo.Items()->Count();
  // Shows at most 8 items. First is chosen so DropIndex is the last row shown once it is past the
  // first page, clamped so the window never runs past the end. With 20 items and DropIndex 12,
  // First is 5, showing items 5 to 12; with DropIndex 2, First is 0.
  const int32_t Rows = std::min(Count, 8);
  const int32_t First = std::clamp(Combo.DropIndex() - Rows + 1, 0, std::max(Count - Rows, 0));
  for (int32_t i = 0; i < Rows; ++i) {
    const int32_t Index = First + i;
    FTerminal.Put(R + i, C, Fit(Combo.Items()->Strings(Index), Width),
                  Index == Combo.DropIndex() ? taFocused : taField);
  }
}

}  // namespace vcl

// TTerminalPainter: draws a form and its controls on a TTerminal. Pixel
// positions become character cells (8 pixels wide, 14 high), so a dialog
// laid out for a screen keeps its arrangement on a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

class TComboBox;
class TControl;
class TForm;
class TTerminal;

class TTerminalPainter {
 public:
  static constexpr int32_t kCellWidth = 8;
  static constexpr int32_t kCellHeight = 14;

  explicit TTerminalPainter(TTerminal& Terminal) : FTerminal(Terminal) {}

  // Draws Form's window (centred when its Position asks for it) with every
  // showing control, and puts the cursor in the focused entry field.
  void Paint(TForm& Form);

  static int32_t Col(int32_t X) { return (X + kCellWidth / 2) / kCellWidth; }
  static int32_t Row(int32_t Y) { return (Y + kCellHeight / 2) / kCellHeight; }
  // The row of a one-line control: by its middle, so that a label and the
  // field beside it, a few pixels apart, share a row.
  static int32_t LineRow(int32_t Y, int32_t Height) { return (Y + Height / 2) / kCellHeight; }

 private:
  // X and Y: the control's position in the form's client area, in pixels.
  void PaintControl(TControl& Control, int32_t X, int32_t Y);
  void PaintChildren(TControl& Container, int32_t X, int32_t Y);
  void PaintDropDown(TComboBox& Combo, int32_t Row, int32_t Col, int32_t Width);
  void PutCaption(int32_t Row, int32_t Col, int32_t Width, const std::string& Caption, bool Enabled);

  TTerminal& FTerminal;
  int32_t FOriginRow = 0;  // the screen cell of the client area's top-left corner
  int32_t FOriginCol = 0;
  TComboBox* FDropped = nullptr;  // drawn last, over everything else
  int32_t FDropRow = 0, FDropCol = 0, FDropWidth = 0;
};

}  // namespace vcl

// TTerminal: the screen of a text terminal, over ncurses. It takes the
// terminal over when created and gives it back as it was when destroyed,
// when an exception unwinds past it, and on a fatal signal. It reads keys
// (function and arrow keys, Alt+letter, resizes) as the forms' key codes,
// and draws text with a small set of attributes, in colour where the
// terminal has colours. Full-screen views (dialogs, grids) draw on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "forms/Types.h"

namespace vcl {

enum TTermAttr : uint8_t {
  taNormal,         // the screen behind everything
  taWindow,         // a window's area and text
  taFrame,          // a window's frame and title
  taField,          // an entry field
  taFocused,        // the field, button or item with the focus
  taButton,         // a button
  taDefaultButton,  // the button Enter clicks
  taHotKey,         // an accelerator letter
  taDisabled,       // a control that cannot be used
  taError,          // a message that something was refused
};

// One key: Key is a virtual key code, or 0 with Char a typed character;
// Resized says the screen changed size instead.
struct TTermKey {
  uint16_t Key = 0;
  char Char = 0;
  TShiftState Shift;
  bool Resized = false;
};

class TTerminal {
 public:
  // Raises EInvalidOperation "Not a terminal" when standard input or output
  // is not one, and "Cannot set up the terminal" when ncurses refuses; one
  // terminal at a time ("The terminal is already in use").
  TTerminal();
  ~TTerminal();
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  // Standard input and output are both terminals.
  static bool Available();

  int32_t Rows() const;
  int32_t Cols() const;
  bool HasColors() const { return FColors; }

  void Clear();
  // Text at a position; whatever falls outside the screen is not drawn.
  void Put(int32_t Row, int32_t Col, std::string_view Text, TTermAttr Attr);
  void Fill(int32_t Row, int32_t Col, int32_t Width, TTermAttr Attr);
  void Box(int32_t Row, int32_t Col, int32_t Height, int32_t Width, TTermAttr Attr);
  void HLine(int32_t Row, int32_t Col, int32_t Width, TTermAttr Attr);
  // Shows the cursor there; a negative row hides it.
  void SetCursor(int32_t Row, int32_t Col);
  void Refresh();
  // Waits for the next key. Ctrl-C reads as Esc: the keys are raw, so it
  // cancels the dialog instead of interrupting the program.
  TTermKey ReadKey();

 private:
  bool InScreen(int32_t Row, int32_t Col) const;

  void* FScreen = nullptr;  // the ncurses screen (SCREEN*)
  bool FColors = false;
  int32_t FCursorRow = -1;
  int32_t FCursorCol = -1;
};

}  // namespace vcl

// TBrowseLineEdit: one line of text being typed in browse mode (a cell's
// new value, a search text), with a cursor and a window that scrolls to
// keep the cursor in view.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Terminal.h"

namespace vdbsql {

class TBrowseCanvas;

class TBrowseLineEdit {
 public:
  void Start(std::string Text);
  const std::string& Text() const { return FText; }
  // Applies an editing key (characters, Backspace, Delete, Left, Right,
  // Home, End); false for any other key.
  bool Key(const vcl::TTermKey& K);
  // Draws the text in Width cells at Row, Col and puts the cursor in it.
  void Paint(TBrowseCanvas& Canvas, int32_t Row, int32_t Col, int32_t Width, vcl::TTermAttr Attr);

 private:
  std::string FText;
  size_t FCursor = 0;
  size_t FFirst = 0;  // the first byte shown
};

}  // namespace vdbsql

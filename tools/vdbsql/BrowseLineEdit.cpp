/*
 * Holds one line of typed text with a byte cursor. Start resets it, Key edits it one key at a
 * time, and Paint first moves the shown window (FFirst) so that the cursor lies within Width
 * cells, then draws. FFirst changes only in Paint, so the window catches up with the cursor at the
 * next paint.
 */
#include "BrowseLineEdit.h"

#include <algorithm>

#include "BrowseCanvas.h"

namespace vdbsql {

void TBrowseLineEdit::Start(std::string Text) {
  FText = std::move(Text);
  FCursor = FText.size();
  FFirst = 0;
}

bool TBrowseLineEdit::Key(const vcl::TTermKey& K) {
  // Backspace comes as the character '\b' with no key code, so it is tested before the branch that
  // would insert it. It removes the byte before the cursor.
  if (K.Key == 0 && K.Char == '\b') {
    if (FCursor > 0) FText.erase(--FCursor, 1);
    return true;
  }
  if (K.Key == 0 && K.Char != 0) {
    FText.insert(FCursor++, 1, K.Char);
    return true;
  }
  switch (K.Key) {
    case vcl::vkLeft:
      if (FCursor > 0) --FCursor;
      return true;
    case vcl::vkRight:
      if (FCursor < FText.size()) ++FCursor;
      return true;
    case vcl::vkHome: FCursor = 0; return true;
    case vcl::vkEnd: FCursor = FText.size(); return true;
    case vcl::vkDelete:
      if (FCursor < FText.size()) FText.erase(FCursor, 1);
      return true;
    default: return false;
  }
}

void TBrowseLineEdit::Paint(TBrowseCanvas& Canvas, int32_t Row, int32_t Col, int32_t Width, vcl::TTermAttr Attr) {
  if (Width < 1) return;
  const size_t W = static_cast<size_t>(Width);
  // The last cell stays free for the cursor behind the text.
  if (FCursor < FFirst) FFirst = FCursor;
  // Example: Width 10, cursor at byte 15, FFirst 0: FFirst becomes 6, bytes 6 to 15 are shown and
  // the cursor sits in cell 9.
  if (FCursor >= FFirst + W) FFirst = FCursor - W + 1;
  // The whole width is blanked first, so a longer text drawn earlier leaves nothing behind.
  Canvas.Fill(Row, Col, Width, Attr);
  Canvas.Put(Row, Col, std::string_view(FText).substr(std::min(FFirst, FText.size()), W), Attr);
  Canvas.SetCursor(Row, Col + static_cast<int32_t>(FCursor - FFirst));
}

}  // namespace vdbsql

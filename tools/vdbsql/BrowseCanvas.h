// TBrowseCanvas: where browse mode draws, a grid of character cells. The
// terminal is one; plain text (the first screen written once where no
// terminal is) is the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/Terminal.h"

namespace vdbsql {

class TBrowseCanvas {
 public:
  virtual ~TBrowseCanvas() = default;
  virtual int32_t Rows() const = 0;
  virtual int32_t Cols() const = 0;
  // Text at a position; what falls outside is not drawn.
  virtual void Put(int32_t Row, int32_t Col, std::string_view Text, vcl::TTermAttr Attr) = 0;
  // The cursor there; a negative row hides it.
  virtual void SetCursor(int32_t Row, int32_t Col) = 0;
  // Blanks Width cells.
  void Fill(int32_t Row, int32_t Col, int32_t Width, vcl::TTermAttr Attr) {
    if (Width > 0) Put(Row, Col, std::string(static_cast<size_t>(Width), ' '), Attr);
  }
};

}  // namespace vdbsql

// TBrowseTerminalCanvas: browse mode drawing on the terminal layer.
#pragma once

#include "BrowseCanvas.h"
#include "forms/Terminal.h"

namespace vdbsql {

// Each call goes to the terminal as it is, with no clipping here. Only a reference is kept, so the
// terminal must outlive the canvas.
class TBrowseTerminalCanvas : public TBrowseCanvas {
 public:
  explicit TBrowseTerminalCanvas(vcl::TTerminal& Terminal) : FTerminal(Terminal) {}
  int32_t Rows() const override { return FTerminal.Rows(); }
  int32_t Cols() const override { return FTerminal.Cols(); }
  void Put(int32_t Row, int32_t Col, std::string_view Text, vcl::TTermAttr Attr) override {
    FTerminal.Put(Row, Col, Text, Attr);
  }
  void SetCursor(int32_t Row, int32_t Col) override { FTerminal.SetCursor(Row, Col); }

 private:
  vcl::TTerminal& FTerminal;
};

}  // namespace vdbsql

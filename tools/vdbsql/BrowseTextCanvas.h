// TBrowseTextCanvas: a screen of plain text in memory, for the first
// screen of a browse written to a file or a pipe.
#pragma once

#include <string>
#include <vector>

#include "BrowseCanvas.h"

namespace vdbsql {

class TBrowseTextCanvas : public TBrowseCanvas {
 public:
  TBrowseTextCanvas(int32_t Rows, int32_t Cols);
  int32_t Rows() const override { return static_cast<int32_t>(FLines.size()); }
  int32_t Cols() const override { return FCols; }
  void Put(int32_t Row, int32_t Col, std::string_view Text, vcl::TTermAttr Attr) override;
  void SetCursor(int32_t, int32_t) override {}
  // The lines that are not blank, without trailing blanks, each ended by
  // a line break.
  std::string Text() const;

 private:
  std::vector<std::string> FLines;
  int32_t FCols;
};

}  // namespace vdbsql

/*
 * Keeps the screen as one blank-filled string per row. Put overwrites bytes in place and clips
 * both the row and the column; Text joins the rows, dropping blank ones and trailing blanks.
 * Attributes are ignored, so only the characters survive.
 */
#include "BrowseTextCanvas.h"

#include <algorithm>

namespace vdbsql {

TBrowseTextCanvas::TBrowseTextCanvas(int32_t Rows, int32_t Cols)
    : FLines(static_cast<size_t>(std::max(Rows, 1)), std::string(static_cast<size_t>(std::max(Cols, 1)), ' ')),
      FCols(std::max(Cols, 1)) {}

void TBrowseTextCanvas::Put(int32_t Row, int32_t Col, std::string_view Text, vcl::TTermAttr) {
  if (Row < 0 || Row >= Rows()) return;
  std::string& Line = FLines[static_cast<size_t>(Row)];
  for (size_t I = 0; I < Text.size(); ++I) {
    // Cells are counted in bytes here; the 64-bit sum keeps Col plus a long text's offset from
    // overflowing.
    const int64_t C = static_cast<int64_t>(Col) + static_cast<int64_t>(I);
    if (C < 0 || C >= FCols) continue;
    // As the terminal does: control bytes show as a dot.
    const unsigned char Ch = static_cast<unsigned char>(Text[I]);
    Line[static_cast<size_t>(C)] = Ch < 32 || Ch == 127 ? '.' : static_cast<char>(Ch);
  }
}

std::string TBrowseTextCanvas::Text() const {
  std::string Out;
  for (const std::string& Line : FLines) {
    const size_t End = Line.find_last_not_of(' ');
    if (End == std::string::npos) continue;
    Out.append(Line, 0, End + 1);
    Out += '\n';
  }
  return Out;
}

}  // namespace vdbsql

// TBrowseGrid: a data-aware grid for browse mode. It is a data link client
// and nothing more: it shows the records of its link's window (one row per
// buffer, the window as tall as the grid), marks the active record, and
// learns of every change through the link's events; the dataset is moved
// and edited by its owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/DB.DataLink.h"

namespace vdbsql {

class TBrowseCanvas;

class TBrowseGrid : public vcl::TDataLink {
 public:
  explicit TBrowseGrid(std::string NullText) : FNullText(std::move(NullText)) {}

  // The grid's place on the screen: its column names on the first line,
  // records below.
  void SetBounds(int32_t Top, int32_t Left, int32_t Height, int32_t Width);
  int32_t VisibleRows() const { return FHeight > 1 ? FHeight - 1 : 1; }
  void Paint(TBrowseCanvas& Canvas, bool Focused);
  // Something the grid shows changed since it was last painted.
  bool Changed() const { return FChanged; }

  // The selected column, among the dataset's visible fields.
  int32_t Column() const { return FColumn; }
  void MoveColumn(int32_t Delta);
  int32_t ColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
  vcl::TField* SelectedField() const { return Field(FColumn); }
  vcl::TField* Field(int32_t Column) const;
  // Where the selected field of the active record is on the screen.
  bool SelectedCell(int32_t& Row, int32_t& Col, int32_t& Width) const;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override { FChanged = true; }
  void DataSetScrolled(int32_t) override { FChanged = true; }
  void RecordChanged(vcl::TField*) override { FChanged = true; }
  void EditingChanged() override { FChanged = true; }

 private:
  struct TColumn {
    vcl::TField* Field;  // null while the dataset is closed
    std::string Name;    // the field's name, to keep the width over a reopen
    int32_t Width;
    int32_t Decimals;  // a decimal column's scale
    bool Right;        // numbers line up on the right
  };
  void LayoutColumns();
  // Keeps the selected column in view.
  void ScrollToColumn();
  int32_t ColumnLeft(int32_t Index) const;
  // The texts of the window's cells into FCells; columns widen to fit them.
  void ReadCells();
  void PaintRecord(TBrowseCanvas& Canvas, int32_t Record, bool Current, bool Focused);

  std::string FNullText;
  std::vector<TColumn> FColumns;
  int32_t FTop = 0, FLeft = 0, FHeight = 1, FWidth = 1;
  int32_t FColumn = 0;       // the selected column
  int32_t FFirstColumn = 0;  // the leftmost column shown
  bool FChanged = true;
  std::vector<std::string> FCells;  // the window's cell texts, record by record, reused
  int32_t FCellRecords = 0;         // records in FCells
};

}  // namespace vdbsql

#include "BrowseGrid.h"

#include <algorithm>

#include "BrowseCanvas.h"
#include "BrowseText.h"
#include "ValueText.h"
#include "core/VdbBasDS.h"
#include "db/DB.h"

namespace vdbsql {

namespace {

constexpr int32_t kIndicatorWidth = 2;  // the active record's mark and a blank
constexpr int32_t kSeparator = 3;       // " | " between columns
constexpr int32_t kMaxWidth = 30;       // longer values are cut

// The leading part of Text that fills at most Width cells, whole UTF-8
// sequences only.
std::string CutToWidth(const std::string& Text, size_t Width) {
  size_t Cells = 0, End = 0;
  for (; End < Text.size(); ++End) {
    if ((static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) continue;
    if (Cells == Width) break;
    ++Cells;
  }
  return Text.substr(0, End);
}

}  // namespace

void TBrowseGrid::SetBounds(int32_t Top, int32_t Left, int32_t Height, int32_t Width) {
  FTop = Top;
  FLeft = Left;
  FHeight = std::max(Height, 1);
  FWidth = std::max(Width, 1);
  SetBufferCount(VisibleRows());
  ScrollToColumn();
  FChanged = true;
}

void TBrowseGrid::ActiveChanged() {
  if (Active()) {
    LayoutColumns();
  } else {
    // The fields go with the closed dataset.
    for (TColumn& C : FColumns) C.Field = nullptr;
  }
  FChanged = true;
}

void TBrowseGrid::LayoutColumns() {
  // A reopen with other parameters (a detail following its master) keeps
  // the columns' widths and the selection.
  vcl::TDataSet* DS = DataSet();
  std::vector<TColumn> Columns;
  auto* Vantor = dynamic_cast<vdb::TVantorDataset*>(DS);
  for (int32_t I = 0; I < DS->FieldCount(); ++I) {
    vcl::TField* F = DS->Fields(I);
    if (!F->Visible()) continue;
    int32_t Width = std::max(1, static_cast<int32_t>(DisplayWidth(F->DisplayName())));
    for (const TColumn& Old : FColumns)
      if (Old.Name == F->FieldName()) Width = std::max(Width, Old.Width);
    int32_t Decimals = 0;
    if (Vantor != nullptr && F->FieldNo() > 0)
      Decimals = Vantor->Statement()->GetFieldDecimals(vcl::Variant(F->FieldNo() - 1));
    Columns.push_back({F, F->FieldName(), Width, Decimals, IsNumericField(*F)});
  }
  FColumns = std::move(Columns);
  FColumn = std::clamp(FColumn, 0, std::max(ColumnCount() - 1, 0));
  FFirstColumn = std::min(FFirstColumn, FColumn);
  ScrollToColumn();
}

vcl::TField* TBrowseGrid::Field(int32_t Column) const {
  return Active() && Column >= 0 && Column < ColumnCount() ? FColumns[static_cast<size_t>(Column)].Field : nullptr;
}

void TBrowseGrid::MoveColumn(int32_t Delta) {
  if (FColumns.empty()) return;
  FColumn = std::clamp(FColumn + Delta, 0, ColumnCount() - 1);
  ScrollToColumn();
  FChanged = true;
}

int32_t TBrowseGrid::ColumnLeft(int32_t Index) const {
  int32_t Col = FLeft + kIndicatorWidth;
  for (int32_t I = FFirstColumn; I < Index; ++I) Col += FColumns[static_cast<size_t>(I)].Width + kSeparator;
  return Col;
}

void TBrowseGrid::ScrollToColumn() {
  if (FColumns.empty()) return;
  if (FColumn < FFirstColumn) FFirstColumn = FColumn;
  // Scrolled right until the selected column ends inside the grid (or is
  // the leftmost, however wide).
  while (FFirstColumn < FColumn &&
         ColumnLeft(FColumn) + FColumns[static_cast<size_t>(FColumn)].Width > FLeft + FWidth)
    ++FFirstColumn;
}

bool TBrowseGrid::SelectedCell(int32_t& Row, int32_t& Col, int32_t& Width) const {
  if (!Active() || FColumns.empty()) return false;
  Row = FTop + 1 + ActiveRecord();
  Col = ColumnLeft(FColumn);
  Width = std::min(FColumns[static_cast<size_t>(FColumn)].Width, FLeft + FWidth - Col);
  return true;
}

void TBrowseGrid::ReadCells() {
  const int32_t Count = std::min(RecordCount(), VisibleRows());
  const auto Columns = FColumns.size();
  FCells.resize(static_cast<size_t>(Count) * Columns);
  FCellRecords = Count;
  if (Count == 0) return;
  // Each record of the window is the dataset's active one while it is
  // read; the real active record comes back even when a value fails.
  struct TRestore {
    TBrowseGrid& Grid;
    int32_t Record;
    ~TRestore() { Grid.SetActiveRecord(Record); }
  } Restore{*this, ActiveRecord()};
  for (int32_t R = 0; R < Count; ++R) {
    SetActiveRecord(R);
    for (size_t C = 0; C < Columns; ++C) {
      TColumn& Column = FColumns[C];
      std::string& Text = FCells[static_cast<size_t>(R) * Columns + C];
      Text.clear();
      try {
        AppendCellText(Text, *Column.Field, FNullText, Column.Decimals);
      } catch (const vcl::Exception&) {
        Text.assign(1, '?');
      }
      // As wide as the widest value seen, up to a limit; never narrower
      // again, so that the columns stay put while the rows scroll.
      Column.Width = std::max(Column.Width, std::min(static_cast<int32_t>(DisplayWidth(Text)), kMaxWidth));
    }
  }
}

void TBrowseGrid::Paint(TBrowseCanvas& Canvas, bool Focused) {
  for (int32_t R = 0; R < FHeight; ++R) Canvas.Fill(FTop + R, FLeft, FWidth, vcl::taNormal);
  FChanged = false;
  if (!Active()) return;
  ReadCells();
  ScrollToColumn();
  const int32_t Right = FLeft + FWidth;
  for (int32_t I = FFirstColumn, Col = FLeft + kIndicatorWidth; I < ColumnCount() && Col < Right; ++I) {
    const TColumn& C = FColumns[static_cast<size_t>(I)];
    Canvas.Put(FTop, Col, CutToWidth(C.Field->DisplayName(), static_cast<size_t>(std::min(C.Width, Right - Col))),
               vcl::taFrame);
    Col += C.Width;
    if (I + 1 < ColumnCount() && Col < Right) Canvas.Put(FTop, Col, " | ", vcl::taFrame);
    Col += kSeparator;
  }
  const int32_t Current = ActiveRecord();
  for (int32_t R = 0; R < FCellRecords; ++R) PaintRecord(Canvas, R, R == Current, Focused);
}

void TBrowseGrid::PaintRecord(TBrowseCanvas& Canvas, int32_t Record, bool Current, bool Focused) {
  const int32_t Row = FTop + 1 + Record;
  const int32_t Right = FLeft + FWidth;
  if (Current) {
    const vcl::TDataSetState State = DataSet()->State();
    Canvas.Put(Row, FLeft, State == vcl::dsInsert ? "*" : State == vcl::dsEdit ? "E" : ">", vcl::taFrame);
  }
  for (int32_t I = FFirstColumn, Col = FLeft + kIndicatorWidth; I < ColumnCount() && Col < Right; ++I) {
    const TColumn& C = FColumns[static_cast<size_t>(I)];
    const std::string& Cell = FCells[static_cast<size_t>(Record) * FColumns.size() + static_cast<size_t>(I)];
    const auto Width = static_cast<size_t>(C.Width);
    const size_t Shown = DisplayWidth(Cell);
    std::string Text;
    if (Shown > Width) {
      // Cut, with a mark that there is more.
      Text = CutToWidth(Cell, Width - 1);
      Text += '~';
    } else {
      Text.assign(C.Right ? Width - Shown : 0, ' ');
      Text += Cell;
      Text.append(Width - DisplayWidth(Text), ' ');
    }
    const bool Selected = Current && I == FColumn;
    const vcl::TTermAttr Attr = Selected ? (Focused ? vcl::taFocused : vcl::taField) : vcl::taNormal;
    Canvas.Put(Row, Col, CutToWidth(Text, static_cast<size_t>(Right - Col)), Attr);
    Col += C.Width;
    if (I + 1 < ColumnCount() && Col < Right) Canvas.Put(Row, Col, " | ", vcl::taNormal);
    Col += kSeparator;
  }
}

}  // namespace vdbsql

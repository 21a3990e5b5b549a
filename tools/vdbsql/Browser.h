// TBrowser: browse mode, the result of a query in a full-screen grid to
// scroll, search and edit in place; with a second query, a detail grid
// below that follows the master's active record. The datasets are
// TAsaDataset on the shell's session; the grids see them only through
// their data links.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BrowseGrid.h"
#include "BrowseLineEdit.h"
#include "forms/Terminal.h"

namespace vcl {
class TDataSource;
class TField;
}  // namespace vcl

namespace vdb {
class TAsaDataset;
class TAsaSession;
}  // namespace vdb

namespace vdbsql {

class TBrowseCanvas;

class TBrowser {
 public:
  TBrowser(vdb::TAsaSession& Session, std::string NullText);
  ~TBrowser();
  TBrowser(const TBrowser&) = delete;
  TBrowser& operator=(const TBrowser&) = delete;

  // Opens Master and, when not empty, Detail linked to it (Detail's :name
  // parameters take the master's fields of those names). Raises the
  // dataset's error when a query does not open.
  void Open(const std::string& Master, const std::string& Detail);
  // Keys until q; the screen follows the terminal's size.
  void Run(vcl::TTerminal& Terminal);
  // The first screen without the key line, for output that is no terminal.
  void PaintOnce(TBrowseCanvas& Canvas);

 private:
  struct TPane {
    std::unique_ptr<vdb::TAsaDataset> DataSet;
    std::unique_ptr<vcl::TDataSource> Source;
    std::unique_ptr<TBrowseGrid> Grid;
    std::string Table;  // where changes go; empty when the result is read-only
    int32_t StatusRow = 0;
  };
  enum TMode : uint8_t { mBrowse, mEdit, mSearch, mConfirmDelete };

  void OpenPane(TPane& Pane, const std::string& SQL, vcl::TDataSource* Master);
  void Layout(int32_t Rows, int32_t Cols);
  void Paint(TBrowseCanvas& Canvas, bool Interactive);
  void PaintStatus(TBrowseCanvas& Canvas, const TPane& Pane, bool Focused);
  void PaintMessageLine(TBrowseCanvas& Canvas, bool Interactive);
  // Answers false when browse mode ends.
  bool Key(const vcl::TTermKey& K);
  bool BrowseKey(const vcl::TTermKey& K);
  void EditKey(const vcl::TTermKey& K);
  void SearchKey(const vcl::TTermKey& K);
  void StartEdit();
  void StartInsert();
  // The edited value into its field; posts at the end of the record.
  void EndEdit();
  void Search(bool Next);
  // Whether the focused pane takes changes; a message says why not.
  bool CheckEditable();
  TPane& Focused() { return *FPanes[FFocus]; }
  void ShowError(const std::string& Text);

  vdb::TAsaSession& FSession;
  std::string FNullText;
  std::vector<std::unique_ptr<TPane>> FPanes;  // the master first
  size_t FFocus = 0;
  TMode FMode = mBrowse;
  TBrowseLineEdit FEditor;      // a cell's value or the search text
  std::string FSearch;          // the last text searched for
  std::string FSearchField;     // and the field it was searched in
  std::string FMessage;         // shown on the last line until the next key
  bool FMessageIsError = false;
  int32_t FRows = 24, FCols = 80;
  bool FRepaint = true;         // more than the grids' own changes to draw
};

}  // namespace vdbsql

/*
 * Runs browse mode over one or two panes, each made of a dataset, a data source and a grid; the
 * second pane's dataset takes the first pane's source as its master. Run repeats a loop: paint,
 * read a key, hand it to Key. Key dispatches by FMode (browse, edit, search, delete confirmation)
 * and turns any exception into a message on the last line. Cell editing and searching share the
 * one line editor FEditor, since only one mode is active at a time. PaintOnce lays out and paints
 * a single screen without a terminal.
 */
#include "Browser.h"

#include <algorithm>

#include "BrowseCanvas.h"
#include "BrowseTerminalCanvas.h"
#include "BrowseText.h"
#include "asa/VdbAsa.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

namespace vdbsql {

namespace {

constexpr const char* kKeys =
    "arrows PgUp PgDn Home End  / search  n next  Enter edit  Ins add  Del delete  F5 refresh  q quit";
constexpr int32_t kEditorWidth = 40;  // an editor at least this wide where the screen allows

// Values typed as text: not binary ones, shown as hex or as their length.
bool TypedInGrid(const vcl::TField& Field) {
  // Memos are tested before the IsBlob default, so they are typed as text while other blobs are
  // not.
  switch (Field.DataType()) {
    case vcl::ftBytes:
    case vcl::ftVarBytes: return false;
    case vcl::ftMemo:
    case vcl::ftFmtMemo: return true;
    default: return !Field.IsBlob();
  }
}

// Selects the next column right of the selected one whose values are typed;
// false when there is none.
bool NextTypedColumn(TBrowseGrid& Grid) {
  for (int32_t C = Grid.Column() + 1; C < Grid.ColumnCount(); ++C) {
    if (TypedInGrid(*Grid.Field(C))) {
      // MoveColumn takes a delta: with column 1 selected and column 3 the next typed one, the
      // delta is 2.
      Grid.MoveColumn(C - Grid.Column());
      return true;
    }
  }
  return false;
}

const char* StateText(vcl::TDataSetState State) {
  switch (State) {
    case vcl::dsInactive: return "closed";
    case vcl::dsEdit: return "edit";
    case vcl::dsInsert: return "insert";
    default: return "browse";
  }
}

}  // namespace

TBrowser::TBrowser(vdb::TAsaSession& Session, std::string NullText)
    : FSession(Session), FNullText(std::move(NullText)) {}

TBrowser::~TBrowser() {
  // The detail first: it is linked to the master's data source.
  while (!FPanes.empty()) {
    TPane& P = *FPanes.back();
    P.Grid.reset();
    if (P.DataSet) {
      try {
        // Errors from Close are swallowed so that nothing throws out of the destructor.
        P.DataSet->Close();
      } catch (const vcl::Exception&) {
        // Leaving anyway; the session reports what went wrong next time.
      }
    }
    P.Source.reset();
    P.DataSet.reset();
    FPanes.pop_back();
  }
}

void TBrowser::Open(const std::string& Master, const std::string& Detail) {
  FPanes.push_back(std::make_unique<TPane>());
  OpenPane(*FPanes.back(), Master, nullptr);
  if (!Detail.empty()) {
    // The detail is bound to the first pane's source, so the master is opened before the detail.
    vcl::TDataSource* MasterSource = FPanes.front()->Source.get();
    FPanes.push_back(std::make_unique<TPane>());
    OpenPane(*FPanes.back(), Detail, MasterSource);
  }
}

void TBrowser::OpenPane(TPane& Pane, const std::string& SQL, vcl::TDataSource* Master) {
  Pane.DataSet = std::make_unique<vdb::TAsaDataset>(nullptr);
  vdb::TAsaDataset& DS = *Pane.DataSet;
  DS.SetSession(&FSession);
  DS.SQL()->SetText(SQL);
  if (Master != nullptr) DS.SetDataSource(Master);
  // Editable only when the rows are one table's and the server opens the
  // cursor for update; otherwise read-only, never half editable.
  bool Editable = ReadsOneTable(SQL);
  DS.SetReadOnly(!Editable);
  try {
    DS.Open();
  } catch (const vcl::Exception&) {
    // A failed editable open is retried read-only below; a failed read-only open goes to the
    // caller.
    if (!Editable) throw;
    Editable = false;
  }
  if (Editable) {
    Pane.Table = DS.Statement()->TableName();
    // An empty table name from the statement also makes the pane read-only.
    Editable = !Pane.Table.empty();
  }
  if (!Editable) {
    // From here on, an empty Table is what marks the pane read-only for CheckEditable and
    // PaintStatus.
    Pane.Table.clear();
    // The dataset is reopened only when it is open read-write or not open at all; a query
    // read-only from the start that opened is kept as it is. A failure here goes to the caller.
    if (!DS.ReadOnly() || !DS.Active()) {
      DS.Disconnect();
      DS.SetReadOnly(true);
      DS.Open();
    }
  }
  Pane.Source = std::make_unique<vcl::TDataSource>(nullptr);
  Pane.Source->SetDataSet(&DS);
  Pane.Grid = std::make_unique<TBrowseGrid>(FNullText);
  Pane.Grid->SetDataSource(Pane.Source.get());
}

void TBrowser::Layout(int32_t Rows, int32_t Cols) {
  // Three rows at least: one grid line, its status line and the message line.
  FRows = std::max(Rows, 3);
  FCols = std::max(Cols, 1);
  // Each pane: its grid and a status line below it; the last line of the
  // screen for keys, prompts and errors.
  const int32_t Space = FRows - 1;
  int32_t Top = 0;
  for (size_t I = 0; I < FPanes.size(); ++I) {
    // Example with two panes on 24 rows: Space is 23. The master gets 11 lines (grid rows 0 to 9,
    // status row 10), the detail the remaining 12 (grid rows 11 to 21, status row 22), and row 23
    // is the message line.
    const int32_t Height = I + 1 < FPanes.size() ? Space / static_cast<int32_t>(FPanes.size()) : Space - Top;
    TPane& P = *FPanes[I];
    P.Grid->SetBounds(Top, 0, std::max(Height - 1, 1), FCols);
    P.StatusRow = Top + std::max(Height - 1, 1);
    Top += Height;
  }
  FRepaint = true;
}

void TBrowser::PaintOnce(TBrowseCanvas& Canvas) {
  Layout(Canvas.Rows(), Canvas.Cols());
  Paint(Canvas, false);
}

void TBrowser::Paint(TBrowseCanvas& Canvas, bool Interactive) {
  for (size_t I = 0; I < FPanes.size(); ++I) {
    TPane& P = *FPanes[I];
    const bool Focused = Interactive && I == FFocus;
    // A grid is redrawn only on a full repaint or when its link reported a change. Status lines
    // are redrawn every time, since the record number and the state change with every move. A lone
    // pane's status always shows as focused.
    if (FRepaint || P.Grid->Changed()) P.Grid->Paint(Canvas, Focused);
    PaintStatus(Canvas, P, Focused || FPanes.size() == 1);
  }
  FRepaint = false;
  // The cursor is hidden first; only the cell editor, the search prompt and the delete prompt put
  // it back.
  Canvas.SetCursor(-1, 0);
  if (FMode == mEdit) {
    int32_t Row = 0, Col = 0, Width = 0;
    // The editor is at least as wide as the cell and up to kEditorWidth where the screen allows.
    // Example: an 8-wide cell at column 70 on 80 columns gets 10 cells. It may cover neighbouring
    // cells, which the full repaint after the mode change redraws.
    if (Focused().Grid->SelectedCell(Row, Col, Width))
      FEditor.Paint(Canvas, Row, Col, std::max(Width, std::min(kEditorWidth, FCols - Col)), vcl::taField);
  }
  PaintMessageLine(Canvas, Interactive);
}

void TBrowser::PaintStatus(TBrowseCanvas& Canvas, const TPane& Pane, bool Focused) {
  vdb::TAsaDataset& DS = *Pane.DataSet;
  std::string Text = " ";
  if (FPanes.size() > 1) Text += &Pane == FPanes.front().get() ? "master: " : "detail: ";
  if (!DS.Active()) {
    Text += "closed";
  } else {
    if (DS.State() == vcl::dsInsert) {
      Text += "new record";
    } else if (DS.IsEmpty()) {
      Text += "no records";
    } else {
      const int32_t RecNo = DS.RecNo(), Count = DS.RecordCount();
      // A record number that is not positive shows as "?", and a negative count is left out.
      Text += "record " + (RecNo > 0 ? std::to_string(RecNo) : std::string("?"));
      if (Count >= 0) Text += " of " + std::to_string(Count);
    }
    Text += " | ";
    Text += StateText(DS.State());
    Text += " | ";
    Text += Pane.Table.empty() ? std::string("read-only") : "table " + Pane.Table;
  }
  const vcl::TTermAttr Attr = Focused ? vcl::taFocused : vcl::taFrame;
  Canvas.Fill(Pane.StatusRow, 0, FCols, Attr);
  Canvas.Put(Pane.StatusRow, 0, Text, Attr);
}

void TBrowser::PaintMessageLine(TBrowseCanvas& Canvas, bool Interactive) {
  const int32_t Row = FRows - 1;
  Canvas.Fill(Row, 0, FCols, vcl::taNormal);
  if (FMode == mSearch) {
    const std::string Prompt = "Search " + FSearchField + ": ";
    Canvas.Put(Row, 0, Prompt, vcl::taNormal);
    const auto Col = static_cast<int32_t>(Prompt.size());
    FEditor.Paint(Canvas, Row, Col, FCols - Col, vcl::taField);
  } else if (FMode == mConfirmDelete) {
    Canvas.Put(Row, 0, "Delete this record? (y/n)", vcl::taNormal);
    // One cell past the 25-character prompt.
    Canvas.SetCursor(Row, 26);
  } else if (!FMessage.empty()) {
    Canvas.Put(Row, 0, FMessage, FMessageIsError ? vcl::taError : vcl::taNormal);
  } else if (Interactive) {
    Canvas.Put(Row, 0, FPanes.size() > 1 ? std::string(kKeys) + "  Tab other grid" : std::string(kKeys),
               vcl::taNormal);
  }
}

void TBrowser::Run(vcl::TTerminal& Terminal) {
  TBrowseTerminalCanvas Canvas(Terminal);
  Layout(Terminal.Rows(), Terminal.Cols());
  for (;;) {
    try {
      Paint(Canvas, true);
    } catch (const vcl::Exception& E) {
      // A value that cannot be read: said on the key line, drawn next time.
      ShowError(E.Message());
      FRepaint = true;
      PaintMessageLine(Canvas, true);
    }
    Terminal.Refresh();
    const vcl::TTermKey K = Terminal.ReadKey();
    // A resize clears the screen and lays out again; the resize itself is not passed to Key.
    if (K.Resized) {
      Terminal.Clear();
      Layout(Terminal.Rows(), Terminal.Cols());
      continue;
    }
    // Key returns false only for q or Q in browse mode, which ends Run.
    if (!Key(K)) return;
  }
}

void TBrowser::ShowError(const std::string& Text) {
  FMessage = Text;
  FMessageIsError = true;
}

bool TBrowser::Key(const vcl::TTermKey& K) {
  // A message lasts until the next key, so an error stays on screen until something is pressed.
  FMessage.clear();
  const TMode Before = FMode;
  bool Going = true;
  try {
    switch (FMode) {
      case mBrowse: Going = BrowseKey(K); break;
      case mEdit: EditKey(K); break;
      case mSearch: SearchKey(K); break;
      case mConfirmDelete:
        // Any key ends the confirmation; only y or Y deletes.
        FMode = mBrowse;
        if (K.Key == 0 && (K.Char == 'y' || K.Char == 'Y')) Focused().DataSet->Delete();
        break;
    }
  } catch (const vcl::Exception& E) {
    // The server's code and text; the grid goes on with the dataset in
    // whatever state the failure left it.
    ShowError(E.Message());
  }
  // A mode change forces a full repaint, which also clears an editor drawn over neighbouring
  // cells.
  if (FMode != Before) FRepaint = true;
  return Going;
}

bool TBrowser::BrowseKey(const vcl::TTermKey& K) {
  vdb::TAsaDataset& DS = *Focused().DataSet;
  TBrowseGrid& Grid = *Focused().Grid;
  if (K.Key == 0) {
    switch (K.Char) {
      case 'q':
      case 'Q': return false;
      case '/':
        // Without a selected field (no visible columns, or the dataset closed), '/' does nothing.
        if (Grid.SelectedField() == nullptr) return true;
        FSearchField = Grid.SelectedField()->FieldName();
        FEditor.Start("");
        FMode = mSearch;
        return true;
      // n reuses the last search text and the field chosen when '/' was pressed.
      case 'n': Search(true); return true;
      default: return true;
    }
  }
  switch (K.Key) {
    case vcl::vkUp: DS.Prior(); break;
    case vcl::vkDown: DS.Next(); break;
    // The page keys move by as many records as the grid shows.
    case vcl::vkPrior: DS.MoveBy(-Grid.VisibleRows()); break;
    case vcl::vkNext: DS.MoveBy(Grid.VisibleRows()); break;
    case vcl::vkHome: DS.First(); break;
    case vcl::vkEnd: DS.Last(); break;
    case vcl::vkLeft: Grid.MoveColumn(-1); break;
    case vcl::vkRight: Grid.MoveColumn(1); break;
    case vcl::vkTab:
      // Tab cycles the focus between panes; with a single pane it stays on 0.
      FFocus = (FFocus + 1) % FPanes.size();
      FRepaint = true;
      break;
    case vcl::vkReturn: StartEdit(); break;
    case vcl::vkInsert: StartInsert(); break;
    case vcl::vkDelete:
      // The prompt comes first; a read-only pane or an empty dataset never reaches it.
      if (CheckEditable() && !DS.IsEmpty()) FMode = mConfirmDelete;
      break;
    case vcl::vkEscape: FMessage = "q leaves browse mode"; break;
    default:
      if (K.Key == vcl::vkF1 + 4) DS.Refresh();
      break;
  }
  return true;
}

bool TBrowser::CheckEditable() {
  if (!Focused().Table.empty()) return true;
  ShowError("read-only: the query does not read one table through an updatable cursor");
  return false;
}

void TBrowser::StartEdit() {
  vdb::TAsaDataset& DS = *Focused().DataSet;
  vcl::TField* Field = Focused().Grid->SelectedField();
  if (Field == nullptr || DS.IsEmpty() || !CheckEditable()) return;
  if (!TypedInGrid(*Field)) {
    ShowError("binary values are not edited in the grid");
    return;
  }
  // An edit checks first that nobody changed the row meanwhile.
  DS.Edit();
  std::string Text;
  // The editor starts with the cell's text as the grid shows it, with NULL as empty and a scale of
  // 0. A memo starts with its whole text instead of its length.
  if (!Field->IsNull()) AppendCellText(Text, *Field, FNullText, 0);
  if (Field->IsBlob()) Text = Field->AsString();
  FEditor.Start(Text);
  FMode = mEdit;
}

void TBrowser::StartInsert() {
  if (!CheckEditable()) return;
  TPane& P = Focused();
  P.DataSet->Append();
  // Straight to the first column typed in the grid.
  P.Grid->MoveColumn(-P.Grid->Column());
  if (P.Grid->SelectedField() != nullptr && !TypedInGrid(*P.Grid->SelectedField())) NextTypedColumn(*P.Grid);
  FEditor.Start("");
  FMode = mEdit;
}

void TBrowser::EditKey(const vcl::TTermKey& K) {
  if (K.Key == vcl::vkEscape) {
    FMode = mBrowse;
    // Cancel drops the changes, or the new record while inserting.
    Focused().DataSet->Cancel();
  } else if (K.Key == vcl::vkReturn) {
    EndEdit();
  } else {
    FEditor.Key(K);
  }
}

void TBrowser::EndEdit() {
  TPane& P = Focused();
  vdb::TAsaDataset& DS = *P.DataSet;
  vcl::TField* Field = P.Grid->SelectedField();
  const bool Inserting = DS.State() == vcl::dsInsert;
  std::string Old;
  // Old is built the same way StartEdit seeded the editor, so an untouched editor compares equal;
  // for a new record, NULL and an empty editor both give "".
  if (!Field->IsNull()) AppendCellText(Old, *Field, FNullText, 0);
  if (Field->IsBlob()) Old = Field->AsString();
  // An unchanged value is not written: a new record keeps its NULL, an
  // edited one its value.
  if (FEditor.Text() != Old) Field->SetAsString(FEditor.Text());
  // A new record takes the next column typed in the grid; after the last
  // it goes in.
  if (Inserting && NextTypedColumn(*P.Grid)) {
    FEditor.Start("");
    return;
  }
  // An edit or insert that changed nothing is cancelled instead of posted.
  if (!DS.Modified()) {
    DS.Cancel();
  } else {
    DS.Post();
  }
  FMode = mBrowse;
}

void TBrowser::SearchKey(const vcl::TTermKey& K) {
  if (K.Key == vcl::vkEscape) {
    FMode = mBrowse;
  } else if (K.Key == vcl::vkReturn) {
    FMode = mBrowse;
    // The text is kept for n even when empty, and an empty text searches nothing; n then only
    // shows the hint.
    FSearch = FEditor.Text();
    if (!FSearch.empty()) Search(false);
  } else {
    FEditor.Key(K);
  }
}

void TBrowser::Search(bool Next) {
  if (FSearch.empty()) {
    FMessage = "/ searches the selected column";
    return;
  }
  // The field is the one taken when '/' was pressed, so moving to another column does not change
  // what n searches.
  vdb::TAsaDataset& DS = *Focused().DataSet;
  // Case-insensitive and matching a leading part: "ab" finds "Abbot".
  const vcl::TLocateOptions Options{vcl::loCaseInsensitive, vcl::loPartialKey};
  const bool Found = Next ? DS.LocateNext(FSearchField, vcl::Variant(FSearch), Options)
                          : DS.Locate(FSearchField, vcl::Variant(FSearch), Options);
  // Not found leaves a plain message, not an error; the dataset's position is left to Locate.
  if (!Found) FMessage = "not found: " + FSearch;
}

}  // namespace vdbsql

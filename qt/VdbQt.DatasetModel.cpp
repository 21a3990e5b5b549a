/*
 * Presents a dataset as a flat Qt table model. Visible fields become columns, and rows are read in
 * pages of FPageSize records. Up to FMaxPages pages are cached, and the least recently used page
 * is evicted first. The model link relays dataset events to the Link* methods. These reset the
 * model, invalidate pages, or queue a Sync that recounts rows once the dataset's own operation has
 * ended. For datasets without reliable record numbers, bookmarks of page starts let PositionAtPage
 * walk forward from the nearest known page, and fetchMore grows the row count one page at a time.
 * Edits move the dataset to the row and apply the change there, and failures go through Fail.
 * FMoving and FNotifying keep the model from reacting to, or moving, the dataset while it is
 * already doing so.
 */
#include "qt/VdbQt.DatasetModel.h"

#include <QString>
#include <algorithm>

#include "core/VdbBasDS.DatasetError.h"
#include "core/VdbBase.Exception.h"
#include "db/DB.DataSource.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "qt/VdbQt.FieldValues.h"
#include "qt/VdbQt.ModelLink.h"

namespace vdbqt {

namespace {

// Sets a flag for a scope, whatever ends it.
class TFlagScope {
 public:
  // The destructor restores the old value rather than false, so nested scopes on one flag keep the
  // outer one set.
  explicit TFlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = FOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// Converts using the explicit size, so all bytes of Text are taken as UTF-8.
QString Utf8(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

}  // namespace

TVdbDatasetModel::TVdbDatasetModel(QObject* Parent)
    : QAbstractTableModel(Parent), FLink(std::make_unique<TVdbModelLink>(*this)) {}

TVdbDatasetModel::~TVdbDatasetModel() {
  // Leaving the data source tells the link that the dataset went inactive;
  // a model being destroyed tells no view.
  FDestroying = true;
  // FDestroying must be set before this reset, because LinkActiveChanged checks it and returns
  // early.
  FLink.reset();
}

vcl::TDataSource* TVdbDatasetModel::DataSource() const { return FLink->DataSource(); }

void TVdbDatasetModel::SetDataSource(vcl::TDataSource* Value) { FLink->SetDataSource(Value); }

vcl::TDataSet* TVdbDatasetModel::DataSet() const { return FLink->DataSet(); }

vcl::TField* TVdbDatasetModel::Field(int Column) const {
  // Returns null for a column outside the visible fields.
  return Column >= 0 && static_cast<size_t>(Column) < FColumns.size() ? FColumns[static_cast<size_t>(Column)] : nullptr;
}

void TVdbDatasetModel::SetPageSize(int32_t Value) {
  // At least 1, so the divisions by FPageSize never divide by zero. Page starts shift with the
  // size, so the cache is dropped.
  FPageSize = std::max(Value, 1);
  ClearCache();
}

void TVdbDatasetModel::SetCachedPages(int32_t Value) {
  // At least two pages are kept. The cache is dropped, as with the page size.
  FMaxPages = std::max(Value, 2);
  ClearCache();
}

int32_t TVdbDatasetModel::CachedRows() const {
  int32_t Rows = 0;
  for (const TPage& P : FPages) Rows += P.Rows;
  return Rows;
}

// ---------------------------------------------------------------------------
// Where the dataset stands

bool TVdbDatasetModel::Sequenced() const {
  // True means RecNo and RecordCount can be used to address rows directly.
  vcl::TDataSet* DS = DataSet();
  return DS != nullptr && DS->IsSequenced();
}

// The model moves the dataset only while it is browsing with controls enabled, and never from
// inside its own move or notification handling.
bool TVdbDatasetModel::CanMove() const {
  vcl::TDataSet* DS = DataSet();
  return DS != nullptr && DS->Active() && DS->State() == vcl::dsBrowse && !FMoving && !FNotifying &&
         !DS->ControlsDisabled();
}

// Zero-based row from RecNo, so RecNo 5 gives row 4. A record beyond the rows counted so far gives
// -1.
int TVdbDatasetModel::CurrentRow() const {
  vcl::TDataSet* DS = DataSet();
  if (DS == nullptr || !DS->Active() || DS->IsEmpty()) return -1;
  // Rows hidden by a filter leave gaps in the row numbers.
  if (!DS->IsSequenced() && DS->Filtered()) return -1;
  const int32_t RecNo = DS->RecNo();
  return RecNo >= 1 && RecNo <= FRowCount ? RecNo - 1 : -1;
}

// Emits only when the row differs from the one last reported.
void TVdbDatasetModel::NoteCurrentRow() {
  const int Row = CurrentRow();
  if (Row == FLastCurrentRow) return;
  FLastCurrentRow = Row;
  emit CurrentRowChanged(Row);
}

// Returns false if the row cannot be reached or the move fails. A row that is already current
// succeeds without moving.
bool TVdbDatasetModel::SetCurrentRow(int Row) {
  vcl::TDataSet* DS = DataSet();
  if (DS == nullptr || !DS->Active() || Row < 0 || Row >= FRowCount) return false;
  if (Row == CurrentRow()) return true;
  // Not from inside the dataset's own notifications or the model's moves.
  if (FNotifying || FMoving) return false;
  bool Moved = false;
  try {
    // A pending edit is posted before the move, where the model hears of it.
    if (DS->State() != vcl::dsBrowse) DS->CheckBrowseMode();
    // While FMoving is set, the Link* handlers ignore the dataset's events. NoteCurrentRow below
    // then reports the outcome once.
    TFlagScope Moving(FMoving);
    if (Sequenced()) {
      DS->SetRecNo(Row + 1);
      // Success is judged by where the dataset actually landed.
      Moved = DS->RecNo() == Row + 1;
    } else {
      // One notification for the whole walk, so that details follow once.
      DS->DisableControls();
      try {
        // With a page size of 25, row 57 goes to the start of page 2 (row 50) and then moves by 7.
        // A short MoveBy count means the row is gone.
        Moved = PositionAtPage(Row / FPageSize) && DS->MoveBy(Row % FPageSize) == Row % FPageSize;
      } catch (...) {
        DS->EnableControls();
        throw;
      }
      DS->EnableControls();
    }
  } catch (...) {
    // Fail cancels any edit, refreshes the dataset and emits EditFailed.
    Fail(Row, std::current_exception());
    return false;
  }
  NoteCurrentRow();
  return Moved;
}

// ---------------------------------------------------------------------------
// The page cache

void TVdbDatasetModel::ClearCache() {
  // Bookmarks of page starts go too, since the rows may have moved.
  FPages.clear();
  FPageMarks.clear();
}

// Leaves the dataset on the first row of Page. Returns false when that page has no rows.
// FPageMarks[i] holds the bookmark of page i's first row.
bool TVdbDatasetModel::PositionAtPage(int32_t Page) const {
  vcl::TDataSet* DS = DataSet();
  const int32_t Row = Page * FPageSize;
  if (Sequenced()) {
    if (Row >= DS->RecordCount()) return false;
    DS->SetRecNo(Row + 1);
    return DS->RecNo() == Row + 1;
  }
  // Without row numbers: from the nearest page whose first row is known,
  // noting each page's first row on the way.
  if (FPageMarks.empty()) {
    // The first call records page 0's start, unless the dataset is empty.
    DS->First();
    if (DS->IsEmpty()) return false;
    FPageMarks.push_back(DS->GetBookmark());
  }
  // For example, with marks for pages 0 to 2 and Page 5, the walk starts at page 2 and records
  // marks for pages 3, 4 and 5. Marks are only ever appended in page order.
  int32_t Known = std::min(Page, static_cast<int32_t>(FPageMarks.size()) - 1);
  DS->GotoBookmark(FPageMarks[static_cast<size_t>(Known)]);
  while (Known < Page) {
    // A short step means Page lies beyond the last row.
    if (DS->MoveBy(FPageSize) < FPageSize) return false;
    ++Known;
    if (static_cast<int32_t>(FPageMarks.size()) == Known) FPageMarks.push_back(DS->GetBookmark());
  }
  return true;
}

// Appends one cell per column, so cells are stored row by row. Row r, column c of a page sits at r
// * columns + c.
void TVdbDatasetModel::ReadRecord(TPage& Page) const {
  for (vcl::TField* F : FColumns) {
    try {
      Page.Cells.push_back(VdbFieldToQVariant(*F));
    } catch (const vcl::Exception&) {
      // A value the field cannot convert shows empty; the others still show.
      Page.Cells.emplace_back();
    }
  }
  ++Page.Rows;
}

// Reads up to FPageSize records of Page with controls disabled and FMoving set, then returns the
// dataset to where it stood. The page is stored in the cache, and the returned pointer stays valid
// until FPages next changes.
TVdbDatasetModel::TPage* TVdbDatasetModel::LoadPage(int32_t Page) const {
  vcl::TDataSet* DS = DataSet();
  const vcl::TBookmark Saved = DS->GetBookmark();
  TPage Fresh;
  Fresh.First = Page * FPageSize;
  Fresh.Cells.reserve(static_cast<size_t>(FPageSize) * FColumns.size());
  std::exception_ptr Error;
  TFlagScope Moving(FMoving);
  DS->DisableControls();
  try {
    if (PositionAtPage(Page)) {
      for (;;) {
        ReadRecord(Fresh);
        // The current record is read before each step, so the loop ends on a full page or at Eof.
        if (Fresh.Rows == FPageSize) break;
        DS->Next();
        if (DS->Eof()) break;
      }
      if (Sequenced()) {
        // For example, a page starting at 50 with 10 rows in a dataset of 60 records is the last
        // page.
        Fresh.AtEnd = Fresh.First + Fresh.Rows >= DS->RecordCount();
      } else if (Fresh.Rows < FPageSize) {
        Fresh.AtEnd = true;
      } else {
        // Whether a row follows, and where the next page starts.
        DS->Next();
        Fresh.AtEnd = DS->Eof();
        if (!Fresh.AtEnd && static_cast<int32_t>(FPageMarks.size()) == Page + 1)
          FPageMarks.push_back(DS->GetBookmark());
      }
    } else {
      Fresh.AtEnd = true;
    }
  } catch (...) {
    Error = std::current_exception();
  }
  // Back on the record the dataset stood on, whatever happened.
  try {
    // An empty bookmark means no record was current, so the dataset goes back to its first record.
    if (!Saved.empty())
      DS->GotoBookmark(Saved);
    else
      DS->First();
  } catch (...) {
    // The read's own error takes precedence over one from restoring the position.
    if (!Error) Error = std::current_exception();
  }
  // Controls come back only after the position is restored, and any error is rethrown only after
  // that cleanup.
  DS->EnableControls();
  if (Error) std::rethrow_exception(Error);

  // A reloaded page replaces its older copy.
  std::erase_if(FPages, [&Fresh](const TPage& P) { return P.First == Fresh.First; });
  // Evicts the page with the lowest Used stamp, which is the least recently read.
  if (static_cast<int32_t>(FPages.size()) >= FMaxPages) {
    auto Oldest = std::min_element(FPages.begin(), FPages.end(),
                                   [](const TPage& A, const TPage& B) { return A.Used < B.Used; });
    FPages.erase(Oldest);
  }
  Fresh.Used = ++FUseClock;
  FPages.push_back(std::move(Fresh));
  return &FPages.back();
}

const TVdbDatasetModel::TPage* TVdbDatasetModel::PageOf(int32_t Row) const {
  // Integer division rounds down to the page start, so row 57 with a page size of 25 gives 50.
  const int32_t First = Row / FPageSize * FPageSize;
  for (TPage& P : FPages) {
    if (P.First == First) {
      // A cache hit renews the page's stamp. A row past the page's last row has no data.
      P.Used = ++FUseClock;
      return Row - P.First < P.Rows ? &P : nullptr;
    }
  }
  // A missing page is loaded only when the model may move the dataset. Otherwise the cell shows
  // empty for now.
  if (!CanMove()) return nullptr;
  try {
    const TPage* P = LoadPage(Row / FPageSize);
    return Row - P->First < P->Rows ? P : nullptr;
  } catch (const std::exception& E) {
    // Called from data(), so failures are reported through ReadFailed rather than thrown.
    emit const_cast<TVdbDatasetModel*>(this)->ReadFailed(Utf8(E.what()));
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Following the dataset

void TVdbDatasetModel::ReadColumns() {
  // Only visible fields become columns. An inactive dataset has none.
  FColumns.clear();
  vcl::TDataSet* DS = DataSet();
  if (DS == nullptr || !DS->Active()) return;
  for (int32_t I = 0; I < DS->FieldCount(); ++I)
    if (DS->Fields(I)->Visible()) FColumns.push_back(DS->Fields(I));
}

// Opening or closing the dataset resets everything. An active dataset starts with zero rows and
// FAtEnd false until the queued Sync counts them.
void TVdbDatasetModel::LinkActiveChanged() {
  if (FDestroying) return;
  TFlagScope Notifying(FNotifying);
  beginResetModel();
  ClearCache();
  ReadColumns();
  FRowCount = 0;
  vcl::TDataSet* DS = DataSet();
  const bool Active = DS != nullptr && DS->Active();
  FAtEnd = !Active;
  endResetModel();
  // The rows are counted once the dataset has finished opening.
  if (Active) PostSync();
  NoteCurrentRow();
}

void TVdbDatasetModel::LinkDataSetChanged() {
  if (FDestroying || FMoving) return;
  TFlagScope Notifying(FNotifying);
  vcl::TDataSet* DS = DataSet();
  // While browsing, the cache is dropped and the rows are recounted later. In edit or insert
  // state, only the current row is refreshed.
  if (DS->State() == vcl::dsBrowse) {
    // Rows may have changed, come or gone.
    ClearCache();
    PostSync();
  } else {
    LinkRecordChanged(nullptr);
  }
  NoteCurrentRow();
}

void TVdbDatasetModel::LinkDataSetScrolled() {
  if (FDestroying || FMoving) return;
  TFlagScope Notifying(FNotifying);
  NoteCurrentRow();
}

void TVdbDatasetModel::LinkRecordChanged(vcl::TField* /*Field*/) {
  if (FDestroying || FMoving) return;
  // Drops the cached page holding the current row and reports the whole row as changed.
  const int Row = CurrentRow();
  if (Row < 0 || Row >= FRowCount || FColumns.empty()) return;
  // The cached values of the record's page may be old now.
  const int32_t First = Row / FPageSize * FPageSize;
  std::erase_if(FPages, [First](const TPage& P) { return P.First == First; });
  emit dataChanged(index(Row, 0), index(Row, static_cast<int>(FColumns.size()) - 1));
}

void TVdbDatasetModel::LinkEditingChanged() { LinkRecordChanged(nullptr); }

void TVdbDatasetModel::PostSync() {
  // At most one Sync is queued at a time. Sync clears the flag when it runs.
  if (FSyncPosted) return;
  FSyncPosted = true;
  // After the dataset's operation has ended: the model must not move the
  // dataset from inside its notifications.
  QMetaObject::invokeMethod(this, [this] { Sync(); }, Qt::QueuedConnection);
}

// Sets AtEnd when no rows lie beyond the count. The sequenced case counts every record at once.
int32_t TVdbDatasetModel::CountRows(bool& AtEnd) {
  vcl::TDataSet* DS = DataSet();
  if (Sequenced()) {
    AtEnd = true;
    return DS->RecordCount();
  }
  // As many rows as were known before, when they are still there.
  const int32_t Want = std::max(FRowCount, 1);
  // With 60 rows known and a page size of 25, page 2 (rows 50 onward) is read. Its First + Rows is
  // the new count. With no rows known, Want is 1 and page 0 is read.
  const TPage* P = LoadPage((Want - 1) / FPageSize);
  // An empty page past the first means the rows shrank below that page, so counting starts again
  // from page 0.
  if (P->Rows == 0 && P->First > 0) {
    ClearCache();
    P = LoadPage(0);
  }
  AtEnd = P->AtEnd;
  return P->First + P->Rows;
}

void TVdbDatasetModel::Sync() {
  FSyncPosted = false;
  vcl::TDataSet* DS = DataSet();
  if (DS == nullptr || !DS->Active()) return;
  if (!CanMove()) {
    // Inside the model's own move or notification: once it has ended.
    // Browsing again (Post, Cancel) and controls enabled again are changes
    // of their own, synced then.
    if ((FMoving || FNotifying) && DS->State() == vcl::dsBrowse && !DS->ControlsDisabled()) PostSync();
    return;
  }
  // Values may have changed, so every page is read anew.
  ClearCache();
  bool AtEnd = true;
  int32_t Count = 0;
  try {
    Count = CountRows(AtEnd);
  } catch (const std::exception& E) {
    emit ReadFailed(Utf8(E.what()));
    Count = 0;
    AtEnd = true;
  }
  // With an unchanged count, the model keeps its rows and only reports every cell as changed. A
  // different count resets the model.
  if (Count == FRowCount) {
    FAtEnd = AtEnd;
    if (Count > 0 && !FColumns.empty())
      emit dataChanged(index(0, 0), index(Count - 1, static_cast<int>(FColumns.size()) - 1));
  } else {
    beginResetModel();
    FRowCount = Count;
    FAtEnd = AtEnd;
    endResetModel();
    // Views lose their current row in a reset: they hear of it again.
    FLastCurrentRow = -2;
  }
  NoteCurrentRow();
}

// ---------------------------------------------------------------------------
// Editing

void TVdbDatasetModel::Fail(int Row, std::exception_ptr Error) {
  // Errors other than the two dataset exception types give only their text and code 0. Anything
  // that is not a std::exception keeps "unknown error".
  std::string Message = "unknown error";
  int Code = 0;
  try {
    std::rethrow_exception(Error);
  } catch (const vdb::EVantorDatasetError& E) {
    Message = E.Message();
    Code = E.ErrorCode();
  } catch (const vdb::EVantorException& E) {
    Message = E.Message();
    Code = E.ErrorCode();
  } catch (const std::exception& E) {
    Message = E.what();
  } catch (...) {
  }
  // What the database holds, in place of what could not be written.
  vcl::TDataSet* DS = DataSet();
  try {
    if (DS != nullptr && DS->Active()) {
      // A failure here is reported through ReadFailed, and EditFailed is still emitted.
      if (DS->State() != vcl::dsBrowse) DS->Cancel();
      DS->Refresh();
    }
  } catch (const std::exception& E) {
    emit ReadFailed(Utf8(E.what()));
  }
  emit EditFailed(Row, Utf8(Message), Code);
}

bool TVdbDatasetModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Editing is refused outside the table, for roles other than EditRole, and for cells that
  // flags() does not mark editable.
  if (Role != Qt::EditRole || !InRange(Index) || !(flags(Index) & Qt::ItemIsEditable)) return false;
  const int Row = Index.row();
  if (!SetCurrentRow(Row)) return false;
  vcl::TDataSet* DS = DataSet();
  vcl::TField* F = FColumns[static_cast<size_t>(Index.column())];
  try {
    // Checked before Edit, while the fields still hold the row as it stands in the dataset.
    CheckShownRow(Row);
    DS->Edit();
    VdbQVariantToField(Value, *F);
    DS->Post();
  } catch (...) {
    Fail(Row, std::current_exception());
    return false;
  }
  emit dataChanged(Index, Index);
  return true;
}

void TVdbDatasetModel::CheckShownRow(int Row) const {
  // Moving to the row read it anew: what the dataset's own check compares
  // with is then the server's row, no longer the one the view showed.
  const int32_t First = Row / FPageSize * FPageSize;
  // Only a cached copy of the row can be compared. A row whose page was evicted passes unchecked.
  // DatabaseError is called with the record-changed code as soon as a cell differs.
  for (const TPage& P : FPages) {
    if (P.First != First || Row - P.First >= P.Rows) continue;
    const size_t Base = static_cast<size_t>(Row - P.First) * FColumns.size();
    for (size_t C = 0; C < FColumns.size(); ++C)
      if (P.Cells[Base + C] != VdbFieldToQVariant(*FColumns[C]))
        vcl::DatabaseError(vdb::VDB_ERR_DS_RECORD_CHANGED, DataSet());
  }
}

// The row position is ignored: Count empty records are appended and posted one by one. A failure
// stops the loop, and the records posted before it stay.
bool TVdbDatasetModel::insertRows(int /*Row*/, int Count, const QModelIndex& Parent) {
  vcl::TDataSet* DS = DataSet();
  if (Parent.isValid() || Count < 1 || DS == nullptr || !DS->Active()) return false;
  bool Done = true;
  try {
    for (int I = 0; I < Count; ++I) {
      DS->Append();
      DS->Post();
    }
  } catch (...) {
    Fail(FRowCount, std::current_exception());
    Done = false;
  }
  Sync();
  return Done;
}

// Values are converted in list order and handed to AppendRecord as one record.
bool TVdbDatasetModel::AppendRow(const QVariantList& Values) {
  vcl::TDataSet* DS = DataSet();
  if (DS == nullptr || !DS->Active()) return false;
  std::vector<vcl::Variant> Record;
  Record.reserve(static_cast<size_t>(Values.size()));
  bool Done = true;
  try {
    for (const QVariant& V : Values) Record.push_back(VdbQVariantToVariant(V));
    DS->AppendRecord(Record);
  } catch (...) {
    Fail(FRowCount, std::current_exception());
    Done = false;
  }
  Sync();
  return Done;
}

bool TVdbDatasetModel::removeRows(int Row, int Count, const QModelIndex& Parent) {
  vcl::TDataSet* DS = DataSet();
  // Row 3 with Count 2 in a five-row table is accepted (rows 3 and 4). Row 4 with Count 2 is not.
  if (Parent.isValid() || Row < 0 || Count < 1 || Row + Count > FRowCount || DS == nullptr || !DS->Active())
    return false;
  bool Done = true;
  for (int I = 0; I < Count && Done; ++I) {
    // Each deletion moves the rows after it up into Row.
    Done = SetCurrentRow(Row);
    if (!Done) break;
    try {
      DS->Delete();
    } catch (...) {
      Fail(Row, std::current_exception());
      Done = false;
    }
  }
  Sync();
  return Done;
}

// ---------------------------------------------------------------------------
// The model's questions

bool TVdbDatasetModel::InRange(const QModelIndex& Index) const {
  // Only top-level indexes inside the counted rows and visible columns are valid.
  return Index.isValid() && !Index.parent().isValid() && Index.row() >= 0 && Index.row() < FRowCount &&
         Index.column() >= 0 && static_cast<size_t>(Index.column()) < FColumns.size();
}

// A flat table: no item has child rows or columns.
int TVdbDatasetModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FRowCount; }

int TVdbDatasetModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TVdbDatasetModel::data(const QModelIndex& Index, int Role) const {
  if (!InRange(Index)) return QVariant();
  vcl::TField* F = FColumns[static_cast<size_t>(Index.column())];
  // Numeric fields align right and other fields align left, both centred vertically.
  if (Role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(VdbIsNumericField(*F) ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  if (Role != Qt::DisplayRole && Role != Qt::EditRole) return QVariant();
  QVariant Value;
  vcl::TDataSet* DS = DataSet();
  // Cells of other rows still come from the cache.
  if (DS->State() != vcl::dsBrowse && Index.row() == CurrentRow()) {
    // The record being edited shows what its fields hold now.
    try {
      Value = VdbFieldToQVariant(*F);
    } catch (const vcl::Exception&) {
      return QVariant();
    }
  } else {
    const TPage* P = PageOf(Index.row());
    if (P == nullptr) return QVariant();
    // For a page starting at 50 with 4 columns, row 57, column 2 is cell 7 * 4 + 2 = 30.
    Value = P->Cells[static_cast<size_t>(Index.row() - P->First) * FColumns.size() +
                     static_cast<size_t>(Index.column())];
  }
  // Binary values show their size, for example "(12 bytes)". EditRole still returns the bytes
  // themselves.
  if (Role == Qt::DisplayRole && Value.typeId() == QMetaType::QByteArray)
    return QStringLiteral("(%1 bytes)").arg(Value.toByteArray().size());
  return Value;
}

QVariant TVdbDatasetModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::DisplayRole) {
    if (Orientation == Qt::Horizontal) {
      if (const vcl::TField* F = Field(Section)) return Utf8(F->DisplayName());
    } else if (Section >= 0 && Section < FRowCount) {
      // Row headers count from 1.
      return Section + 1;
    }
  }
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TVdbDatasetModel::flags(const QModelIndex& Index) const {
  if (!InRange(Index)) return Qt::NoItemFlags;
  Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  vcl::TField* F = FColumns[static_cast<size_t>(Index.column())];
  // A cell is editable only when the dataset can be modified and the field is a writable data
  // field.
  if (DataSet()->CanModify() && !F->ReadOnly() && F->FieldKind() == vcl::fkData) Flags |= Qt::ItemIsEditable;
  return Flags;
}

bool TVdbDatasetModel::canFetchMore(const QModelIndex& Parent) const {
  vcl::TDataSet* DS = DataSet();
  // True until the last page has been seen.
  return !Parent.isValid() && !FAtEnd && DS != nullptr && DS->Active();
}

void TVdbDatasetModel::fetchMore(const QModelIndex& Parent) {
  if (Parent.isValid() || FAtEnd || !CanMove()) return;
  int32_t Count = FRowCount;
  bool AtEnd = true;
  try {
    // Loads the page holding the first row not yet counted. With 50 rows and a page size of 25,
    // that is page 2. If it holds 10 rows, the count becomes 60 and FAtEnd becomes true.
    const TPage* P = LoadPage(FRowCount / FPageSize);
    Count = std::max(FRowCount, P->First + P->Rows);
    AtEnd = P->AtEnd;
  } catch (const std::exception& E) {
    emit ReadFailed(Utf8(E.what()));
  }
  // The count only grows here. A failed read leaves it as it was.
  if (Count > FRowCount) {
    beginInsertRows(QModelIndex(), FRowCount, Count - 1);
    FRowCount = Count;
    FAtEnd = AtEnd;
    endInsertRows();
  } else {
    FAtEnd = AtEnd;
  }
}

}  // namespace vdbqt

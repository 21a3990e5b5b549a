// TVdbDatasetModel: a Qt table model over the dataset of a data source,
// which it follows through a data link. Columns are the dataset's visible
// fields, rows its records in cursor order.
//
// Rows are read on demand, a page at a time, into a small cache of pages
// (PageSize rows, CachedPages pages): a view that scrolls through a
// million rows holds only the pages it shows. Reading a page moves the
// dataset with its controls disabled and puts it back on its record, so a
// view scrolling never changes the dataset's current record; the record
// changes through SetCurrentRow (and everything else that moves the
// dataset). When the dataset numbers its rows (IsSequenced) the model has
// all of them at once and reaches a page by its row number; otherwise rows
// come in as a view asks for more (canFetchMore/fetchMore) and the model
// keeps a bookmark per page to find them again.
//
// Edits go through the dataset (Edit, Post, Append, Delete); a failed edit
// is cancelled, the dataset's rows are read anew, and EditFailed tells why.
// The model follows every change of the dataset: a change that keeps the
// number of rows refreshes them, any other resets the model.
//
// Everything runs on the dataset's thread, which must be the model's.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "db/DB.DataSet.h"

namespace vcl {
class TDataSource;
class TField;
}  // namespace vcl

namespace vdbqt {

class TVdbModelLink;

class TVdbDatasetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TVdbDatasetModel(QObject* Parent = nullptr);
  ~TVdbDatasetModel() override;

  vcl::TDataSource* DataSource() const;
  void SetDataSource(vcl::TDataSource* Value);
  // The data source's dataset, or nullptr.
  vcl::TDataSet* DataSet() const;
  // The field shown in Column, or nullptr.
  vcl::TField* Field(int Column) const;

  // Rows read at once (at least 1) and pages kept (at least 2); a change
  // empties the cache.
  int32_t PageSize() const { return FPageSize; }
  void SetPageSize(int32_t Value);
  int32_t CachedPages() const { return FMaxPages; }
  void SetCachedPages(int32_t Value);
  // Rows whose values the cache holds now.
  int32_t CachedRows() const;

  // The row of the dataset's current record; -1 when there is none or the
  // dataset cannot tell its row (a filter hides rows).
  int CurrentRow() const;
  // Moves the dataset to Row (a pending edit is posted first, as any move
  // does). False when Row is not a row of the model.
  bool SetCurrentRow(int Row);
  // Appends a record with these values in field order (AppendRecord);
  // false, with EditFailed, when it cannot be written.
  bool AppendRow(const QVariantList& Values);

  // QAbstractItemModel
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  // Display and edit roles give the value in Qt's types (see
  // VdbFieldToQVariant); binary values display as their size. Numbers
  // align right.
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // Edit, the value, Post on the index's row (made current first).
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  // Appends Count records through Append and Post, wherever Row is: the
  // dataset's cursor decides where new rows appear.
  bool insertRows(int Row, int Count, const QModelIndex& Parent = QModelIndex()) override;
  // Deletes the records of Row..Row+Count-1 through Delete.
  bool removeRows(int Row, int Count, const QModelIndex& Parent = QModelIndex()) override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;

 signals:
  // The dataset's current record moved to Row (-1: none or unknown).
  void CurrentRowChanged(int Row);
  // An edit, insert or delete failed: the server's (or the framework's)
  // message and error code (0 when it has none). The dataset's rows have
  // been read anew, so the view shows what the database holds.
  void EditFailed(int Row, const QString& Message, int ErrorCode);
  // Rows could not be read; they show empty.
  void ReadFailed(const QString& Message);

 private:
  friend class TVdbModelLink;

  struct TPage {
    int32_t First = 0;   // the model row of the page's first row
    int32_t Rows = 0;    // rows read
    bool AtEnd = false;  // the dataset has no rows after these
    uint64_t Used = 0;   // for dropping the least recently used page
    std::vector<QVariant> Cells;  // Rows x columns
  };

  // The link's events.
  void LinkActiveChanged();
  void LinkDataSetChanged();
  void LinkDataSetScrolled();
  void LinkRecordChanged(vcl::TField* Field);
  void LinkEditingChanged();

  // Whether the model may move the dataset now: open, browsing, and not
  // inside one of its own moves or the dataset's notifications.
  bool CanMove() const;
  bool Sequenced() const;
  // The cached page holding Row, read when missing and allowed; nullptr
  // when it cannot be had.
  const TPage* PageOf(int32_t Row) const;
  // Reads page Page and puts the dataset back on its record; answers the
  // page, which the cache holds.
  TPage* LoadPage(int32_t Page) const;
  // Puts the dataset on the first row of Page; false past the end.
  bool PositionAtPage(int32_t Page) const;
  void ReadRecord(TPage& Page) const;
  void ClearCache();
  void ReadColumns();
  // Counts the rows anew after a change of the dataset and tells the views:
  // a reset when the number changed, else the rows changed.
  void Sync();
  void PostSync();
  // The row count as the dataset has it now; AtEnd whether no rows follow.
  int32_t CountRows(bool& AtEnd);
  void NoteCurrentRow();
  // Cancels what the dataset was doing, reads its rows anew and reports
  // Error for Row.
  void Fail(int Row, std::exception_ptr Error);
  bool InRange(const QModelIndex& Index) const;
  // Raises the dataset's "record changed" error when the current record,
  // on Row, differs from the row as the cache holds it (as a view showed
  // it).
  void CheckShownRow(int Row) const;

  std::unique_ptr<TVdbModelLink> FLink;
  std::vector<vcl::TField*> FColumns;  // the dataset's visible fields; not owned
  int32_t FRowCount = 0;
  bool FAtEnd = true;                  // no rows beyond FRowCount
  int32_t FPageSize = 128;
  int32_t FMaxPages = 8;
  mutable std::vector<TPage> FPages;
  // Without row numbers: the bookmark of each page's first row, as far
  // as pages were read since the last change.
  mutable std::vector<vcl::TBookmark> FPageMarks;
  mutable uint64_t FUseClock = 0;
  mutable bool FMoving = false;        // the model moves the dataset itself
  bool FNotifying = false;             // inside a link event
  bool FDestroying = false;
  bool FSyncPosted = false;
  int FLastCurrentRow = -1;
};

}  // namespace vdbqt

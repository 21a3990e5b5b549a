/*
 * Holds rows as byte images in the fields' native formats, each with a stable integer id, and
 * serves them through the framework's record-buffer protocol. Layout computes column offsets and
 * the row size. AppendRow, InsertRow and DeleteRow change rows directly and shift the cursor
 * index, while InternalPost, InternalAddRecord and InternalDelete change them through editing.
 * GetRecord moves FCursor and copies a row, its id and a flag into a buffer, and RecordBufferFor
 * picks which buffer field reads and writes use. Bookmarks are the id, so RowIndexOf finds a row
 * again after inserts and deletes; blob values live beside the bytes and are staged in
 * FPendingBlobs until a post writes them.
 */
#include "MemDataSet.h"

#include <algorithm>
#include <cstring>

#include "rtl/DateUtils.h"
#include "rtl/Streams.h"

namespace dbtest {

using namespace vcl;

namespace {
// A bookmark is the row's int32_t id, four bytes, copied in and out with memcpy.
constexpr int32_t kBookmarkSize = 4;
// The bookmark region of a record: the row id, then the flag.
constexpr int32_t kBookmarkRegion = kBookmarkSize + 1;
}  // namespace

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Closing here, in the derived destructor, lets Close still reach this class's CloseCursor and
// InternalClose overrides.
TMemDataSet::~TMemDataSet() {
  Destroying();
  Close();
}

// Bytes a column takes in a row: a string gets one more than its Size for a terminating zero,
// var-bytes get a two-byte length prefix, and blob and memo columns take none because their values
// sit in TRow::Blobs.
int32_t TMemDataSet::ColumnSize(const TMemColumn& Column) const {
  switch (Column.Type) {
    case ftString: return Column.Size + 1;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftLargeint: case ftFloat: case ftCurrency: case ftDateTime: return 8;
    case ftBytes: return Column.Size;
    case ftVarBytes: return Column.Size + 2;
    default: return 0;
  }
}

// Offsets are running sums of column sizes, and one null-flag byte per column follows the data;
// e.g. an ftInteger column and an ftString column of Size 10 give offsets 0 and 4, 15 data bytes,
// and FRowSize 17.
void TMemDataSet::Layout() {
  FOffsets.clear();
  FRowSize = 0;
  for (const auto& Column : FColumns) {
    FOffsets.push_back(FRowSize);
    FRowSize += ColumnSize(Column);
  }
  FRowSize += static_cast<int32_t>(FColumns.size());
}

TMemDataSet::TRow TMemDataSet::MakeRow(const std::vector<Variant>& Values) {
  Layout();
  // DataSize is where the null flags start: FRowSize less one byte per column.
  const int32_t DataSize = FRowSize - static_cast<int32_t>(FColumns.size());
  // The row is zero-filled, so a string shorter than its Size stays zero-terminated; each row
  // takes the next id, and ids are never handed out twice.
  TRow Row{FNextId++, std::vector<uint8_t>(static_cast<size_t>(FRowSize), 0),
           std::vector<std::string>(FColumns.size())};
  for (size_t I = 0; I < FColumns.size(); ++I) {
    uint8_t* P = Row.Data.data() + FOffsets[I];
    // Missing trailing values count as Null, so a short Values vector leaves the last columns
    // NULL.
    const Variant& V = I < Values.size() ? Values[I] : Null();
    const bool IsNull = VarIsNull(V) || VarIsEmpty(V);
    Row.Data[static_cast<size_t>(DataSize) + I] = IsNull ? 1 : 0;
    if (IsNull) continue;
    auto Put = [&](auto Value) { std::memcpy(P, &Value, sizeof Value); };
    switch (FColumns[I].Type) {
      case ftString:
      case ftBytes: {
        const std::string S = V.AsString();
        // Text is cut to the column's Size; for ftString the extra zeroed byte keeps the
        // terminator.
        std::memcpy(P, S.data(), std::min<size_t>(S.size(), static_cast<size_t>(FColumns[I].Size)));
        break;
      }
      case ftVarBytes: {
        const std::string S = V.AsString();
        // Var-bytes hold a uint16_t length, then the bytes.
        Put(static_cast<uint16_t>(S.size()));
        std::memcpy(P + 2, S.data(), S.size());
        break;
      }
      case ftSmallint: Put(static_cast<int16_t>(V.AsInteger())); break;
      case ftWord: Put(static_cast<uint16_t>(V.AsInteger())); break;
      case ftBoolean: Put(static_cast<int16_t>(V.AsBoolean() ? 1 : 0)); break;
      case ftInteger: case ftAutoInc: Put(V.AsInteger()); break;
      case ftLargeint: Put(V.AsInt64()); break;
      case ftFloat: case ftCurrency: Put(V.AsDouble()); break;
      // Dates and times are stored as the timestamp's Date or Time part, a date-time as its
      // millisecond count.
      case ftDate: Put(DateTimeToTimeStamp(V.AsDateTime()).Date); break;
      case ftTime: Put(DateTimeToTimeStamp(V.AsDateTime()).Time); break;
      case ftDateTime: Put(TimeStampToMSecs(DateTimeToTimeStamp(V.AsDateTime()))); break;
      // Blob and memo values skip the byte image and go to the row's Blobs slot.
      case ftBlob: case ftMemo: Row.Blobs[I] = V.AsString(); break;
      default: break;
    }
  }
  return Row;
}

void TMemDataSet::AppendRow(const std::vector<Variant>& Values) { FRows.push_back(MakeRow(Values)); }

void TMemDataSet::InsertRow(size_t Index, const std::vector<Variant>& Values) {
  FRows.insert(FRows.begin() + static_cast<ptrdiff_t>(Index), MakeRow(Values));
  // A row inserted at or before the cursor pushes the current row down one, so the cursor follows
  // it; e.g. cursor 2, insert at 0, cursor becomes 3.
  if (static_cast<int32_t>(Index) <= FCursor) ++FCursor;
}

void TMemDataSet::DeleteRow(size_t Index) {
  FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(Index));
  // A cursor on the deleted row stands in its gap: no current row, and the
  // next one is the row that took its place.
  if (static_cast<int32_t>(Index) == FCursor)
    FCursorGone = true;
  else if (static_cast<int32_t>(Index) < FCursor)
    --FCursor;
}

// Linear search from id to current index; -1 once the row has been deleted.
int32_t TMemDataSet::RowIndexOf(int32_t Id) const {
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Id == Id) return static_cast<int32_t>(I);
  return -1;
}

void TMemDataSet::SetMasterDataSource(TDataSource* Value) {
  // A source that already links back to this dataset is refused with SCircularDataLink.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(dbconsts::SCircularDataLink, this);
  FMasterDataSource = Value;
}

// Opening and closing ---------------------------------------------------

void TMemDataSet::OpenCursor(bool InfoQuery) {
  // What a real descendant takes before the framework's part can fail.
  ++CursorUses;
  TDataSet::OpenCursor(InfoQuery);
}

void TMemDataSet::CloseCursor() {
  ++CloseCursorCalls;
  TDataSet::CloseCursor();
  // The use count never drops below zero, so a close without a matching open leaves it at zero.
  if (CursorUses > 0) --CursorUses;
}

void TMemDataSet::InternalInitFieldDefs() {
  FieldDefs()->Clear();
  for (const auto& Column : FColumns) FieldDefs()->Add(Column.Name, Column.Type, Column.Size);
}

void TMemDataSet::InternalOpen() {
  // FOpen is set before any step that can raise, so a failure below leaves IsCursorOpen reporting
  // true.
  FOpen = true;
  Layout();
  // Clearing Updated makes Update rebuild the definitions from the columns through
  // InternalInitFieldDefs.
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // The injected failure comes after fields are bound, so the framework has to unwind a
  // half-opened dataset.
  if (FailInternalOpen) throw EDatabaseError("cannot open");
  SetBookmarkSize(kBookmarkSize);
  // A record buffer is the row image, then the calculated-field area, then the id and one flag
  // byte; e.g. FRowSize 17 with 8 bytes of calculated fields gives 17 + 8 + 5 = 30.
  FRecordSize = FRowSize + CalcFieldsSize() + kBookmarkRegion;
  FCursor = -1;
}

void TMemDataSet::InternalClose() {
  // Unbinds before destroying default fields, the reverse of InternalOpen's order.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
}

// Record buffers --------------------------------------------------------

uint8_t* TMemDataSet::AllocRecordBuffer() { return new uint8_t[static_cast<size_t>(FRecordSize)](); }

void TMemDataSet::FreeRecordBuffer(uint8_t*& Buffer) {
  delete[] Buffer;
  // The caller's pointer is nulled, so freeing the same variable again deletes nothing.
  Buffer = nullptr;
}

void TMemDataSet::FillBuffer(uint8_t* Buffer, const TRow& Row) {
  // Copies data and null flags only; the calculated-field area is filled afterwards by
  // GetCalcFields in GetRecord.
  std::memcpy(Buffer, Row.Data.data(), Row.Data.size());
  std::memcpy(Buffer + FRecordSize - kBookmarkRegion, &Row.Id, sizeof Row.Id);
  Buffer[FRecordSize - 1] = bfCurrent;
}

TGetResult TMemDataSet::GetRecord(uint8_t* Buffer, TGetMode GetMode, bool /*DoCheck*/) {
  const auto Count = static_cast<int32_t>(FRows.size());
  // The gone flag is read and cleared once per call, so it affects only the first move after a
  // delete or a failed bookmark jump.
  const bool Gone = FCursorGone;
  FCursorGone = false;
  switch (GetMode) {
    case gmCurrent:
      // With the current row deleted there is nothing to show; the flag is put back so the next
      // move still knows the cursor stands in the gap.
      if (Gone) {
        FCursorGone = true;
        return grError;
      }
      if (FCursor < 0) return grBOF;
      if (FCursor >= Count) return grEOF;
      break;
    case gmNext:
      // After a delete, the row that took the deleted row's place already sits at FCursor, so
      // stepping back first makes the increment land on it; e.g. rows 0..3, row 1 deleted under
      // the cursor, next yields the old row 2, now at index 1.
      if (Gone) --FCursor;
      // Moving past the end parks the cursor at Count, the after-last position; on an empty set
      // Count - 1 is -1, so every cursor takes this path.
      if (FCursor >= Count - 1) {
        FCursor = Count;
        return grEOF;
      }
      ++FCursor;
      break;
    case gmPrior:
      // After a delete the index already names the following row, so one step back reaches the row
      // before the deleted one; before the start the cursor parks at -1.
      if (FCursor <= 0) {
        FCursor = -1;
        return grBOF;
      }
      --FCursor;
      break;
  }
  FillBuffer(Buffer, FRows[static_cast<size_t>(FCursor)]);
  GetCalcFields(Buffer);
  return grOK;
}

void TMemDataSet::InternalInitRecord(uint8_t* Buffer) {
  // A new record starts with zeroed data and every column flagged NULL.
  std::memset(Buffer, 0, static_cast<size_t>(FRowSize));
  std::memset(Buffer + FRowSize - FColumns.size(), 1, FColumns.size());
}

void TMemDataSet::ClearCalcFields(uint8_t* Buffer) {
  // Clears only the calculated-field area after the row image; the bookmark region is kept.
  std::memset(Buffer + FRowSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// The buffer's stored id locates its row, as a bookmark would.
void TMemDataSet::InternalSetToRecord(uint8_t* Buffer) { InternalGotoBookmark(Buffer + FRecordSize - kBookmarkRegion); }

int32_t TMemDataSet::GetRecordCount() {
  CheckActive();
  return static_cast<int32_t>(FRows.size());
}

// Reads the id held in the framework's buffer Index and maps it to the row's current index, so a
// buffer whose row was deleted gives -1.
int32_t TMemDataSet::BufferRow(int32_t Index) {
  int32_t Id;
  std::memcpy(&Id, Buffers(Index) + FRecordSize - kBookmarkRegion, sizeof Id);
  return RowIndexOf(Id);
}

int32_t TMemDataSet::GetRecNo() {
  CheckActive();
  // RecNo is 1-based and defined only for a buffer flagged bfCurrent, not an inserted or boundary
  // record.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return -1;
  return BufferRow(ActiveRecord()) + 1;
}

void TMemDataSet::SetRecNo(int32_t Value) {
  CheckBrowseMode();
  // A value outside 1..row count raises SRecordNotFound before any scroll event fires.
  if (Value < 1 || Value > static_cast<int32_t>(FRows.size())) DatabaseError(dbconsts::SRecordNotFound, this);
  DoBeforeScroll();
  // The descendant's cursor is set directly, then CursorPosChanged and Resync with rmCenter refill
  // the buffers around that row.
  FCursor = Value - 1;
  CursorPosChanged();
  Resync({rmCenter});
  DoAfterScroll();
}

// Bookmarks -------------------------------------------------------------

void TMemDataSet::GetBookmarkData(uint8_t* Buffer, void* Data) {
  // Only the id bytes form the bookmark; the flag byte after them is kept apart.
  std::memcpy(Data, Buffer + FRecordSize - kBookmarkRegion, kBookmarkSize);
}

void TMemDataSet::SetBookmarkData(uint8_t* Buffer, const void* Data) {
  std::memcpy(Buffer + FRecordSize - kBookmarkRegion, Data, kBookmarkSize);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(uint8_t* Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[FRecordSize - 1]);
}

void TMemDataSet::SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) { Buffer[FRecordSize - 1] = Value; }

void TMemDataSet::InternalGotoBookmark(const void* Bookmark) {
  int32_t Id;
  std::memcpy(&Id, Bookmark, sizeof Id);
  const int32_t Index = RowIndexOf(Id);
  // A row that is gone leaves the cursor without a current row.
  FCursorGone = Index < 0;
  if (Index >= 0) FCursor = Index;
}

int32_t TMemDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // An empty bookmark sorts before any non-empty one, and two empty ones are equal.
  if (Bookmark1.empty() || Bookmark2.empty()) return Bookmark1.empty() == Bookmark2.empty() ? 0 : (Bookmark1.empty() ? -1 : 1);
  int32_t Id1, Id2;
  std::memcpy(&Id1, Bookmark1.data(), sizeof Id1);
  std::memcpy(&Id2, Bookmark2.data(), sizeof Id2);
  // Order follows current row position, not id, so a row inserted earlier in the list compares
  // lower despite a higher id; a deleted row's -1 sorts first.
  const int32_t Row1 = RowIndexOf(Id1), Row2 = RowIndexOf(Id2);
  return Row1 < Row2 ? -1 : (Row1 > Row2 ? 1 : 0);
}

bool TMemDataSet::BookmarkValid(const TBookmark& Bookmark) {
  // Beyond the framework's check, a bookmark stays valid only while its row exists.
  if (!TDataSet::BookmarkValid(Bookmark)) return false;
  int32_t Id;
  std::memcpy(&Id, Bookmark.data(), sizeof Id);
  return RowIndexOf(Id) >= 0;
}

// Field data ------------------------------------------------------------

uint8_t* TMemDataSet::RecordBufferFor() {
  // Chooses the buffer that field reads and writes use from the dataset state; browsing an empty
  // set has no record, so reads report no value.
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer;
    default:
      return nullptr;
  }
}

bool TMemDataSet::GetFieldData(TField* Field, void* Buffer) {
  uint8_t* Record = RecordBufferFor();
  if (Record == nullptr) return false;
  // Blob fields report only whether a value exists: a value staged for the active buffer wins,
  // else the stored row's value decides.
  if (Field->IsBlob()) {
    const auto Column = static_cast<size_t>(Field->FieldNo() - 1);
    auto Pending = FPendingBlobs.find(Column);
    if (Pending != FPendingBlobs.end() && Record == ActiveBuffer()) return !Pending->second.empty();
    const int32_t Row = BufferRowIndex(Record);
    return Row >= 0 && !FRows[static_cast<size_t>(Row)].Blobs[Column].empty();
  }
  if (Field->FieldNo() > 0) {
    const auto Column = static_cast<size_t>(Field->FieldNo() - 1);
    // A set null flag means NULL, and nothing is copied.
    if (Record[FRowSize - FColumns.size() + Column] != 0) return false;
    // A null Buffer only asks whether the field has a value.
    if (Buffer != nullptr) std::memcpy(Buffer, Record + FOffsets[Column], static_cast<size_t>(Field->DataSize()));
    return true;
  }
  // Calculated fields live at their Offset in the area after the row image: one has-value byte,
  // then the data.
  const uint8_t* Calc = Record + FRowSize + Field->Offset();
  if (Calc[0] == 0) return false;
  if (Buffer != nullptr) std::memcpy(Buffer, Calc + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void TMemDataSet::SetFieldData(TField* Field, const void* Buffer) {
  uint8_t* Record = RecordBufferFor();
  if (Record == nullptr) return;
  Field->Validate(Buffer);
  if (Field->FieldNo() > 0) {
    const auto Column = static_cast<size_t>(Field->FieldNo() - 1);
    // A null Buffer stores NULL by setting the column's flag; the data bytes are left as they
    // were.
    Record[FRowSize - FColumns.size() + Column] = Buffer == nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(Record + FOffsets[Column], Buffer, static_cast<size_t>(Field->DataSize()));
  } else {
    uint8_t* Calc = Record + FRowSize + Field->Offset();
    Calc[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(Calc + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  }
  // Writes made while calculating, filtering or in dsNewValue send no field-change event.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

Variant TMemDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                            const std::string& ResultFields) {
  CheckActive();
  std::vector<TField*> Keys;
  GetFieldList(Keys, KeyFields);
  // Each candidate row is copied into the temporary buffer and read in dsFilter, so field values
  // come from that buffer through RecordBufferFor and the cursor never moves.
  FFilterBuffer = TempBuffer();
  const TDataSetState Saved = SetTempState(dsFilter);
  Variant Result = Null();
  try {
    for (const TRow& Row : FRows) {
      FillBuffer(FFilterBuffer, Row);
      bool Match = true;
      for (size_t I = 0; I < Keys.size() && Match; ++I) {
        // One key field takes KeyValues whole; several take its elements in order.
        const Variant Key = Keys.size() == 1 ? KeyValues : KeyValues.GetElement(static_cast<int32_t>(I));
        Match = Keys[I]->Value() == Key;
      }
      // The first row whose keys all match gives the result; no match leaves Null.
      if (Match) {
        Result = FieldValues(ResultFields);
        break;
      }
    }
  } catch (...) {
    // The saved state is restored on every exit, including when a field read throws.
    RestoreState(Saved);
    throw;
  }
  RestoreState(Saved);
  return Result;
}

// Editing -----------------------------------------------------------------

std::vector<int32_t> TMemDataSet::Ids() const {
  std::vector<int32_t> Result;
  for (const TRow& Row : FRows) {
    int32_t Id;
    // Reads the first four bytes of each row, the first column as an integer.
    std::memcpy(&Id, Row.Data.data(), sizeof Id);
    Result.push_back(Id);
  }
  return Result;
}

std::string TMemDataSet::RowName(size_t Index) const {
  for (size_t I = 0; I < FColumns.size(); ++I)
    if (FColumns[I].Type == ftString) return reinterpret_cast<const char*>(FRows.at(Index).Data.data() + FOffsets[I]);
  return {};
}

std::string TMemDataSet::RowBlob(size_t Index, size_t Column) const { return FRows.at(Index).Blobs.at(Column); }

int32_t TMemDataSet::BufferRowIndex(const uint8_t* Buffer) {
  int32_t Id;
  std::memcpy(&Id, Buffer + FRecordSize - kBookmarkRegion, sizeof Id);
  return RowIndexOf(Id);
}

int32_t TMemDataSet::ActiveBookmarkRow() { return BufferRowIndex(ActiveBuffer()); }

void TMemDataSet::WriteRow(TRow& Row, const uint8_t* Buffer) {
  std::memcpy(Row.Data.data(), Buffer, Row.Data.size());
  // Staged blob values are applied to the row and then dropped, so they don't carry into the next
  // posted record.
  for (auto& [Column, Value] : FPendingBlobs) Row.Blobs[Column] = Value;
  FPendingBlobs.clear();
}

void TMemDataSet::InternalEdit() {
  ++EditCalls;
  // Each injected failure is used once; e.g. FailEdits 2 makes two edits raise and the third
  // succeed.
  if (FailEdits > 0) {
    --FailEdits;
    throw EDatabaseError("changed by another user");
  }
}

void TMemDataSet::InternalPost() {
  // The framework's part runs first, and the row is written only if it returns.
  TDataSet::InternalPost();
  ++PostCalls;
  uint8_t* Buffer = ActiveBuffer();
  if (State() == dsEdit) {
    // An edit overwrites the cursor's row in place, keeping its id.
    WriteRow(FRows.at(static_cast<size_t>(FCursor)), Buffer);
    return;
  }
  // A new row goes before the row whose bookmark it carries, or at an end.
  size_t At = FRows.size();
  // A bfBOF buffer goes first; a bfInserted one goes before the row its copied bookmark names if
  // that row still exists; any other record appends. E.g. inserting while on row 2 puts the new
  // row at 2 and moves the old one to 3.
  if (GetBookmarkFlag(Buffer) == bfBOF) At = 0;
  if (GetBookmarkFlag(Buffer) == bfInserted && BufferRowIndex(Buffer) >= 0)
    At = static_cast<size_t>(BufferRowIndex(Buffer));
  TRow Row{FNextId++, std::vector<uint8_t>(static_cast<size_t>(FRowSize)), std::vector<std::string>(FColumns.size())};
  WriteRow(Row, Buffer);
  FRows.insert(FRows.begin() + static_cast<ptrdiff_t>(At), std::move(Row));
  // The cursor lands on the new row and any deleted-row gap is forgotten.
  FCursor = static_cast<int32_t>(At);
  FCursorGone = false;
}

void TMemDataSet::InternalAddRecord(uint8_t* Buffer, bool Append) {
  TRow Row{FNextId++, std::vector<uint8_t>(static_cast<size_t>(FRowSize)), std::vector<std::string>(FColumns.size())};
  WriteRow(Row, Buffer);
  // Append, or no current row, adds at the end; otherwise the row goes before the cursor's row.
  const size_t At = Append || FCursor < 0 ? FRows.size() : static_cast<size_t>(FCursor);
  FRows.insert(FRows.begin() + static_cast<ptrdiff_t>(At), std::move(Row));
  FCursor = static_cast<int32_t>(At);
}

void TMemDataSet::InternalCancel() {
  // Records the cursor's row for tests and drops staged blob values, since the record is
  // abandoned.
  CancelRow = FCursor;
  FPendingBlobs.clear();
}

void TMemDataSet::InternalDelete() {
  // FailDeleteWith "convert" raises before any row is removed.
  if (FailDeleteWith == "convert") throw EConvertError("cannot convert");
  DeleteRow(static_cast<size_t>(FCursor));
}

// A blob value in memory; what a write stream holds when it closes becomes
// the record's pending value.
class TMemDataSet::TBlobStream : public TMemoryStream {
 public:
  TBlobStream(TMemDataSet& DataSet, TField* Field, TBlobStreamMode Mode, const std::string& Value)
      : FDataSet(DataSet), FField(Field), FMode(Mode) {
    // Read and read-write streams start with the current value; a write stream starts empty and
    // replaces it.
    if (Mode != bmWrite) WriteBuffer(Value.data(), static_cast<int64_t>(Value.size()));
    SetPosition(0);
  }
  ~TBlobStream() override {
    // Closing a write or read-write stream stages its whole content as the column's pending value,
    // marks the field modified and sends a field-change event.
    if (FMode == bmRead) return;
    const auto Column = static_cast<size_t>(FField->FieldNo() - 1);
    FDataSet.FPendingBlobs[Column] = std::string(reinterpret_cast<const char*>(Memory()), static_cast<size_t>(Size()));
    static_cast<TBlobField*>(FField)->SetModified(true);
    // The event is sent from a destructor, so any exception it raises is swallowed rather than let
    // out.
    try {
      FDataSet.DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
    } catch (...) {
    }
  }

 private:
  TMemDataSet& FDataSet;
  TField* FField;
  TBlobStreamMode FMode;
};

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  // A null field or a non-blob field is left to the framework.
  if (Field == nullptr || !Field->IsBlob()) return TDataSet::CreateBlobStream(Field, Mode);
  if (Mode != bmRead) {
    if (Field->ReadOnly()) DatabaseErrorFmt(dbconsts::SFieldReadOnly, this, Field->DisplayName());
    // Writing needs a field that isn't read-only and an edit or insert state.
    if (State() != dsEdit && State() != dsInsert) DatabaseError(dbconsts::SNotEditing, this);
  }
  const auto Column = static_cast<size_t>(Field->FieldNo() - 1);
  std::string Value;
  auto Pending = FPendingBlobs.find(Column);
  // A value staged earlier in this edit is what the new stream sees; otherwise the current
  // buffer's stored row value, or empty.
  if (Pending != FPendingBlobs.end()) {
    Value = Pending->second;
  } else if (uint8_t* Record = RecordBufferFor()) {
    const int32_t Row = BufferRowIndex(Record);
    if (Row >= 0) Value = FRows[static_cast<size_t>(Row)].Blobs[Column];
  }
  return std::make_unique<TBlobStream>(*this, Field, Mode, Value);
}

void TMemDataSet::BeginScratch() {
  CheckActive();
  // Takes the temporary buffer as a fresh record with every column NULL and enters dsFilter so
  // field writes land in it; EndScratch restores the saved state and must follow.
  FFilterBuffer = TempBuffer();
  InitRecord(FFilterBuffer);
  FScratchState = SetTempState(dsFilter);
}

void TMemDataSet::EndScratch() { RestoreState(FScratchState); }

}  // namespace dbtest

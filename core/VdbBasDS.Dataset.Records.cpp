// TVantorDataset: record buffers, fetching, positioning, bookmarks, field
// data and the blob cache of the record buffers.
#include <algorithm>
#include <cstring>

#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBasDS.PendingBlobs.h"
#include "core/VdbBase.Module.h"
#include "core/VdbBase.Unaligned.h"
#include "db/DB.Consts.h"
#include "db/DB.Field.h"

namespace vdb {

namespace {

// A bookmark is the 4-byte row number followed by a 4-byte flag word whose first byte is the
// framework's bookmark flag.
constexpr int32_t kBookmarkSize = 8;
// Bit of the bookmark's flag word (above the framework's flag byte): the
// row was numbered from the end. Without exact row counts the statement
// numbers rows from a wrong end after a move to the end (the last row is
// -1, the one before -2, ...): consistent among themselves, so such a row
// is found again from the end, but they are no row numbers.
constexpr uint32_t kFromEnd = 0x100;

}  // namespace

// ---------------------------------------------------------------------------
// Layout and record buffers

void TVantorDataset::InternalOpen() {
  // Marking the definitions out of date makes Update build them again from the statement at each
  // open.
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(kBookmarkSize);
  // Buffer layout: the statement's row, the calc fields, one 4-byte blob handle per blob field,
  // the bookmark, then the indicators. For example, a row of 40, calc fields of 10, 2 blob fields
  // and indicators of 3 give blob slots at 50, the bookmark at 58, the indicators at 66 and a size
  // of 69.
  FBlobCacheOffset = FStatement->RecordSize() + CalcFieldsSize();
  FBookmarkOffset = FBlobCacheOffset + 4 * BlobFieldCount();
  FIndicatorOffset = FBookmarkOffset + kBookmarkSize;
  FRecordBufferSize = FIndicatorOffset + FStatement->IndicatorSize();
  // Sized like a whole record buffer, so that GetOldRecord can put the indicators at
  // FIndicatorOffset.
  FOldRecord.assign(static_cast<size_t>(FRecordBufferSize), 0);
  Check(FStatement->MoveToFirst());
  FAtEnd = false;
  UpdateKeyFields();
  UpdateIndexFields();
}

void TVantorDataset::InternalInitFieldDefs() {
  FieldDefs()->Clear();
  const int32_t Count = FStatement->GetFieldCount();
  for (int32_t I = 0; I < Count; ++I) {
    const std::string Column = FStatement->GetFieldName(I);
    std::string Name = Column;
    // Repeated column names get a numbered suffix. Two "ID" columns become "ID" and "ID_1"; if
    // "ID_1" is also taken, N rises to 2 and the name becomes "ID_2".
    for (int32_t N = 1; FieldDefs()->IndexOf(Name) >= 0; ++N) Name = Column + "_" + std::to_string(N);
    const int32_t Size = FStatement->GetFieldSize(I);
    vcl::TFieldType Type = vcl::ftUnknown;
    int32_t FieldSize = 0;
    switch (FStatement->GetFieldType(I)) {
      // The field is one byte shorter than the statement's size, so a size of 21 gives a string
      // field of 20.
      case vtString: Type = vcl::ftString, FieldSize = Size - 1; break;
      case vtInteger: Type = vcl::ftInteger; break;
      case vtInt64: Type = vcl::ftLargeint; break;
      case vtFloat: Type = vcl::ftFloat; break;
      case vtCurrency: Type = vcl::ftCurrency; break;
      case vtDate: Type = vcl::ftDate; break;
      case vtTime: Type = vcl::ftTime; break;
      case vtDateTime: Type = vcl::ftDateTime; break;
      case vtBoolean: Type = vcl::ftBoolean; break;
      // Variable bytes keep the stored length, so that a value read and
      // written back is not padded to the column's width.
      case vtBinary: Type = vcl::ftVarBytes, FieldSize = Size - 2; break;
      case vtMemo: Type = vcl::ftMemo; break;
      case vtBlob: Type = vcl::ftBlob; break;
      // An unknown column type still gets a definition, as ftUnknown with size 0.
      case vtUnknown: break;
    }
    vcl::TFieldDef* Def = FieldDefs()->AddFieldDef();
    Def->SetName(Name);
    Def->SetDataType(Type);
    Def->SetSize(FieldSize);
    // Field numbers are 1-based; GetFieldData and SetFieldData subtract one to reach the
    // statement's definitions and indicators.
    Def->SetFieldNo(I + 1);
  }
}

// Before the layout is known the size may be zero; at least one byte is still allocated.
uint8_t* TVantorDataset::AllocRecordBuffer() {
  // Zero-filled: every blob-cache slot starts empty.
  return new uint8_t[static_cast<size_t>(std::max(FRecordBufferSize, 1))]();
}

void TVantorDataset::FreeRecordBuffer(uint8_t*& Buffer) {
  if (Buffer == nullptr) return;
  // ClearBlobCache does nothing while caching is off, so caching is forced on here to hand this
  // buffer's handles back to the free list. The previous setting is then restored.
  const bool Caching = FBlobCaching;
  FBlobCaching = true;
  ClearBlobCache(Buffer);
  FBlobCaching = Caching;
  delete[] Buffer;
  Buffer = nullptr;
}

void TVantorDataset::InternalInitRecord(uint8_t* Buffer) {
  // Only the statement's row and the indicators are set here; InitRecord below resets the blob
  // slots and the bookmark.
  std::memset(Buffer, 0, static_cast<size_t>(FStatement->RecordSize()));
  std::memset(Buffer + FIndicatorOffset, 0xFF, static_cast<size_t>(FStatement->IndicatorSize()));
}

void TVantorDataset::InitRecord(uint8_t* Buffer) {
  vcl::TDataSet::InitRecord(Buffer);
  ClearBlobCache(Buffer);
  // A new record has no row yet: row -1, flag bfInserted, not numbered from the end. The blob
  // handles are released first, so it starts with no cached value.
  SetRow(Buffer, -1, vcl::bfInserted, false);
}

void TVantorDataset::ClearCalcFields(uint8_t* Buffer) {
  // Each calc field starts with a one-byte marker (0 for no value) followed by its data, so
  // zeroing the area empties every calc field.
  std::memset(Buffer + FStatement->RecordSize(), 0, static_cast<size_t>(CalcFieldsSize()));
}

// Only the row and the indicators come from the statement; the buffer's blob slots and bookmark
// are left as they were.
void TVantorDataset::TakeRow(uint8_t* Buffer) {
  if (FStatement->RecordSize() > 0)
    std::memcpy(Buffer, FStatement->RowBuffer(), static_cast<size_t>(FStatement->RecordSize()));
  if (FStatement->IndicatorSize() > 0)
    std::memcpy(Buffer + FIndicatorOffset, FStatement->IndicatorBuffer(),
                static_cast<size_t>(FStatement->IndicatorSize()));
}

// ---------------------------------------------------------------------------
// Fetching

vcl::TGetResult TVantorDataset::GetRecord(uint8_t* Buffer, vcl::TGetMode GetMode, bool DoCheck) {
  // Reading other records while one is edited keeps its written blob values.
  TVantorPendingBlobs Written(FStatement.get(), KeepsPendingBlobs());
  // The loop repeats only when the filter rejects a row reached by gmNext or gmPrior; the next
  // pass steps again in the same direction.
  for (;;) {
    TVantorFetchError Outcome = NoError;
    TVantorSQL& S = *FStatement;
    switch (GetMode) {
      case vcl::gmCurrent:
        // A failed Curr is BOF before the first row, EOF after the last, and a fetch error
        // otherwise.
        if (!S.Curr()) Outcome = S.Bof() ? BOFError : (S.Eof() ? EOFError : FetchError);
        break;
      case vcl::gmNext:
        if (!S.Next()) Outcome = S.Eof() ? EOFError : FetchError;
        break;
      case vcl::gmPrior:
        if (!S.Prev()) Outcome = S.Bof() ? BOFError : FetchError;
        break;
    }
    if (Outcome == NoError) {
      TakeRow(Buffer);
      // The bookmark gets the statement's row number, flagged as counted from the end while
      // CountingFromEnd holds.
      SetRow(Buffer, S.RecNo(), vcl::bfCurrent, CountingFromEnd());
      // The buffer now holds another row, so any blob value cached for its previous row is
      // dropped.
      ClearBlobCache(Buffer);
      GetCalcFields(Buffer);
      // The filter runs only when Filtered is on and a handler is assigned.
      if (Filtered() && OnFilterRecord() && !RecordFilter(Buffer)) {
        if (GetMode != vcl::gmCurrent) continue;
        // A rejected current row is not skipped: it is reported as the end.
        Outcome = EOFError;
      }
    }
    switch (Outcome) {
      case NoError: return vcl::grOK;
      case BOFError:
      case EOFError:
        // At either end the indicators are copied from the statement, but the row data is not.
        if (S.IndicatorSize() > 0)
          std::memcpy(Buffer + FIndicatorOffset, S.IndicatorBuffer(), static_cast<size_t>(S.IndicatorSize()));
        SetRow(Buffer, -1, Outcome == BOFError ? vcl::bfBOF : vcl::bfEOF, false);
        return Outcome == BOFError ? vcl::grBOF : vcl::grEOF;
      case FetchError:
        // With DoCheck, the statement's last error is raised; without it, the caller only gets
        // grError.
        if (DoCheck) Check(false);
        return vcl::grError;
    }
  }
}

// FFilterBuffer is what GetActiveRecBuf returns in dsFilter, so the handler's field reads see this
// candidate record.
bool TVantorDataset::RecordFilter(uint8_t* Buffer) {
  bool Accept = true;
  FFilterBuffer = Buffer;
  const vcl::TDataSetState Saved = SetTempState(vcl::dsFilter);
  try {
    OnFilterRecord()(this, Accept);
  } catch (...) {
    // A failing handler must not stop the scan: the application hears of
    // it and Accept keeps what the handler left.
    RestoreState(Saved);
    VdbApplicationHandleException(this);
    return Accept;
  }
  RestoreState(Saved);
  return Accept;
}

// ---------------------------------------------------------------------------
// Positioning

void TVantorDataset::InternalFirst() {
  TVantorPendingBlobs Written(FStatement.get(), KeepsPendingBlobs());
  Check(FStatement->MoveToFirst());
  // Rows are now numbered from the first row.
  FAtEnd = false;
}

void TVantorDataset::InternalLast() {
  TVantorPendingBlobs Written(FStatement.get(), KeepsPendingBlobs());
  Check(FStatement->MoveToLast());
  // Without exact row counts, the rows fetched from here on are numbered from the end.
  FAtEnd = true;
}

// It is true only after a move to the end with inexact counts; there the last row is -1, the one
// before -2, and so on.
bool TVantorDataset::CountingFromEnd() { return FAtEnd && !RowNumbersExact(); }

void TVantorDataset::InternalGotoBookmark(const void* Bookmark) {
  TVantorPendingBlobs Written(FStatement.get(), KeepsPendingBlobs());
  const auto* Data = static_cast<const uint8_t*>(Bookmark);
  const bool FromEnd = (Load<uint32_t>(Data + 4) & kFromEnd) != 0;
  // When the bookmark was numbered from the other end, the statement first moves to that end. If
  // that move fails, the position stays as it was and nothing is raised.
  if (FromEnd != CountingFromEnd()) {
    // The row was numbered from the other end: the statement counts from
    // there first.
    if (FromEnd ? !FStatement->MoveToLast() : !FStatement->MoveToFirst()) return;
    FAtEnd = FromEnd;
  }
  // Curr loads the row only after MoveTo succeeds; a failed MoveTo does nothing further.
  if (FStatement->MoveTo(Load<int32_t>(Data))) FStatement->Curr();
}

// The bookmark area of a record buffer is itself a bookmark.
void TVantorDataset::InternalSetToRecord(uint8_t* Buffer) { InternalGotoBookmark(Buffer + FBookmarkOffset); }

// With an active filter handler, record numbers and counts cannot come from the statement.
bool TVantorDataset::IsSequenced() { return !(Filtered() && OnFilterRecord()); }

int32_t TVantorDataset::GetRecordCount() {
  CheckActive();
  return IsSequenced() ? FStatement->RecordCount() : vcl::TDataSet::GetRecordCount();
}

int32_t TVantorDataset::GetRecNo() {
  CheckActive();
  uint8_t* Buffer = State() == vcl::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  // There is no record number without a buffer, for an empty dataset outside calculation, or for a
  // row numbered from the end (a negative number is no row number).
  if (Buffer == nullptr || (State() != vcl::dsCalcFields && IsEmpty()) || RecordFromEnd(Buffer)) return -1;
  // A new record carries its neighbour's bookmark but is no row yet.
  if (GetBookmarkFlag(Buffer) != vcl::bfCurrent) return -1;
  // The statement's row number, also while filtered: rows the filter
  // hides leave gaps.
  const int32_t Row = RowOf(Buffer);
  // The statement counts rows from 0 and RecNo from 1, so row 4 is record 5.
  return Row == -1 ? -1 : Row + 1;
}

void TVantorDataset::SetRecNo(int32_t Value) {
  CheckBrowseMode();
  // Nothing happens while filtered or when the record is already current.
  if (!IsSequenced() || Value == GetRecNo()) return;
  DoBeforeScroll();
  CursorPosChanged();
  // Record number Value is statement row Value-1. Resync and AfterScroll follow only a successful
  // move.
  if (FStatement->MoveTo(Value - 1)) {
    Resync({vcl::rmCenter});
    DoAfterScroll();
  }
}

bool TVantorDataset::GetCurrentRecord(uint8_t* Buffer) {
  // UpdateCursorPos puts the statement on the active record before its row is copied; the
  // indicators are not copied. With a null Buffer the statement is still positioned, but the
  // result is false.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != vcl::bfCurrent) return false;
  UpdateCursorPos();
  if (Buffer != nullptr && FStatement->RecordSize() > 0)
    std::memcpy(Buffer, FStatement->RowBuffer(), static_cast<size_t>(FStatement->RecordSize()));
  return Buffer != nullptr;
}

// The returned buffer is FOldRecord, reused and overwritten at each call.
uint8_t* TVantorDataset::GetOldRecord() {
  // Only a fetched row has old values: not a new record, not a closed or
  // empty dataset.
  if (!IsCursorOpen() || FOldRecord.empty() || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != vcl::bfCurrent)
    return nullptr;
  UpdateCursorPos();
  if (FStatement->RecordSize() > 0)
    std::memcpy(FOldRecord.data(), FStatement->OldRowBuffer(), static_cast<size_t>(FStatement->RecordSize()));
  // The indicators too: a column that was NULL has no old value.
  if (FStatement->IndicatorSize() > 0)
    std::memcpy(FOldRecord.data() + FIndicatorOffset, FStatement->OldIndicatorBuffer(),
                static_cast<size_t>(FStatement->IndicatorSize()));
  return FOldRecord.data();
}

// ---------------------------------------------------------------------------
// Bookmarks

int32_t TVantorDataset::RowOf(const uint8_t* Buffer) const { return Load<int32_t>(Buffer + FBookmarkOffset); }

bool TVantorDataset::RecordFromEnd(const uint8_t* Buffer) const {
  return (Load<uint32_t>(Buffer + FBookmarkOffset + 4) & kFromEnd) != 0;
}

void TVantorDataset::SetRow(uint8_t* Buffer, int32_t Row, vcl::TBookmarkFlag Flag, bool FromEnd) {
  // For example, row 7 as bfCurrent numbered from the end stores 7 and the word bfCurrent | 0x100.
  const uint32_t Word = static_cast<uint32_t>(Flag) | (FromEnd ? kFromEnd : 0u);
  std::memcpy(Buffer + FBookmarkOffset, &Row, sizeof Row);
  std::memcpy(Buffer + FBookmarkOffset + 4, &Word, sizeof Word);
}

void TVantorDataset::GetBookmarkData(uint8_t* Buffer, void* Data) {
  // All 8 bytes are copied, the framework's flag byte included.
  std::memcpy(Data, Buffer + FBookmarkOffset, kBookmarkSize);
}

void TVantorDataset::SetBookmarkData(uint8_t* Buffer, const void* Data) {
  // The framework's flag byte stays the buffer's own: a new record takes its
  // neighbour's row (and whether that row is known), not its "current" flag.
  const auto* Source = static_cast<const uint8_t*>(Data);
  // The bits above the first byte come from the source and the first byte from the buffer: source
  // word 0x100|bfCurrent on a buffer flagged bfInserted gives 0x100|bfInserted.
  const uint32_t Word = (Load<uint32_t>(Source + 4) & ~uint32_t{0xFF}) | Buffer[FBookmarkOffset + 4];
  std::memcpy(Buffer + FBookmarkOffset, Source, 4);
  std::memcpy(Buffer + FBookmarkOffset + 4, &Word, sizeof Word);
}

vcl::TBookmarkFlag TVantorDataset::GetBookmarkFlag(uint8_t* Buffer) {
  // The flag is the first byte of the flag word; SetBookmarkFlag leaves the from-end bit alone.
  return static_cast<vcl::TBookmarkFlag>(Buffer[FBookmarkOffset + 4]);
}

void TVantorDataset::SetBookmarkFlag(uint8_t* Buffer, vcl::TBookmarkFlag Value) {
  Buffer[FBookmarkOffset + 4] = static_cast<uint8_t>(Value);
}

int32_t TVantorDataset::CompareBookmarks(const vcl::TBookmark& Bookmark1, const vcl::TBookmark& Bookmark2) {
  // Two empty bookmarks are equal; an empty one sorts after any non-empty one.
  if (Bookmark1.empty() || Bookmark2.empty()) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    return Bookmark2.empty() ? -1 : 1;
  }
  // 2 means the two cannot be compared: the cursor is closed or a bookmark is too short.
  if (!IsCursorOpen() || Bookmark1.size() < 4 || Bookmark2.size() < 4) return 2;
  const int32_t Row1 = Load<int32_t>(Bookmark1.data()), Row2 = Load<int32_t>(Bookmark2.data());
  // Only the row numbers are compared; the flag words are not looked at.
  return Row1 == Row2 ? 0 : (Row1 < Row2 ? -1 : 1);
}

bool TVantorDataset::BookmarkValid(const vcl::TBookmark& Bookmark) {
  if (!IsCursorOpen()) return false;
  // The statement's position must be set again before the next access to the active record.
  CursorPosChanged();
  if (!vcl::TDataSet::BookmarkValid(Bookmark) || Bookmark.size() != kBookmarkSize) return false;
  // A row numbered from the end, or without exact counts, has no count to
  // be checked against (a filter does not change the statement's count).
  if ((Load<uint32_t>(Bookmark.data() + 4) & kFromEnd) != 0) return true;
  const int32_t Row = Load<int32_t>(Bookmark.data());
  // With exact counts and 10 rows, rows 0 to 9 are valid; without exact counts, any row of 0 or
  // more passes.
  return Row >= 0 && (!RowNumbersExact() || Row < FStatement->RecordCount());
}

// ---------------------------------------------------------------------------
// Field data

uint8_t* TVantorDataset::GetActiveRecBuf() {
  switch (State()) {
    case vcl::dsBrowse:
    // An empty dataset being browsed has no buffer, so reads report no data.
    case vcl::dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    case vcl::dsEdit:
    case vcl::dsInsert:
    case vcl::dsNewValue: return ActiveBuffer();
    case vcl::dsCalcFields: return CalcBuffer();
    case vcl::dsFilter: return FFilterBuffer;
    case vcl::dsOldValue: return GetOldRecord();
    default: return nullptr;
  }
}

bool TVantorDataset::GetFieldData(vcl::TField* Field, void* Buffer) {
  uint8_t* Record = GetActiveRecBuf();
  if (Record == nullptr) return false;
  const int32_t FieldNo = Field->FieldNo();
  if (FieldNo > 0) {
    TVantorFieldDefs* Defs = FStatement->FieldDefs();
    // A field number beyond the statement's definitions has no data.
    const TVantorFieldDef* Def = FieldNo <= Defs->Count() ? Defs->Items(FieldNo - 1) : nullptr;
    // For a NULL column the answer is false and Buffer is left untouched.
    if (Def == nullptr || FStatement->GetNullIndicator(Record + FIndicatorOffset, FieldNo - 1)) return false;
    // A null Buffer only asks whether there is a value.
    if (Buffer != nullptr) RecBufToField(Def, Record + Def->Offset, Buffer);
    return true;
  }
  const vcl::TDataSetState S = State();
  // Calc fields can be read only in these states; in filter, old-value and other states they
  // report no data.
  if (S != vcl::dsBrowse && S != vcl::dsEdit && S != vcl::dsInsert && S != vcl::dsCalcFields) return false;
  const uint8_t* Calc = Record + FStatement->RecordSize() + Field->Offset();
  // The first byte of the calc slot is the has-value marker that SetFieldData writes.
  if (Calc[0] == 0) return false;
  if (Buffer != nullptr) std::memcpy(Buffer, Calc + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void TVantorDataset::SetFieldData(vcl::TField* Field, const void* Buffer) {
  const vcl::TDataSetState S = State();
  if (!vcl::dsWriteModes.Contains(S)) vcl::DatabaseError(vcl::dbconsts::SNotEditing, this);
  uint8_t* Record = GetActiveRecBuf();
  if (Record == nullptr) return;
  const int32_t FieldNo = Field->FieldNo();
  if (FieldNo > 0) {
    // A data field cannot be set while calc fields are calculated.
    if (S == vcl::dsCalcFields) vcl::DatabaseError(vcl::dbconsts::SNotEditing, this);
    // A read-only field can still be set in the set-key and filter states.
    if (Field->ReadOnly() && S != vcl::dsSetKey && S != vcl::dsFilter)
      vcl::DatabaseErrorFmt(vcl::dbconsts::SFieldReadOnly, this, Field->DisplayName());
    Field->Validate(Buffer);
    TVantorFieldDefs* Defs = FStatement->FieldDefs();
    const TVantorFieldDef* Def = FieldNo <= Defs->Count() ? Defs->Items(FieldNo - 1) : nullptr;
    // A null Buffer marks the column NULL and leaves its row bytes unchanged.
    if (Buffer != nullptr && Def != nullptr) {
      FieldToRecBuf(Def, Record + Def->Offset, Buffer);
      FStatement->PutNullIndicator(Record + FIndicatorOffset, FieldNo - 1, false);
    } else if (Def != nullptr) {
      FStatement->PutNullIndicator(Record + FIndicatorOffset, FieldNo - 1, true);
    }
  } else {
    uint8_t* Calc = Record + FStatement->RecordSize() + Field->Offset();
    Calc[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(Calc + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  }
  // Field changes made while calculating, filtering or setting new values send no change event.
  if (S != vcl::dsCalcFields && S != vcl::dsFilter && S != vcl::dsNewValue)
    DataEvent(vcl::deFieldChange, reinterpret_cast<intptr_t>(Field));
}

int32_t TVantorDataset::Translate(const char* Src, char* Dest, bool ToOem) {
  const int32_t Result = vcl::TDataSet::Translate(Src, Dest, ToOem);
  // The session translates only when the framework's translation reported a positive result, over
  // strlen(Src) bytes of Src.
  if (Result > 0)
    if (TVantorSession* S = Session()) S->TranslateChar(Src, Dest, static_cast<int32_t>(std::strlen(Src)), ToOem);
  return Result;
}

// ---------------------------------------------------------------------------
// Blob cache

uint8_t* TVantorDataset::BlobSlot(uint8_t* Buffer, int32_t Index) const {
  // Each blob field has a 4-byte handle at its Offset index. 0 means nothing cached; any other
  // handle is a 1-based index into FBlobValues.
  return Buffer + FBlobCacheOffset + 4 * Index;
}

void TVantorDataset::ReleaseBlobSlot(uint32_t& Handle) {
  if (Handle == 0) return;
  // A handle past the end of FBlobValues (left over after InternalClose emptied it) is only reset,
  // not put on the free list.
  if (Handle <= FBlobValues.size()) {
    // Swapping with an empty string gives up the value's memory, not just its contents.
    std::string().swap(FBlobValues[Handle - 1]);
    FFreeBlobHandles.push_back(Handle);
  }
  Handle = 0;
}

std::string TVantorDataset::GetBlobData(vcl::TField* Field, uint8_t* Buffer) const {
  return BlobValue(Field, Buffer);
}

void TVantorDataset::SetBlobData(vcl::TField* Field, uint8_t* Buffer, const std::string& Value) {
  // The value is copied once and then moved into the cache.
  TakeBlobData(Field, Buffer, std::string(Value));
}

const std::string& TVantorDataset::BlobValue(vcl::TField* Field, uint8_t* Buffer) const {
  static const std::string Empty;
  // A null buffer or an offset outside the blob fields reads as the shared empty string.
  if (Buffer == nullptr || Field->Offset() < 0 || Field->Offset() >= BlobFieldCount()) return Empty;
  const uint32_t Handle = Load<uint32_t>(BlobSlot(Buffer, Field->Offset()));
  return Handle != 0 && Handle <= FBlobValues.size() ? FBlobValues[Handle - 1] : Empty;
}

void TVantorDataset::TakeBlobData(vcl::TField* Field, uint8_t* Buffer, std::string&& Value) {
  // Only the active record's cache is written; a value for any other buffer is dropped.
  if (Buffer == nullptr || Buffer != ActiveBuffer()) return;
  if (Field->Offset() < 0 || Field->Offset() >= BlobFieldCount()) return;
  uint8_t* Slot = BlobSlot(Buffer, Field->Offset());
  uint32_t Handle = Load<uint32_t>(Slot);
  // An empty value releases the slot, so the cache does not tell an empty value from none. Handles
  // are reused: with values for handles 1 and 2, releasing 1 puts it on the free list, and the
  // next new value takes handle 1 again.
  if (Value.empty()) {
    ReleaseBlobSlot(Handle);
  } else if (Handle != 0) {
    FBlobValues[Handle - 1] = std::move(Value);
  } else if (!FFreeBlobHandles.empty()) {
    Handle = FFreeBlobHandles.back();
    FFreeBlobHandles.pop_back();
    FBlobValues[Handle - 1] = std::move(Value);
  } else {
    FBlobValues.push_back(std::move(Value));
    Handle = static_cast<uint32_t>(FBlobValues.size());
  }
  Store(Slot, Handle);
}

void TVantorDataset::ClearBlobCache(uint8_t* Buffer) {
  // While caching is off the slots are left as they are; FreeRecordBuffer forces caching on to get
  // past this.
  if (!FBlobCaching || Buffer == nullptr) return;
  for (int32_t I = 0; I < BlobFieldCount(); ++I) {
    uint8_t* Slot = BlobSlot(Buffer, I);
    uint32_t Handle = Load<uint32_t>(Slot);
    if (Handle == 0) continue;
    ReleaseBlobSlot(Handle);
    // The released handle is now 0, marking the slot empty.
    Store(Slot, Handle);
  }
}

}  // namespace vdb

// TDataSet: opening and closing, the record-buffer ring and navigation.
#include "db/DB.DataSet.h"

#include <algorithm>
#include <atomic>

#include "db/DB.Consts.h"
#include "db/DB.DataLink.h"
#include "db/DB.DataSource.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "db/DB.h"

namespace vcl {

using namespace dbconsts;

namespace {
// A counter shared by all datasets, atomic so that datasets created on different threads still get
// distinct serials. It starts at 1, so a default bookmark (serial 0) matches no dataset.
std::atomic<uint64_t> NextSerial{1};
}  // namespace

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner),
      FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FFields(std::make_unique<TFields>(this)),
      FSerial(NextSerial++) {
  DBRegisterClasses();
}

TDataSet::~TDataSet() {
  Destroying();
  // A descendant has closed already; what is left of an open cursor can
  // only be forgotten here, as the overrides that own it are gone.
  FBuffers.clear();
  while (!FDataSources.empty()) RemoveDataSource(FDataSources.back());
  FFields->Clear();
}

// Opening and closing ---------------------------------------------------

void TDataSet::SetActive(bool Value) {
  // While streaming in, only the wish is recorded, and Loaded opens the dataset afterwards.
  if (ComponentState().Contains(csReading)) {
    FStreamedActive = Value;
    return;
  }
  // dsOpening counts as inactive here, so Open on a dataset in that state proceeds.
  if (Active() == Value) return;
  if (Value) {
    DoBeforeOpen();
    try {
      // When the open fails, BeforeOpen has fired but AfterOpen never does. The dataset is closed
      // again and the error goes on.
      OpenCursor(false);
    } catch (...) {
      CloseAfterFailedOpen();
      throw;
    }
    OpenCursorComplete();
  } else {
    // While being destroyed, the close events are skipped and only the state change and the cursor
    // close happen.
    const bool Destroying = ComponentState().Contains(csDestroying);
    if (!Destroying) DoBeforeClose();
    // The state goes inactive before the cursor closes, so data sources hear deUpdateState while
    // the buffers still exist.
    SetState(dsInactive);
    CloseCursor();
    if (!Destroying) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery)
    InternalInitFieldDefs();
  else
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Records whether the field list was empty before the descendant opened its cursor.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  // Buffers are sized from the linked data sources and filled only after the descendant has
  // opened.
  UpdateBufferCount();
  FBOF = true;
}

void TDataSet::OpenCursorComplete() {
  SetState(dsBrowse);
  DoAfterOpen();
  // AfterScroll fires only when the open produced a record.
  if (!IsEmpty()) DoAfterScroll();
}

// This runs inside a catch handler and must not throw. An error from CloseCursor is swallowed so
// that the original one propagates.
void TDataSet::CloseAfterFailedOpen() noexcept {
  FState = dsInactive;
  try {
    CloseCursor();
  } catch (...) {
    // The error that stopped the open is the one to report; closing gives
    // back what the open took as far as it can.
  }
  FBuffers.clear();
  FBufferCount = 0;
  ClearBuffers();
}

void TDataSet::CloseCursor() {
  // Buffers are freed before InternalClose runs, so FreeRecordBuffer is called while the
  // descendant's cursor is still open.
  FInternalOpenComplete = false;
  ClearBuffers();
  FreeBuffers();
  FBufferCount = 0;
  try {
    InternalClose();
  } catch (...) {
    // FDefaultFields is reset whether or not InternalClose raises.
    FDefaultFields = false;
    throw;
  }
  FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  // With an open cursor the definitions are read directly. Otherwise the cursor opens in info
  // mode, which runs only InternalInitFieldDefs, and is closed again. A close error during the
  // failure path is swallowed.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    OpenCursor(true);
  } catch (...) {
    try {
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
  CloseCursor();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  try {
    if (FStreamedActive) SetActive(true);
  } catch (...) {
    // Outside design time the open error propagates. While designing it goes to
    // InternalHandleException and loading goes on.
    if (!ComponentState().Contains(csDesigning)) throw;
    InternalHandleException();
  }
}

void TDataSet::SetState(TDataSetState Value) {
  // Setting the current state again does nothing, so Modified survives it. A real change clears
  // Modified and notifies the data sources.
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState Result = FState;
  FState = Value;
  // Raising the disable count keeps DataEvent from forwarding anything until RestoreState.
  ++FDisableCount;
  return Result;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  // An unmatched RestoreState cannot drive the count below zero.
  if (FDisableCount > 0) --FDisableCount;
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() {
  if (!Active()) return;
  if (ComponentState().Contains(csDesigning))
    Close();
  else
    DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // The data sources are notified first. Then edits are written with UpdateRecord and posted only
  // if something changed, otherwise cancelled.
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

// The ring --------------------------------------------------------------

uint8_t* TDataSet::AllocRecordBuffer() {
  // At least one byte even when GetRecordSize answers 0. The trailing () zero-fills it.
  return new uint8_t[static_cast<size_t>(std::max(GetRecordSize(), 1))]();
}

void TDataSet::FreeRecordBuffer(uint8_t*& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TDataSet::InitRecord(uint8_t* Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

uint8_t* TDataSet::ActiveBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)];
}

uint8_t* TDataSet::TempBuffer() const {
  // The spare is the first buffer without a record. When the ring is full, FRecordCount equals
  // FBufferCount, which is the extra slot.
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FRecordCount)];
}

uint8_t* TDataSet::Buffers(int32_t Index) const {
  // The index may reach the spare; anything beyond the allocated buffers raises.
  if (Index < 0 || static_cast<size_t>(Index) >= FBuffers.size()) DatabaseError(SRecordIndexError, this);
  return FBuffers[static_cast<size_t>(Index)];
}

void TDataSet::SetBufListSize(int32_t Value) {
  const size_t Size = static_cast<size_t>(Value);
  // Shrinking frees from the back and growing appends new buffers, so the buffers in front keep
  // their places and contents.
  while (FBuffers.size() > Size) {
    uint8_t* Buffer = FBuffers.back();
    FBuffers.pop_back();
    FreeRecordBuffer(Buffer);
  }
  FBuffers.reserve(Size);
  while (FBuffers.size() < Size) FBuffers.push_back(AllocRecordBuffer());
}

// Every buffer is popped even if freeing one throws, so the ring always ends empty.
void TDataSet::FreeBuffers() noexcept {
  while (!FBuffers.empty()) {
    uint8_t* Buffer = FBuffers.back();
    FBuffers.pop_back();
    try {
      FreeRecordBuffer(Buffer);
    } catch (...) {
    }
  }
}

// Moves one buffer pointer and shifts those between by one. For [a,b,c,d], MoveBuffer(0,3) gives
// [b,c,d,a] and MoveBuffer(3,0) gives [d,a,b,c].
void TDataSet::MoveBuffer(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  auto Cur = FBuffers.begin() + CurIndex;
  auto New = FBuffers.begin() + NewIndex;
  if (CurIndex < NewIndex)
    std::rotate(Cur, Cur + 1, New + 1);
  else
    std::rotate(New, Cur, Cur + 1);
}

void TDataSet::SetBufferCount(int32_t Value) {
  if (Value < 1) Value = 1;
  if (FBufferCount == Value) return;
  if (FBufferCount > Value && FRecordCount > 0) {
    // Keep the active record, and as many of the records before it as fit.
    const int32_t Delta = std::max(0, FActiveRecord - Value + 1);
    for (int32_t I = 0; I < Value && I + Delta < static_cast<int32_t>(FBuffers.size()); ++I)
      MoveBuffer(I + Delta, I);
    FActiveRecord -= Delta;
    if (FCurrentRecord != -1) {
      FCurrentRecord -= Delta;
      // A cursor buffer outside the kept range is forgotten.
      if (FCurrentRecord < 0 || FCurrentRecord >= Value) FCurrentRecord = -1;
    }
    FRecordCount = std::min(FRecordCount - Delta, Value);
    // The data links' first records move by the same Delta, but never below 0.
    for (TDataSource* DataSource : FDataSources)
      for (TDataLink* Link : DataSource->FDataLinks) Link->FFirstRecord = std::max(0, Link->FFirstRecord - Delta);
  }
  // One more than Value, for the spare.
  SetBufListSize(Value + 1);
  FBufferCount = Value;
  // The ring is filled forwards first. If room remains, it is filled backwards, and the links
  // shift by the number of records put in front.
  GetNextRecords();
  if (FRecordCount < FBufferCount) {
    const int32_t Delta = GetPriorRecords();
    for (TDataSource* DataSource : FDataSources)
      for (TDataLink* Link : DataSource->FDataLinks) Link->FFirstRecord += Delta;
  }
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The buffer count is the largest count any link asks for, and at least 1.
  int32_t Count = 1;
  for (TDataSource* DataSource : FDataSources)
    for (TDataLink* Link : DataSource->FDataLinks) Count = std::max(Count, Link->FBufferCount);
  SetBufferCount(Count);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

void TDataSet::SetCurrentRecord(int32_t Index) {
  if (FCurrentRecord == Index) return;
  uint8_t* Buffer = FBuffers[static_cast<size_t>(Index)];
  // Records are reached through their own data, and BOF or EOF markers by going to the ends. Other
  // flags only update FCurrentRecord.
  switch (GetBookmarkFlag(Buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(Buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode GetMode = gmNext;
  if (FRecordCount > 0) {
    // The descendant's cursor must stand on the last buffered record before reading the next one.
    SetCurrentRecord(FRecordCount - 1);
    // A record being inserted at the end of the ring has no row yet: the
    // cursor stands on the record it goes before, which comes next.
    if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfInserted)
      GetMode = gmCurrent;
  }
  // The new record is read into the spare. On failure the descendant's cursor may have moved, so
  // its position is forgotten.
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], GetMode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // For the first record the ring activates. With room, the spare simply becomes a record. In a
  // full ring the oldest buffer rotates to the end as the new record, and every record moves down
  // one index.
  if (FRecordCount == 0)
    ActivateBuffers();
  else if (FRecordCount < FBufferCount)
    ++FRecordCount;
  else
    MoveBuffer(0, FRecordCount);
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The spare goes to the front. In a full ring the old last record becomes the spare. With
    // room, the active index rises because every record moved up one.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

int32_t TDataSet::GetNextRecords() {
  int32_t Result = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++Result;
  return Result;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t Result = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++Result;
  return Result;
}

// Navigation ------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // ActivateBuffers cleared FBOF, so it is set again afterwards. Controls get deDataSetChange even
  // when reading fails.
  FBOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // The same for Last, which fills backwards and ends with FEOF set.
  FEOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t Distance) {
  CheckBrowseMode();
  int32_t Result = 0;
  DoBeforeScroll();
  // BeforeScroll has already fired here, but neither a scroll event nor AfterScroll follows.
  if ((Distance > 0 && FEOF) || (Distance < 0 && FBOF) || Distance == 0) return 0;
  FBOF = false;
  FEOF = false;
  // How far the ring's records moved within the buffers, for the links.
  int32_t ScrollCount = 0;
  try {
    while (Distance > 0) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else {
        // Only a full ring drops its first record on a read, moving every record up one index. For
        // a full ring of 3 with the active record at 2, Next leaves the active index at 2, now on
        // the new record, and ScrollCount at -1.
        const int32_t Shift = FRecordCount < FBufferCount ? 0 : 1;
        if (!GetNextRecord()) {
          FEOF = true;
          break;
        }
        ScrollCount -= Shift;
        // With room, the new record lands after the active one. In a full ring it is already at
        // the active index.
        if (FActiveRecord < FRecordCount - 1) ++FActiveRecord;
      }
      --Distance;
      ++Result;
    }
    while (Distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        // Mirrors the forward case. In a full ring the new record takes index 0 and the records
        // move down. With room, GetPriorRecord already raised FActiveRecord, and the decrement
        // brings it back to 0, onto the new record.
        const int32_t Shift = FRecordCount < FBufferCount ? 0 : 1;
        if (!GetPriorRecord()) {
          FBOF = true;
          break;
        }
        ScrollCount += Shift;
        if (FActiveRecord > 0) --FActiveRecord;
      }
      ++Distance;
      --Result;
    }
  } catch (...) {
    // The links hear the scroll event even when reading fails.
    DataEvent(deDataSetScroll, ScrollCount);
    throw;
  }
  DataEvent(deDataSetScroll, ScrollCount);
  DoAfterScroll();
  return Result;
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  // The descendant's cursor is put on the active record before it refreshes. Resync rebuilds the
  // ring afterwards, on success and on failure.
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    Resync({});
    throw;
  }
  Resync({});
  DoAfterRefresh();
}

void TDataSet::Resync(TResyncMode Mode) {
  if (FBuffers.empty()) return;
  uint8_t* Spare = FBuffers[static_cast<size_t>(FRecordCount)];
  // The exact mode forgets the cursor position, and raises if the current record cannot be read.
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(Spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(Spare, gmCurrent, false) != grOK && GetRecord(Spare, gmNext, false) != grOK &&
             GetRecord(Spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of records to read before the found one: the middle of the ring for rmCenter (2 of
  // 5 buffers), or else the old active index.
  int32_t Count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  // The record read into the spare becomes the only record and is the active one.
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (Count > 0 && GetPriorRecord()) --Count;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

bool TDataSet::GetCurrentRecord(uint8_t* /*Buffer*/) { return false; }

void TDataSet::SetRecNo(int32_t /*Value*/) {}

bool TDataSet::IsSequenced() { return true; }

// Bookmarks -------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  // Only a real record (bfCurrent) has a bookmark. Inserted records and BOF or EOF markers do not.
  return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  TBookmark Result;
  // An empty bookmark is answered when none is available or the descendant set no bookmark size.
  if (!BookmarkAvailable() || FBookmarkSize <= 0) return Result;
  Result.FData.resize(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), Result.FData.data());
  Result.FDataSetSerial = FSerial;
  return Result;
}

void TDataSet::CheckBookmark(const TBookmark& Bookmark) const {
  if (Bookmark.FDataSetSerial != FSerial || Bookmark.size() != static_cast<size_t>(FBookmarkSize))
    DatabaseError(SInvalidBookmark, this);
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  // An empty bookmark returns before any check or event.
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  CheckBookmark(Bookmark);
  DoBeforeScroll();
  // From the active record, so that a bookmark the descendant cannot reach
  // leaves the cursor where the buffers say it is.
  UpdateCursorPos();
  InternalGotoBookmark(Bookmark.data());
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

int32_t TDataSet::CompareBookmarks(const TBookmark& /*Bookmark1*/, const TBookmark& /*Bookmark2*/) { return 0; }

bool TDataSet::BookmarkValid(const TBookmark& Bookmark) {
  return !Bookmark.empty() && Bookmark.FDataSetSerial == FSerial &&
         Bookmark.size() == static_cast<size_t>(FBookmarkSize);
}

// Searching -------------------------------------------------------------

bool TDataSet::Locate(const std::string& /*KeyFields*/, const Variant& /*KeyValues*/, TLocateOptions /*Options*/) {
  DatabaseError(SCapabilityNotSupported, this);
}

Variant TDataSet::Lookup(const std::string& /*KeyFields*/, const Variant& /*KeyValues*/,
                         const std::string& /*ResultFields*/) {
  DatabaseError(SCapabilityNotSupported, this);
}

// Data sources and events -----------------------------------------------

bool TDataSet::IsLinkedTo(TDataSource* DataSource) {
  // The hop limit only guards against a chain made circular behind the
  // setters' backs.
  for (int32_t Hops = 0; DataSource != nullptr && Hops < 10000; ++Hops) {
    TDataSet* DataSet = DataSource->DataSet();
    if (DataSet == nullptr) return false;
    if (DataSet == this) return true;
    DataSource = DataSet->GetDataSource();
  }
  // Running out of hops with a source still in hand counts as linked.
  return DataSource != nullptr;
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
  FDataSources.push_back(DataSource);
  DataSource->FDataSet = this;
  // The buffer count is recomputed, since the new source's links may ask for more buffers.
  UpdateBufferCount();
  DataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  // The source is unlinked before it updates its state. During destruction the buffer count is
  // left alone.
  DataSource->FDataSet = nullptr;
  std::erase(FDataSources, DataSource);
  DataSource->UpdateState();
  if (!ComponentState().Contains(csDestroying)) UpdateBufferCount();
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the pending event.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  // On the last enable, a state change is reported first, then the pending event, but only if the
  // dataset was active before and is active now.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
  switch (Event) {
    case deFieldChange: {
      // For deFieldChange, Info carries the changed field.
      auto* Field = reinterpret_cast<TField*>(Info);
      if (Field != nullptr) {
        if (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc) SetModified(true);
        UpdateCalcFields(Field);
        if (Field->OnChange) Field->OnChange(Field);
      }
      break;
    }
    case dePropertyChange:
      FFieldDefs->SetUpdated(false);
      break;
    default:
      break;
  }
  if (FDisableCount == 0) {
    // A copy is iterated because handlers may add or remove sources. Each is checked as still
    // attached before it is notified.
    const std::vector<TDataSource*> Sources = FDataSources;
    for (TDataSource* DataSource : Sources)
      if (std::find(FDataSources.begin(), FDataSources.end(), DataSource) != FDataSources.end())
        DataSource->DataEvent(Event, Info);
  } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }

}  // namespace vcl

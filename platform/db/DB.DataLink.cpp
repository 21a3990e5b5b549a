/*
 * A data link follows its data source's dataset through DataEvent. State changes set Active and
 * Editing; scrolls and changes move the link's window of BufferCount records within the dataset's
 * record ring before reaching the virtual hooks. Record changes are passed on unless the link is
 * itself writing data back in UpdateData. The window's start, FFirstRecord, turns the dataset's
 * absolute buffer index into the link's ActiveRecord and bounds its RecordCount.
 */
#include "db/DB.DataLink.h"

#include <algorithm>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.DataSource.h"
#include "db/DB.Error.h"

namespace vcl {

using namespace dbconsts;

TDataLink::~TDataLink() {
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* ADataSource) {
  if (ADataSource == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (ADataSource != nullptr) ADataSource->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource == nullptr ? nullptr : FDataSource->DataSet(); }

void TDataLink::SetBufferCount(int32_t Value) {
  // Values below 1 become 1, so an active link always has room for at least one record.
  if (Value < 1) Value = 1;
  if (FBufferCount == Value) return;
  FBufferCount = Value;
  if (FActive) {
    // The window is clamped before and after the dataset resizes its ring, since the ring's size
    // sets the window's limits.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int32_t TDataLink::ActiveRecord() const {
  if (!FActive || FDataSource->State() == dsSetKey) return 0;
  return DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int32_t Value) {
  if (!FActive || FDataSource->State() == dsSetKey) return;
  if (Value < 0 || Value >= RecordCount()) DatabaseError(SRecordIndexError, DataSet());
  DataSet()->FActiveRecord = Value + FFirstRecord;
}

int32_t TDataLink::RecordCount() const {
  if (!FActive) return 0;
  if (FDataSource->State() == dsSetKey) return 1;
  // Example: 10 records in the ring, a window starting at 7 and a BufferCount of 5 give 3 visible
  // records.
  return std::clamp(DataSet()->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (FDataSource != nullptr) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    // FUpdating is reset on the error path too, or the link would keep ignoring every later record
    // change.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const TDataSetState State = FDataSource == nullptr ? dsInactive : FDataSource->State();
  SetActive(State != dsInactive);
  SetEditing(dsEditModes.Contains(State));
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value)
    UpdateRange();
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  const TDataSet* DS = DataSet();
  if (DS == nullptr) return;
  // The window holds the active record and lies within the ring.
  const int32_t Min = std::max(0, DS->FActiveRecord - FBufferCount + 1);
  // Example: active record 6, a ring of 10 buffers and a window of 4 let the window start anywhere
  // from 3 to 6.
  const int32_t Max = std::max(Min, std::min(DS->FActiveRecord, std::max(0, DS->FBufferCount - FBufferCount)));
  FFirstRecord = std::clamp(FFirstRecord, Min, Max);
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int32_t Count = 0;
      if (FDataSource->State() != dsSetKey) {
        const int32_t Active = DataSet()->FActiveRecord;
        // The ring's records moved by Info buffers; the window follows them,
        // then scrolls as far as needed to hold the active record.
        const int32_t First = FFirstRecord + static_cast<int32_t>(Info);
        const int32_t Last = First + FBufferCount - 1;
        // Example: a window of 4 starting at 2, Info 0 and active record 7 give Last 5 and Count
        // 2, so the window now starts at 4.
        if (Active > Last)
          Count = Active - Last;
        else if (Active < First)
          Count = Active - First;
        FFirstRecord = std::max(0, First + Count);
      }
      if (Event == deDataSetChange)
        DataSetChanged();
      else if (Event == deDataSetScroll)
        DataSetScrolled(Count);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(Info));
      break;
    default:
      break;
  }
}

}  // namespace vcl

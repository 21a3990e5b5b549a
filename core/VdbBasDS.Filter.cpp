// TVantorDataset: record filtering through OnFilterRecord and the
// framework's find steps. The textual filter is kept but not evaluated.
#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBase.Module.h"

namespace vdb {

void TVantorDataset::SetFiltered(bool Value) {
  if (!Active()) {
    vcl::TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) vcl::TDataSet::SetFiltered(Value);
  First();
}

void TVantorDataset::SetOnFilterRecord(const vcl::TFilterRecordEvent& Value) {
  if (!Active()) {
    vcl::TDataSet::SetOnFilterRecord(Value);
    return;
  }
  CheckBrowseMode();
  vcl::TDataSet::SetOnFilterRecord(Value);
  if (Filtered()) First();
}

bool TVantorDataset::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // GetRecord applies the filter, so each step lands on an accepted row.
  vcl::TGetResult Result;
  if (GoForward) {
    if (Restart) InternalFirst();
    Result = GetRecord(TempBuffer(), vcl::gmNext, true);
  } else {
    if (Restart) InternalLast();
    Result = GetRecord(TempBuffer(), vcl::gmPrior, true);
  }
  if (Result == vcl::grOK) {
    Resync({vcl::rmExact, vcl::rmCenter});
    SetFound(true);
  }
  if (Found()) DoAfterScroll();
  return Found();
}

}  // namespace vdb

// TVantorDataset as a detail: unbound parameters follow the master's
// current record, and the query runs again when that record changes.
#include "core/VdbBasDS.Dataset.h"

#include "db/DB.DataSource.h"
#include "db/DB.Field.h"

namespace vdb {

void TVantorDataset::SetParamsFromCursor() {
  vcl::TDataSet* Master = FDataLink->DataSet();
  if (Master == nullptr) return;
  Master->FieldDefs()->Update();
  for (int32_t I = 0; I < FParams->Count(); ++I) {
    TVantorParam* Param = FParams->GetParam(static_cast<uint16_t>(I));
    if (Param->Bound()) continue;
    Param->AssignField(Master->FieldByName(Param->Name()));
    // The master's values never count as the program's.
    Param->SetBound(false);
  }
}

void TVantorDataset::RefreshParams() {
  const vcl::TDataSet* Master = FDataLink->DataSet();
  if (Master == nullptr || !Master->Active() || Master->State() == vcl::dsSetKey) return;
  // Rows read anew must not land under a pending edit (the master may open
  // while the detail edits).
  if (State() != vcl::dsBrowse) CheckBrowseMode();
  // Controls hear of the new rows once, when they are all read.
  DisableControls();
  try {
    SetParamsFromCursor();
    bool Reopened = true;
    try {
      ReopenCursor();
    } catch (const std::exception&) {
      Reopened = false;
    }
    if (Reopened) {
      Check(FStatement->MoveToFirst());
      FAtEnd = false;
      CursorPosChanged();
      Resync({});
      // The rows are read from the first: the detail stands at its beginning.
      SetBof(true);
      DoAfterOpen();
      DoAfterScroll();
    } else {
      // The error, if it persists, comes from opening again.
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

}  // namespace vdb

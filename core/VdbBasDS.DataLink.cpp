/*
 * Passes the master's open, scroll and whole-record changes on to the detail dataset, but only
 * while the detail is open and not being destroyed.
 */
#include "core/VdbBasDS.DataLink.h"

#include "core/VdbBasDS.Dataset.h"

namespace vdb {

bool TVantorDataLink::DetailActive() const {
  return FDataset->Active() && !FDataset->ComponentState().Contains(vcl::csDestroying);
}

void TVantorDataLink::ActiveChanged() {
  if (DetailActive()) FDataset->RefreshParams();
}

void TVantorDataLink::CheckBrowseMode() {
  if (DetailActive()) FDataset->CheckBrowseMode();
}

void TVantorDataLink::RecordChanged(vcl::TField* Field) {
  if (Field == nullptr && DetailActive()) FDataset->RefreshParams();
}

}  // namespace vdb

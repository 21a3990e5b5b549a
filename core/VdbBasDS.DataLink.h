// TVantorDataLink: a dataset's link to its master data source. The master's
// record reaches the dataset's unbound parameters through it: the detail
// runs its query again whenever the master opens or moves to another record.
#pragma once

#include <string>

#include "db/DB.DataLink.h"

namespace vdb {

class TVantorDataset;

class TVantorDataLink : public vcl::TDataLink {
 public:
  explicit TVantorDataLink(TVantorDataset* ADataset) : FDataset(ADataset) {}
  std::string ClassName() const override { return "TVantorDataLink"; }
  TVantorDataset* Dataset() const { return FDataset; }

 protected:
  // The master opened or closed.
  void ActiveChanged() override;
  // The master is about to scroll or post: the detail's pending edit is
  // posted or cancelled first.
  void CheckBrowseMode() override;
  // Field is null when the master's whole record changed (another record,
  // Edit, Post); a single field's edit re-runs nothing.
  void RecordChanged(vcl::TField* Field) override;

 private:
  // Whether the detail is open and not going away.
  bool DetailActive() const;

  TVantorDataset* FDataset;  // the detail dataset; it owns this link
};

}  // namespace vdb

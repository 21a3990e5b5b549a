// TVantorDataLink: a dataset's link to its master data source. The master's
// record reaches the dataset's unbound parameters through it.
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

 private:
  TVantorDataset* FDataset;  // the detail dataset; it owns this link
};

}  // namespace vdb

// TAsaDataset: the shipped query component; it publishes the properties of
// the query dataset (registered on the palette page "VantorDB").
#pragma once

#include <string>

#include "asa/VdbAsaDS.CustomDataset.h"

namespace vdb {

class TAsaDataset : public TAsaCustomDataset {
 public:
  explicit TAsaDataset(vcl::TComponent* AOwner);
  std::string ClassName() const override { return "TAsaDataset"; }
};

// Registers TAsaDataset and TAsaStoredProc for form files and on the
// palette; idempotent.
void VdbAsaDSRegister();

}  // namespace vdb

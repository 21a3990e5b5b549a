// TAsaStoredProc: the shipped stored-procedure component; it publishes the
// properties of the stored-procedure dataset (registered on the palette
// page "VantorDB" with TAsaDataset).
#pragma once

#include <string>

#include "asa/VdbAsaDS.CustomStoredProc.h"

namespace vdb {

class TAsaStoredProc : public TAsaCustomStoredProc {
 public:
  explicit TAsaStoredProc(vcl::TComponent* AOwner);
  std::string ClassName() const override { return "TAsaStoredProc"; }
};

}  // namespace vdb

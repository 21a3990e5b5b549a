// The parameter editor of query datasets.
#pragma once

#include "core/design/VdbPrmEd.ParamsDlg.h"
#include "core/design/VdbPrmEd.ParamsProperty.h"

namespace vdb::VdbPrmEd {

// Registers TVantorParamsProperty for Params of TVantorCustomDataset (and
// declares that property to the designer); idempotent.
void Register();

}  // namespace vdb::VdbPrmEd

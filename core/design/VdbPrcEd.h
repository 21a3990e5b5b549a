// The parameter editor of stored-procedure datasets.
#pragma once

#include "core/design/VdbPrcEd.ProcParamsDlg.h"
#include "core/design/VdbPrcEd.ProcParamsProperty.h"

namespace vdb::VdbPrcEd {

// Registers TVantorProcParamsProperty for Params of TVantorCustomStoredProc
// (and declares that property to the designer); idempotent.
void Register();

}  // namespace vdb::VdbPrcEd

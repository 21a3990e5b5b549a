// Design-time editors of the SQL Anywhere components: the file dialogs of
// the session's library and database, the login verb of TAsaLogin and the
// procedure list of TAsaStoredProc.StoredProcName.
#pragma once

#include "asa/design/VdbAsaEd.LoginComponentEditor.h"
#include "asa/design/VdbAsaEd.StoredProcNameProperty.h"

namespace vdb::VdbAsaEd {

// Registers the editors with the designer's registry; idempotent.
void Register();

}  // namespace vdb::VdbAsaEd

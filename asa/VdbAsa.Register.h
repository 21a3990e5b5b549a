// Form-file registration of the SQL Anywhere components.
#pragma once

namespace vdb {

// Registers TAsaSession and TAsaSQL (and the frame's classes) for form-file streaming,
// and both on the palette page "VantorDB"; idempotent. Runs at start-up as well.
void VdbAsaRegisterClasses();

}  // namespace vdb

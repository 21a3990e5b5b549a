// Form-file registration of the dataset engine's abstract classes.
#pragma once

namespace vdb {

// Registers TVantorCustomDataset and TVantorCustomStoredProc (abstract,
// below TDataSet) so that concrete datasets registered below them are known
// as their descendants; idempotent.
void VdbBasDSRegisterClasses();

}  // namespace vdb

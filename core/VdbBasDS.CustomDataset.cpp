// TVantorCustomDataset: executing the query and the provider's command.
#include "core/VdbBasDS.CustomDataset.h"

#include <exception>

#include "core/VdbUtil.h"

namespace vdb {

// Flag 2 holds the session only while the statement runs. It is cleared on failure too, and
// clearing the last flag unprepares the statement unless an explicit Prepare's flag keeps it.
void TVantorCustomDataset::ExecSQL() {
  CheckInactive();
  SetDBFlag(2, true);
  try {
    CreateCursor(false);
  } catch (...) {
    SetDBFlag(2, false);
    throw;
  }
  SetDBFlag(2, false);
}

std::string TVantorCustomDataset::PSGetTableName() { return VdbGetTableNameFromSQL(FSQL->Text()); }

void TVantorCustomDataset::PSSetCommandText(const std::string& CommandText) {
  if (!CommandText.empty()) FSQL->SetText(CommandText);
}

}  // namespace vdb

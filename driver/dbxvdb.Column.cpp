/*
 * Copies the 16-bit null indicator without assuming alignment; -1 means null.
 */
#include "driver/dbxvdb.Column.h"

#include <cstring>

namespace vdb {

bool TSQLColumnVDB::IsNull() const {
  if (FIndicator == nullptr) return true;
  int16_t Indicator = 0;
  std::memcpy(&Indicator, FIndicator, sizeof Indicator);
  return Indicator == -1;
}

}  // namespace vdb

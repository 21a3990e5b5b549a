// Between the client library's date-time structure and the framework's.
#pragma once

#include "rtl/DateUtils.h"
#include "vdb_esql.h"

namespace vdb {

// Between the library's date-time structure and the framework's date-time.
// An invalid date part reads as the time alone; an invalid time part as 0.
vcl::TDateTime GetAsaTimeStamp(const SQLDATETIME& T);
// Without WithDate, a value on the epoch day 1899-12-30 leaves the date
// fields 0 (a pure time).
void PutAsaTimeStamp(bool WithDate, vcl::TDateTime Value, SQLDATETIME& T);

}  // namespace vdb

// The rows of a command's or a metadata request's cursor: the column
// descriptions read once, and each value of the current row as text, read
// into buffers sized from what the cursor reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbx/DriverLibrary.h"
#include "dbx/ISQLCursor.h"
#include "dbx/TRef.h"

namespace dbx {

struct TColumnInfo {
  std::string Name;
  uint16_t LogType = ltUnknown;
  uint16_t SubType = lstNone;
  uint32_t Length = 0;    // bytes a value takes in the cursor's buffer
  int16_t Precision = 0;
  int16_t Scale = 0;
};

class TCursor {
 public:
  // Library keeps the driver's code loaded for as long as the cursor lives.
  TCursor(std::shared_ptr<TDriverLibrary> Library, TRef<ISQLCursor> Cursor);
  ~TCursor();
  TCursor(const TCursor&) = delete;
  TCursor& operator=(const TCursor&) = delete;

  const std::vector<TColumnInfo>& Columns() const { return FColumns; }
  // Moves to the next row; false after the last one.
  bool Next();
  // The value of Column (counted from 1) in the current row as text;
  // nothing for NULL. Dates "yyyy-mm-dd", times "hh:nn:ss[.zzz]", time
  // stamps "yyyy-mm-dd hh:nn:ss[.zzz]", Booleans "true"/"false", bytes and
  // binary blobs in hexadecimal (variable bytes as long as stored).
  std::optional<std::string> Text(uint16_t Column);

  ISQLCursor* Interface() const { return FCursor.Get(); }

 private:
  void Check(SQLResult Code);

  std::shared_ptr<TDriverLibrary> FLibrary;
  TRef<ISQLCursor> FCursor;
  std::vector<TColumnInfo> FColumns;
  std::vector<uint8_t> FBuffer;  // one value; sized for the widest column
};

}  // namespace dbx

// The driver: the object a driver library's entry point hands out.
#pragma once

#include "dbx/IInterface.h"
#include "dbx/Types.h"

namespace dbx {

class ISQLConnection;

// Methods in the interface's order; a driver built apart from its consumer
// relies on it.
class ISQLDriver : public IInterface {
 public:
  // A new, unconnected connection with one reference for the caller.
  virtual SQLResult getSQLConnection(ISQLConnection*& Conn) noexcept = 0;
  virtual SQLResult SetOption(TSQLDriverOption Option, intptr_t Value) noexcept = 0;
  // Writes at most MaxLength bytes at Value; Length tells how many.
  virtual SQLResult GetOption(TSQLDriverOption Option, void* Value, int16_t MaxLength,
                              int16_t& Length) noexcept = 0;

 protected:
  ~ISQLDriver() = default;
};

// The signature of a driver library's exported entry point: VendorLib names
// the client library the driver loads (a file name, possibly with a
// directory), ResourceFile is the framework's and may be ignored.
using TGetDriverFunc = SQLResult (*)(const char* VendorLib, const char* ResourceFile, ISQLDriver** Driver);

}  // namespace dbx

// The driver object the entry point hands out: it remembers the client
// library to load and makes connections.
#pragma once

#include <string>

#include "dbx/ISQLDriver.h"
#include "dbx/TInterfacedObject.h"

namespace vdb {

class TSQLDriverVDB final : public dbx::TInterfacedObject<dbx::ISQLDriver> {
 public:
  explicit TSQLDriverVDB(const std::string& AVendorLib) : FVendorLib(AVendorLib) {}

  dbx::SQLResult getSQLConnection(dbx::ISQLConnection*& Conn) noexcept override;
  dbx::SQLResult SetOption(dbx::TSQLDriverOption Option, intptr_t Value) noexcept override;
  dbx::SQLResult GetOption(dbx::TSQLDriverOption Option, void* Value, int16_t MaxLength,
                           int16_t& Length) noexcept override;

  // The client library's file name as given, possibly with a directory.
  const std::string& VendorLib() const { return FVendorLib; }

 private:
  std::string FVendorLib;
};

}  // namespace vdb

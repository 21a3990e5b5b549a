/*
 * Creates connections for the driver, each handed out with one reference, and answers driver
 * options: only doRestrict is accepted, with its value ignored, and no option can be read.
 */
#include "driver/dbxvdb.Driver.h"

#include "driver/dbxvdb.Connection.h"

namespace vdb {

dbx::SQLResult TSQLDriverVDB::getSQLConnection(dbx::ISQLConnection*& Conn) noexcept {
  // Conn is null on every failure.
  Conn = nullptr;
  try {
    auto* Connection = new TSQLConnectionVDB(this);
    Connection->AddRef();
    Conn = Connection;
    return dbx::dbxSuccess;
  } catch (...) {
    // The driver has no error text to offer: the code says it all.
    return dbx::dbxNotCreated;
  }
}

dbx::SQLResult TSQLDriverVDB::SetOption(dbx::TSQLDriverOption Option, intptr_t Value) noexcept {
  (void)Value;
  return Option == dbx::doRestrict ? dbx::dbxSuccess : dbx::dbxNotSupported;
}

dbx::SQLResult TSQLDriverVDB::GetOption(dbx::TSQLDriverOption Option, void* Value, int16_t MaxLength,
                                        int16_t& Length) noexcept {
  (void)Option;
  (void)Value;
  (void)MaxLength;
  (void)Length;
  return dbx::dbxNotSupported;
}

}  // namespace vdb

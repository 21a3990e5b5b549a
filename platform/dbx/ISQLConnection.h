// A connection of a driver to one database.
#pragma once

#include "dbx/IInterface.h"
#include "dbx/Types.h"

namespace dbx {

class ISQLCommand;
class ISQLMetaData;

// Methods in the interface's order. A result of dbxDriverError has its text
// in getErrorMessage: ask getErrorMessageLen first, then pass a buffer of
// that length plus one.
class ISQLConnection : public IInterface {
 public:
  // ServerName is a database name or a connection string with "=".
  virtual SQLResult connect(const char* ServerName, const char* UserName, const char* Password) noexcept = 0;
  virtual SQLResult disconnect() noexcept = 0;
  virtual SQLResult getSQLCommand(ISQLCommand*& Command) noexcept = 0;
  virtual SQLResult getSQLMetaData(ISQLMetaData*& MetaData) noexcept = 0;
  virtual SQLResult SetOption(TSQLConnectionOption Option, intptr_t Value) noexcept = 0;
  virtual SQLResult GetOption(TSQLConnectionOption Option, void* Value, int16_t MaxLength,
                              int16_t& Length) noexcept = 0;
  // TranID identifies the framework's transaction descriptor.
  virtual SQLResult beginTransaction(uintptr_t TranID) noexcept = 0;
  virtual SQLResult commit(uintptr_t TranID) noexcept = 0;
  virtual SQLResult rollback(uintptr_t TranID) noexcept = 0;
  // Error must hold the length the last getErrorMessageLen reported plus one.
  virtual SQLResult getErrorMessage(char* Error) noexcept = 0;
  virtual SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept = 0;

 protected:
  ~ISQLConnection() = default;
};

}  // namespace dbx

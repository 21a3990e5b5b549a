// A connection of a loaded driver, with every failed call raised as
// EDbxError carrying the driver's text (for its own codes) or the
// interface's (for the reserved ones). Keeps its driver library loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbx/DriverLibrary.h"
#include "dbx/ISQLConnection.h"
#include "dbx/TRef.h"

namespace dbx {

class TConnection {
 public:
  explicit TConnection(std::shared_ptr<TDriverLibrary> Library);
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  void Connect(const std::string& ServerName, const std::string& UserName, const std::string& Password);
  void Disconnect();
  void StartTransaction();
  void Commit();
  void Rollback();

  void SetOption(TSQLConnectionOption Option, intptr_t Value);
  bool GetBoolOption(TSQLConnectionOption Option);
  int32_t GetIntOption(TSQLConnectionOption Option);
  void* GetPointerOption(TSQLConnectionOption Option);
  // A text option read into a buffer of MaxLength bytes.
  std::string GetTextOption(TSQLConnectionOption Option, int16_t MaxLength = 1024);

  // Raises EDbxError for a result other than dbxSuccess.
  void Check(SQLResult Code);

  ISQLConnection* Interface() const { return FConnection.Get(); }
  const std::shared_ptr<TDriverLibrary>& Library() const { return FLibrary; }

 private:
  // Reads a fixed-size option value; the driver must report that size.
  void GetFixedOption(TSQLConnectionOption Option, void* Value, int16_t Size);

  std::shared_ptr<TDriverLibrary> FLibrary;  // keeps the driver's code loaded
  TRef<ISQLConnection> FConnection;
};

}  // namespace dbx

/*
 * Forwards each connection call to the driver and passes its result through Check, which throws
 * EDbxError carrying the connection's own error text for driver codes. The option getters share
 * GetFixedOption, which asks for exactly the size of the C++ type they return. Text options are
 * read through a zero-filled buffer instead.
 */
#include "dbx/Connection.h"

#include <cstring>
#include <vector>

#include "dbx/EDbxError.h"
#include "dbx/ErrorText.h"

namespace dbx {

TConnection::TConnection(std::shared_ptr<TDriverLibrary> Library) : FLibrary(std::move(Library)) {
  // Code 0 marks a failure of the consumer library itself, not of the driver.
  if (!FLibrary || FLibrary->Driver() == nullptr) throw EDbxError("No driver to connect with", 0);
  const SQLResult Code = FLibrary->Driver()->getSQLConnection(FConnection.Out());
  // A success that leaves no connection counts as dbxNotCreated.
  if (Code != dbxSuccess || !FConnection) {
    FConnection.Reset();
    throw EDbxError(ResultText(Code == dbxSuccess ? dbxNotCreated : Code), Code);
  }
}

// The connection's code lives in the library: release it while it is loaded.
TConnection::~TConnection() { FConnection.Reset(); }

void TConnection::Check(SQLResult Code) { CheckResult(FConnection.Get(), Code); }

void TConnection::Connect(const std::string& ServerName, const std::string& UserName, const std::string& Password) {
  Check(FConnection->connect(ServerName.c_str(), UserName.c_str(), Password.c_str()));
}

void TConnection::Disconnect() { Check(FConnection->disconnect()); }

void TConnection::StartTransaction() { Check(FConnection->beginTransaction(0)); }

void TConnection::Commit() { Check(FConnection->commit(0)); }

void TConnection::Rollback() { Check(FConnection->rollback(0)); }

void TConnection::SetOption(TSQLConnectionOption Option, intptr_t Value) {
  Check(FConnection->SetOption(Option, Value));
}

void TConnection::GetFixedOption(TSQLConnectionOption Option, void* Value, int16_t Size) {
  // Length starts at Size, and whatever the driver returns in it is not used.
  int16_t Length = Size;
  Check(FConnection->GetOption(Option, Value, Size, Length));
}

bool TConnection::GetBoolOption(TSQLConnectionOption Option) {
  uint8_t Value = 0;
  GetFixedOption(Option, &Value, sizeof Value);
  return Value != 0;
}

int32_t TConnection::GetIntOption(TSQLConnectionOption Option) {
  int32_t Value = 0;
  GetFixedOption(Option, &Value, sizeof Value);
  return Value;
}

void* TConnection::GetPointerOption(TSQLConnectionOption Option) {
  void* Value = nullptr;
  GetFixedOption(Option, &Value, sizeof Value);
  return Value;
}

std::string TConnection::GetTextOption(TSQLConnectionOption Option, int16_t MaxLength) {
  // A MaxLength of 0 or less becomes 1, so the buffer has room for at least a terminator, and such
  // a call can yield at most an empty text.
  if (MaxLength < 1) MaxLength = 1;
  std::vector<char> Buffer(static_cast<size_t>(MaxLength), '\0');
  int16_t Length = 0;
  Check(FConnection->GetOption(Option, Buffer.data(), MaxLength, Length));
  // strnlen is bounded by the buffer, so a value that fills all MaxLength bytes without a
  // terminator is cut at the buffer's end.
  return std::string(Buffer.data(), ::strnlen(Buffer.data(), Buffer.size()));
}

}  // namespace dbx

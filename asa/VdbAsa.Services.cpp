// Error checking, transactions, options, connection information and the
// small services of a connected session.
#include <cstring>
#include <vector>

#include "asa/VdbAsa.Adapters.h"
#include "asa/VdbAsa.SqldaHolder.h"
#include "asa/VdbAsa.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

// Check zero-fills a buffer of this size and forces its last byte to zero, so a message keeps at
// most 511 characters.
constexpr int32_t kMessageBufferSize = 512;
// GetOption gives the library a length one below this, so the zeroed last byte always terminates
// the value.
constexpr uint16_t kOptionBufferSize = 31;
// GetConnectionInfo allocates one byte more than this and passes this as the length, so the result
// stays terminated even when the library fills it completely.
constexpr uint16_t kInfoBufferSize = 32767;
// GetProperty's buffer is one byte longer than the length it passes, for the same reason.
constexpr int32_t kPropertyBufferSize = 30;

// Points the only entry of Da at Length bytes of Data of Type.
void SetSingleEntry(SQLDA* Da, int16_t Type, uint16_t Length, void* Data) {
  // The caller must have allocated at least one entry; every caller here uses a one-entry holder.
  // Data is only pointed at, so it must outlive the library call.
  Da->sqld = 1;
  sqlvar& V = Da->sqlvar[0];
  V.sqltype = Type;
  V.sqllen = Length;
  V.sqldata = Data;
}

// The state field need not be terminated; strnlen caps it at five characters.
std::string SqlStateOf(const SQLCA& Ca) { return std::string(Ca.sqlstate, strnlen(Ca.sqlstate, 5)); }

}  // namespace

// ---------------------------------------------------------------------------
// Errors

bool TAsaSession::Check(bool RaiseError) {
  // Reads the outcome of the last library call made on the current SQLCA, so it must run right
  // after that call and before any other call on it.
  SQLCA* Ca = FCurrentSqlca;
  const int32_t Code = Ca->sqlcode;
  FLastErrorCode = Code;
  FLastError.clear();
  // Zero is success: the error state is cleared and nothing else happens.
  if (Code == 0) return true;

  char Buffer[kMessageBufferSize] = {};
  // The message entry point may be missing; the zeroed buffer then gives an empty message.
  if (FProcs.sqlerror_message != nullptr) FProcs.sqlerror_message(Ca, Buffer, kMessageBufferSize);
  Buffer[kMessageBufferSize - 1] = '\0';
  std::string Message(Buffer);
  if (!Message.empty()) TranslateChar(Message.data(), Message.data(), static_cast<int32_t>(Message.size()), false);
  const std::string SqlState = SqlStateOf(*Ca);

  // Positive codes are warnings: they are recorded but never fire OnError or raise, yet still
  // return false.
  if (Code > 0) {
    FLastError = vcl::Format("Warning: %s (%s)", Message, SqlState);
    return false;
  }
  FLastError = vcl::Format("Error %d: %s (%s)", Code, Message, SqlState);
  if (FOnError) FOnError(this);
  // After closing and firing the event, the error text and code are written again, so this error
  // is the one reported, now without the SQL state.
  if ((Code == SQLE_NOT_CONNECTED || Code == SQLE_CONNECTION_TERMINATED) && Connected()) {
    Close();
    if (FOnConnectionTerminated) FOnConnectionTerminated(this);
    FLastError = vcl::Format("Error %d: %s", Code, Message);
    FLastErrorCode = Code;
  }
  // Raises only after the handlers have run and the session has been closed.
  if (RaiseError) RaiseAsa(FLastError, Code);
  return false;
}

bool TAsaSession::CheckPopError(bool RaiseError) {
  FLastError = FPushedError;
  FLastErrorCode = FPushedErrorCode;
  // Only negative codes raise; a pushed warning returns false without raising.
  if (RaiseError && FLastErrorCode < 0) RaiseAsa(FLastError, FLastErrorCode);
  return FLastErrorCode == 0;
}

// ---------------------------------------------------------------------------
// Transactions and options

void TAsaSession::InternalCommit(bool RaiseError) {
  InternalNeedLibrary();
  CallCommit(FCurrentSqlca);
  // The outcome is not returned; with RaiseError false a failed commit shows only in FLastError.
  Check(RaiseError);
}

void TAsaSession::InternalRollback() {
  InternalNeedLibrary();
  CallRollback(FCurrentSqlca);
  Check(FWantExceptions);
}

bool TAsaSession::GetOption(const std::string& Name, std::string& Value) {
  // Cleared first, so every failing path leaves Value empty.
  Value.clear();
  InternalNeedLibrary();
  char Buffer[kOptionBufferSize] = {};
  TAsaSqldaHolder Da(*this, 1);
  SetSingleEntry(Da.get(), DT_STRING, kOptionBufferSize - 1, Buffer);
  CallGetOption(FCurrentSqlca, Name.c_str(), Da.get());
  if (!Check(FWantExceptions)) return false;
  Value.assign(Buffer, strnlen(Buffer, sizeof Buffer));
  return true;
}

bool TAsaSession::SetOption(const std::string& Name, const std::string& Value) {
  InternalNeedLibrary();
  std::vector<char> Buffer(Value.begin(), Value.end());
  Buffer.push_back('\0');
  // The length counts the terminator and must fit sqllen; "ON" gives 3. The check raises even when
  // FWantExceptions is false.
  if (Buffer.size() > 0xFFFF) RaiseAsa("Option value too long: " + Name, 0);
  TAsaSqldaHolder Da(*this, 1);
  SetSingleEntry(Da.get(), DT_STRING, static_cast<uint16_t>(Buffer.size()), Buffer.data());
  CallSetOption(FCurrentSqlca, Name.c_str(), Da.get());
  return Check(FWantExceptions);
}

void TAsaSession::SetTransIsolation(TAsaTransIsolation Value) {
  static const char* const Texts[] = {"", "0", "1", "2", "3"};
  // Texts is indexed by the enum's value, and atUnchanged is never sent. The field is stored even
  // while reading, when disconnected or when SetOption fails.
  if (!Reading() && Connected() && Value != atUnchanged) SetOption("isolation_level", Texts[Value]);
  FTransIsolation = Value;
}

void TAsaSession::SetWantRowCounts(bool Value) {
  if (!Reading() && Connected()) {
    const std::string Wanted = Value ? "ON" : "OFF";
    std::string Current;
    // The option is written only when it can be read and differs; a failed read leaves the server
    // unchanged while the field still changes.
    if (GetOption("row_counts", Current) && Current != Wanted) SetOption("row_counts", Wanted);
  }
  FWantRowCounts = Value;
}

void TAsaSession::SetAnsiUpdateConstraints(const std::string& Value) {
  if (Reading() || !Connected()) return;
  const bool SavedWantExceptions = FWantExceptions;
  // Both calls run without exceptions, so a failure only records FLastError. The catch restores
  // the flag when something still throws, such as SetOption's length check. Unlike the other
  // setters, nothing is stored.
  FWantExceptions = false;
  try {
    std::string Current;
    if (GetOption("ansi_update_constraints", Current) && Current != Value)
      SetOption("ansi_update_constraints", Value);
  } catch (...) {
    FWantExceptions = SavedWantExceptions;
    throw;
  }
  FWantExceptions = SavedWantExceptions;
}

// ---------------------------------------------------------------------------
// Information

bool TAsaSession::GetConnectionInfo(TAsaConnectionInfo Info, std::string& Value) {
  Value.clear();
  InternalNeedLibrary();
  std::vector<char> Buffer(kInfoBufferSize + 1, '\0');
  TAsaSqldaHolder Da(*this, 1);
  SetSingleEntry(Da.get(), DT_STRING, kInfoBufferSize, Buffer.data());
  // The library numbers its info items one above the enum. Value is set only when the call returns
  // 1, and Check(false) never raises.
  if (FProcs.db_connection_info(FCurrentSqlca, static_cast<int32_t>(Info) + 1, Da.get()) == 1)
    Value.assign(Buffer.data(), strnlen(Buffer.data(), kInfoBufferSize));
  return Check(false);
}

std::string TAsaSession::GetLibraryVersion() {
  std::string Value;
  GetConnectionInfo(ciEngineVersion, Value);
  return Value;
}

bool TAsaSession::GetProperty(TAsaPropertyType Prop, std::string& Value) {
  Value.clear();
  InternalNeedLibrary();
  // A missing optional entry gives false without touching the recorded error.
  if (FProcs.db_get_property == nullptr) return false;
  char Buffer[kPropertyBufferSize + 1] = {};
  FProcs.db_get_property(FCurrentSqlca, static_cast<int32_t>(Prop), Buffer, kPropertyBufferSize);
  if (!Check(FWantExceptions)) return false;
  Value.assign(Buffer, strnlen(Buffer, kPropertyBufferSize));
  return true;
}

bool TAsaSession::IsWorking() {
  InternalNeedLibrary();
  return FProcs.db_is_working(FCurrentSqlca) == 1;
}

bool TAsaSession::Stop() {
  // With nothing running it returns true and leaves the recorded error as it was.
  if (!IsWorking()) return true;
  FProcs.db_cancel_request(FCurrentSqlca);
  return Check(FWantExceptions);
}

void TAsaSession::CancelRequest() noexcept {
  if (Connected() && FProcs.db_cancel_request != nullptr) FProcs.db_cancel_request(FCurrentSqlca);
}

bool TAsaSession::TimeChange() {
  InternalNeedLibrary();
  if (FProcs.db_time_change == nullptr) return false;
  FProcs.db_time_change(FCurrentSqlca);
  return Check(FWantExceptions);
}

bool TAsaSession::NeedQuotes(const std::string& Identifier) {
  InternalNeedLibrary();
  FProcs.sql_needs_quotes(FCurrentSqlca, Identifier.c_str());
  Check(FWantExceptions);
  // The answer comes back as a code in the SQLCA; it is read from the code Check records, not from
  // the call's return.
  return FLastErrorCode == SQLE_NEEDS_QUOTES;
}

bool TAsaSession::Ping(const std::string& ConnectString) {
  InternalNeedLibrary();
  if (FProcs.db_string_ping_server != nullptr) {
    FProcs.db_string_ping_server(FCurrentSqlca, ConnectString.c_str(), 0);
  } else {
    std::string Name = ConnectString;
    // Fallback without the ping entry: vcl::Pos is 1-based, with 0 meaning not found. For
    // "UID=x;ENG=demo;DBN=d" it gives 7, substr(10) yields "demo;DBN=d", and cutting at ';' leaves
    // "demo". Without "ENG=" the whole string is the engine name.
    const size_t At = vcl::Pos("ENG=", vcl::UpperCase(ConnectString));
    if (At != 0) {
      Name = ConnectString.substr(At - 1 + 4);
      const size_t End = Name.find(';');
      if (End != std::string::npos) Name.erase(End);
    }
    FProcs.db_find_engine(FCurrentSqlca, Name.c_str());
  }
  return Check(FWantExceptions);
}

bool TAsaSession::LocateServers() {
  InternalNeedLibrary();
  // Nothing is called without the optional entry and a handler; the result is then false.
  if (FProcs.db_locate_servers == nullptr || !FOnLocateServers) return false;
  TAsaAdapter* Adapter = VdbAcquireAdapter(akLocate, this);
  bool Result = false;
  try {
    FProcs.db_locate_servers(FCurrentSqlca, VdbLocateFunction(Adapter), nullptr);
    Result = Check(FWantExceptions);
  } catch (...) {
    // The adapter is released on both the throwing and the normal path.
    VdbReleaseAdapter(Adapter);
    throw;
  }
  VdbReleaseAdapter(Adapter);
  return Result;
}

}  // namespace vdb

// Receives a connection's trace messages and hands each one's text to a
// handler. The trace record carries only a 32-bit client value, not a
// pointer, so each sink is found by a number of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dbx/ISQLConnection.h"

namespace dbx {

class TTraceSink {
 public:
  // Called in the thread of the traced call with the message text.
  using THandler = std::function<void(const std::string& Message)>;

  explicit TTraceSink(THandler Handler);
  // Messages arriving after this are dropped; detach the connections first
  // when they outlive the sink.
  ~TTraceSink();
  TTraceSink(const TTraceSink&) = delete;
  TTraceSink& operator=(const TTraceSink&) = delete;

  // Makes this sink the trace callback of Conn (options 9 and 12); answers
  // the driver's result code.
  SQLResult Attach(ISQLConnection* Conn);
  // Switches tracing of Conn off.
  static SQLResult Detach(ISQLConnection* Conn);

  int32_t ClientData() const { return FId; }
  // The callback every sink installs.
  static int32_t Callback(int32_t CallType, void* CBInfo);

 private:
  int32_t FId;
  THandler FHandler;
};

}  // namespace dbx

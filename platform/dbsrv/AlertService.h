// What the alert procedures ask of the place that keeps subscribers and
// waiting messages: the embedded engine's companion file (AlertStore), or
// tables of the network server's database (the network backend's own).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdbsrv {

class Connection;

// Answers of the alert procedures.
enum AlertCode : int32_t {
  alOk = 0,
  alInvalidHandle = -1,
  alCancelled = -2,
  alUnknownName = -3,
  alNoMessages = -4,
  alTimedOut = -5,
  alNoSubscribers = -6,
  alNoHandles = -7,
  alUnspecified = -10,
};

// A received message.
struct AlertMessage {
  std::string name;
  std::string text;
  int32_t param = 0;
};

class AlertService {
 public:
  // Most subscribers a database holds at once.
  static constexpr int kMaxSubscribers = 100000;

  virtual ~AlertService() = default;

  // A new subscriber for a ";"-separated list of message names (a user name
  // in the list receives the messages posted under that name). Answers the
  // handle (1 or more) or alUnknownName for an empty list, alNoHandles.
  virtual int32_t Subscribe(const Connection& conn, std::string_view subscription) = 0;
  // alOk or alInvalidHandle; waiting messages of the handle go with it.
  virtual int32_t Unsubscribe(int32_t handle) = 0;
  // Posts a message to every subscriber of its name: alOk, or
  // alNoSubscribers. The message is there for its receivers once the call
  // returns, whatever the caller's own transaction does later.
  virtual int32_t Send(std::string_view name, std::string_view text, int32_t param) = 0;
  // Removes the waiting messages of a name: alOk, or alNoMessages.
  virtual int32_t Clear(std::string_view name) = 0;
  // Releases the handle's waiting (or next) receive with alCancelled.
  virtual int32_t Stop(int32_t handle) = 0;
  // Waits for the handle's next message up to timeout (0: no limit, below 0:
  // no wait). Answers alOk with the message, alTimedOut, alCancelled,
  // alInvalidHandle. Throws ServerError -299 when conn's request is
  // cancelled, -308 when it is dropped.
  virtual int32_t Receive(Connection& conn, int32_t handle, std::chrono::milliseconds timeout,
                          AlertMessage& message) = 0;

  // Removes the subscribers a closed connection of this process left.
  virtual void ReleaseConnection(uint32_t connectionId) = 0;
};

// The names of a subscription, blanks around each removed, empty ones dropped.
std::vector<std::string_view> AlertNames(std::string_view subscription);

}  // namespace vdbsrv

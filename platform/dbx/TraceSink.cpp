/*
 * Keeps one process-wide map from a sink's number to its handler, guarded by one mutex, because
 * the trace record carries only a 32-bit client value. A sink registers under a fresh number when
 * built and unregisters when destroyed. Attach gives that number and the shared static Callback to
 * a connection. Callback then finds the handler by the record's ClientData.
 */
#include "dbx/TraceSink.h"

#include <cstring>
#include <map>
#include <mutex>

namespace dbx {

namespace {

struct TSinks {
  std::mutex Lock;
  std::map<int32_t, TTraceSink::THandler*> Handlers;
  int32_t LastId = 0;
};

TSinks& Sinks() {
  static TSinks S;
  return S;
}

}  // namespace

TTraceSink::TTraceSink(THandler Handler) : FHandler(std::move(Handler)) {
  TSinks& S = Sinks();
  std::lock_guard<std::mutex> Guard(S.Lock);
  do {
    // Numbers wrap from INT32_MAX back to 1 and skip any still in use, so zero and negatives are
    // never issued.
    S.LastId = S.LastId == INT32_MAX ? 1 : S.LastId + 1;
  } while (S.Handlers.count(S.LastId) != 0);
  FId = S.LastId;
  S.Handlers[FId] = &FHandler;
}

TTraceSink::~TTraceSink() {
  TSinks& S = Sinks();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Handlers.erase(FId);
}

SQLResult TTraceSink::Attach(ISQLConnection* Conn) {
  SQLResult Code = Conn->SetOption(coCallBackInfo, FId);
  if (Code == dbxSuccess) Code = Conn->SetOption(coCallBack, reinterpret_cast<intptr_t>(&TTraceSink::Callback));
  return Code;
}

SQLResult TTraceSink::Detach(ISQLConnection* Conn) { return Conn->SetOption(coCallBack, 0); }

int32_t TTraceSink::Callback(int32_t CallType, void* CBInfo) {
  if (CallType != cbTrace || CBInfo == nullptr) return 0;
  const auto* Desc = static_cast<const TSQLTraceDesc*>(CBInfo);
  try {
    const std::string Message(Desc->Message, ::strnlen(Desc->Message, sizeof Desc->Message));
    TSinks& S = Sinks();
    // Held during the handler, so that a sink is never destroyed under it.
    std::lock_guard<std::mutex> Guard(S.Lock);
    auto It = S.Handlers.find(Desc->ClientData);
    if (It != S.Handlers.end() && *It->second) (*It->second)(Message);
  } catch (...) {
    // A trace must never fail the traced call.
  }
  return 0;
}

}  // namespace dbx

// Callback adapters and the session's callback methods.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "asa/VdbAsa.Adapters.h"
#include "asa/VdbAsa.CallbackRecords.h"
#include "asa/VdbAsa.h"

namespace vdb {

// The thunks' way to the session's callback methods, which applications do
// not see.
struct TAsaCallbackAccess {
  // The slot's stored method picks the handler. Any value other than rmStart or rmWait goes to
  // FinishCall, so rmFinish and any unexpected value both land there.
  static void Request(TAsaSession* S, uint8_t Method, TAsaCallbackRecord& Rec) {
    switch (Method) {
      case rmStart: S->StartCall(Rec); break;
      case rmWait: S->WaitCall(Rec); break;
      default: S->FinishCall(Rec); break;
    }
  }
  static void Message(TAsaSession* S, TAsaMessageRecord& Rec) { S->ServerMessageCall(Rec); }
  static void Dropped(TAsaSession* S, TAsaDroppedRecord& Rec) { S->ConnDroppedCall(Rec); }
  static void Debug(TAsaSession* S, TAsaDebugRecord& Rec) { S->DebugMessageCall(Rec); }
  static void Locate(TAsaSession* S, TAsaLocateRecord& Rec) { S->LocateServerCall(Rec); }
};

// One slot of a table: the session and method a fixed function reaches.
struct TAsaAdapter {
  // Thunks read only this field and Method, never InUse. TakeFree stores Method before Session,
  // both with release, so a thunk that acquires a non-null Session also sees that slot's Method.
  std::atomic<TAsaSession*> Session{nullptr};  // null while free
  std::atomic<uint8_t> Method{rmStart};        // TAsaRequestMethod for akRequest
  TAsaAdapterKind Kind = akRequest;
  // Set and cleared only while PoolMutex is held, by TakeFree and VdbReleaseAdapter.
  bool InUse = false;                          // guarded by the pools' mutex
  void* Function = nullptr;                    // the slot's plain function
};

namespace {

// A request callback can come three times per connection, the others once.
constexpr size_t kRequestSlots = 192;
// Three request callbacks per connection across 192 request slots give 64 connections, which
// matches the 64 slots of each other kind.
constexpr size_t kOtherSlots = 64;

template <TAsaAdapterKind K>
constexpr size_t SlotCount() {
  return K == akRequest ? kRequestSlots : kOtherSlots;
}

template <TAsaAdapterKind K>
struct TTable {
  // One fixed array per kind. Kind and Function keep their defaults until InitTables runs on the
  // first acquire.
  static inline std::array<TAsaAdapter, SlotCount<K>()> Slots;
};

// The mutex is a function-local static, so it is constructed on first use whatever the order of
// static initialisation.
std::mutex& PoolMutex() {
  static std::mutex M;
  return M;
}

// The callbacks arrive from C: nothing may escape them.
template <class Body>
void Guarded(TAsaSession* Session, Body&& F) noexcept {
  // The callers are C code and this function is noexcept, so an exception that escaped would end
  // the program. A throw from the handler goes to VdbApplicationHandleException, and a throw from
  // that is dropped.
  try {
    F();
  } catch (...) {
    try {
      VdbApplicationHandleException(Session);
    } catch (...) {
    }
  }
}

template <size_t I>
void RequestThunk(SQLCA* Ca) {
  TAsaAdapter& A = TTable<akRequest>::Slots[I];
  TAsaSession* S = A.Session.load(std::memory_order_acquire);
  // A slot already released, or never taken, leaves Session null, so a late call from the library
  // does nothing.
  if (S == nullptr) return;
  TAsaCallbackRecord Rec{Ca};
  const uint8_t Method = A.Method.load(std::memory_order_acquire);
  Guarded(S, [&] { TAsaCallbackAccess::Request(S, Method, Rec); });
}

template <size_t I>
void MessageThunk(SQLCA* Ca, uint8_t Type, int32_t Code, uint16_t Length, const char* Msg) {
  TAsaSession* S = TTable<akMessage>::Slots[I].Session.load(std::memory_order_acquire);
  if (S == nullptr) return;
  // The library's 8-bit type is widened to int16_t, and Length and Msg pass through unchecked.
  TAsaMessageRecord Rec{Ca, static_cast<int16_t>(Type), Code, Length, Msg};
  Guarded(S, [&] { TAsaCallbackAccess::Message(S, Rec); });
}

template <size_t I>
void DroppedThunk(SQLCA* Ca, const char* Name) {
  TAsaSession* S = TTable<akDropped>::Slots[I].Session.load(std::memory_order_acquire);
  if (S == nullptr) return;
  TAsaDroppedRecord Rec{Ca, Name};
  Guarded(S, [&] { TAsaCallbackAccess::Dropped(S, Rec); });
}

template <size_t I>
void DebugThunk(SQLCA* Ca, const char* Text) {
  TAsaSession* S = TTable<akDebug>::Slots[I].Session.load(std::memory_order_acquire);
  if (S == nullptr) return;
  TAsaDebugRecord Rec{Ca, Text};
  Guarded(S, [&] { TAsaCallbackAccess::Debug(S, Rec); });
}

template <size_t I>
int32_t LocateThunk(SQLCA* Ca, const a_server_address* Server, void* User) {
  TAsaSession* S = TTable<akLocate>::Slots[I].Session.load(std::memory_order_acquire);
  if (S == nullptr) return 0;
  // Result starts at 1, which continues with the next server. The handler may lower it to 0.
  TAsaLocateRecord Rec{Ca, Server, User, 1};
  bool Failed = true;
  Guarded(S, [&] {
    TAsaCallbackAccess::Locate(S, Rec);
    Failed = false;
  });
  // Failed stays true when the handler threw, because Guarded caught the exception before the
  // assignment. The search then stops with 0.
  return Failed ? 0 : Rec.Result;
}

template <TAsaAdapterKind K, size_t I>
void* ThunkOf() {
  // Only the branch for K is instantiated. The final return of null is reached only for a kind
  // none of the branches names.
  if constexpr (K == akRequest) return reinterpret_cast<void*>(&RequestThunk<I>);
  if constexpr (K == akMessage) return reinterpret_cast<void*>(&MessageThunk<I>);
  if constexpr (K == akDropped) return reinterpret_cast<void*>(&DroppedThunk<I>);
  if constexpr (K == akDebug) return reinterpret_cast<void*>(&DebugThunk<I>);
  if constexpr (K == akLocate) return reinterpret_cast<void*>(&LocateThunk<I>);
  return nullptr;
}

template <TAsaAdapterKind K, size_t... I>
void InitTable(std::index_sequence<I...>) {
  // The fold sets Kind and Function for every index of the sequence. For akRequest that is 192
  // distinct functions, RequestThunk<0> through RequestThunk<191>.
  auto& Slots = TTable<K>::Slots;
  ((Slots[I].Kind = K, Slots[I].Function = ThunkOf<K, I>()), ...);
}

// Fills the tables' functions once; called under the pools' mutex.
void InitTables() {
  // Done is a plain bool. It is correct only because every caller holds PoolMutex.
  static bool Done = false;
  if (Done) return;
  InitTable<akRequest>(std::make_index_sequence<kRequestSlots>());
  InitTable<akMessage>(std::make_index_sequence<kOtherSlots>());
  InitTable<akDropped>(std::make_index_sequence<kOtherSlots>());
  InitTable<akDebug>(std::make_index_sequence<kOtherSlots>());
  InitTable<akLocate>(std::make_index_sequence<kOtherSlots>());
  Done = true;
}

// The scan is linear and takes the lowest free slot. It returns null when all slots are taken.
// Method is stored for every kind, but only RequestThunk reads it.
template <TAsaAdapterKind K>
TAsaAdapter* TakeFree(TAsaSession* Session, TAsaRequestMethod Method) {
  for (TAsaAdapter& A : TTable<K>::Slots) {
    if (A.InUse) continue;
    A.InUse = true;
    A.Method.store(Method, std::memory_order_release);
    A.Session.store(Session, std::memory_order_release);
    return &A;
  }
  return nullptr;
}

template <TAsaAdapterKind K>
int32_t CountInUse() {
  return static_cast<int32_t>(
      std::count_if(TTable<K>::Slots.begin(), TTable<K>::Slots.end(), [](const TAsaAdapter& A) { return A.InUse; }));
}

}  // namespace

TAsaAdapter* VdbAcquireAdapter(TAsaAdapterKind Kind, TAsaSession* Session, TAsaRequestMethod Method) {
  TAsaAdapter* Result = nullptr;
  {
    std::lock_guard<std::mutex> Lock(PoolMutex());
    InitTables();
    switch (Kind) {
      case akRequest: Result = TakeFree<akRequest>(Session, Method); break;
      case akMessage: Result = TakeFree<akMessage>(Session, Method); break;
      case akDropped: Result = TakeFree<akDropped>(Session, Method); break;
      case akDebug: Result = TakeFree<akDebug>(Session, Method); break;
      case akLocate: Result = TakeFree<akLocate>(Session, Method); break;
    }
  }
  // The lock's block has ended by now, so the exception is thrown without the mutex held.
  if (Result == nullptr) throw EAsaException("No free callback adapter: too many sessions with server callbacks", 0);
  return Result;
}

// A null adapter is ignored. Session is cleared before InUse, so a slot that is free again never
// still points at the old session.
void VdbReleaseAdapter(TAsaAdapter* Adapter) noexcept {
  if (Adapter == nullptr) return;
  std::lock_guard<std::mutex> Lock(PoolMutex());
  Adapter->Session.store(nullptr, std::memory_order_release);
  Adapter->InUse = false;
}

// The function is returned whatever the slot's kind. VdbLocateFunction, by contrast, returns it
// only for akLocate slots.
db_any_callback_fn VdbAdapterFunction(const TAsaAdapter* Adapter) {
  return Adapter != nullptr ? reinterpret_cast<db_any_callback_fn>(Adapter->Function) : nullptr;
}

db_locate_callback_fn VdbLocateFunction(const TAsaAdapter* Adapter) {
  return Adapter != nullptr && Adapter->Kind == akLocate ? reinterpret_cast<db_locate_callback_fn>(Adapter->Function)
                                                         : nullptr;
}

// The switch covers every kind. The trailing 0 is for values outside the enum.
int32_t VdbAdaptersInUse(TAsaAdapterKind Kind) {
  std::lock_guard<std::mutex> Lock(PoolMutex());
  switch (Kind) {
    case akRequest: return CountInUse<akRequest>();
    case akMessage: return CountInUse<akMessage>();
    case akDropped: return CountInUse<akDropped>();
    case akDebug: return CountInUse<akDebug>();
    case akLocate: return CountInUse<akLocate>();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Registration for one connection

void TAsaSession::RegisterDebugCallback() {
  if (Designing() || !FOnDebugMessage) return;
  TAsaAdapter* A = VdbAcquireAdapter(akDebug, this);
  // The entry is stored before registering, so ReleaseCallbacks also frees this slot. If
  // VdbAcquireAdapter throws, nothing is stored or registered.
  FCallbacks.push_back({DB_CALLBACK_DEBUG_MESSAGE, A});
  FProcs.db_register_a_callback(&FSqlca, DB_CALLBACK_DEBUG_MESSAGE, VdbAdapterFunction(A));
}

void TAsaSession::RegisterEventCallbacks() {
  if (Designing()) return;
  struct TWanted {
    bool Assigned;
    int32_t Index;
    TAsaAdapterKind Kind;
    TAsaRequestMethod Method;
  };
  // The three request events each take their own request slot with their own method. A connection
  // with all of them assigned uses three of the 192.
  const TWanted Wanted[] = {
      {static_cast<bool>(FOnServerStart), DB_CALLBACK_START, akRequest, rmStart},
      {static_cast<bool>(FOnServerFinish), DB_CALLBACK_FINISH, akRequest, rmFinish},
      {static_cast<bool>(FOnServerWait), DB_CALLBACK_WAIT, akRequest, rmWait},
      {static_cast<bool>(FOnServerMessage), DB_CALLBACK_MESSAGE, akMessage, rmStart},
      {static_cast<bool>(FOnConnectionDropped), DB_CALLBACK_CONN_DROPPED, akDropped, rmStart},
  };
  for (const TWanted& W : Wanted) {
    if (!W.Assigned) continue;
    // If an acquire throws partway through, the earlier entries stay registered and in FCallbacks
    // for ReleaseCallbacks to undo.
    TAsaAdapter* A = VdbAcquireAdapter(W.Kind, this, W.Method);
    FCallbacks.push_back({W.Index, A});
    FProcs.db_register_a_callback(&FSqlca, W.Index, VdbAdapterFunction(A));
  }
}

void TAsaSession::ReleaseCallbacks() noexcept {
  // Unregister in the reverse order of registration, then free the slots.
  for (auto It = FCallbacks.rbegin(); It != FCallbacks.rend(); ++It) {
    // With the library's procedures not loaded there is nothing to unregister, and only the slots
    // are freed.
    if (FProcs.db_register_a_callback != nullptr) {
      try {
        // Any throw here is swallowed, because the method is noexcept.
        FProcs.db_register_a_callback(&FSqlca, It->Index, nullptr);
      } catch (...) {
      }
    }
    // The function is unregistered before its slot is freed, so the slot is not reused while still
    // registered for this connection.
    VdbReleaseAdapter(It->Adapter);
  }
  FCallbacks.clear();
}

// ---------------------------------------------------------------------------
// Callback methods

void TAsaSession::StartCall(TAsaCallbackRecord& Rec) {
  (void)Rec;
  // During destruction no event reaches the application.
  if (!BeingDestroyed() && FOnServerStart) FOnServerStart(this);
}

void TAsaSession::FinishCall(TAsaCallbackRecord& Rec) {
  (void)Rec;
  if (!BeingDestroyed() && FOnServerFinish) FOnServerFinish(this);
}

void TAsaSession::ConnDroppedCall(TAsaDroppedRecord& Rec) {
  (void)Rec;
  if (!BeingDestroyed() && FOnConnectionDropped) FOnConnectionDropped(this);
}

void TAsaSession::WaitCall(TAsaCallbackRecord& Rec) {
  if (BeingDestroyed() || !FOnServerWait) return;
  bool AbortRequest = false;
  FOnServerWait(this, AbortRequest);
  // The cancel goes to the SQLCA the library called back with, not necessarily FSqlca.
  if (AbortRequest) FProcs.db_cancel_request(Rec.Sqlca);
}

void TAsaSession::ServerMessageCall(TAsaMessageRecord& Rec) {
  if (BeingDestroyed() || !FOnServerMessage) return;
  std::string Text;
  if (Rec.Text != nullptr) {
    // The text ends at the first NUL or after Length bytes, capped at 32766. For example, Length
    // 10 holding "abc" followed by a NUL gives "abc".
    const size_t Max = std::min<size_t>(Rec.Length, 32766);
    Text.assign(Rec.Text, strnlen(Rec.Text, Max));
  }
  // The text is translated in place, with the same buffer as source and target.
  if (!Text.empty()) TranslateChar(Text.data(), Text.data(), static_cast<int32_t>(Text.size()), false);
  // Message types not listed below reach the handler as smtUnknown.
  TServerMessageType Type = smtUnknown;
  switch (Rec.MessageType) {
    case MESSAGE_TYPE_INFO: Type = smtInfo; break;
    case MESSAGE_TYPE_WARNING: Type = smtWarning; break;
    case MESSAGE_TYPE_ACTION: Type = smtAction; break;
    case MESSAGE_TYPE_STATUS: Type = smtStatus; break;
    default: break;
  }
  FOnServerMessage(this, Type, Rec.Code, Text);
}

void TAsaSession::DebugMessageCall(TAsaDebugRecord& Rec) {
  if (BeingDestroyed() || !FOnDebugMessage || Rec.Text == nullptr) return;
  // The text is split at each run of CR and LF, so "a\r\n\r\nb" gives two calls, one with "a" and
  // one with "b".
  const char* P = Rec.Text;
  for (;;) {
    const char* Break = std::strpbrk(P, "\r\n");
    if (Break == nullptr) break;
    FOnDebugMessage(this, std::string(P, Break));
    P = Break;
    while (*P == '\r' || *P == '\n') ++P;
  }
  // Text after the last break, or text with no break at all, gets its own call.
  if (*P != '\0') FOnDebugMessage(this, std::string(P));
}

void TAsaSession::LocateServerCall(TAsaLocateRecord& Rec) {
  // With no handler or no server address, 0 stops the search.
  if (BeingDestroyed() || !FOnLocateServers || Rec.Server == nullptr) {
    Rec.Result = 0;
    return;
  }
  bool AbortLocate = false;
  const a_server_address& S = *Rec.Server;
  // The name and address are read only up to their array sizes, so a field without a terminating
  // NUL still ends within its array.
  FOnLocateServers(this, std::string(S.name, strnlen(S.name, sizeof S.name)),
                   std::string(S.address, strnlen(S.address, sizeof S.address)), static_cast<int32_t>(S.port_type),
                   AbortLocate);
  // Only an abort changes the result. Otherwise it keeps the 1 that LocateThunk set.
  if (AbortLocate) Rec.Result = 0;
}

}  // namespace vdb

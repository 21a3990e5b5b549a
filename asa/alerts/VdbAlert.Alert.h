// TAsaAlert: subscribes to server alert messages and delivers them to the
// main thread as OnReceive; posts and clears messages on the application's
// session.
//
// Threads: every operation and every event runs in the main thread. The
// worker (TAsaAlertThread) uses only the private session; what it hands
// over is read while it waits inside Synchronize.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "asa/VdbAsa.h"
#include "rtl/Threads.h"

namespace vdb {

class TAsaAlertThread;

enum TSubscriptionType : uint8_t { mtByNames, mtByUserID, mtByUserIDAndNames };

using TReceiveEvent = std::function<void(vcl::TObject* Sender, const std::string& MsgName, const std::string& Msg,
                                         int32_t MsgParam)>;
using TTimeoutEvent = std::function<void(vcl::TObject* Sender, bool& Continue)>;

class TAsaAlert : public vcl::TComponent {
 public:
  explicit TAsaAlert(vcl::TComponent* AOwner);
  // Ends a running worker without the application's session and waits for
  // it; never raises.
  ~TAsaAlert() override;
  std::string ClassName() const override { return "TAsaAlert"; }

  // Opens the private connection and starts the worker; nothing while
  // waiting. Waits first for a worker that is still ending.
  void Start();
  // Asks the worker to end, releases its waiting receive and waits until its
  // loop ended; nothing while not waiting. From an event handler of the
  // worker it returns at once, and the worker ends after the handler.
  void Stop();
  bool IsWaiting() const;
  // True once the running worker holds its subscription: from then on every
  // message posted for it arrives.
  bool Subscribed() const;
  // The subscription text of the running worker; empty while not waiting.
  std::string SubscribingFor() const;
  // Post and clear messages on the application's session.
  void Send(const std::string& MsgName, const std::string& Msg, int32_t MsgParam);
  void Clear(const std::string& MsgName);
  // The message of an alert code in Text; raises EAsaAlertException with it
  // when Raise is set and the code is not -4. Other codes give no text.
  void Check(int32_t Code, bool Raise, std::string& Text) const;

  // Published properties; subscription and timeout are read at Start.
  const std::string& MessageNames() const { return FMessageNames; }
  void SetMessageNames(const std::string& Value) { FMessageNames = Value; }
  TSubscriptionType SubscriptionType() const { return FSubscriptionType; }
  void SetSubscriptionType(TSubscriptionType Value) { FSubscriptionType = Value; }
  TAsaSession* Session() const;
  void SetSession(TAsaSession* Value);
  vcl::TComponent* GetSessionObject() const { return Session(); }
  void SetSessionObject(vcl::TComponent* Value);
  int32_t Timeout() const { return FTimeout; }
  void SetTimeout(int32_t Value) { FTimeout = Value; }

  const TReceiveEvent& OnReceive() const { return FOnReceive; }
  void SetOnReceive(TReceiveEvent Value) { FOnReceive = std::move(Value); }
  const vcl::TNotifyEvent& OnStopped() const { return FOnStopped; }
  void SetOnStopped(vcl::TNotifyEvent Value) { FOnStopped = std::move(Value); }
  const TTimeoutEvent& OnTimeout() const { return FOnTimeout; }
  void SetOnTimeout(TTimeoutEvent Value) { FOnTimeout = std::move(Value); }

 protected:
  friend class TAsaAlertThread;

  // The owner prefix ("DBA.") of a procedure, looked up on SQL with the name
  // bound; empty when it has none or the lookup fails. Runs on SQL only, in
  // the thread that uses SQL.
  static std::string GetProcCreator(const std::string& ProcName, TAsaSQL& SQL);
  // Runs Text ("?=call %s<ProcName>(...)", the owner prefix in place of %s)
  // with the input values; Result is the return value. False when the call
  // failed (a statement that raises raises instead).
  static bool CallProc(TAsaSQL& SQL, const char* Text, const std::string& ProcName, const TVantorValues& Values,
                       int32_t& Result);
  // The worker's end handler, in the main thread.
  void ThreadDone(vcl::TObject* Sender);

 private:
  bool BeingDestroyed() const { return ComponentState().Contains(vcl::csDestroying); }
  // The subscription text for the current properties and private session.
  std::string SubscriptionText() const;
  // Major version of the application's server; 0 when unknown.
  int32_t EngineMajorVersion();
  // Cancels the worker connection's running request; any thread, no state
  // of the session touched. A cancel between two requests is lost, so the
  // waits repeat it.
  void CancelWorkerRequest() noexcept;
  // Waits until Event is signalled, serving the main thread's queue
  // meanwhile (the worker may wait in Synchronize); with Cancelling, cancels
  // the worker's request again at every turn.
  void WaitServing(vcl::TEvent& Event, bool Cancelling) noexcept;
  // Waits for the previous worker to be gone (its end handler ran and it
  // freed itself); raises when that cannot happen because it waits for the
  // event handler this call comes from.
  void AwaitPreviousWorker();

  TAsaAlertThread* FThread = nullptr;               // the running worker; it frees itself
  std::unique_ptr<vcl::TEvent> FEvent;              // signalled when the worker's loop ended
  std::unique_ptr<vcl::TEvent> FWorkerGone;         // signalled when the worker freed itself
  std::atomic<bool> FWorkerReceiving{false};        // the worker waits in its receive, which a stop may cancel
  std::unique_ptr<TAsaSession> FAlertSession;       // the worker's private connection, quiet
  std::unique_ptr<TAsaSQL> FSQL;                    // on the application's session, raises; holds Session
  std::string FMessageNames;
  TSubscriptionType FSubscriptionType = mtByNames;
  int32_t FTimeout = 0;
  TReceiveEvent FOnReceive;
  vcl::TNotifyEvent FOnStopped;
  TTimeoutEvent FOnTimeout;
};

}  // namespace vdb

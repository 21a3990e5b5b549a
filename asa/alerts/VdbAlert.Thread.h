// TAsaAlertThread: the alert component's worker. It subscribes once on the
// private session and waits for messages in a loop, handing each received
// message and each timed-out wait to the main thread; it frees itself when
// its loop has ended and the component's end handler ran.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "asa/VdbAsa.h"
#include "rtl/Threads.h"

namespace vdb {

class TAsaAlert;

class TAsaAlertThread : public vcl::TThread {
 public:
  // Created suspended: the component records it before it runs. The
  // subscription text and the timeout are read by the component at Start,
  // so that the worker reads no property the main thread may be changing.
  TAsaAlertThread(TAsaAlert* Alert, TAsaSession* Session, std::string Subscription, int32_t Timeout);
  ~TAsaAlertThread() override;
  std::string ClassName() const override { return "TAsaAlertThread"; }

  bool IsWaiting() const { return !Terminated(); }
  int32_t Handle() const { return FHandle.load(); }
  bool InSync() const { return FInSync.load(); }
  // True while one of this worker's events runs in the main thread.
  bool InHandler() const { return FInHandler; }
  // Read in the main thread after the loop ended.
  const std::string& ErrorText() const { return FErrorText; }
  int32_t ErrorCode() const { return FErrorCode; }

 protected:
  void Execute() override;
  // For a negative code: the error that ends the loop; the component's text
  // for the code unless TextGiven.
  void CheckToTerminate(const std::string& Text, int32_t Code, bool TextGiven);
  // Runs Method in the main thread and waits, with FInSync set meanwhile.
  void Synchronize(const vcl::TThreadMethod& Method);
  void DoReceive();
  void DoTimeout();

 private:
  friend class TAsaAlert;  // takes the statement back in its end handler

  TAsaAlert* FAlert;                   // the component; outlives the worker
  std::unique_ptr<TAsaSQL> FSQL;       // on the private session, quiet; freed by the end handler
  std::string FSubscription;           // the subscription text
  int32_t FTimeout;                    // passed to every receive
  std::atomic<int32_t> FHandle{0};     // the subscriber handle; read by Stop
  std::string FMsgName;                // the last message, read in DoReceive
  std::string FMsg;
  int32_t FMsgParam = 0;
  std::string FErrorText;              // the error that ended the loop
  int32_t FErrorCode = 0;
  std::atomic<bool> FInSync{false};    // waiting inside Synchronize
  bool FInHandler = false;             // main thread only: DoReceive or DoTimeout runs
};

}  // namespace vdb

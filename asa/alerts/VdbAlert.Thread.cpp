#include "asa/alerts/VdbAlert.Thread.h"

#include <utility>

#include "asa/alerts/VdbAlert.Alert.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

constexpr char kSubscribe[] = "?=call %svp_alert_subscribe(?)";
constexpr char kReceive[] = "?=call %svp_alert_receive(?,?,?,?,?)";
constexpr char kUnsubscribe[] = "?=call %svp_alert_unsubscribe(?)";

constexpr int32_t kTimedOut = -5;
constexpr int32_t kUnsubscribeAttempts = 3;

std::string OutText(TAsaSQL& SQL, const char* Name) {
  vcl::Variant Value = SQL.GetOutVar(vcl::Variant(Name));
  return vcl::VarIsNull(Value) ? std::string() : Value.AsString();
}

// Sets a flag for as long as it lives, also when an exception passes.
template <class Flag>
class TFlagScope {
 public:
  explicit TFlagScope(Flag& F) : FFlag(F) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  Flag& FFlag;
};

}  // namespace

TAsaAlertThread::TAsaAlertThread(TAsaAlert* Alert, TAsaSession* Session, std::string Subscription, int32_t Timeout)
    : vcl::TThread(true),
      FAlert(Alert),
      FSQL(std::make_unique<TAsaSQL>(nullptr)),
      FSubscription(std::move(Subscription)),
      FTimeout(Timeout) {
  FSQL->SetSession(Session);
  FSQL->SetWantExceptions(false);
  SetFreeOnTerminate(true);
}

TAsaAlertThread::~TAsaAlertThread() = default;

void TAsaAlertThread::CheckToTerminate(const std::string& Text, int32_t Code, bool TextGiven) {
  if (Code >= 0) return;
  std::string Message = Text;
  if (!TextGiven) FAlert->Check(Code, false, Message);
  FErrorText = std::move(Message);
  FErrorCode = Code;
  Terminate();
}

void TAsaAlertThread::Synchronize(const vcl::TThreadMethod& Method) {
  TFlagScope<std::atomic<bool>> InSync(FInSync);
  vcl::TThread::Synchronize(Method);
}

void TAsaAlertThread::DoReceive() {
  TFlagScope<bool> InHandler(FInHandler);
  if (const TReceiveEvent& Handler = FAlert->OnReceive()) Handler(FAlert, FMsgName, FMsg, FMsgParam);
}

void TAsaAlertThread::DoTimeout() {
  TFlagScope<bool> InHandler(FInHandler);
  bool Continue = true;
  if (const TTimeoutEvent& Handler = FAlert->OnTimeout()) Handler(FAlert, Continue);
  if (!Continue) Terminate();
}

void TAsaAlertThread::Execute() {
  FInSync = false;
  FErrorCode = 0;
  FHandle = 0;
  TAsaSQL& SQL = *FSQL;
  try {
    int32_t Result = 0;
    bool Subscribed = false;
    if (TAsaAlert::CallProc(SQL, kSubscribe, "vp_alert_subscribe", {vcl::Variant(FSubscription)}, Result)) {
      FHandle = Result;
      Subscribed = Result >= 0;
      CheckToTerminate(std::string(), Result, false);
    } else {
      CheckToTerminate(SQL.LastError(), SQL.LastErrorCode(), true);
    }

    while (!Terminated()) {
      // A cancel that lands between two requests is lost: the stop request
      // must be seen right before the receive that would wait.
      const std::string Text = vcl::Format(kReceive, {TAsaAlert::GetProcCreator("vp_alert_receive", SQL)});
      if (Terminated()) break;
      bool Answered = false;
      {
        TFlagScope<std::atomic<bool>> Receiving(FAlert->FWorkerReceiving);
        Answered = SQL.Execute(Text, {vcl::Variant(FHandle.load()), vcl::Variant(FTimeout)});
      }
      if (!Answered) {
        CheckToTerminate(SQL.LastError(), SQL.LastErrorCode(), true);
        break;
      }
      vcl::Variant Code = SQL.GetOutVar(vcl::Variant("vp_alert_receive"));
      Result = vcl::VarIsNull(Code) ? 0 : Code.AsInteger();
      if (Result == 0) {
        FMsgName = OutText(SQL, "msg_name");
        FMsg = OutText(SQL, "msg");
        vcl::Variant Param = SQL.GetOutVar(vcl::Variant("msg_param"));
        FMsgParam = vcl::VarIsNull(Param) ? 0 : Param.AsInteger();
        Synchronize([this] { DoReceive(); });
      } else if (Result == kTimedOut) {
        Synchronize([this] { DoTimeout(); });
      } else {
        CheckToTerminate(std::string(), Result, false);
      }
    }

    // A subscription left behind would take messages for nobody, and senders
    // would be told they reached a subscriber. Stop cancels only the waiting
    // receive, but a cancel sent just as the receive ended can still land on
    // this request: it is then made again.
    for (int32_t Attempt = 0; Subscribed && Attempt < kUnsubscribeAttempts; ++Attempt)
      if (TAsaAlert::CallProc(SQL, kUnsubscribe, "vp_alert_unsubscribe", {vcl::Variant(FHandle.load())}, Result)) break;
  } catch (...) {
    // Reading an output or an event handler failed: the loop ends unreported.
    Terminate();
  }
  FAlert->FEvent->SetEvent();
}

}  // namespace vdb

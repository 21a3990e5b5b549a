#include "asa/alerts/VdbAlert.Alert.h"

#include <chrono>
#include <exception>
#include <utility>

#include "asa/alerts/VdbAlert.Exception.h"
#include "asa/alerts/VdbAlert.Thread.h"
#include "asa/alerts/VdbAlert.h"
#include "core/VdbUtil.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

constexpr char kSend[] = "?=call %svp_alert_send(?,?,?)";
constexpr char kClear[] = "?=call %svp_alert_clear(?)";
constexpr char kStop[] = "?=call %svp_alert_stop(?)";
// The name is bound, never pasted into the text.
constexpr char kCreatorQuery[] =
    "select user_name from sys.sysprocedure, sys.sysuserperms where creator=user_id and proc_name=?";

// From inside an event of a worker that is ending, that worker cannot end
// before the handler returns, so a new one cannot wait for it.
constexpr char kStartInEvent[] =
    "Cannot start receiving while the previous receiver is ending; start again from OnStopped";

// How long a wait serves the main thread's queue before it looks at its
// event again (and cancels the worker's request again).
constexpr uint32_t kServeMs = 10;

struct TAlertCodeText {
  int32_t Code;
  const char* Text;
};
constexpr TAlertCodeText kAlertCodes[] = {
    {-1, "Invalid subscriber handle specified"},
    {-2, "Operation was cancelled"},
    {-3, "The message-name is unknown"},
    {-4, "No messages are waiting"},
    {-5, "The operation timed out"},
    {-6, "No subscribers registered for this message"},
    {-7, "No subscriber handles available"},
    {-9, "External functions not properly installed"},
    {-10, "Unspecified error"},
};

// Codes a stop produces: the loop ends without a report.
bool StopCode(int32_t Code) { return Code == -302 || Code == -299 || Code == -2; }

}  // namespace

TAsaAlert::TAsaAlert(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner),
      FEvent(std::make_unique<vcl::TEvent>(true, false)),
      FWorkerGone(std::make_unique<vcl::TEvent>(true, true)),
      FAlertSession(std::make_unique<TAsaSession>(nullptr)),
      FSQL(std::make_unique<TAsaSQL>(nullptr)) {
  VdbAlert::Register();
  FAlertSession->SetWantExceptions(false);
  FSQL->SetWantExceptions(true);
}

TAsaAlert::~TAsaAlert() {
  Destroying();
  if (FThread != nullptr) {
    FThread->Terminate();
    CancelWorkerRequest();
    // Freed from its own event handler the worker cannot end first; nothing
    // here can wait for it then.
    if (!FThread->InHandler()) WaitServing(*FWorkerGone, true);
  }
  FSQL.reset();
  FAlertSession.reset();
}

TAsaSession* TAsaAlert::Session() const { return dynamic_cast<TAsaSession*>(FSQL->GetSessionObject()); }

void TAsaAlert::SetSession(TAsaSession* Value) {
  if (Value != Session()) FSQL->SetSession(Value);
}

void TAsaAlert::SetSessionObject(vcl::TComponent* Value) {
  auto* S = dynamic_cast<TAsaSession*>(Value);
  if (Value != nullptr && S == nullptr) throw EVantorException("Session must be a TAsaSession", 0);
  SetSession(S);
}

bool TAsaAlert::IsWaiting() const { return FThread != nullptr && FThread->IsWaiting(); }

bool TAsaAlert::Subscribed() const { return IsWaiting() && FThread->Handle() > 0; }

std::string TAsaAlert::SubscriptionText() const {
  switch (FSubscriptionType) {
    case mtByUserID:
      return vcl::Trim(FAlertSession->LoginUser());
    case mtByUserIDAndNames:
      return vcl::Trim(FAlertSession->LoginUser() + ";" + FMessageNames);
    case mtByNames:
    default:
      return FMessageNames;
  }
}

std::string TAsaAlert::SubscribingFor() const { return IsWaiting() ? SubscriptionText() : std::string(); }

void TAsaAlert::Check(int32_t Code, bool Raise, std::string& Text) const {
  Text.clear();
  for (const TAlertCodeText& E : kAlertCodes) {
    if (E.Code != Code) continue;
    if (Raise && Code != -4) throw EAsaAlertException(E.Text, Code);
    Text = E.Text;
    return;
  }
}

std::string TAsaAlert::GetProcCreator(const std::string& ProcName, TAsaSQL& SQL) {
  std::string Prefix;
  try {
    if (SQL.OpenRead(kCreatorQuery, {vcl::Variant(ProcName)})) Prefix = SQL.GetFieldValue(0).AsString() + ".";
    if (SQL.Active()) SQL.Close();
  } catch (...) {
    // Without the owner the call goes by the bare name.
    Prefix.clear();
  }
  return Prefix;
}

bool TAsaAlert::CallProc(TAsaSQL& SQL, const char* Text, const std::string& ProcName, const TVantorValues& Values,
                         int32_t& Result) {
  Result = 0;
  if (!SQL.Execute(vcl::Format(Text, {GetProcCreator(ProcName, SQL)}), Values)) return false;
  vcl::Variant Value = SQL.GetOutVar(vcl::Variant(ProcName));
  Result = vcl::VarIsNull(Value) ? 0 : Value.AsInteger();
  return true;
}

void TAsaAlert::Send(const std::string& MsgName, const std::string& Msg, int32_t MsgParam) {
  int32_t Code = 0;
  CallProc(*FSQL, kSend, "vp_alert_send", {vcl::Variant(MsgName), vcl::Variant(Msg), vcl::Variant(MsgParam)}, Code);
  std::string Text;
  Check(Code, true, Text);
}

void TAsaAlert::Clear(const std::string& MsgName) {
  int32_t Code = 0;
  CallProc(*FSQL, kClear, "vp_alert_clear", {vcl::Variant(MsgName)}, Code);
  std::string Text;
  Check(Code, true, Text);
}

// Only the waiting receive is cancelled: a cancel that reached the worker's
// unsubscribe would leave its subscription behind. The callers repeat it
// until the worker ends, so one that comes before the receive starts waiting
// is made again.
void TAsaAlert::CancelWorkerRequest() noexcept {
  if (FWorkerReceiving.load()) FAlertSession->CancelRequest();
}

void TAsaAlert::WaitServing(vcl::TEvent& Event, bool Cancelling) noexcept {
  const bool OnMain = vcl::GetCurrentThreadId() == vcl::MainThreadID();
  while (Event.WaitFor(0) != vcl::wrSignaled) {
    if (OnMain) {
      try {
        vcl::CheckSynchronize(kServeMs);
      } catch (...) {
        // Only raised off the main thread, which OnMain rules out.
      }
    } else {
      Event.WaitFor(kServeMs);
    }
    if (Cancelling) CancelWorkerRequest();
  }
}

void TAsaAlert::AwaitPreviousWorker() {
  if (FWorkerGone->WaitFor(0) == vcl::wrSignaled) return;
  if (FThread != nullptr && FThread->InHandler()) throw EVantorException(kStartInEvent, 0);
  WaitServing(*FWorkerGone, true);
}

int32_t TAsaAlert::EngineMajorVersion() {
  std::string Version;
  if (!Session()->GetConnectionInfo(ciEngineVersion, Version)) return 0;
  return vcl::StrToIntDef(vcl::Trim(VdbExtractField(Version, '.', 1)), 0);
}

void TAsaAlert::Start() {
  if (IsWaiting()) return;
  AwaitPreviousWorker();
  FAlertSession->Close();
  TAsaSession* S = Session();
  if (S == nullptr) throw EVantorException(VDB_ERR_SESS_NIL, 0);
  FAlertSession->SetClientParams(S->ClientParams());
  FAlertSession->SetLibraryFile(S->LibraryFile());
  FAlertSession->SetLibraryPath(S->LibraryPath());
  FAlertSession->SetLoginDatabase(S->LoginDatabase());
  FAlertSession->SetLoginEngineName(S->LoginEngineName());
  FAlertSession->SetLoginPassword(S->LoginPassword());
  FAlertSession->SetLoginUser(S->LoginUser());
  FAlertSession->SetServerParams(S->ServerParams());
  FAlertSession->SetServerType(S->ServerType());
  FAlertSession->Open();

  // Reset here rather than by the worker, so that a Stop right after Start
  // never sees the previous loop's signal.
  FEvent->ResetEvent();
  FWorkerGone->ResetEvent();
  auto* T = new TAsaAlertThread(this, FAlertSession.get(), SubscriptionText(), FTimeout);
  T->OnTerminate = [this](vcl::TObject* Sender) { ThreadDone(Sender); };
  FThread = T;
  try {
    T->Start();
  } catch (...) {
    FThread = nullptr;
    delete T;
    FWorkerGone->SetEvent();
    FAlertSession->Close();
    throw;
  }
}

void TAsaAlert::Stop() {
  if (!IsWaiting()) return;
  if (Session() == nullptr) throw EVantorException(VDB_ERR_SESS_NIL, 0);
  const int32_t Major = EngineMajorVersion();
  TAsaAlertThread* T = FThread;
  T->Terminate();
  vcl::TThread::Yield();

  // Servers before version 7 cannot cancel a waiting receive: the stop call
  // releases it through this connection. Its error is raised after the
  // worker ended, so that the worker never outlives a failed Stop.
  std::exception_ptr StopError;
  bool Released = false;
  if (Major >= 1 && Major <= 6) {
    try {
      int32_t Code = 0;
      Released = CallProc(*FSQL, kStop, "vp_alert_stop", {vcl::Variant(T->Handle())}, Code);
    } catch (...) {
      StopError = std::current_exception();
    }
  }
  if (!Released) CancelWorkerRequest();
  // From the worker's own event handler: it ends once the handler returned.
  if (!T->InHandler()) WaitServing(*FEvent, !Released);
  if (StopError) std::rethrow_exception(StopError);
}

void TAsaAlert::ThreadDone(vcl::TObject* Sender) {
  if (Sender == nullptr || Sender != FThread) return;
  TAsaAlertThread* T = FThread;
  const int32_t Code = T->ErrorCode();
  const std::string Text = T->ErrorText();
  // The worker blocks in Synchronize while this runs: its statement goes
  // here, and from now on it touches nothing of this component.
  T->FSQL.reset();
  FThread = nullptr;
  if (BeingDestroyed()) {
    FWorkerGone->SetEvent();
    return;
  }
  try {
    FAlertSession->Close();
  } catch (...) {
    VdbApplicationHandleException(this);
  }
  FWorkerGone->SetEvent();

  try {
    if (FOnStopped) FOnStopped(this);
  } catch (...) {
    VdbApplicationHandleException(this);
  }
  if (Code < 0 && !StopCode(Code)) {
    try {
      throw EAsaAlertException(Text, Code);
    } catch (...) {
      VdbApplicationHandleException(this);
    }
  }
}

}  // namespace vdb

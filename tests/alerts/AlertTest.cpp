// TAsaAlert against the real client library and server, on both backends:
// delivery on the main thread, timeouts, errors and their texts, and the ways a worker ends
// (Stop on old and new servers, from a handler, while the worker waits for
// the main thread, destruction, many cycles) without a hang.
#include "AlertFixture.h"

#include <cstdio>
#include <unistd.h>

#include "rtl/Palette.h"
#include "rtl/Threads.h"

namespace alerttest {
namespace {

using namespace std::chrono_literals;

struct TReceived {
  std::string Name;
  std::string Msg;
  int32_t Param;
  bool OnMainThread;
};

// Records every message a component delivers.
void Record(vdb::TAsaAlert& A, std::vector<TReceived>& Into) {
  A.SetOnReceive([&Into](vcl::TObject*, const std::string& Name, const std::string& Msg, int32_t Param) {
    Into.push_back({Name, Msg, Param, vcl::GetCurrentThreadId() == vcl::MainThreadID()});
  });
}

TEST_P(AlertTest, DeliversEachMessageOnceOnTheMainThreadBetweenTwoComponents) {
  TWatchdog Dog(60s, "delivery");
  auto Receiver = NewAlert("news; weather");
  std::vector<TReceived> Got;
  Record(*Receiver, Got);
  Receiver->Start();
  EXPECT_TRUE(Receiver->IsWaiting());
  EXPECT_EQ("news; weather", Receiver->SubscribingFor());
  ASSERT_TRUE(PumpUntil([&] { return Receiver->Subscribed(); }));
  EXPECT_EQ(1, Subscribers());

  // The sender posts on a session of its own.
  auto Other = NewSession("dblib7.dll");
  Other->Open();
  auto Sender = NewAlert("", Other.get());
  Sender->Send("news", "it's; out", 7);
  Sender->Send("WEATHER", "rain", -1);
  Sender->Send("news", "", 0);
  ASSERT_TRUE(PumpUntil([&] { return Got.size() >= 3; }));
  // Nothing arrives twice: the server holds no message and a later one comes next.
  EXPECT_EQ(0, WaitingMessages());
  Sender->Send("weather", "last", 9);
  ASSERT_TRUE(PumpUntil([&] { return Got.size() >= 4; }));
  ASSERT_EQ(4u, Got.size());
  EXPECT_EQ("news", Got[0].Name);
  EXPECT_EQ("it's; out", Got[0].Msg);
  EXPECT_EQ(7, Got[0].Param);
  EXPECT_EQ("WEATHER", Got[1].Name);
  EXPECT_EQ(-1, Got[1].Param);
  EXPECT_EQ("", Got[2].Msg);
  EXPECT_EQ("last", Got[3].Msg);
  for (const TReceived& R : Got) EXPECT_TRUE(R.OnMainThread);

  bool Stopped = false;
  Receiver->SetOnStopped([&](vcl::TObject* S) { Stopped = S == Receiver.get(); });
  Receiver->Stop();
  EXPECT_FALSE(Receiver->IsWaiting());
  EXPECT_EQ("", Receiver->SubscribingFor());
  ASSERT_TRUE(PumpUntil([&] { return Stopped; }));
  EXPECT_EQ(4u, Got.size());
  EXPECT_TRUE(Reported.empty());
  // The subscription went with the worker.
  EXPECT_EQ(0, Subscribers());
}

TEST_P(AlertTest, SendAndClearRaiseTheTextsOfTheAlertCodes) {
  auto A = NewAlert("x");
  try {
    A->Send("nobody", "hello", 1);
    FAIL() << "no exception";
  } catch (const vdb::EAsaAlertException& E) {
    EXPECT_EQ("No subscribers registered for this message", E.Message());
    EXPECT_EQ(-6, E.ErrorCode());
  }
  // -4: nothing was waiting; not an error worth raising.
  EXPECT_NO_THROW(A->Clear("nobody"));

  struct TCase {
    int32_t Code;
    const char* Text;
  };
  const TCase Cases[] = {
      {-1, "Invalid subscriber handle specified"},
      {-2, "Operation was cancelled"},
      {-3, "The message-name is unknown"},
      {-4, "No messages are waiting"},
      {-5, "The operation timed out"},
      {-6, "No subscribers registered for this message"},
      {-7, "No subscriber handles available"},
      {-9, "External functions not properly installed"},
      {-10, "Unspecified error"},
      {-8, ""},
      {0, ""},
      {3, ""},
      {-299, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Code);
    std::string Text = "stale";
    A->Check(C.Code, false, Text);
    EXPECT_EQ(C.Text, Text);
    bool Raises = *C.Text != '\0' && C.Code != -4;
    try {
      A->Check(C.Code, true, Text);
      EXPECT_FALSE(Raises);
      EXPECT_EQ(Raises ? "" : C.Text, Text);
    } catch (const vdb::EAsaAlertException& E) {
      EXPECT_TRUE(Raises);
      EXPECT_EQ(C.Text, E.Message());
      EXPECT_EQ(C.Code, E.ErrorCode());
    }
  }
}

TEST_P(AlertTest, TheSubscriptionTextFollowsTheSubscriptionType) {
  TWatchdog Dog(60s, "subscription types");
  struct TCase {
    vdb::TSubscriptionType Type;
    const char* Names;
    const char* Text;
  };
  const TCase Cases[] = {
      {vdb::mtByNames, "a;b", "a;b"},
      {vdb::mtByUserID, "a;b", "<user>"},
      {vdb::mtByUserIDAndNames, "a;b", "<user>;a;b"},
      {vdb::mtByUserIDAndNames, " a ", "<user>; a"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    auto A = NewAlert(C.Names);
    A->SetSubscriptionType(C.Type);
    EXPECT_EQ("", A->SubscribingFor());
    A->Start();
    std::string Text = C.Text;
    if (Text.rfind("<user>", 0) == 0) Text.replace(0, 6, User());
    EXPECT_EQ(Text, A->SubscribingFor());
    A->Stop();
  }
  // A message posted under the user's name reaches a subscription by user.
  auto A = NewAlert("");
  A->SetSubscriptionType(vdb::mtByUserID);
  std::vector<TReceived> Got;
  Record(*A, Got);
  A->Start();
  ASSERT_TRUE(AwaitSubscribers(1));
  A->Send("dba", "for the user", 3);
  ASSERT_TRUE(PumpUntil([&] { return !Got.empty(); }));
  EXPECT_EQ("for the user", Got[0].Msg);
  EXPECT_TRUE(Reported.empty());
}

TEST_P(AlertTest, TimeoutsCallOnTimeoutUntilAHandlerSaysStop) {
  TWatchdog Dog(60s, "timeouts");
  auto A = NewAlert("quiet");
  A->SetTimeout(20);
  int32_t Timeouts = 0;
  bool Stopped = false;
  A->SetOnTimeout([&](vcl::TObject* S, bool& Continue) {
    EXPECT_EQ(A.get(), S);
    EXPECT_TRUE(Continue);
    EXPECT_EQ(vcl::MainThreadID(), vcl::GetCurrentThreadId());
    Continue = ++Timeouts < 3;
  });
  A->SetOnStopped([&](vcl::TObject*) { Stopped = true; });
  A->Start();
  ASSERT_TRUE(PumpUntil([&] { return Stopped; }));
  EXPECT_EQ(3, Timeouts);
  EXPECT_FALSE(A->IsWaiting());
  EXPECT_TRUE(Reported.empty());
}

TEST_P(AlertTest, ErrorsOfTheWorkerAreReportedOnceWithTheirTexts) {
  TWatchdog Dog(60s, "worker errors");
  // No names: the server refuses the subscription.
  auto Unknown = NewAlert(" ; ");
  bool Stopped = false;
  Unknown->SetOnStopped([&](vcl::TObject*) { Stopped = true; });
  Unknown->Start();
  ASSERT_TRUE(PumpUntil([&] { return Stopped; }));
  ASSERT_EQ(1u, Reported.size());
  EXPECT_EQ("The message-name is unknown", Reported[0]);
  EXPECT_EQ(-3, ReportedCodes[0]);

  // The handle dropped under a waiting receive.
  auto A = NewAlert("x");
  Stopped = false;
  A->SetOnStopped([&](vcl::TObject*) { Stopped = true; });
  A->Start();
  ASSERT_TRUE(AwaitSubscribers(1));
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(Session.get());
  Q.SetWantExceptions(true);
  ASSERT_TRUE(Q.Execute("?=call vp_alert_unsubscribe(?)", {vcl::Variant(NewestHandle())}));
  ASSERT_TRUE(PumpUntil([&] { return Stopped; }));
  ASSERT_EQ(2u, Reported.size());
  EXPECT_EQ("Invalid subscriber handle specified", Reported[1]);
  EXPECT_EQ(-1, ReportedCodes[1]);
  EXPECT_FALSE(PumpUntil([&] { return Reported.size() > 2; }, 0s));
}

TEST_P(AlertTest, StopEndsAWaitingWorkerOnOldAndNewServers) {
  TWatchdog Dog(120s, "stop by server version");
  for (const std::string Library : {"dblib6.dll", "dblib9.dll"}) {
    SCOPED_TRACE(Library);
    StopEngines();
    auto S = NewSession(Library);
    S->Open();
    std::string Version;
    ASSERT_TRUE(S->GetConnectionInfo(vdb::ciEngineVersion, Version));
    EXPECT_EQ(Library == "dblib6.dll" ? '6' : '9', Version[0]) << Version;
    auto A = NewAlert("x", S.get());
    bool Stopped = false;
    A->SetOnStopped([&](vcl::TObject*) { Stopped = true; });
    A->Start();
    ASSERT_TRUE(AwaitSubscribers(1));
    A->Stop();
    EXPECT_FALSE(A->IsWaiting());
    ASSERT_TRUE(PumpUntil([&] { return Stopped; }));
    EXPECT_EQ(0, Subscribers());
    A.reset();
  }
  EXPECT_TRUE(Reported.empty());
}

TEST_P(AlertTest, StopFromOnReceiveReturnsAtOnceAndTheWorkerEndsAfterTheHandler) {
  TWatchdog Dog(60s, "stop from a handler");
  auto A = NewAlert("x");
  int32_t Received = 0;
  bool Stopped = false;
  bool StartRaised = false;
  A->SetOnReceive([&](vcl::TObject*, const std::string&, const std::string&, int32_t) {
    ++Received;
    A->Stop();
    EXPECT_FALSE(A->IsWaiting());
    // The ending worker waits for this handler: a new one cannot wait for it.
    try {
      A->Start();
    } catch (const vdb::EVantorException&) {
      StartRaised = true;
    }
  });
  A->SetOnStopped([&](vcl::TObject*) { Stopped = true; });
  A->Start();
  ASSERT_TRUE(AwaitSubscribers(1));
  A->Send("x", "one", 1);
  A->Send("x", "two", 2);
  ASSERT_TRUE(PumpUntil([&] { return Stopped; }));
  EXPECT_EQ(1, Received);
  EXPECT_TRUE(StartRaised);
  EXPECT_TRUE(Reported.empty());
}

TEST_P(AlertTest, StartFromOnStoppedBeginsAFreshWorker) {
  TWatchdog Dog(60s, "restart from OnStopped");
  auto A = NewAlert("x");
  A->SetTimeout(20);
  int32_t Stops = 0;
  std::vector<TReceived> Got;
  Record(*A, Got);
  A->SetOnTimeout([&](vcl::TObject*, bool& Continue) { Continue = false; });
  A->SetOnStopped([&](vcl::TObject*) {
    if (++Stops == 1) {
      A->SetTimeout(0);
      A->Start();
    }
  });
  A->Start();
  ASSERT_TRUE(PumpUntil([&] { return Stops == 1 && A->IsWaiting(); }));
  ASSERT_TRUE(AwaitSubscribers(1));
  A->Send("x", "again", 2);
  ASSERT_TRUE(PumpUntil([&] { return !Got.empty(); }));
  EXPECT_EQ("again", Got[0].Msg);
  A->Stop();
  ASSERT_TRUE(PumpUntil([&] { return Stops == 2; }));
  EXPECT_TRUE(Reported.empty());
}

// The worker has taken a message and waits for the main thread, which is in
// Stop: Stop serves it instead of waiting for ever.
TEST_P(AlertTest, StopWhileTheWorkerWaitsForTheMainThreadDeliversAndEnds) {
  TWatchdog Dog(60s, "stop against Synchronize");
  auto A = NewAlert("x");
  std::vector<TReceived> Got;
  Record(*A, Got);
  A->Start();
  ASSERT_TRUE(AwaitSubscribers(1));
  A->Send("x", "in flight", 5);
  // Not pumping: wait until the worker took the message off the server.
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (WaitingMessages() > 0 && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
  ASSERT_EQ(0, WaitingMessages());
  A->Stop();
  ASSERT_EQ(1u, Got.size());
  EXPECT_EQ("in flight", Got[0].Msg);
  EXPECT_TRUE(Reported.empty());
}

// Both workers took a message and wait for the main thread; the handler
// that runs first stops the other component, whose call is still queued.
TEST_P(AlertTest, AHandlerStopsAnotherComponentWhoseWorkerWaitsForTheMainThread) {
  TWatchdog Dog(60s, "stop of another component from a handler");
  auto A = NewAlert("x");
  auto B = NewAlert("x");
  int32_t Received = 0;
  auto StopOther = [&](vdb::TAsaAlert& Other) {
    return [&](vcl::TObject*, const std::string&, const std::string&, int32_t) {
      ++Received;
      Other.Stop();
    };
  };
  A->SetOnReceive(StopOther(*B));
  B->SetOnReceive(StopOther(*A));
  A->Start();
  B->Start();
  ASSERT_TRUE(AwaitSubscribers(2));
  A->Send("x", "to both", 1);
  // Not pumping until both workers took their copy.
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (WaitingMessages() > 0 && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
  ASSERT_TRUE(PumpUntil([&] { return !A->IsWaiting() && !B->IsWaiting() && Received == 2; }));
  EXPECT_TRUE(Reported.empty());
}

TEST_P(AlertTest, DestroyingAWaitingComponentEndsItsWorkerQuietly) {
  TWatchdog Dog(60s, "destruction");
  for (int32_t Timeout : {0, 20}) {
    auto A = NewAlert("x");
    A->SetTimeout(Timeout);
    bool Stopped = false;
    A->SetOnStopped([&](vcl::TObject*) { Stopped = true; });
    A->Start();
    ASSERT_TRUE(AwaitSubscribers(1));
    A.reset();
    EXPECT_FALSE(Stopped);
    EXPECT_EQ(0, Subscribers());
  }
  // Destroyed without a session to stop through.
  auto B = NewAlert("y");
  B->Start();
  ASSERT_TRUE(AwaitSubscribers(1));
  B->SetSession(nullptr);
  EXPECT_THROW(B->Stop(), vdb::EVantorException);
  B.reset();
  EXPECT_EQ(0, Subscribers());
  EXPECT_TRUE(Reported.empty());
}

TEST_P(AlertTest, TwoHundredStartSendStopCyclesEndEveryWorker) {
  TWatchdog Dog(240s, "start/send/stop cycles");
  auto A = NewAlert("cycle");
  int32_t Stops = 0;
  A->SetOnStopped([&](vcl::TObject*) { ++Stops; });
  for (int32_t I = 0; I < 200; ++I) {
    A->Start();
    try {
      A->Send("cycle", "n", I);
    } catch (const vdb::EAsaAlertException& E) {
      // The worker had not subscribed yet.
      ASSERT_EQ(-6, E.ErrorCode());
    }
    // Spread the stops over the worker's requests (subscribing, looking up
    // the owner, preparing, waiting) and the gaps between them.
    std::this_thread::sleep_for(std::chrono::microseconds(I * 997 % 6000));
    A->Stop();
    ASSERT_FALSE(A->IsWaiting());
  }
  ASSERT_TRUE(PumpUntil([&] { return Stops == 200; }));
  EXPECT_TRUE(Reported.empty());
  // Every worker that subscribed took its subscription with it.
  EXPECT_EQ(0, Subscribers());
}

TEST_P(AlertTest, StartAndStopWithoutASession) {
  vdb::TAsaAlert A(nullptr);
  EXPECT_NO_THROW(A.Stop());  // not waiting: nothing to do
  try {
    A.Start();
    FAIL() << "no exception";
  } catch (const vdb::EVantorException& E) {
    EXPECT_EQ(vdb::VDB_ERR_SESS_NIL, E.Message());
  }
  EXPECT_FALSE(A.IsWaiting());
}

// Exposes the owner lookup.
class TProbeAlert : public vdb::TAsaAlert {
 public:
  using vdb::TAsaAlert::TAsaAlert;
  using vdb::TAsaAlert::GetProcCreator;
};

TEST_P(AlertTest, TheOwnerLookupBindsTheProcedureName) {
  SKIP_ON_POSTGRESQL("server objects: the alert procedures are the engine's own, not in PostgreSQL's catalog");
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(Session.get());
  Q.SetWantExceptions(true);
  EXPECT_EQ("DBA.", TProbeAlert::GetProcCreator("vp_alert_send", Q));
  EXPECT_EQ("", TProbeAlert::GetProcCreator("vp_alert_nothing", Q));
  // Pasted into the text, this name would match every procedure.
  EXPECT_EQ("", TProbeAlert::GetProcCreator("x' or '1'='1", Q));
  EXPECT_EQ("", TProbeAlert::GetProcCreator("x'", Q));
}

TEST_P(AlertTest, TheComponentIsOnThePalettePageVantorDB) {
  vdb::TAsaAlert A(nullptr);
  const auto Classes = vcl::PaletteClasses("VantorDB");
  EXPECT_NE(Classes.end(), std::find(Classes.begin(), Classes.end(), "TAsaAlert"));
}

std::string ExecutableDir() {
  char Path[4096];
  ssize_t N = ::readlink("/proc/self/exe", Path, sizeof Path - 1);
  if (N <= 0) return ".";
  std::string P(Path, static_cast<size_t>(N));
  return P.substr(0, P.rfind('/'));
}

TEST_P(AlertTest, DeliversBetweenTwoProcesses) {
  TWatchdog Dog(120s, "two processes");
  const std::string Peer = ExecutableDir() + "/dblib_alert_peer";
  const std::string Connect = PeerConnectString();

  // From the other process to the component.
  auto A = NewAlert("from_peer");
  std::vector<TReceived> Got;
  Record(*A, Got);
  A->Start();
  ASSERT_TRUE(AwaitSubscribers(1));
  {
    FILE* P = popen((Peer + " send '" + Connect + "' from_peer hello 42").c_str(), "r");
    ASSERT_NE(nullptr, P);
    char Line[256] = "";
    ASSERT_NE(nullptr, fgets(Line, sizeof Line, P));
    EXPECT_STREQ("0\n", Line);
    EXPECT_EQ(0, pclose(P));
  }
  ASSERT_TRUE(PumpUntil([&] { return !Got.empty(); }));
  EXPECT_EQ("from_peer", Got[0].Name);
  EXPECT_EQ("hello", Got[0].Msg);
  EXPECT_EQ(42, Got[0].Param);
  A->Stop();

  // From the component to a waiting process.
  FILE* P = popen((Peer + " receive '" + Connect + "' to_peer 20000").c_str(), "r");
  ASSERT_NE(nullptr, P);
  char Line[256] = "";
  ASSERT_NE(nullptr, fgets(Line, sizeof Line, P));
  EXPECT_EQ(0u, std::string(Line).rfind("subscribed ", 0)) << Line;
  A->Send("to_peer", "hi there", 5);
  ASSERT_NE(nullptr, fgets(Line, sizeof Line, P));
  EXPECT_STREQ("0 to_peer|hi there|5\n", Line);
  EXPECT_EQ(0, pclose(P));
  EXPECT_TRUE(Reported.empty());
}

INSTANTIATE_BACKENDS(AlertTest);

}  // namespace
}  // namespace alerttest

/*
 * Checks vcl::TThread, TEvent and TCriticalSection. TLambdaThread runs a body supplied by each
 * test. TSpinThread and TSyncOnceThread have no members and report through globals, so they can be
 * deleted while they run. A call that a worker hands to Synchronize runs on the main thread only
 * when that thread serves the queue. PumpUntil does this through CheckSynchronize in 10 ms rounds,
 * and the tests also show WaitFor and the destructor serving the queue. The event and
 * critical-section tests use plain std::thread workers.
 */
#include "rtl/Threads.h"
#include "rtl/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using vcl::TThread;

// A thread whose Execute is a function given by the test.
class TLambdaThread : public TThread {
 public:
  using TBody = std::function<void(TLambdaThread&)>;
  // When Destroyed is given, the destructor sets it last, so a test can see a self-freeing thread
  // go away.
  TLambdaThread(bool Suspended, TBody Body, std::atomic<bool>* Destroyed = nullptr)
      : TThread(Suspended), FBody(std::move(Body)), FDestroyed(Destroyed) {}
  ~TLambdaThread() override {
    // Execute uses FBody, so the thread stops before the member goes.
    Terminate();
    // WaitFor is skipped for a thread never started and for a FreeOnTerminate one, because WaitFor
    // raises EThread in both cases.
    if (!FreeOnTerminate() && !Suspended()) WaitFor();
    if (FDestroyed != nullptr) FDestroyed->store(true);
  }
  using TThread::SetReturnValue;

 protected:
  // An exception that escapes the body is kept by TThread and read back through FatalException.
  void Execute() override { FBody(*this); }

 private:
  TBody FBody;
  std::atomic<bool>* FDestroyed;
};

// A thread with no members of its own, deleted while it runs; GLooped is
// set on every round.
std::atomic<int> GLoops{0};
// Manual reset, initially clear; the deletion test clears it before it watches for further rounds.
vcl::TEvent GLooped(true, false);
class TSpinThread : public TThread {
 public:
  TSpinThread() : TThread(true) {}

 protected:
  void Execute() override {
    // Terminated turns true when the destructor calls Terminate, which ends the loop.
    while (!Terminated()) {
      GLoops.fetch_add(1);
      GLooped.SetEvent();
      vcl::Sleep(1);
    }
  }
};

// A thread with no members of its own that asks the main thread for a call;
// what the call sets lives outside the object, which is being destroyed.
// GSyncing is set just before it asks.
std::atomic<bool> GSynced{false};
vcl::TEvent GSyncing(true, false);
class TSyncOnceThread : public TThread {
 public:
  TSyncOnceThread() : TThread(true) {}

 protected:
  void Execute() override {
    GSyncing.SetEvent();
    // This blocks until the main thread runs the call. The test that uses this thread never pumps,
    // so only the destructor can run it.
    Synchronize([] { GSynced = true; });
  }
};

// Pumps the main thread's queue until Done or about ten seconds passed.
template <class F>
bool PumpUntil(F Done) {
  // 1000 rounds of CheckSynchronize(10) make up the ten seconds.
  for (int i = 0; i < 1000 && !Done(); ++i) vcl::CheckSynchronize(10);
  // Done is checked once more, so a condition met during the last round still counts.
  return Done();
}

TEST(ThreadTest, SynchronizeRunsOnMainThreadAndPassesExceptionsBack) {
  vcl::TThreadID ranOn = 0;
  bool ranBeforeReturn = false;
  std::string caught;
  int afterCall = 0;
  auto thread = std::make_unique<TLambdaThread>(true, [&](TLambdaThread& self) {
    bool ran = false;
    // The call runs only when the main thread pumps. Synchronize returns after the call has run,
    // so ran is already true below.
    self.Synchronize([&] {
      ranOn = vcl::GetCurrentThreadId();
      ran = true;
    });
    ranBeforeReturn = ran;
    try {
      // The exception thrown on the main thread is rethrown here in the worker, with its class and
      // message.
      self.Synchronize([&] { throw vcl::EConvertError("'x' is not a valid integer value"); });
    } catch (const vcl::EConvertError& e) {
      caught = e.ClassName() + ": " + e.Message();
    }
    // A plain std exception crosses back the same way.
    try {
      // The static form names the thread explicitly.
      TThread::Synchronize(&self, [] { throw std::out_of_range("range"); });
    } catch (const std::out_of_range& e) {
      afterCall = std::string(e.what()) == "range" ? 1 : -1;
    }
  });
  thread->Start();
  // Start gives the thread an ID; a suspended thread that was never started reports 0.
  EXPECT_NE(thread->ThreadID(), 0u);
  EXPECT_NE(thread->ThreadID(), vcl::MainThreadID());
  // The worker cannot finish without this pumping, because it waits inside Synchronize.
  ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }));
  thread->WaitFor();
  EXPECT_EQ(ranOn, vcl::MainThreadID());
  EXPECT_TRUE(ranBeforeReturn);
  EXPECT_EQ(caught, "EConvertError: 'x' is not a valid integer value");
  EXPECT_EQ(afterCall, 1);
  // Every exception was caught inside the body, so none was kept.
  EXPECT_FALSE(thread->FatalException());
}

TEST(ThreadTest, SynchronizeOnMainThreadRunsAtOnce) {
  bool ran = false;
  // On the main thread the call runs at once and its exception reaches the caller directly, so
  // nothing is left queued.
  vcl::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_THROW(vcl::Synchronize(nullptr, [] { throw vcl::EAbort("stop"); }), vcl::EAbort);
  EXPECT_FALSE(vcl::CheckSynchronize(0));
}

TEST(ThreadTest, FreeOnTerminateRunsOnTerminateInMainThreadThenDeletes) {
  std::atomic<bool> destroyed{false};
  vcl::TThreadID terminateRanOn = 0;
  bool aliveInOnTerminate = false;
  vcl::TObject* sender = nullptr;
  auto* thread = new TLambdaThread(true, [](TLambdaThread&) {}, &destroyed);
  // From here on the thread deletes itself after OnTerminate, so the test keeps only the pointer
  // value and the flags.
  thread->SetFreeOnTerminate(true);
  thread->OnTerminate = [&](vcl::TObject* Sender) {
    terminateRanOn = vcl::GetCurrentThreadId();
    aliveInOnTerminate = !destroyed.load();
    sender = Sender;
  };
  vcl::TObject* expectedSender = thread;
  thread->Start();
  // WaitFor is refused for a FreeOnTerminate thread.
  EXPECT_THROW(thread->WaitFor(), vcl::EThread);
  // OnTerminate and the deletion both wait for the main thread, so the queue is pumped until
  // Destroyed is set.
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(terminateRanOn, vcl::MainThreadID());
  // OnTerminate ran before the destructor did.
  EXPECT_TRUE(aliveInOnTerminate);
  EXPECT_EQ(sender, expectedSender);
}

TEST(ThreadTest, EscapingExceptionIsKeptAndWaitForAnswersReturnValue) {
  struct TCase {
    const char* Label;
    std::function<void(TLambdaThread&)> Body;
    uint32_t Result;
    std::string Fatal;  // empty: none
  } cases[] = {
      {"returns", [](TLambdaThread& t) { t.SetReturnValue(7); }, 7, ""},
      {"framework exception", [](TLambdaThread& t) { t.SetReturnValue(3); throw vcl::EListError("List index out of bounds (5)"); },
       3, "List index out of bounds (5)"},
      {"std exception", [](TLambdaThread&) { throw std::runtime_error("boom"); }, 0, "boom"},
      {"foreign type", [](TLambdaThread&) { throw 42; }, 0, "?"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    bool onTerminateRan = false;
    auto thread = std::make_unique<TLambdaThread>(true, c.Body);
    thread->OnTerminate = [&](vcl::TObject*) { onTerminateRan = true; };
    thread->Start();
    // WaitFor returns the value given to SetReturnValue, even when the body threw afterwards, and
    // 0 when none was set.
    EXPECT_EQ(thread->WaitFor(), c.Result);
    // No CheckSynchronize is called here, yet OnTerminate has run by the time WaitFor returns.
    EXPECT_TRUE(onTerminateRan);
    std::exception_ptr fatal = thread->FatalException();
    if (c.Fatal.empty()) {
      EXPECT_FALSE(fatal);
      continue;
    }
    ASSERT_TRUE(fatal);
    // The thrown int is not a std::exception, so the text stays "?", which is what the
    // foreign-type row expects.
    std::string text = "?";
    try {
      std::rethrow_exception(fatal);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    EXPECT_EQ(text, c.Fatal);
  }
}

TEST(ThreadTest, StartingRules) {
  std::atomic<int> runs{0};
  vcl::TEvent ran(true, false);
  auto body = [&](TLambdaThread&) {
    runs.fetch_add(1);
    ran.SetEvent();
  };

  auto suspended = std::make_unique<TLambdaThread>(true, body);
  // The 20 ms wait times out because nothing has run the body.
  EXPECT_EQ(ran.WaitFor(20), vcl::wrTimeout) << "a suspended thread does not run";
  EXPECT_EQ(runs.load(), 0);
  EXPECT_TRUE(suspended->Suspended());
  EXPECT_EQ(suspended->ThreadID(), 0u);
  EXPECT_THROW(suspended->WaitFor(), vcl::EThread);
  suspended->Start();
  // A second Start raises.
  EXPECT_THROW(suspended->Start(), vcl::EThread);
  suspended->WaitFor();
  EXPECT_EQ(runs.load(), 1);

  // Create<T> with false builds the thread and starts it.
  std::unique_ptr<TLambdaThread> running(TThread::Create<TLambdaThread>(false, body));
  EXPECT_FALSE(running->Suspended());
  running->WaitFor();
  EXPECT_EQ(runs.load(), 2);

  // Created running but built with new: WaitFor starts it rather than hang.
  auto pending = std::make_unique<TLambdaThread>(false, body);
  pending->WaitFor();
  EXPECT_EQ(runs.load(), 3);

  // Never started: deleting it runs nothing.
  auto never = std::make_unique<TLambdaThread>(true, body);
  never.reset();
  EXPECT_EQ(runs.load(), 3);
}

TEST(ThreadTest, DeletingRunningThreadTerminatesAndWaits) {
  GLoops = 0;
  std::atomic<int>& loops = GLoops;
  auto spinning = std::make_unique<TSpinThread>();
  spinning->Start();
  while (loops.load() == 0) TThread::Yield();
  // The loop above waited for one round, so this deletes a running thread, which the destructor
  // stops and waits for.
  spinning.reset();
  int after = loops.load();
  // The event is cleared after the deletion; any further round would set it within the 10 ms wait.
  GLooped.ResetEvent();
  EXPECT_EQ(GLooped.WaitFor(10), vcl::wrTimeout) << "no round after the thread is deleted";
  EXPECT_EQ(loops.load(), after);

  // A worker blocked in Synchronize while the main thread deletes it: the
  // destructor keeps serving the main thread's queue.
  GSynced = false;
  GSyncing.ResetEvent();
  auto blocked = std::make_unique<TSyncOnceThread>();
  blocked->Start();
  // Once GSyncing is set the worker is entering Synchronize. The test never pumps, so only the
  // destructor serving the queue can set GSynced.
  ASSERT_EQ(GSyncing.WaitFor(10000), vcl::wrSignaled);
  blocked.reset();
  EXPECT_TRUE(GSynced.load());
}

TEST(ThreadTest, CheckSynchronizeRefusesOtherThreads) {
  std::string message;
  // A std::thread is not the framework's main thread, so CheckSynchronize raises EThread there.
  std::thread([&] {
    try {
      vcl::CheckSynchronize(0);
    } catch (const vcl::EThread& e) {
      message = e.Message();
    }
  }).join();
  EXPECT_NE(message.find("NOT the main thread"), std::string::npos) << message;
}

TEST(EventTest, ManualAndAutoReset) {
  struct TCase {
    bool Manual, Initial;
    vcl::TWaitResult First, Second;
  } cases[] = {
      {true, true, vcl::wrSignaled, vcl::wrSignaled},
      {true, false, vcl::wrTimeout, vcl::wrTimeout},
      {false, true, vcl::wrSignaled, vcl::wrTimeout},
      {false, false, vcl::wrTimeout, vcl::wrTimeout},
  };
  // With auto reset, a successful wait clears the event, so an event that starts set lets one wait
  // through and the next one times out.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Manual ? "manual" : "auto") + (c.Initial ? " set" : " clear"));
    vcl::TEvent e(c.Manual, c.Initial);
    EXPECT_EQ(e.WaitFor(0), c.First);
    // A 5 ms wait, so a manual event that starts clear is seen to stay clear.
    EXPECT_EQ(e.WaitFor(5), c.Second);
    e.SetEvent();
    EXPECT_EQ(e.WaitFor(0), vcl::wrSignaled);
    // After SetEvent, a manual event stays set for the second wait, while an auto-reset event was
    // cleared by the first.
    EXPECT_EQ(e.WaitFor(0), c.Manual ? vcl::wrSignaled : vcl::wrTimeout);
    e.ResetEvent();
    EXPECT_EQ(e.WaitFor(0), vcl::wrTimeout);
  }
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  vcl::TEvent e(false, false);
  std::atomic<int> through{0};
  // One waiter through: first; both: second.
  vcl::TEvent first(true, false), second(true, false);
  auto waiter = [&] {
    // Each waiter gets through at most once and sets first or second depending on whether it
    // arrived first.
    if (e.WaitFor(10000) != vcl::wrSignaled) return;
    (through.fetch_add(1) == 0 ? first : second).SetEvent();
  };
  std::thread a(waiter);
  std::thread b(waiter);
  e.SetEvent();
  ASSERT_EQ(first.WaitFor(10000), vcl::wrSignaled);
  // This gives a second waiter 30 ms to slip through on the same set.
  EXPECT_EQ(second.WaitFor(30), vcl::wrTimeout) << "one set released both waiters";
  EXPECT_EQ(through.load(), 1);
  // The second set releases the other waiter, so both joins return.
  e.SetEvent();
  a.join();
  b.join();
  EXPECT_EQ(through.load(), 2);
}

TEST(CriticalSectionTest, RecursiveForOwnerExclusiveForOthers) {
  vcl::TCriticalSection cs;
  cs.Enter();
  cs.Acquire();  // same thread enters again
  bool otherGot = true;
  // Another thread cannot enter while the owner holds the section twice.
  std::thread([&] { otherGot = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGot);
  cs.Release();
  // Two leaves match the two entries; after that another thread gets in and leaves again.
  cs.Leave();
  std::thread([&] {
    otherGot = cs.TryEnter();
    if (otherGot) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGot);

  int counter = 0;
  auto add = [&] {
    for (int i = 0; i < 10000; ++i) {
      cs.Enter();
      ++counter;
      cs.Leave();
    }
  };
  std::thread t1(add), t2(add);
  t1.join();
  t2.join();
  // Without exclusion, increments from the two threads could be lost and the total would fall
  // below 2 × 10000.
  EXPECT_EQ(counter, 20000);
}

}  // namespace

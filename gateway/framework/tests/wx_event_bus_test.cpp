// wxEventBus under a console wx application (no display): events travel
// through the window's queue and run when the GUI thread processes them.
#include "tolmarx/event_bus/wx_event_bus.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using tolmarx::event_bus::Subscription;
using tolmarx::event_bus::wxEventBus;

// Drives the event bus from one or more threads and checks when, where and in what order its
// handlers run. Publishing only queues an event on the window's handler; a test sees it once it
// calls ProcessPending on its own thread. The wx library is initialised once for the whole suite,
// while each test gets a fresh window handler that outlives the buses made in the test body.
struct Quote {
  int thread = 0;
  int seq = 0;
};

class WxEventBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_ = new wxInitializer(); }
  static void TearDownTestSuite() {
    delete init_;
    init_ = nullptr;
  }
  // A fatal failure here makes gtest skip the test body, so no bus is used without a working wx.
  void SetUp() override { ASSERT_TRUE(init_ && init_->IsOk()); }
  // What the GUI loop does between user events.
  static void ProcessPending() {
    // A console application: wxTheApp would cast it to the GUI wxApp.
    if (auto* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
  }

  static wxInitializer* init_;
  wxEvtHandler window_;
};

wxInitializer* WxEventBusTest::init_ = nullptr;

TEST_F(WxEventBusTest, DeliversLaterOnTheProcessingThread) {
  wxEventBus bus(&window_);
  std::vector<std::thread::id> threads_seen;
  auto sub = bus.Subscribe<Quote>([&](const Quote&) { threads_seen.push_back(std::this_thread::get_id()); });

  bus.Publish(Quote{});  // on the GUI thread: still only queued
  std::thread worker([&] { bus.Publish(Quote{}); });
  worker.join();
  // The worker has been joined, so both publishes are complete; an empty list proves neither ran
  // the handler inline.
  EXPECT_TRUE(threads_seen.empty());

  ProcessPending();
  ASSERT_EQ(threads_seen.size(), 2u);
  EXPECT_EQ(threads_seen[0], std::this_thread::get_id());
  EXPECT_EQ(threads_seen[1], std::this_thread::get_id());
}

TEST_F(WxEventBusTest, NothingIsDeliveredAfterTheBusIsDestroyed) {
  int calls = 0;
  Subscription outlives_bus;
  {
    wxEventBus bus(&window_);
    outlives_bus = bus.Subscribe<Quote>([&](const Quote&) { ++calls; });
    // Left pending on purpose: the bus dies at the end of this block, before the queue is
    // processed.
    bus.Publish(Quote{});
  }
  ProcessPending();
  EXPECT_EQ(calls, 0);
  outlives_bus.Reset();  // unsubscriber of a dead bus: no effect, no crash
}

TEST_F(WxEventBusTest, BusWithoutWindowQueuesNothing) {
  wxEventBus bus(nullptr);
  int calls = 0;
  auto sub = bus.Subscribe<Quote>([&](const Quote&) { ++calls; });
  bus.Publish(Quote{});
  ProcessPending();
  EXPECT_EQ(calls, 0);
}

TEST_F(WxEventBusTest, FourPublishersLoseNothingAndKeepTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250'000;
  wxEventBus bus(&window_);
  std::vector<int> next(kThreads, 0);
  bool in_order = true;
  // A plain counter is enough, because handlers run only inside ProcessPending on this thread.
  long delivered = 0;
  auto sub = bus.Subscribe<Quote>([&](const Quote& q) {
    // next holds the number due from each publisher. After 0, 1, 2 it is 3; receiving 4 instead
    // clears in_order for good.
    in_order = in_order && q.seq == next[q.thread];
    next[q.thread] = q.seq + 1;
    ++delivered;
  });
  std::atomic<int> done{0};
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; ++t) {
    publishers.emplace_back([&bus, &done, t] {
      for (int seq = 0; seq < kPerThread; ++seq) bus.Publish(Quote{t, seq});
      ++done;
    });
  }
  // Events are drained while publishers still run, until all four have finished and 4 * 250,000 =
  // 1,000,000 have arrived.
  while (done.load() < kThreads || delivered < long{kThreads} * kPerThread) {
    const long before = delivered;
    ProcessPending();
    if (delivered == before) std::this_thread::yield();
  }
  for (auto& th : publishers) th.join();
  EXPECT_EQ(delivered, long{kThreads} * kPerThread);
  EXPECT_TRUE(in_order);
}

}  // namespace

// The event-bus core through the pump-delivered bus: ordering, snapshots,
// unsubscription, failing handlers and the Subscription handle.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tolmarx/event_bus/queued_event_bus.h"

namespace {

using tolmarx::event_bus::QueuedEventBus;
using tolmarx::event_bus::Subscription;

struct Tick {
  int value = 0;
};

TEST(EventBusCore, PublishWithoutSubscriberQueuesNothing) {
  QueuedEventBus bus;
  auto sub = bus.Subscribe<double>([](const double&) {});
  bus.Publish(42);  // int, only double has subscribers
  EXPECT_EQ(bus.Pending(), 0u);
}

TEST(EventBusCore, LaterSubscriberIsCalledFirstAndPriorityWins) {
  QueuedEventBus bus;
  std::string order;
  // The handles must stay in scope, because destroying one ends its registration.
  auto a = bus.Subscribe<Tick>([&](const Tick&) { order += 'A'; });
  auto b = bus.Subscribe<Tick>([&](const Tick&) { order += 'B'; });
  auto c = bus.Subscribe<Tick>([&](const Tick&) { order += 'C'; });
  Subscription high(bus.SubscribeWithPriority(
      typeid(Tick), [&](std::shared_ptr<void>) { order += 'H'; }, 5));
  Subscription low(bus.SubscribeWithPriority(
      typeid(Tick), [&](std::shared_ptr<void>) { order += 'L'; }, -5));
  bus.Publish(Tick{1});
  bus.Publish(Tick{2});
  EXPECT_EQ(bus.Pump(), 2u);
  // Priority 5 comes first, then the three handlers of equal priority in reverse order of
  // subscription, then -5. The pattern appears twice because one event reaches all its handlers
  // before the next event starts.
  EXPECT_EQ(order, "HCBALHCBAL");
}

TEST(EventBusCore, DeliveryUsesTheSubscribersOfPublishTime) {
  QueuedEventBus bus;
  std::vector<std::string> calls;
  // The unique_ptr lets the test end this registration in the middle of the scope.
  auto early = std::make_unique<Subscription>(
      bus.Subscribe<Tick>([&](const Tick& t) { calls.push_back("early" + std::to_string(t.value)); }));
  bus.Publish(Tick{1});
  early.reset();  // unsubscribed after the publish: still receives event 1
  auto late = bus.Subscribe<Tick>([&](const Tick& t) { calls.push_back("late" + std::to_string(t.value)); });
  bus.Pump();
  bus.Publish(Tick{2});
  bus.Pump();
  // No "late1", because event 1 was recorded before late subscribed, and no "early2", because
  // early was gone before event 2.
  EXPECT_EQ(calls, (std::vector<std::string>{"early1", "late2"}));
}

TEST(EventBusCore, LastUnsubscribeRemovesTheTypeAndRepeatsAreHarmless) {
  QueuedEventBus bus;
  // This overload returns the bare unsubscribe function, which can be called twice; a Subscription
  // would swallow the second call itself and leave the bus untested.
  std::function<void()> unsubscribe = bus.Subscribe(typeid(Tick), [](std::shared_ptr<void>) {});
  EXPECT_EQ(bus.core().TopicCount(), 1u);
  unsubscribe();
  EXPECT_EQ(bus.core().TopicCount(), 0u);
  unsubscribe();  // same id again: nothing changes
  bus.Publish(Tick{1});
  EXPECT_EQ(bus.Pending(), 0u);

  // A type whose topic was removed can be subscribed to again.
  int count = 0;
  auto again = bus.Subscribe<Tick>([&](const Tick&) { ++count; });
  bus.Publish(Tick{1});
  bus.Pump();
  EXPECT_EQ(count, 1);
}

TEST(EventBusCore, HandlerMayUnsubscribeItselfAndOthersStillRun) {
  QueuedEventBus bus;
  int self_calls = 0;
  int other_calls = 0;
  // Subscribed first and therefore called after self, so its count shows that a reset in
  // mid-delivery does not cut off the handlers that follow.
  auto other = bus.Subscribe<Tick>([&](const Tick&) { ++other_calls; });
  // Declared empty beforehand so that the lambda can capture it by reference and reset it from
  // inside the call.
  Subscription self;
  self = bus.Subscribe<Tick>([&](const Tick&) {
    ++self_calls;
    self.Reset();
  });
  bus.Publish(Tick{1});
  bus.Publish(Tick{2});
  bus.Pump();
  // Event 2 was published before the reset, so its snapshot still holds self.
  EXPECT_EQ(self_calls, 2);
  bus.Publish(Tick{3});
  bus.Pump();
  EXPECT_EQ(self_calls, 2);
  // The other handler saw events 1, 2 and 3, while self stopped after 2.
  EXPECT_EQ(other_calls, 3);
}

TEST(EventBusCore, ThrowingHandlerIsContained) {
  QueuedEventBus bus;
  int after = 0;
  // The earliest subscriber is called last, after both throwers, so a count of 1 proves that their
  // exceptions did not end the delivery.
  auto later_called_second = bus.Subscribe<Tick>([&](const Tick&) { ++after; });
  auto thrower = bus.Subscribe<Tick>([](const Tick&) { throw std::runtime_error("boom"); });
  // An int is not a std::exception, so a catch clause for that class alone would let it through.
  auto odd_thrower = bus.Subscribe<Tick>([](const Tick&) { throw 7; });
  bus.Publish(Tick{1});
  EXPECT_NO_THROW(bus.Pump());
  EXPECT_EQ(after, 1);
}

TEST(EventBusCore, SubscriptionHandle) {
  QueuedEventBus bus;
  int calls = 0;
  Subscription first = bus.Subscribe<Tick>([&](const Tick&) { ++calls; });
  // The registration moves along with the handle; destroying the emptied source below must not end
  // it.
  Subscription moved = std::move(first);
  { Subscription destroyed_moved_from = std::move(first); }  // holds nothing
  EXPECT_TRUE(moved.Active());
  bus.Publish(Tick{1});
  bus.Pump();
  EXPECT_EQ(calls, 1);

  // Move-assigning over a live handle ends its registration.
  moved = Subscription();
  EXPECT_EQ(bus.core().SubscriberCount(typeid(Tick)), 0u);

  // Reset, then the destructor: the unsubscriber ran once.
  int runs = 0;
  {
    // The handle needs no bus: it accepts any callable, here one that counts its runs.
    Subscription once([&] { ++runs; });
    once.Reset();
    EXPECT_FALSE(once.Active());
  }
  EXPECT_EQ(runs, 1);
}

TEST(EventBusCore, SubscriptionsEndedOnManyThreadsLeaveNoSubscriber) {
  QueuedEventBus bus;
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  // One list per thread, all for the same type: 4 * 200 = 800 registrations that the threads
  // remove concurrently from a single topic.
  std::vector<std::vector<Subscription>> owned(kThreads);
  for (auto& list : owned) {
    for (int idx = 0; idx < kEach; ++idx) list.push_back(bus.Subscribe<Tick>([](const Tick&) {}));
  }
  EXPECT_EQ(bus.core().SubscriberCount(typeid(Tick)), std::size_t{kThreads * kEach});
  std::vector<std::thread> threads;
  for (auto& list : owned) threads.emplace_back([&list] { list.clear(); });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bus.core().TopicCount(), 0u);
}

TEST(EventBusCore, UnsubscribeAfterBusDeathDoesNothing) {
  std::function<void()> unsubscribe;
  Subscription sub;
  {
    // The bus dies at the end of this block while both the bare function and the handle outlive
    // it. The test passes if calling them afterwards does not crash.
    QueuedEventBus bus;
    unsubscribe = bus.Subscribe(typeid(Tick), [](std::shared_ptr<void>) {});
    sub = bus.Subscribe<Tick>([](const Tick&) {});
  }
  unsubscribe();
  sub.Reset();
  SUCCEED();
}

// {thread, sequence} of one publish.
struct Stamp {
  int thread = 0;
  int seq = 0;
};

TEST(EventBusCore, FourPublishersLoseNothingAndKeepTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250'000;
  QueuedEventBus bus;
  // The sequence number expected next from each publishing thread. Order is checked per thread,
  // since events of different threads may interleave freely.
  std::vector<int> next(kThreads, 0);
  // Plain variables are enough for the handler's state: it runs inside Pump, which this thread
  // alone calls.
  bool in_order = true;
  long delivered = 0;
  auto sub = bus.Subscribe<Stamp>([&](const Stamp& s) {
    in_order = in_order && s.seq == next[s.thread];
    next[s.thread] = s.seq + 1;
    ++delivered;
  });
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    publishers.emplace_back([&bus, t] {
      for (int seq = 0; seq < kPerThread; ++seq) bus.Publish(Stamp{t, seq});
    });
  }
  // Deliver while they publish, as a GUI thread would.
  while (delivered < long{kThreads} * kPerThread) {
    if (bus.Pump() == 0) std::this_thread::yield();
  }
  for (auto& th : publishers) th.join();
  // The loop ended with 1,000,000 events counted, so this last Pump is there to expose a surplus
  // one.
  bus.Pump();
  EXPECT_EQ(delivered, long{kThreads} * kPerThread);
  EXPECT_TRUE(in_order);
}

}  // namespace

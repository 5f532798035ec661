// The terminal's event bus over the window kit: delivery order, topics,
// snapshots at publish time and a bus that dies with deliveries queued.

#include <memory>
#include <string>
#include <vector>

#include "mainframe/services/dui_event_bus.h"
#include "mainframe_test_support.h"

namespace quorvel::mainframe {
namespace {

using tolmarx::event_bus::DuiEventBus;
using tolmarx::event_bus::Subscription;

// Counts its live copies, so a test sees every payload freed.
struct Counted {
  // Declaring the copy constructor suppresses the implicit move constructor, so moving a Counted
  // copies it and is counted too.
  static inline int alive = 0;
  int value = 0;
  explicit Counted(int v) : value(v) { ++alive; }
  Counted(const Counted& other) : value(other.value) { ++alive; }
  ~Counted() { --alive; }
};

using DuiEventBusTest = testing::RecordingWindowTest;

TEST_F(DuiEventBusTest, SubscribersOfOneTypeAreCalledNewestFirst) {
  DuiEventBus bus(window_.GetHWND());
  std::vector<std::string> calls;
  Subscription a = bus.Subscribe<int>([&](const int& v) { calls.push_back("A" + std::to_string(v)); });
  Subscription b = bus.Subscribe<int>([&](const int& v) { calls.push_back("B" + std::to_string(v)); });
  Subscription c = bus.Subscribe<int>([&](const int& v) { calls.push_back("C" + std::to_string(v)); });
  bus.Publish(1);
  bus.Publish(2);
  EXPECT_TRUE(calls.empty()) << "handlers never run inside Publish";
  host_.Pump();
  // Events keep their publish order and the reversal is within one event: 1 reaches C, B and A
  // before 2 reaches anyone.
  EXPECT_EQ(calls, (std::vector<std::string>{"C1", "B1", "A1", "C2", "B2", "A2"}));
}

TEST_F(DuiEventBusTest, TypeWithoutSubscribersPostsNothing) {
  DuiEventBus bus(window_.GetHWND());
  int doubles = 0;
  // Topics are matched by exact type, so the int 7 is not converted for a double subscriber.
  Subscription d = bus.Subscribe<double>([&](const double&) { ++doubles; });
  bus.Publish(7);
  // Checked before Pump: no message was queued at all, which is stronger than a delivery that
  // finds nobody.
  EXPECT_EQ(zov::uikit::PendingMessageCount(), 0u);
  host_.Pump();
  EXPECT_EQ(doubles, 0);
  EXPECT_TRUE(window_.received.empty());
}

TEST_F(DuiEventBusTest, DeliveryUsesTheSubscribersOfPublishTime) {
  DuiEventBus bus(window_.GetHWND());
  std::vector<std::string> calls;
  Subscription early = bus.Subscribe<int>([&](const int&) { calls.push_back("early"); });
  bus.Publish(1);
  early.Reset();  // removed after publish: still called
  Subscription late = bus.Subscribe<int>([&](const int&) { calls.push_back("late"); });  // added after: not
  host_.Pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"early"}));
  calls.clear();
  bus.Publish(2);
  host_.Pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
  late.Reset();
  EXPECT_EQ(bus.core().TopicCount(), 0u) << "the last unsubscribe removes the type";
}

TEST_F(DuiEventBusTest, HandlerMayUnsubscribeItselfDuringDelivery) {
  DuiEventBus bus(window_.GetHWND());
  int self_calls = 0, other_calls = 0;
  Subscription other = bus.Subscribe<int>([&](const int&) { ++other_calls; });
  // Declared before it is assigned because the handler captures it by reference and resets it from
  // inside the call.
  Subscription self;
  self = bus.Subscribe<int>([&](const int&) {
    ++self_calls;
    self.Reset();
  });
  bus.Publish(1);
  bus.Publish(2);
  host_.Pump();
  // Both events were published while it was subscribed; a third is not delivered to it.
  bus.Publish(3);
  host_.Pump();
  // Both deliveries were fixed at publish time, so the handler runs for 1 and 2, and its second
  // Reset acts on a subscription already ended. The other subscriber gets 1, 2 and 3.
  EXPECT_EQ(self_calls, 2);
  EXPECT_EQ(other_calls, 3);
}

TEST_F(DuiEventBusTest, QueuedDeliveriesOfADeadBusCallNobodyAndFreeTheirRecords) {
  int calls = 0;
  Subscription survivor;
  {
    DuiEventBus bus(window_.GetHWND());
    survivor = bus.Subscribe<Counted>([&](const Counted&) { ++calls; });
    bus.Publish(Counted(1));
    bus.Publish(Counted(2));
    // The temporaries are gone by now, so the two live copies are the ones held by the queued
    // deliveries.
    EXPECT_EQ(Counted::alive, 2);
  }
  host_.Pump();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Counted::alive, 0);
  // The messages still reach the window after the bus has died; what is skipped is the handler
  // call.
  EXPECT_EQ(window_.received.size(), 2u);
  survivor.Reset();  // a no-op once the bus is gone
  // A delivery message that carries no record must be harmless and return 0.
  EXPECT_EQ(zov::uikit::SendMessage(window_.GetHWND(), tolmarx::event_bus::kMsgEventBusDelivery, 0, 0), 0);
}

TEST_F(DuiEventBusTest, PublishToAGoneWindowDropsTheEvent) {
  DuiEventBus bus(window_.GetHWND());
  Subscription s = bus.Subscribe<Counted>([](const Counted&) {});
  window_.DestroyWindow();
  bus.Publish(Counted(3));
  // The subscription is still active, so this is not the case without subscribers. There is no
  // Pump either: the payload must be freed by the time Publish returns.
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace quorvel::mainframe

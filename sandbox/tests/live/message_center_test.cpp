// The message centre over a real websocket: logins, channel rights, relays,
// heartbeats and the pushes other services publish.

#include <gtest/gtest.h>

#include "live_world.h"

namespace sandbox::testing {
namespace {

// Googletest builds a new fixture for each test, so investors, strategies, retained frames and
// clock changes made by one test never reach another. Clients are locals of the test bodies and
// are therefore gone before `world_` stops its services.
class MessageCenterTest : public ::testing::Test {
 protected:
  std::unique_ptr<WsTestClient> Connected() {
    auto client = std::make_unique<WsTestClient>();
    // This helper returns a value, which rules out ASSERT here; a failed connection is recorded
    // and the caller still gets the client.
    EXPECT_TRUE(client->Connect(world_.world->Address("message_center")));
    return client;
  }
  LiveWorld world_;
};

TEST_F(MessageCenterTest, LoginChecksThePasswordOfTheLoginName) {
  // The investor belongs to user 1002, which is what separates the last two rows: the same key is
  // accepted with user id 1002 and refused with 1001.
  const int investor = world_.AddInvestor(1002, "gw-key-1").investor_id;
  ASSERT_GT(investor, 0);
  struct Case {
    const char* name;
    std::string user;
    std::string token;
    bool accepted;
  };
  const Case cases[] = {
      {"mobile and password", "13800138000", "quorvel123", true},
      {"login name and password", "demo", "quorvel123", true},
      {"wrong password", "demo", "quorvel124", false},
      {"another user's password", "13900139000", "quorvel123", false},
      {"unknown user", "nobody", "quorvel123", false},
      {"empty token", "demo", "", false},
      {"gateway: user id and investor key", "1002", "gw-key-1", true},
      {"gateway: key of another user's investor", "1001", "gw-key-1", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets a connection of its own, so an accepted login cannot carry over into the next
    // row.
    auto client = Connected();
    auto answer = LoginPush(*client, row.user, row.token);
    EXPECT_EQ(answer.code() == 0, row.accepted) << answer.message();
    // The name comes back exactly as it was sent, on refusals too: a login by mobile is answered
    // with the mobile, not with the login name.
    EXPECT_EQ(answer.user_id(), row.user);
    if (row.accepted) {
      EXPECT_EQ(answer.heartbeat_interval(), 30);
      // This is the pinned clock in Shanghai time: kMorningMs is 02:00:00 UTC, shown eight hours
      // later as 10:00:00. It holds only while nothing advances the clock.
      EXPECT_EQ(answer.login_time(), "2024-01-03 10:00:00");
    } else {
      EXPECT_FALSE(answer.message().empty());
    }
  }
}

// Here the login name is the investor's id instead of its owner's user id. Both investors and both
// strategies belong to user 1001, so each refusal shows that a gateway's rights follow its
// investor and not the user who owns it.
TEST_F(MessageCenterTest, GatewayLogsInWithItsInvestorIdAndReadsOnlyItsOwnChannels) {
  const auto mine = world_.AddInvestor(1001, "gw-key-7", "8800777");
  const auto sibling = world_.AddInvestor(1001, "gw-key-8", "8800888");
  const auto bound = world_.AddStrategy(1001, 1000000, mine.investor_id);
  const auto unbound = world_.AddStrategy(1001);
  const std::string id = std::to_string(mine.investor_id);

  // The wrong key is the valid key of the sibling investor, so accepting just any key of the same
  // user would fail this row.
  for (const auto& [name, token] : {std::pair{"wrong key", "gw-key-8"}, std::pair{"empty key", ""}}) {
    SCOPED_TRACE(name);
    auto refused = Connected();
    const auto answer = LoginPush(*refused, id, token);
    EXPECT_NE(answer.code(), 0);
    EXPECT_FALSE(answer.message().empty());
  }

  auto gateway = Connected();
  ASSERT_EQ(LoginPush(*gateway, id, "gw-key-7").code(), 0);
  struct Case {
    std::string channel;
    bool granted;
  };
  // Account snapshots are keyed by trade account and the investor channels by investor id. The
  // bound strategy is granted because its record carries this investor's id; the unbound one has
  // the same owner and is still refused.
  const Case cases[] = {
      {"investorstatus." + id, true},
      {"investorlog." + id, true},
      {"stgyorder." + std::to_string(bound.strategy_id), true},
      {"accountsnapshot.8800777", true},
      {"investorstatus." + std::to_string(sibling.investor_id), false},
      {"accountsnapshot.8800888", false},
      {"stgyorder." + std::to_string(unbound.strategy_id), false},
      {"agentchat.1001", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.channel);
    const auto answer = SubscribePush(*gateway, row.channel);
    // One channel is asked for at a time, so it must turn up in exactly one of the two lists.
    EXPECT_EQ(answer.success_channels_size(), row.granted ? 1 : 0);
    EXPECT_EQ(answer.failed_channels_size(), row.granted ? 0 : 1);
  }

  // The stop of its investor reaches the gateway.
  message_push::PushMessage stopping;
  stopping.mutable_investor_status_push()->set_investor_id(mine.investor_id);
  stopping.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
  // Published directly on the bus, as another service would do it. Delivery depends on the
  // subscription granted in the first row above, which is still in place on this connection.
  world_.world->bus().Publish("investorstatus." + id, stopping.SerializeAsString());
  message_push::PushMessage received;
  ASSERT_TRUE(received.ParseFromString(gateway->Next().value_or("")));
  EXPECT_EQ(received.investor_status_push().status(), message_push::INVESTOR_STOPPING);
}

// User 1001 asks for channels of its own and of user 1002, each of whom has a strategy and an
// investor with a trade account. A strategy id that does not exist and an unknown channel name
// must fail in the same way as a channel owned by someone else.
TEST_F(MessageCenterTest, AnotherUsersChannelsComeBackFailed) {
  const auto mine = world_.AddStrategy(1001);
  const auto theirs = world_.AddStrategy(1002);
  const auto their_investor = world_.AddInvestor(1002, "k2", "8800123");
  const auto my_investor = world_.AddInvestor(1001, "k1", "8800999");
  auto client = Connected();
  ASSERT_EQ(LoginPush(*client, "demo", "quorvel123").code(), 0);

  struct Case {
    std::string channel;
    bool granted;
  };
  const std::string own = std::to_string(mine.strategy_id);
  const std::string other = std::to_string(theirs.strategy_id);
  // The chat channel is granted under the login name and under the mobile number, since both name
  // the user who is logged in; another user's mobile is refused.
  const Case cases[] = {
      {"stgyorder." + own, true},
      {"stgybalance." + own, true},
      {"stgystatus." + other, false},
      {"stgylog." + other, false},
      {"stgyposition.999999", false},
      {"investorstatus." + std::to_string(my_investor.investor_id), true},
      {"investorlog." + std::to_string(their_investor.investor_id), false},
      {"accountsnapshot.8800999", true},
      {"accountsnapshot.8800123", false},
      {"agentchat.demo", true},
      {"agentchat.13800138000", true},
      {"agentchat.13900139000", false},
      {"no.such.channel", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.channel);
    auto answer = SubscribePush(*client, row.channel);
    if (row.granted) {
      ASSERT_EQ(answer.success_channels_size(), 1);
      EXPECT_EQ(answer.failed_channels_size(), 0);
      EXPECT_EQ(answer.code(), 0);
    } else {
      // Has to be fatal: the next check reads element 0, which exists only if the list is not
      // empty.
      ASSERT_EQ(answer.failed_channels_size(), 1);
      EXPECT_EQ(answer.failed_channels(0), row.channel);
      EXPECT_NE(answer.code(), 0);
    }
  }
}

TEST_F(MessageCenterTest, SubscribingBeforeLoginFails) {
  auto client = Connected();
  auto answer = SubscribePush(*client, "agentchat.demo");
  ASSERT_EQ(answer.failed_channels_size(), 1);
  // The refusal in the answer is not enough; the server must not have registered the connection as
  // a subscriber either.
  EXPECT_EQ(world_.live.message_center->SubscriberCount("agentchat.demo"), 0);
}

// The first two clients are the same user under two login names, and the outsider is another user
// who never subscribes. One relay must therefore show up once at each of the first two and not at
// all at the third.
TEST_F(MessageCenterTest, RelayReachesEverySubscriberOnce) {
  auto first = Connected();
  auto second = Connected();
  auto outsider = Connected();
  ASSERT_EQ(LoginPush(*first, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(LoginPush(*second, "13800138000", "quorvel123").code(), 0);
  ASSERT_EQ(LoginPush(*outsider, "13900139000", "sandbox456").code(), 0);
  ASSERT_EQ(SubscribePush(*first, "agentchat.demo").success_channels_size(), 1);
  ASSERT_EQ(SubscribePush(*second, "agentchat.demo").success_channels_size(), 1);

  message_push::PushMessage inner;
  inner.mutable_agent_chat()->set_text("你好");
  inner.mutable_agent_chat()->set_sender(message_push::AGENT_PEER_MOBILE);
  // Kept as bytes because the relay hands the payload on unwrapped and unchanged, so received
  // frames can be compared with it directly.
  const std::string payload = inner.SerializeAsString();
  message_push::PushMessage relay;
  relay.mutable_relay_req()->set_channel("agentchat.demo");
  relay.mutable_relay_req()->set_payload(payload);
  ASSERT_TRUE(first->Send(relay.SerializeAsString()));

  // The sender gets its answer and, as a subscriber, the payload too.
  auto first_frames = first->Collect(2);
  auto second_frames = second->Collect(1);
  // Counted over both frames, so the test does not depend on whether the answer or the payload
  // reaches the sender first.
  EXPECT_EQ(std::count(first_frames.begin(), first_frames.end(), payload), 1);
  ASSERT_EQ(second_frames.size(), 1u);
  EXPECT_EQ(second_frames[0], payload);
  bool answered = false;
  for (const auto& bytes : first_frames) {
    message_push::PushMessage frame;
    ASSERT_TRUE(frame.ParseFromString(bytes));
    if (frame.has_relay_rsp()) {
      answered = true;
      EXPECT_EQ(frame.relay_rsp().code(), 0);
    }
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(outsider->Drain().empty());

  // Nobody relays onto a channel they may not read.
  relay.mutable_relay_req()->set_channel("agentchat.demo");
  ASSERT_TRUE(outsider->Send(relay.SerializeAsString()));
  message_push::PushMessage refused;
  ASSERT_TRUE(refused.ParseFromString(outsider->Next().value_or("")));
  // If no answer came, the empty string would parse as an empty message with code 0, and this
  // check would fail.
  EXPECT_NE(refused.relay_rsp().code(), 0);
  // `first` is still subscribed to the channel, so its silence shows that the refused relay
  // delivered nothing.
  EXPECT_TRUE(first->Drain().empty());
}

TEST_F(MessageCenterTest, RetainedPresenceReachesALateSubscriberWhileItLasts) {
  auto sender = Connected();
  ASSERT_EQ(LoginPush(*sender, "demo", "quorvel123").code(), 0);
  message_push::PushMessage presence;
  presence.mutable_agent_presence()->set_online(true);
  message_push::PushMessage relay;
  relay.mutable_relay_req()->set_channel("agentpresence.demo");
  relay.mutable_relay_req()->set_payload(presence.SerializeAsString());
  relay.mutable_relay_req()->set_retain_ttl(60);
  sender->Send(relay.SerializeAsString());
  // The late subscriber uses another connection, so without this wait its subscription could
  // overtake the relay.
  sender->Collect(1);  // the relay's answer

  auto late = Connected();
  ASSERT_EQ(LoginPush(*late, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(SubscribePush(*late, "agentpresence.demo").success_channels_size(), 1);
  // SubscribePush has already taken the subscription's answer, so the retained frame has to come
  // after it.
  EXPECT_EQ(late->Next().value_or(""), presence.SerializeAsString());

  // The retain time is in seconds and the clock in milliseconds: 61,000 ms passes the 60 s limit
  // by one second, without any real waiting.
  world_.clock.Advance(61 * 1000);
  auto later = Connected();
  ASSERT_EQ(LoginPush(*later, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(SubscribePush(*later, "agentpresence.demo").success_channels_size(), 1);
  EXPECT_TRUE(later->Drain().empty());
}

TEST_F(MessageCenterTest, HeartbeatIsAnsweredWithTheClientsStamp) {
  auto client = Connected();
  ASSERT_EQ(LoginPush(*client, "demo", "quorvel123").code(), 0);
  // The terminal writes its heartbeat by hand: 0x4A len 0x08 varint.
  client->Send(std::string("\x4A\x02\x08\x01", 4));
  message_push::PushMessage answer;
  ASSERT_TRUE(answer.ParseFromString(client->Next().value_or("")));
  // Catches a missing answer, because an empty string parses successfully as a message with no
  // fields set.
  ASSERT_TRUE(answer.has_heartbeat_rsp());
  // The 1 is the last byte of the frame written by hand above; the server's own stamp is the
  // pinned clock, unchanged in this test.
  EXPECT_EQ(answer.heartbeat_rsp().client_timestamp(), 1);
  EXPECT_EQ(answer.heartbeat_rsp().server_timestamp(), kMorningMs);
}

// The bystander logs in as the same user and so has the right to read the channel, but does not
// subscribe. This shows that the right alone brings no pushes.
TEST_F(MessageCenterTest, StatusPushesOfTheStrategyCentreReachSubscribersOnly) {
  const auto strategy = world_.AddStrategy(1001);
  const std::string channel = "stgystatus." + std::to_string(strategy.strategy_id);
  auto subscriber = Connected();
  auto bystander = Connected();
  ASSERT_EQ(LoginPush(*subscriber, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(LoginPush(*bystander, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(SubscribePush(*subscriber, channel).success_channels_size(), 1);

  message_push::PushMessage push;
  push.mutable_strategy_status_push()->set_strategy_id(strategy.strategy_id);
  push.mutable_strategy_status_push()->set_status(message_push::STOPPED);
  world_.world->bus().Publish(channel, push.SerializeAsString());
  EXPECT_EQ(subscriber->Next().value_or(""), push.SerializeAsString());
  EXPECT_TRUE(bystander->Drain().empty());

  // After unsubscribing, nothing more arrives.
  message_push::PushMessage drop;
  drop.mutable_unsubscriber_req()->add_channels(channel);
  subscriber->Send(drop.SerializeAsString());
  message_push::PushMessage answer;
  // Reading this answer first makes sure the unsubscription has been handled before the second
  // publish; otherwise that push could still be delivered.
  ASSERT_TRUE(answer.ParseFromString(subscriber->Next().value_or("")));
  EXPECT_TRUE(answer.has_unsubscriber_rsp());
  world_.world->bus().Publish(channel, push.SerializeAsString());
  EXPECT_TRUE(subscriber->Drain().empty());
}

TEST_F(MessageCenterTest, FramesThatDoNotParseAreDropped) {
  auto client = Connected();
  // Every byte has its continuation bit set, so the leading varint never ends and parsing must
  // fail.
  client->Send(std::string("\xFF\xFF\xFF", 3));
  EXPECT_TRUE(client->Drain().empty());
  // A frame that cannot be read costs only that frame: the connection stays up, even for a client
  // that has not logged in.
  EXPECT_TRUE(client->open());
}

}  // namespace
}  // namespace sandbox::testing

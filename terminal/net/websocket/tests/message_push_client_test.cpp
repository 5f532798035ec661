// The message-push client against an in-process websocket peer.
#include "quorvel/net/message_push_client.h"

#include <gtest/gtest.h>
#include <zov/testing/log_capture.h>

#include <condition_variable>
#include <set>
#include <thread>

#include "fake_ws_server.h"
#include "message_push.pb.h"
#include "quorvel/net/push_record_builder.h"

namespace {

using namespace std::chrono_literals;
using quorvel::net::PushRecord;

// Stands in for the main window: it keeps what the client posts, in order of arrival. Post may run
// on another thread than the test body, so the mutex guards the list and the condition variable
// wakes a waiting test.
class RecordingPoster : public quorvel::net::IPushPoster {
 public:
  struct Entry {
    uint32_t message;
    PushRecord record;
  };
  bool Post(uint32_t message, std::unique_ptr<PushRecord> record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moves the record out of its holder, which is freed on return. The pointer must not be null.
    entries_.push_back({message, std::move(*record)});
    changed_.notify_all();
    return true;
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is tested before the first wait, so records posted before this call are included.
    // After three seconds without enough records it returns false.
    return changed_.wait_for(lock, 3s, [&] { return entries_.size() >= count; });
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the test can read it without the lock while posts go on.
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

message_push::PushMessage Parse(const std::string& bytes) {
  message_push::PushMessage m;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. Bytes that don't
  // parse fail the test but still return a message.
  EXPECT_TRUE(m.ParseFromString(bytes));
  return m;
}

std::string LoginOk() {
  message_push::PushMessage m;
  m.mutable_user_login_rsp()->set_code(0);
  m.mutable_user_login_rsp()->set_user_id("alice");
  return m.SerializeAsString();
}

// Channels of the subscribe requests among `frames`, in order.
std::vector<std::string> SubscribedChannels(const std::vector<std::string>& frames, std::size_t from = 0) {
  std::vector<std::string> out;
  // The server numbers frames across all its connections, so `from` is how a test skips what an
  // earlier connection sent.
  for (std::size_t idx = from; idx < frames.size(); ++idx) {
    auto m = Parse(frames[idx]);
    if (m.has_subscriber_req()) {
      EXPECT_EQ(m.subscriber_req().channels_size(), 1);
      out.push_back(m.subscriber_req().channels(0));
    }
  }
  return out;
}

class MessagePushClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_.SetCredentials("alice", "secret");
    client_.SetPoster(poster_);
    client_.SetReconnectBackoff(20, 200);
  }
  void TearDown() override { client_.Stop(); }

  // Leaves the login request as frame 0 of the server, so the first frame a test causes afterwards
  // is frame 1, unless it subscribed before calling this.
  void StartAndLogIn() {
    ASSERT_TRUE(client_.Connect(server_.Url(), 0));
    ASSERT_TRUE(client_.StartIoThread());
    ASSERT_TRUE(server_.WaitForFrames(1));
    ASSERT_TRUE(Parse(server_.Frames()[0]).has_user_login_req());
    server_.SendToLatest(LoginOk());
    WaitLoggedIn();
  }
  void WaitLoggedIn() {
    // Sending the reply doesn't mean the client has handled it yet, so this polls: 300 tries of 10
    // ms, about three seconds at most.
    for (int tries = 0; tries < 300 && !client_.IsLoggedIn(); ++tries) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client_.IsLoggedIn());
  }

  // Members are destroyed in reverse order, so the client goes before the clock it reads and the
  // server it talks to. Keep the client declared after both.
  zov::network::testing::FakeWsServer server_;
  zov::ManualClock clock_;
  CMessagePushClient client_{clock_};
  std::shared_ptr<RecordingPoster> poster_ = std::make_shared<RecordingPoster>();
};

TEST_F(MessagePushClientTest, SubscriptionsWaitForLoginAndFollowEveryReconnect) {
  // Four calls but three distinct channels, all made before there is a connection. After the login
  // that gives three subscribe requests, hence 1 + 3 = 4 frames below.
  client_.Subscribe("stgyorder.7");
  client_.Subscribe("investorstatus.12");
  client_.Subscribe("stgylog.3");
  client_.Subscribe("stgyorder.7", "page.live");  // a second owner of the same channel
  ASSERT_TRUE(client_.Connect(server_.Url(), 0));
  ASSERT_TRUE(client_.StartIoThread());
  ASSERT_TRUE(server_.WaitForFrames(1));
  auto login = Parse(server_.Frames()[0]);
  ASSERT_TRUE(login.has_user_login_req());
  EXPECT_EQ(login.user_login_req().user_id(), "alice");
  EXPECT_EQ(login.user_login_req().token(), "secret");
  // Gives a subscribe sent too early the time to arrive. The server has not answered the login
  // yet, so the count must still be 1.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_.Frames().size(), 1u) << "nothing but the login before the login reply";

  server_.SendToLatest(LoginOk());
  ASSERT_TRUE(server_.WaitForFrames(4));
  // Requests go out sorted by channel name, not in the order of the calls: "stgyorder.7" was
  // subscribed first and is sent last.
  const std::vector<std::string> ascending = {"investorstatus.12", "stgylog.3", "stgyorder.7"};
  EXPECT_EQ(SubscribedChannels(server_.Frames()), ascending);
  EXPECT_EQ(client_.GetConnectionState(), CMessagePushClient::kLoggedIn);

  server_.CloseLatest();
  ASSERT_TRUE(server_.WaitForConnections(2));
  // Frames 0 to 3 belong to the first connection. Frame 4 is the new login, and frames 5 to 7
  // repeat the three subscriptions, which makes 8.
  ASSERT_TRUE(server_.WaitForFrames(5));
  EXPECT_TRUE(Parse(server_.Frames()[4]).has_user_login_req());
  server_.SendToLatest(LoginOk());
  ASSERT_TRUE(server_.WaitForFrames(8));
  EXPECT_EQ(SubscribedChannels(server_.Frames(), 5), ascending);
  // A late extra request, such as one for the second owner of "stgyorder.7", would show up as a
  // ninth frame.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.Frames().size(), 8u);
}

TEST_F(MessagePushClientTest, TokenNeverReachesTheLog) {
  zov::testing::LogCapture logs;
  StartAndLogIn();
  // The two texts that must be present show that the capture really sees the login's log lines;
  // without them the missing token would prove nothing.
  EXPECT_TRUE(logs.Contains("正在登录, 消息推送中心："));
  EXPECT_TRUE(logs.Contains("消息推送中心登录成功：alice"));
  EXPECT_FALSE(logs.Contains("secret"));
}

// A server that is gone is reported once, not on every retry.
TEST_F(MessagePushClientTest, ADeadServerIsLoggedOnceNotPerRetry) {
  std::string url;
  { url = zov::network::testing::FakeWsServer().Url(); }  // nothing listens there now
  zov::testing::LogCapture logs;
  ASSERT_TRUE(client_.Connect(url, 0));
  ASSERT_TRUE(client_.StartIoThread());
  // Waits until three retries have been logged, or about three seconds have passed.
  for (int tries = 0; tries < 300 && logs.Count("连接消息推送中心失败（重试）") < 3; ++tries)
    std::this_thread::sleep_for(10ms);
  // Stopped before counting, so that retries don't add lines between the two checks. TearDown
  // calls Stop again, so a second Stop has to be harmless.
  client_.Stop();
  // The retries are logged at debug level and may be more than three by now; the error line must
  // appear exactly once, however many retries follow.
  EXPECT_GE(logs.Count("[debug] 连接消息推送中心失败（重试）：" + url), 3u);
  EXPECT_EQ(logs.Count("[error] 连接消息推送中心失败：" + url), 1u);
}

TEST_F(MessagePushClientTest, MissingCredentialsSkipTheLogin) {
  zov::testing::LogCapture logs;
  // Replaces the credentials from SetUp. An empty token is enough to count as missing, even with a
  // user id set.
  client_.SetCredentials("alice", "");
  ASSERT_TRUE(client_.Connect(server_.Url(), 0));
  ASSERT_TRUE(client_.StartIoThread());
  ASSERT_TRUE(server_.WaitForConnections(1));
  // The server can count the connection before the client has changed its own state, so the client
  // is polled too. Without a login it stays at kConnected.
  for (int tries = 0; tries < 300 && client_.GetConnectionState() != CMessagePushClient::kConnected;
       ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server_.Frames().empty());
  EXPECT_TRUE(logs.Contains("消息推送中心：未设置登录凭据，跳过登录"));
}

TEST_F(MessagePushClientTest, ChannelIsDroppedOnlyByItsLastOwner) {
  StartAndLogIn();
  client_.Subscribe("stgybalance.9", "main");
  client_.Subscribe("stgybalance.9", "page.live");
  // The login and one subscribe: the second owner joins a channel already held and sends nothing.
  ASSERT_TRUE(server_.WaitForFrames(2));
  client_.Unsubscribe("stgybalance.9", "main");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.Frames().size(), 2u) << "one owner still holds the channel";
  EXPECT_EQ(client_.OwnersOf("stgybalance.9"), std::set<std::string>{"page.live"});
  // Were this call to send a request, it would take a place in the frame order, and frame 3 below
  // would not be the one for "stgylog.404".
  client_.Unsubscribe("stgybalance.9", "main");  // not held by main any more: nothing
  client_.Unsubscribe("stgybalance.9", "page.live");
  ASSERT_TRUE(server_.WaitForFrames(3));
  auto unsub = Parse(server_.Frames()[2]);
  ASSERT_TRUE(unsub.has_unsubscriber_req());
  EXPECT_EQ(unsub.unsubscriber_req().channels(0), "stgybalance.9");

  client_.Unsubscribe("stgylog.404");  // never held: still dropped at the centre
  ASSERT_TRUE(server_.WaitForFrames(4));
  EXPECT_EQ(Parse(server_.Frames()[3]).unsubscriber_req().channels(0), "stgylog.404");
}

// One owner subscribing the same channel twice holds it once: its one
// unsubscribe releases it, so nothing stays subscribed behind it.
TEST_F(MessagePushClientTest, SameOwnerTwiceIsHeldOnce) {
  StartAndLogIn();
  client_.Subscribe("stgyorder.5", "page.live");
  client_.Subscribe("stgyorder.5", "page.live");
  ASSERT_TRUE(server_.WaitForFrames(2));
  // Time for a wrongly repeated request to arrive before the count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.Frames().size(), 2u) << "the second subscribe by the same owner sends nothing";
  client_.Unsubscribe("stgyorder.5", "page.live");
  ASSERT_TRUE(server_.WaitForFrames(3));
  EXPECT_TRUE(Parse(server_.Frames()[2]).has_unsubscriber_req());
  EXPECT_TRUE(client_.OwnersOf("stgyorder.5").empty());
}

TEST_F(MessagePushClientTest, RefusedChannelIsKeptAndAskedForAfterTheNextLogin) {
  client_.Subscribe("stgylog.3");
  StartAndLogIn();
  ASSERT_TRUE(server_.WaitForFrames(2));
  message_push::PushMessage refused;
  refused.mutable_subscriber_rsp()->add_failed_channels("stgylog.3");
  server_.SendToLatest(refused.SerializeAsString());
  // Lets the client handle the refusal before the connection closes; otherwise the test might
  // reconnect without the refusal ever being read.
  std::this_thread::sleep_for(50ms);

  server_.CloseLatest();
  // Frame 2 is the login of the new connection, so waiting for it also ensures that the reply
  // below goes to that connection and not to the closed one.
  ASSERT_TRUE(server_.WaitForFrames(3));
  server_.SendToLatest(LoginOk());
  ASSERT_TRUE(server_.WaitForFrames(4));
  EXPECT_EQ(SubscribedChannels(server_.Frames(), 2), std::vector<std::string>{"stgylog.3"});
}

// Agent chat of every sender and presence go on: a terminal reads the phone
// and the user's other terminals.
TEST_F(MessagePushClientTest, PushesAgentChatOfEverySenderAndPresenceArePosted) {
  StartAndLogIn();
  message_push::PushMessage balance;
  auto* b = balance.mutable_strategy_balance_push();
  b->set_strategy_id(5);
  b->set_init_cash(100);
  b->set_balance(20);
  b->set_margin(5);
  server_.SendToLatest(balance.SerializeAsString());
  message_push::PushMessage pc_chat;
  pc_chat.mutable_agent_chat()->set_sender(message_push::AGENT_PEER_PC);
  pc_chat.mutable_agent_chat()->set_text("from pc");
  server_.SendToLatest(pc_chat.SerializeAsString());
  message_push::PushMessage phone_chat;
  phone_chat.mutable_agent_chat()->set_sender(message_push::AGENT_PEER_MOBILE);
  phone_chat.mutable_agent_chat()->set_text("from phone");
  server_.SendToLatest(phone_chat.SerializeAsString());
  message_push::PushMessage presence;
  presence.mutable_agent_presence()->set_terminal_id("t2");
  presence.mutable_agent_presence()->set_online(true);
  server_.SendToLatest(presence.SerializeAsString());

  // Entries are compared by position, so the posts must keep the order in which the server sent
  // the messages.
  ASSERT_TRUE(poster_->WaitFor(4));
  auto entries = poster_->Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].message, quorvel::net::kMsgStrategyBalance);
  const auto& record = std::get<quorvel::net::BalanceUpdate>(entries[0].record);
  EXPECT_EQ(record.strategy_id, 5);
  EXPECT_DOUBLE_EQ(record.init_cash, 100);
  // The total is balance plus margin, 20 + 5 = 25; the initial cash of 100 has no part in it.
  EXPECT_DOUBLE_EQ(record.total, 25);
  EXPECT_EQ(entries[1].message, quorvel::net::kMsgAgentChat);
  EXPECT_EQ(std::get<message_push::AgentChatMsg>(entries[1].record).text(), "from pc");
  EXPECT_EQ(entries[2].message, quorvel::net::kMsgAgentChat);
  EXPECT_EQ(std::get<message_push::AgentChatMsg>(entries[2].record).text(), "from phone");
  EXPECT_EQ(entries[3].message, quorvel::net::kMsgAgentPresence);
  EXPECT_EQ(std::get<message_push::AgentPresence>(entries[3].record).terminal_id(), "t2");
}

TEST_F(MessagePushClientTest, SilentConnectionIsReplacedAfterNinetySeconds) {
  StartAndLogIn();
  // The manual clock replaces real waiting. The login reply came at the clock's starting time, so
  // 89,000 ms is one second short of the limit, and the further 1,000 ms below reach exactly
  // 90,000, which already counts as timed out.
  clock_.Advance(89'000);
  client_.CheckReceiveTimeout();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_.Connections(), 1);
  EXPECT_TRUE(client_.IsLoggedIn());

  clock_.Advance(1'000);
  client_.CheckReceiveTimeout();
  // Checked without a wait: the login must be gone by the time CheckReceiveTimeout returns, before
  // the new connection is up.
  EXPECT_FALSE(client_.IsLoggedIn());
  ASSERT_TRUE(server_.WaitForConnections(2));
  ASSERT_TRUE(server_.WaitForFrames(2));
  EXPECT_TRUE(Parse(server_.Frames()[1]).has_user_login_req());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_.Connections(), 2) << "the closed silent connection starts no second reconnect";
}

TEST_F(MessagePushClientTest, HeartbeatAndRelayNeedALogin) {
  // Neither this heartbeat nor the relay below may leave a frame or be queued for later: after the
  // login, frame 1 must be the accepted relay.
  client_.SendHeartbeat();
  message_push::PushMessage chat;
  chat.mutable_agent_chat()->set_text("hi");
  EXPECT_FALSE(client_.PublishRelay("agentchat.alice", chat, 0));
  StartAndLogIn();
  // An empty channel is refused even when logged in.
  EXPECT_FALSE(client_.PublishRelay("", chat, 0));
  EXPECT_TRUE(client_.PublishRelay("agentchat.alice", chat, 60));
  client_.SendHeartbeat();
  ASSERT_TRUE(server_.WaitForFrames(3));
  auto relay = Parse(server_.Frames()[1]);
  ASSERT_TRUE(relay.has_relay_req());
  EXPECT_EQ(relay.relay_req().channel(), "agentchat.alice");
  EXPECT_EQ(relay.relay_req().retain_ttl(), 60);
  // The payload is itself a serialized PushMessage, so it is parsed a second time.
  EXPECT_EQ(Parse(relay.relay_req().payload()).agent_chat().text(), "hi");
  // The clock isn't advanced in this test, so the timestamp can be compared exactly.
  EXPECT_EQ(Parse(server_.Frames()[2]).heartbeat_req().client_timestamp(), clock_.SteadyMs());
}

TEST(MessagePushHeartbeat, FrameBytes) {
  struct Row {
    const char* name;
    int64_t timestamp_ms;
    // Built with explicit lengths, since the last row ends in a zero byte that a plain C string
    // would lose.
    std::string bytes;
  };
  const Row rows[] = {
      {"one byte varint", 1, std::string("\x4A\x02\x08\x01", 4)},
      {"two byte varint", 300, std::string("\x4A\x03\x08\xAC\x02", 5)},
      {"zero still written", 0, std::string("\x4A\x02\x08\x00", 4)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CMessagePushClient::EncodeHeartbeat(row.timestamp_ms), row.bytes);
  }
}

TEST(MessagePushClientIdle, AllBitsBeforeTheFirstFrame) {
  zov::ManualClock clock;
  CMessagePushClient client(clock);
  // UINT64_MAX stands for "nothing received yet", so code comparing idle times must treat it apart
  // from a real duration.
  EXPECT_EQ(client.GetIdleMillis(), UINT64_MAX);
  EXPECT_FALSE(client.Connect("", 0));
}

}  // namespace

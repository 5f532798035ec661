// The gateway's message-centre client against a fake message centre.
#include "quorvel/gateway/message_push_client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "fake_ws_server.h"
#include "message_push.pb.h"

namespace {

using namespace std::chrono_literals;
using quorvel::gateway::CMessagePushClient;

message_push::PushMessage Parse(const std::string& bytes) {
  message_push::PushMessage m;
  EXPECT_TRUE(m.ParseFromString(bytes));
  return m;
}

zov::network::testing::FakeWsServer::Responder AnswerLogins(int code) {
  return [code](const std::string& frame) -> std::vector<std::string> {
    message_push::PushMessage m;
    if (!m.ParseFromString(frame) || !m.has_user_login_req()) return {};
    message_push::PushMessage reply;
    reply.mutable_user_login_rsp()->set_code(code);
    reply.mutable_user_login_rsp()->set_user_id(m.user_login_req().user_id());
    return {reply.SerializeAsString()};
  };
}

std::string StatusPush(int investor_id, message_push::InvestorStatus status) {
  message_push::PushMessage m;
  m.mutable_investor_status_push()->set_investor_id(investor_id);
  m.mutable_investor_status_push()->set_status(status);
  return m.SerializeAsString();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class MessagePushClientTest : public ::testing::Test {
 protected:
  void Start(int investor_id, std::string user = "u12", std::string token = "t") {
    client_.SetInvestorId(investor_id);
    client_.SetUserId(std::move(user));
    client_.SetToken(std::move(token));
    client_.SetShutdownCondition(cv_);
    client_.SetStatusCallback([this](int status) {
      std::lock_guard<std::mutex> lock(mutex_);
      statuses_.push_back(status);
    });
    client_.SetReconnectBackoff(20, 200);
    ASSERT_TRUE(client_.Connect(centre_.Url(), 0));
    ASSERT_TRUE(client_.StartIoThread());
  }
  void TearDown() override { client_.Stop(); }
  std::vector<int> Statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }

  zov::network::testing::FakeWsServer centre_;
  std::shared_ptr<std::condition_variable> cv_ = std::make_shared<std::condition_variable>();
  CMessagePushClient client_;
  std::mutex mutex_;
  std::vector<int> statuses_;
};

TEST_F(MessagePushClientTest, SubscribesItsInvestorChannelOnceAfterLogin) {
  centre_.SetResponder(AnswerLogins(0));
  Start(12);
  ASSERT_TRUE(centre_.WaitForFrames(2));
  // An unparsable frame and a terminal-only member in between change nothing.
  centre_.SendToLatest(std::string("\xff\xff", 2));
  centre_.SendToLatest(std::string("\xa2\x01\x00", 3));
  centre_.SendToLatest(StatusPush(12, message_push::INVESTOR_STARTED));
  ASSERT_TRUE(WaitUntil([&] { return client_.StatusPushes() == 1; }));

  const auto frames = centre_.Frames();
  ASSERT_EQ(frames.size(), 2u);
  auto login = Parse(frames[0]);
  EXPECT_EQ(login.user_login_req().user_id(), "u12");
  EXPECT_EQ(login.user_login_req().token(), "t");
  auto sub = Parse(frames[1]);
  ASSERT_TRUE(sub.has_subscriber_req());
  EXPECT_EQ(sub.subscriber_req().channels_size(), 1);
  EXPECT_EQ(sub.subscriber_req().channels(0), "investorstatus.12");
  EXPECT_EQ(Statuses(), (std::vector<int>{1, 2}));
}

TEST_F(MessagePushClientTest, StopsOnlyForItsOwnInvestor) {
  centre_.SetResponder(AnswerLogins(0));
  std::mutex watch_mutex;
  bool waiting = false;
  bool woken = false;
  std::thread watcher([&] {
    std::unique_lock<std::mutex> lock(watch_mutex);
    waiting = true;
    cv_->wait(lock);
    woken = true;
  });
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(watch_mutex);
    return waiting;
  }));
  Start(12);
  ASSERT_TRUE(centre_.WaitForFrames(2));

  centre_.SendToLatest(StatusPush(13, message_push::INVESTOR_STOPPING));
  centre_.SendToLatest(StatusPush(12, message_push::INVESTOR_STOPPED));
  ASSERT_TRUE(WaitUntil([&] { return client_.StatusPushes() == 2; }));
  EXPECT_EQ(client_.StopNotifications(), 0);
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    EXPECT_FALSE(woken);
  }

  centre_.SendToLatest(StatusPush(12, message_push::INVESTOR_STOPPING));
  ASSERT_TRUE(WaitUntil([&] { return client_.StatusPushes() == 3; }));
  EXPECT_EQ(client_.StopNotifications(), 1);
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(watch_mutex);
    return woken;
  }));
  watcher.join();
}

TEST_F(MessagePushClientTest, LoginNeedsCredentialsAndInvestorZeroSubscribesNothing) {
  struct Row {
    const char* name;
    int investor_id;
    const char* user;
    const char* token;
    int answer;
    std::size_t frames;
    int last_status;
  };
  const Row rows[] = {
      {"no token", 12, "u12", "", 0, 0, 3},
      {"no user", 12, "", "t", 0, 0, 3},
      {"investor 0", 0, "u0", "t", 0, 1, 2},
      {"login refused", 12, "u12", "t", 7, 1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zov::network::testing::FakeWsServer centre;
    centre.SetResponder(AnswerLogins(row.answer));
    CMessagePushClient client;
    std::mutex mutex;
    std::vector<int> statuses;
    client.SetInvestorId(row.investor_id);
    client.SetUserId(row.user);
    client.SetToken(row.token);
    client.SetStatusCallback([&](int s) {
      std::lock_guard<std::mutex> lock(mutex);
      statuses.push_back(s);
    });
    ASSERT_TRUE(client.Connect(centre.Url(), 0));
    ASSERT_TRUE(client.StartIoThread());
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return statuses.size() >= 2;
    }));
    // A status push as a marker: every earlier frame has been handled.
    centre.SendToLatest(StatusPush(row.investor_id, message_push::INVESTOR_STARTED));
    ASSERT_TRUE(WaitUntil([&] { return client.StatusPushes() == 1; }));
    EXPECT_EQ(centre.Frames().size(), row.frames);
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(statuses.back(), row.last_status);
    }
    client.Stop();
  }
}

TEST_F(MessagePushClientTest, ReconnectsAfterCloseButNotAfterStop) {
  centre_.SetResponder(AnswerLogins(0));
  Start(12);
  ASSERT_TRUE(centre_.WaitForFrames(2));
  centre_.CloseLatest();
  ASSERT_TRUE(centre_.WaitForFrames(4));  // login and subscription again
  EXPECT_EQ(centre_.Connections(), 2);
  EXPECT_TRUE(Parse(centre_.Frames()[3]).has_subscriber_req());
  ASSERT_TRUE(WaitUntil([&] { return Statuses().size() >= 5; }));
  EXPECT_EQ(Statuses(), (std::vector<int>{1, 2, 0, 1, 2}));

  client_.Stop();
  EXPECT_EQ(Statuses().back(), 0);
  centre_.CloseLatest();
  std::this_thread::sleep_for(150ms);  // several back-off periods
  EXPECT_EQ(centre_.Connections(), 2);
}

TEST_F(MessagePushClientTest, WithoutLoginSubscribesOnOpen) {
  client_.SetLoginRequired(false);
  Start(12);
  ASSERT_TRUE(centre_.WaitForFrames(1));
  centre_.SendToLatest(StatusPush(12, message_push::INVESTOR_STOPPING));
  ASSERT_TRUE(WaitUntil([&] { return client_.StatusPushes() == 1; }));
  const auto frames = centre_.Frames();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(Parse(frames[0]).has_subscriber_req());
  EXPECT_EQ(Parse(frames[0]).subscriber_req().channels(0), "investorstatus.12");
  EXPECT_EQ(client_.StopNotifications(), 1);
}

TEST(MessagePushClientInstance, OneInstanceUntilStopped) {
  auto first = CMessagePushClient::Instance();
  EXPECT_EQ(CMessagePushClient::Instance(), first);
  first->Stop();
  auto second = CMessagePushClient::Instance();
  EXPECT_NE(second, first);
  EXPECT_EQ(CMessagePushClient::Instance(), second);
}

}  // namespace

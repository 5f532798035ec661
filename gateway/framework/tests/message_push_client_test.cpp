// The gateway's message-centre client against a fake message centre.
#include "quorvel/gateway/message_push_client.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_ws_server.h"
#include "message_push.pb.h"
#include "zov/testing/log_capture.h"

namespace {

using namespace std::chrono_literals;
using quorvel::gateway::CMessagePushClient;

message_push::PushMessage Parse(const std::string& bytes) {
  message_push::PushMessage m;
  EXPECT_TRUE(m.ParseFromString(bytes));
  return m;
}

// The reply repeats the user id of the request. A subscription gets no answer from this responder,
// so tests that use it see what the client does without a confirmation.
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

// Besides carrying the stop under test, such a push serves as a marker: the client counts it in
// StatusPushes, and frames are handled in the order they were sent.
std::string StatusPush(int investor_id, message_push::InvestorStatus status) {
  message_push::PushMessage m;
  m.mutable_investor_status_push()->set_investor_id(investor_id);
  m.mutable_investor_status_push()->set_status(status);
  return m.SerializeAsString();
}

// Polls every 2 ms, for state such as the client's counters that offers nothing to wait on. The
// condition is checked before the clock, so one that already holds succeeds at once, and the
// steady clock is not moved by time changes.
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
  // Everything is set before Connect, since login and subscription follow the opening of the link
  // without further calls from the test.
  void Start(int investor_id, std::string user = "u12", std::string token = "t") {
    client_.SetInvestorId(investor_id);
    client_.SetUserId(std::move(user));
    client_.SetToken(std::move(token));
    client_.SetShutdownCondition(cv_);
    // The callback runs on the client's thread while the test reads through Statuses(), hence the
    // lock on both sides.
    client_.SetStatusCallback([this](int status) {
      std::lock_guard<std::mutex> lock(mutex_);
      statuses_.push_back(status);
    });
    client_.SetReconnectBackoff(20, 200);
    ASSERT_TRUE(client_.Connect(centre_.Url(), 0));
    ASSERT_TRUE(client_.StartIoThread());
  }
  // Needed, not just tidy: mutex_ and statuses_ are declared after client_ and so are destroyed
  // before it, while Stop still reports a status through the callback that uses them.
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
  // Frame one is the login and frame two the subscription.
  ASSERT_TRUE(centre_.WaitForFrames(2));
  // An unparsable frame and a terminal-only member in between change nothing.
  centre_.SendToLatest(std::string("\xff\xff", 2));
  centre_.SendToLatest(std::string("\xa2\x01\x00", 3));
  centre_.SendToLatest(StatusPush(12, message_push::INVESTOR_STARTED));
  // The count is 1, not 3: the two odd frames before the marker are no status pushes, and they
  // neither closed the link nor added a status.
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
  // Open, then logged in. A status 3 here would mean that a bad frame was taken for a failure.
  EXPECT_EQ(Statuses(), (std::vector<int>{1, 2}));
}

TEST_F(MessagePushClientTest, StopsOnlyForItsOwnInvestor) {
  centre_.SetResponder(AnswerLogins(0));
  std::mutex watch_mutex;
  bool waiting = false;
  bool woken = false;
  std::thread watcher([&] {
    std::unique_lock<std::mutex> lock(watch_mutex);
    // Set while the mutex is held, which wait() releases only as it starts to wait. Once the test
    // reads true under that mutex, the thread is already waiting and a notification cannot be
    // missed.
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

  // Two near misses: a stop for another investor, and the right investor with a status other than
  // STOPPING. Both are counted as pushes, neither as a stop.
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
  // The counter shows that the client decided to stop; this shows that the shared condition really
  // woke a waiting thread.
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(watch_mutex);
    return woken;
  }));
  watcher.join();
}

TEST_F(MessagePushClientTest, LoginNeedsCredentialsAndInvestorZeroSubscribesNothing) {
  // The expected values are the total of frames the centre receives and the last status. Missing
  // credentials send nothing, investor 0 logs in but does not subscribe, and a refused login is
  // not followed by a subscription.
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
    // The first status is the opening of the link; the second is the outcome of the login step, 3
    // or 2 in these rows.
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return statuses.size() >= 2;
    }));
    // A status push as a marker: every earlier frame has been handled.
    centre.SendToLatest(StatusPush(row.investor_id, message_push::INVESTOR_STARTED));
    // The push is counted in every row, also where the client is not logged in, so it works as a
    // marker for the failed logins too.
    ASSERT_TRUE(WaitUntil([&] { return client.StatusPushes() == 1; }));
    EXPECT_EQ(centre.Frames().size(), row.frames);
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(statuses.back(), row.last_status);
    }
    // Stops the client while the callback's mutex and vector are alive; both are declared after
    // the client and would be destroyed before it.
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
  // Arrival of the fourth frame at the centre does not mean that the callback has already recorded
  // the fifth status, so this is waited for separately.
  ASSERT_TRUE(WaitUntil([&] { return Statuses().size() >= 5; }));
  EXPECT_EQ(Statuses(), (std::vector<int>{1, 2, 0, 1, 2}));

  client_.Stop();
  // Stop reports the closed status itself, and the list ends with 0 before the centre closes
  // anything.
  EXPECT_EQ(Statuses().back(), 0);
  centre_.CloseLatest();
  std::this_thread::sleep_for(150ms);  // several back-off periods
  EXPECT_EQ(centre_.Connections(), 2);
}

TEST_F(MessagePushClientTest, WithoutLoginSubscribesOnOpen) {
  // Has to come before Start, because the choice between login and subscription is made when the
  // link opens. No responder is set, as no answer is needed.
  client_.SetLoginRequired(false);
  Start(12);
  ASSERT_TRUE(centre_.WaitForFrames(1));
  centre_.SendToLatest(StatusPush(12, message_push::INVESTOR_STOPPING));
  ASSERT_TRUE(WaitUntil([&] { return client_.StatusPushes() == 1; }));
  const auto frames = centre_.Frames();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(Parse(frames[0]).has_subscriber_req());
  EXPECT_EQ(Parse(frames[0]).subscriber_req().channels(0), "investorstatus.12");
  // The stop is acted on although no login ever took place on this connection.
  EXPECT_EQ(client_.StopNotifications(), 1);
}

TEST(MessagePushClientInstance, OneInstanceUntilStopped) {
  auto first = CMessagePushClient::Instance();
  EXPECT_EQ(CMessagePushClient::Instance(), first);
  // Stop ends the life of the shared instance: the next call to Instance makes a new one, which
  // later calls then return. Whoever keeps the old pointer holds a client that others no longer
  // get.
  first->Stop();
  auto second = CMessagePushClient::Instance();
  EXPECT_NE(second, first);
  EXPECT_EQ(CMessagePushClient::Instance(), second);
}

// ---- the words each gateway's client writes

// '*' stands for any run of characters; everything else must match.
bool Glob(const char* pattern, const char* text) {
  // The whole text has to match, not a part of it: a pattern that is used up matches only if the
  // text is used up too.
  if (*pattern == '\0') return *text == '\0';
  // The star first tries to stand for nothing, then takes one character and tries again. For
  // "0x*)" against "0x7f)" it takes "7f" and leaves the ")" to match itself. A star at the end
  // accepts whatever is left.
  if (*pattern == '*') return Glob(pattern + 1, text) || (*text != '\0' && Glob(pattern, text + 1));
  // At the end of the text the comparison with the NUL fails first, so text + 1 is not read past
  // the end.
  return *pattern == *text && Glob(pattern + 1, text + 1);
}

// Every pattern matches a line, in the given order.
::testing::AssertionResult LinesInOrder(const std::vector<std::string>& lines,
                                        const std::vector<std::string>& patterns) {
  // The position only moves forward, and past each match, so one line cannot serve two patterns.
  // Lines that match nothing are skipped: for lines A, B, C the patterns A, C pass and C, A fail.
  size_t at = 0;
  for (const std::string& pattern : patterns) {
    while (at < lines.size() && !Glob(pattern.c_str(), lines[at].c_str())) ++at;
    if (at == lines.size()) {
      // The captured lines are listed in full, since a missing pattern may just as well be present
      // but too early.
      std::string all;
      for (const auto& line : lines) all += line + "\n";
      return ::testing::AssertionFailure() << "no line (in order) like: " << pattern << "\n" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// Makes OnClose public, so that a scenario can deliver a close by hand after Stop, when no real
// connection would do so on demand.
class ProbeClient : public CMessagePushClient {
 public:
  using CMessagePushClient::OnClose;
};

// One client against one fake centre, for one wording.
struct TextRun {
  // The wording is chosen before any other call, because setting the shutdown condition already
  // writes a line.
  explicit TextRun(const quorvel::gateway::MessageCentreTexts& texts) { client.SetLogTexts(texts); }
  // Stops the client while the members its callback uses still exist, and while the log capture
  // around the run is still in place, so the closing lines are recorded as well.
  ~TextRun() { client.Stop(); }
  // An empty token and a missing condition are both cases under test, so they can be chosen here;
  // the rest is the same in each scenario that uses this helper.
  void Configure(int investor_id, std::string token = "t", bool with_cv = true) {
    // Shows up in the stop line of the common and IB wordings; the SP wording prints a fixed name
    // instead.
    client.SetProgramName("qmt-varnel");
    client.SetInvestorId(investor_id);
    client.SetUserId("u12");
    client.SetToken(std::move(token));
    if (with_cv) client.SetShutdownCondition(cv);
    client.SetStatusCallback([this](int status) {
      std::lock_guard<std::mutex> lock(mutex);
      statuses.push_back(status);
    });
    client.SetReconnectBackoff(20, 200);
  }
  void Start(const std::string& url) {
    ASSERT_TRUE(client.Connect(url, 0));
    ASSERT_TRUE(client.StartIoThread());
  }
  // Returns once the expected requests have reached the centre: login and subscription, or the
  // login alone for investor 0. For investor 0 the reply may still be on its way, so such a
  // scenario also waits for the status.
  void StartLoggedIn(int investor_id, bool with_cv = true) {
    centre.SetResponder(AnswerLogin(0, ""));
    Configure(investor_id, "t", with_cv);
    Start(centre.Url());
    ASSERT_TRUE(centre.WaitForFrames(investor_id != 0 ? 2 : 1));
  }
  void Push(int investor_id, message_push::InvestorStatus status) {
    // Counts what was sent so that Marker can compare it with what the client handled. A status
    // push that bypasses this method would make that comparison fail.
    ++pushes;
    centre.SendToLatest(StatusPush(investor_id, status));
  }
  // Every frame sent before has been handled once this push has.
  void Marker() {
    // STARTED is used because it counts as a status push without causing a stop. After an earlier
    // Push(13, ...) the wait is for 2, so both have been handled.
    Push(12, message_push::INVESTOR_STARTED);
    ASSERT_TRUE(WaitUntil([&] { return client.StatusPushes() == pushes; }));
  }
  // Looks at the latest status alone, so it suits states that last until the test acts; one that
  // is quickly replaced could slip between two polls.
  bool WaitStatus(int status) {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return !statuses.empty() && statuses.back() == status;
    });
  }
  // Static, so that a scenario can install another answer before it starts the client. The fixed
  // login time and the message reappear in the expected log lines.
  static zov::network::testing::FakeWsServer::Responder AnswerLogin(int code, std::string message) {
    return [code, message](const std::string& frame) -> std::vector<std::string> {
      message_push::PushMessage m;
      if (!m.ParseFromString(frame) || !m.has_user_login_req()) return {};
      message_push::PushMessage reply;
      reply.mutable_user_login_rsp()->set_code(code);
      reply.mutable_user_login_rsp()->set_message(message);
      reply.mutable_user_login_rsp()->set_user_id(m.user_login_req().user_id());
      reply.mutable_user_login_rsp()->set_login_time("093000");
      return {reply.SerializeAsString()};
    };
  }

  // The centre and the condition are declared before the client and therefore outlive it.
  zov::network::testing::FakeWsServer centre;
  std::shared_ptr<std::condition_variable> cv = std::make_shared<std::condition_variable>();
  ProbeClient client;
  std::mutex mutex;
  std::vector<int> statuses;
  int pushes = 0;
};

// The values index the expected lines of each scenario as well as the tables and names arrays in
// the test; all of them must keep this order.
enum Wording { kSp, kCommon, kIb };

// One course of events with the lines expected from each wording. The lines need not be complete,
// only present in this order. A failed ASSERT inside drive leaves the lambda alone, and the lines
// written so far are still compared.
struct TextScenario {
  const char* name;
  std::function<void(TextRun&)> drive;
  std::array<std::vector<std::string>, 3> lines;  // by Wording
};

// The shutdown condition, login and subscription, and what a logged-in client is sent.
std::vector<TextScenario> LoginTextScenarios() {
  using message_push::PushMessage;
  // The stars cover what differs from run to run: the port and the connection handle. The IB
  // wording has its own sentence without a handle.
  const std::string opened = "[info] [消息中心] WebSocket 已连接 ws://127.0.0.1:* (hdl=0x*)";
  const std::string ib_opened = "[info] 连接成功, 消息推送中心：ws://127.0.0.1:*";
  return {
      {"shutdown condition",
       [](TextRun& run) {
         // Setting a null condition writes the error and setting a real one the confirmation, in
         // that order. No connection is made in this scenario.
         run.client.SetShutdownCondition(nullptr);
         run.client.SetShutdownCondition(run.cv);
       },
       {{{"[error] [消息中心] shutdown_cv 为空，收到 INVESTOR_STOPPING 将无法唤醒主线程",
          "[info] [消息中心] 已注册主线程退出条件变量 shutdown_cv"},
         {"[error] [消息中心] shutdown_cv 为空，收到 INVESTOR_STOPPING 将无法退出",
          "[info] [消息中心] 已注册退出条件变量 shutdown_cv"},
         {"[error] [消息中心] shutdown_cv 为空，收到 INVESTOR_STOPPING 将无法退出",
          "[info] [消息中心] 已注册退出条件变量 shutdown_cv"}}}},
      {"login and subscription",
       [](TextRun& run) {
         run.StartLoggedIn(12);
         PushMessage rsp;
         // The responder leaves subscriptions unanswered, so the confirmation is sent by hand. The
         // one channel listed gives the "1" in the success line.
         rsp.mutable_subscriber_rsp()->add_success_channels("investorstatus.12");
         run.centre.SendToLatest(rsp.SerializeAsString());
         run.Marker();
       },
       {{{"[info] [消息中心] 本机投资人 investor_id=12，将订阅频道 investorstatus.12", opened,
          "[info] [消息中心] 已发送登录请求 user_id=u12 token_len=1",
          "[info] [消息中心] 登录成功 user_id=u12 login_time=093000",
          "[info] [消息中心] 发送订阅请求 channel=investorstatus.12",
          "[info] [消息中心] 已请求订阅 investorstatus.12（策略中心 StopTradeInvestor 将向该 Redis 频道发布 "
          "INVESTOR_STOPPING）",
          "[info] [消息中心] 订阅成功 1 个频道", "[info] [消息中心]   成功频道: investorstatus.12",
          "[info] [消息中心] 收到投资者状态推送 push_investor_id=12 status=1(UNKNOWN) 本机订阅 "
          "investor_id=12 "
          "authenticated=true"},
         {"[info] [消息中心] 本机投资人 investor_id=12，将订阅频道 investorstatus.12", opened,
          "[info] [消息中心] 已发送登录请求 user_id=u12 token_len=1",
          "[info] [消息中心] 登录成功 user_id=u12 login_time=093000",
          "[info] [消息中心] 已请求订阅 investorstatus.12", "[info] [消息中心] 订阅成功 1 个频道",
          "[info] [消息中心] 收到投资者状态推送 investor_id=12 status=1 本机 investor_id=12"},
         {"[info] [消息中心] 本机投资人 investor_id=12，将订阅频道 investorstatus.12", ib_opened,
          "[info] [消息中心] 已发送登录请求 user_id=u12 token_len=1",
          "[info] [消息中心] 登录成功 user_id=u12 login_time=093000",
          "[info] [消息中心] 已请求订阅 investorstatus.12", "[info] [消息中心] 订阅成功 1 个频道",
          "[info] investor_id=12 status=1"}}}},
      {"answers, errors, strange frames and another investor's stop",
       [](TextRun& run) {
         run.StartLoggedIn(12);
         // Three replies that differ: a refusal with a failed channel, a reply with code 0 and no
         // channels, and a general error. The second one is expected in the SP wording alone.
         PushMessage failed;
         failed.mutable_subscriber_rsp()->set_code(1);
         failed.mutable_subscriber_rsp()->set_message("denied");
         failed.mutable_subscriber_rsp()->add_failed_channels("investorstatus.12");
         run.centre.SendToLatest(failed.SerializeAsString());
         PushMessage neither;
         neither.mutable_subscriber_rsp()->set_message("empty");
         run.centre.SendToLatest(neither.SerializeAsString());
         PushMessage error;
         error.mutable_error_rsp()->set_code(9);
         error.mutable_error_rsp()->set_message("bad");
         error.mutable_error_rsp()->set_error_type("auth");
         run.centre.SendToLatest(error.SerializeAsString());
         run.centre.SendToLatest(std::string("\xff\xff", 2));
         PushMessage other;
         // A login request is something a client sends and does not expect to receive. It parses
         // well but falls outside the handled members, which the SP wording notes at debug level.
         other.mutable_user_login_req()->set_user_id("x");
         run.centre.SendToLatest(other.SerializeAsString());
         run.Push(13, message_push::INVESTOR_STOPPING);
         // The marker follows the other investor's stop, so the zero checked next is read after
         // that push was handled, not before.
         run.Marker();
         EXPECT_EQ(run.client.StopNotifications(), 0);
       },
       {{{"[warning] [消息中心] 订阅失败 failed=1 msg=denied（未订阅则收不到退出终端推送）",
          "[warning] [消息中心]   失败频道: investorstatus.12",
          "[warning] [消息中心] 订阅应答 code=0 msg=empty",
          "[error] [消息中心] 服务端错误 code=9 msg=bad type=auth",
          "[warning] [消息中心] 解析 PushMessage 失败 payload_bytes=2",
          "[debug] [消息中心] 收到其它类型 PushMessage",
          "[info] [消息中心] 收到投资者状态推送 push_investor_id=13 status=3(INVESTOR_STOPPING) 本机订阅 "
          "investor_id=12 authenticated=true",
          "[warning] [消息中心] 推送 investor_id=13 与本机 trading_center.investor_id=12 "
          "不一致，请核对策略中心 StopTradeInvestor 与 sp-dorvan 配置"},
         {"[warning] [消息中心] 订阅失败 channel_count=1 msg=denied",
          "[error] [消息中心] 服务端错误 code=9 msg=bad type=auth", "[warning] [消息中心] 解析消息失败",
          "[info] [消息中心] 收到投资者状态推送 investor_id=13 status=3 本机 investor_id=12",
          "[warning] [消息中心] 推送 investor_id=13 与本机 investor_id=12 不一致，忽略 INVESTOR_STOPPING"},
         {"[warning] [消息中心] 订阅失败 channel_count=1 msg=denied",
          "[error] [消息中心] 服务端错误 code=9 msg=bad type=auth", "[warning] [消息中心] 解析消息失败",
          "[info] investor_id=13 status=3",
          "[warning] [消息中心] 推送 investor_id=13 与本机 investor_id=12 不一致，忽略 INVESTOR_STOPPING"}}}},
  };
}

// Stops, refused or odd logins, and the link closing, failing or never opening.
std::vector<TextScenario> StopAndLinkTextScenarios() {
  using message_push::PushMessage;
  const std::string opened = "[info] [消息中心] WebSocket 已连接 ws://127.0.0.1:* (hdl=0x*)";
  const std::string ib_opened = "[info] 连接成功, 消息推送中心：ws://127.0.0.1:*";
  return {
      {"its own investor's stop",
       [](TextRun& run) {
         run.StartLoggedIn(12);
         run.Push(12, message_push::INVESTOR_STOPPING);
         ASSERT_TRUE(WaitUntil([&] { return run.client.StopNotifications() == 1; }));
       },
       {{{"[warning] [消息中心] 收到退出 sp-dorvan 交易托管通知(INVESTOR_STOPPING)，notify 主线程 "
          "shutdown_cv"},
         {"[warning] [消息中心] 收到 INVESTOR_STOPPING，通知 qmt-varnel 退出进程"},
         {"[warning] [消息中心] 收到 INVESTOR_STOPPING，通知 qmt-varnel 退出进程"}}}},
      {"a stop with no condition to wake",
       [](TextRun& run) {
         run.StartLoggedIn(12, false);
         run.Push(12, message_push::INVESTOR_STOPPING);
         // Waits for the push to be counted: it is received as usual although there is no
         // condition to notify, and an error line takes the place of a wake-up.
         ASSERT_TRUE(WaitUntil([&] { return run.client.StatusPushes() == 1; }));
       },
       {{{"[error] [消息中心] 收到 INVESTOR_STOPPING 但 shutdown_cv 未注册，主线程无法退出"},
         {"[error] [消息中心] 收到 INVESTOR_STOPPING 但 shutdown_cv 未注册"},
         {"[error] [消息中心] 收到 INVESTOR_STOPPING 但 shutdown_cv 未注册"}}}},
      {"no token",
       [](TextRun& run) {
         // The link opens but no login is sent, so the failed status comes from the client's own
         // check and not from an answer of the centre.
         run.Configure(12, "");
         run.Start(run.centre.Url());
         ASSERT_TRUE(run.WaitStatus(quorvel::gateway::kCentreFailed));
       },
       {{{"[error] [消息中心] 未配置 user_id/token，跳过登录——将无法接收 investorstatus.INVESTOR_STOPPING "
          "退出推送（请在 YAML message_center 配置 user_id 与 token/apikey）"},
         {"[error] [消息中心] 未配置 user_id/token，跳过登录——将无法接收 investorstatus.INVESTOR_STOPPING "
          "退出推送"},
         {"[error] [消息中心] 未配置 user_id/token，跳过登录——将无法接收 investorstatus.INVESTOR_STOPPING "
          "退出推送"}}}},
      {"login refused",
       [](TextRun& run) {
         // The default answer accepts each login, so this one is installed before the client
         // starts; code and message appear in the error line.
         run.centre.SetResponder(TextRun::AnswerLogin(7, "denied"));
         run.Configure(12);
         run.Start(run.centre.Url());
         ASSERT_TRUE(run.WaitStatus(quorvel::gateway::kCentreFailed));
       },
       {{{"[error] [消息中心] 登录失败 code=7 message=denied——无法订阅 investorstatus，退出终端推送无效"},
         {"[error] [消息中心] 登录失败 code=7 message=denied"},
         {"[error] [消息中心] 登录失败 code=7 message=denied"}}}},
      {"investor 0",
       [](TextRun& run) {
         run.StartLoggedIn(0);
         // The login request has arrived by now but perhaps not its reply; without this wait the
         // marker could be sent ahead of the login lines.
         ASSERT_TRUE(run.WaitStatus(quorvel::gateway::kCentreLoggedIn));
         run.Marker();
       },
       {{{"[info] [消息中心] 登录成功 user_id=u12 login_time=093000",
          "[error] [消息中心] trading_center.investor_id 为 0，未订阅任何频道，无法接收退出终端推送"},
         {"[info] [消息中心] 登录成功 user_id=u12 login_time=093000"},
         {"[info] [消息中心] 登录成功 user_id=u12 login_time=093000"}}}},
      {"close, reconnect, stop",
       [](TextRun& run) {
         run.StartLoggedIn(12);
         run.centre.CloseLatest();
         // Login and subscription of both connections. The marker after it travels over the new
         // connection, so its handling shows that the second one works.
         ASSERT_TRUE(run.centre.WaitForFrames(4));  // logged in and subscribed again
         run.Marker();
         run.client.Stop();
         // With the client already stopped, the empty handle prints as 0x0, which sets this line
         // apart from the earlier close. It must be written as stopping, and the SP wording adds
         // that it will not reconnect.
         run.client.OnClose({});  // a close that arrives while the process ends
       },
       {{{"[warning] [消息中心] WebSocket 已断开 ws://127.0.0.1:* (hdl=0x*) authenticated=true "
          "stopping=false",
          "[info] [消息中心] 尝试重新连接...", opened, "[info] [消息中心] 正在关闭连接 ws://127.0.0.1:*",
          "[warning] [消息中心] WebSocket 已断开 ws://127.0.0.1:* (hdl=0x0) authenticated=false "
          "stopping=true",
          "[info] [消息中心] 进程退出中，不再重连"},
         {"[warning] [消息中心] WebSocket 已断开 ws://127.0.0.1:* (hdl=0x*) stopping=false", opened,
          "[info] [消息中心] 正在关闭连接 ws://127.0.0.1:*",
          "[warning] [消息中心] WebSocket 已断开 ws://127.0.0.1:* (hdl=0x0) stopping=true"},
         {"[warning] [0x*] 连接断开", ib_opened, "[info] [消息中心] 正在关闭连接 ws://127.0.0.1:*",
          "[warning] [0x0] 连接断开"}}}},
      {"nobody listening",
       [](TextRun& run) {
         std::string url;
         {
           // Lives just long enough to yield the address of a real port. It is destroyed before
           // the client connects, so the attempt meets no listener.
           zov::network::testing::FakeWsServer gone;
           url = gone.Url();
         }
         run.Configure(12);
         run.Start(url);
         ASSERT_TRUE(run.WaitStatus(quorvel::gateway::kCentreFailed));
       },
       {{{"[error] [消息中心] WebSocket 连接失败 ws://127.0.0.1:* (hdl=0x*) stopping=false"},
         {"[error] [消息中心] WebSocket 连接失败 ws://127.0.0.1:* (hdl=0x*) stopping=false"},
         {"[error] [0x*] 连接失败"}}}},
  };
}

std::vector<TextScenario> TextScenarios() {
  std::vector<TextScenario> scenarios = LoginTextScenarios();
  // The list returned by the call lives until the loop ends, so its elements can be moved out
  // instead of copying each function and its three sets of lines.
  for (TextScenario& scenario : StopAndLinkTextScenarios()) scenarios.push_back(std::move(scenario));
  return scenarios;
}

TEST(MessagePushClientTexts, EachGatewayWritesItsOwnWordsForOneBehaviour) {
  // In the order of Wording, as both arrays are indexed by it.
  const quorvel::gateway::MessageCentreTexts* tables[] = {&quorvel::gateway::SpMessageCentreTexts(),
                                                          &quorvel::gateway::CommonMessageCentreTexts(),
                                                          &quorvel::gateway::IbMessageCentreTexts()};
  const char* names[] = {"SP", "CTP/MT5/QMT", "IB"};
  // What only the SP gateway says; the others never do.
  const std::vector<std::string> sp_only = {"发送订阅请求", "成功频道",       "失败频道",     "订阅应答",
                                            "收到其它类型", "未订阅任何频道", "尝试重新连接", "进程退出中",
                                            "主线程",       "authenticated"};
  // Ten scenarios in three wordings make 30 runs, each with a client, a centre and a log of its
  // own; the trace names the scenario and wording that failed.
  for (const TextScenario& scenario : TextScenarios()) {
    for (int wording : {kSp, kCommon, kIb}) {
      SCOPED_TRACE(std::string(scenario.name) + " / " + names[wording]);
      std::vector<std::string> lines;
      {
        // Created before the run and destroyed after it, so it also holds the lines written while
        // the run's destructor stops the client.
        zov::testing::LogCapture log;
        {
          TextRun run(*tables[wording]);
          scenario.drive(run);
        }
        // Read after the inner block, when the client has stopped and adds nothing more.
        lines = log.Lines();
      }
      EXPECT_TRUE(LinesInOrder(lines, scenario.lines[wording]));
      for (const std::string& line : lines) {
        // Goes through every captured line, including those that no pattern asked for, since
        // LinesInOrder would let an extra line pass unnoticed.
        if (wording != kSp) {
          for (const std::string& word : sp_only) EXPECT_EQ(line.find(word), std::string::npos) << line;
        } else {
          // The reverse check: this phrase about ignoring another investor's stop belongs to the
          // common and IB wordings and must not appear in the SP log.
          EXPECT_EQ(line.find("忽略 INVESTOR_STOPPING"), std::string::npos) << line;
        }
      }
    }
  }
}

}  // namespace

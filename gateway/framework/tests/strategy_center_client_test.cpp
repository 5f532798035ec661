// The strategy-centre client against an in-process strategy centre.
#include "quorvel/gateway/strategy_center_client.h"

#include <gtest/gtest.h>
#include <zov/testing/log_capture.h>

#include <mutex>
#include <thread>

#include "fake_strategy_center.h"

namespace {

using namespace std::chrono_literals;
using quorvel::gateway::CStrategyCenterClient;
using quorvel::gateway::StrategyCenterTiming;

StrategyCenterTiming FastTiming() {
  StrategyCenterTiming timing;
  timing.ready_timeout = 2s;
  timing.report_deadline = 2s;
  timing.reopen_initial = 20ms;
  timing.reopen_max = 200ms;
  return timing;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

strategy_center::PushMessage Action(strategy_center::ActionStatus status) {
  strategy_center::PushMessage msg;
  msg.mutable_action_status()->set_status(status);
  return msg;
}

// A shutdown watcher as the main frame runs it: counts wake-ups of the shared condition.
class Watcher {
 public:
  explicit Watcher(std::shared_ptr<std::condition_variable> cv) : cv_(std::move(cv)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      waiting_ = true;
      cv_->wait(lock);
      woken_ = true;
    });
  }
  ~Watcher() {
    if (!Woken()) {
      // Let the thread end even when nothing woke it.
      while (!Woken()) {
        cv_->notify_all();
        std::this_thread::yield();
      }
    }
    thread_.join();
  }
  // True once the thread is inside wait (it releases the mutex only there).
  bool Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }
  bool Woken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return woken_;
  }

 private:
  std::shared_ptr<std::condition_variable> cv_;
  std::mutex mutex_;
  bool waiting_ = false;
  bool woken_ = false;
  std::thread thread_;
};

TEST(StrategyCenterClient, AnnouncesTheInvestorFirstAndStopsOnStopping) {
  quorvel::gateway::testing::FakeStrategyCenter centre;
  CStrategyCenterClient client(FastTiming());
  auto cv = std::make_shared<std::condition_variable>();
  Watcher watcher(cv);
  ASSERT_TRUE(WaitUntil([&] { return watcher.Waiting(); }));

  zov::testing::LogCapture log;
  client.Start(centre.Address(), cv);
  client.PushInvestorAuth(12, "key-12");
  ASSERT_TRUE(centre.WaitForReceived(1));
  auto first = centre.AllReceived().front().message;
  ASSERT_TRUE(first.has_investor_auth());
  EXPECT_EQ(first.investor_auth().investor_id(), 12);
  EXPECT_EQ(first.investor_auth().apikey(), "key-12");

  // Other statuses only log; STOPPING notifies and the reader goes on.
  ASSERT_TRUE(centre.Push(Action(strategy_center::STOPPED)));
  ASSERT_TRUE(centre.Push(Action(strategy_center::STARTING)));
  ASSERT_TRUE(centre.Push(Action(strategy_center::STOPPING)));
  ASSERT_TRUE(WaitUntil([&] { return client.StopNotifications() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return watcher.Woken(); }));
  ASSERT_TRUE(centre.Push(Action(strategy_center::STOPPING)));
  EXPECT_TRUE(WaitUntil([&] { return client.StopNotifications() == 2; }));
  EXPECT_TRUE(client.IsStreamOpen());
  EXPECT_EQ(centre.AllReceived().size(), 1u);  // the announcement only, once
  client.Finish();
  EXPECT_FALSE(client.IsStreamOpen());
  EXPECT_NE(log.text().find("投资人验证推送成功"), std::string::npos);
  EXPECT_EQ(log.text().find("key-12"), std::string::npos);
}

TEST(StrategyCenterClient, StoppingActionPerGateway) {
  using quorvel::gateway::StoppingAction;
  struct Row {
    const char* name;
    StoppingAction action;
    int notifications;  // after two STOPPING pushes
    bool stream_open;   // afterwards
  };
  const Row rows[] = {
      {"log only (IB)", StoppingAction::kLogOnly, 0, true},
      {"notify and end (SP)", StoppingAction::kNotifyAndEndStream, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quorvel::gateway::testing::FakeStrategyCenter centre;
    CStrategyCenterClient client(FastTiming(), "ib-varnel");
    client.SetStoppingAction(row.action);
    client.Start(centre.Address(), std::make_shared<std::condition_variable>());
    client.PushInvestorAuth(12, "k");
    ASSERT_TRUE(centre.WaitForReceived(1));
    ASSERT_TRUE(centre.Push(Action(strategy_center::STOPPING)));
    centre.Push(Action(strategy_center::STOPPING));  // may find the stream gone
    // A third frame round-trips only while the reader still runs.
    if (row.stream_open) {
      ASSERT_TRUE(centre.Push(Action(strategy_center::STARTED)));
      client.PushInvestorAuth(12, "k");
      ASSERT_TRUE(centre.WaitForReceived(2));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return !client.IsStreamOpen(); }));
      std::this_thread::sleep_for(100ms);  // several reopen delays: none may come
      EXPECT_EQ(centre.Streams(), 1);
    }
    EXPECT_EQ(client.StopNotifications(), row.notifications);
    EXPECT_EQ(client.IsStreamOpen(), row.stream_open);
  }
}

TEST(StrategyCenterClient, BrokenStreamIsReopenedAndAnnouncedAgain) {
  quorvel::gateway::testing::FakeStrategyCenter centre;
  CStrategyCenterClient client(FastTiming());
  client.PushInvestorAuth(12, "k");  // before Start: kept for the stream
  client.Start(centre.Address(), nullptr);
  ASSERT_TRUE(centre.WaitForReceived(1));
  centre.BreakStream();
  ASSERT_TRUE(centre.WaitForStreams(2));
  ASSERT_TRUE(centre.WaitForReceived(2));
  const auto received = centre.AllReceived();
  EXPECT_EQ(received[1].stream, 2);
  EXPECT_TRUE(received[1].message.has_investor_auth());
  EXPECT_EQ(client.StreamsOpened(), 2);
}

// A login failure can come before the stream opens (the broker answers first):
// it goes right after the announcement, then lines go as they come.
TEST(StrategyCenterClient, InvestorLogLinesFollowTheAnnouncement) {
  quorvel::gateway::testing::FakeStrategyCenter centre;
  CStrategyCenterClient client(FastTiming());
  client.PushInvestorLog(3, "认证失败, ErrorID=63 [CTP:客户端认证失败]");
  client.PushInvestorAuth(12, "k");
  client.Start(centre.Address(), nullptr);
  ASSERT_TRUE(centre.WaitForReceived(2));
  client.PushInvestorLog(3, "登录失败, ErrorID=3 不合法的登录");
  ASSERT_TRUE(centre.WaitForReceived(3));
  const auto received = centre.AllReceived();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_TRUE(received[0].message.has_investor_auth());
  struct Want {
    int level;
    const char* text;
  };
  const Want wants[] = {{3, "认证失败, ErrorID=63 [CTP:客户端认证失败]"},
                        {3, "登录失败, ErrorID=3 不合法的登录"}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& message = received[i + 1].message;
    ASSERT_TRUE(message.has_investor_log()) << i;
    EXPECT_EQ(message.investor_log().investor_id(), 12);
    ASSERT_EQ(message.investor_log().logs_size(), 1);
    EXPECT_EQ(message.investor_log().logs(0).level(), wants[i].level);
    EXPECT_EQ(message.investor_log().logs(0).log(), wants[i].text);
  }
  // Written once: a reopened stream carries the announcement only.
  centre.BreakStream();
  ASSERT_TRUE(centre.WaitForStreams(2));
  ASSERT_TRUE(centre.WaitForReceived(4));
  EXPECT_TRUE(centre.AllReceived()[3].message.has_investor_auth());
  client.Finish();
  EXPECT_EQ(centre.AllReceived().size(), 4u);
}

// A start that failed where no centre heard it leaves its line behind; the
// next start drops it, so a good start is never taken for a failed one.
TEST(StrategyCenterClient, DroppedLinesNeverReachALaterStream) {
  quorvel::gateway::testing::FakeStrategyCenter centre;
  CStrategyCenterClient client(FastTiming());
  client.PushInvestorLog(3, "登录失败, IB Gateway 连接失败: 127.0.0.1:1");
  client.DropPendingLogs();
  client.PushInvestorAuth(12, "k");
  client.Start(centre.Address(), nullptr);
  ASSERT_TRUE(centre.WaitForReceived(1));
  client.PushInvestorLog(1, "IB Gateway 已连接");
  ASSERT_TRUE(centre.WaitForReceived(2));
  const auto received = centre.AllReceived();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0].message.has_investor_auth());
  EXPECT_EQ(received[1].message.investor_log().logs(0).log(), "IB Gateway 已连接");
  client.Finish();
}

TEST(StrategyCenterClient, StartNeverWaitsForADeadCentre) {
  int dead_port;
  {
    quorvel::gateway::testing::FakeStrategyCenter gone;
    const std::string address = gone.Address();
    dead_port = std::stoi(address.substr(address.rfind(':') + 1));
  }
  StrategyCenterTiming timing = FastTiming();
  timing.ready_timeout = 15s;
  CStrategyCenterClient client(timing);
  const auto started = std::chrono::steady_clock::now();
  client.Start("127.0.0.1:" + std::to_string(dead_port), nullptr);
  client.PushInvestorAuth(12, "k");  // no stream: kept, nothing sent
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_FALSE(client.IsStreamOpen());
  const auto finishing = std::chrono::steady_clock::now();
  client.Finish();
  EXPECT_LT(std::chrono::steady_clock::now() - finishing, 1s);
}

TEST(StrategyCenterClient, ExitReport) {
  quorvel::gateway::testing::FakeStrategyCenter centre;
  StrategyCenterTiming timing = FastTiming();
  timing.report_deadline = 150ms;  // stands in for the 5 s deadline
  CStrategyCenterClient client(timing);

  // Investor 0: false without a call.
  EXPECT_FALSE(client.ReportInvestorProcessExited(0, 42, "host", "ctp", centre.Address()));
  // No address and no stream: no stub to call with.
  EXPECT_FALSE(client.ReportInvestorProcessExited(12, 42, "host", "ctp", ""));
  EXPECT_TRUE(centre.Reports().empty());

  EXPECT_TRUE(client.ReportInvestorProcessExited(12, 42, "host", "ctp", centre.Address()));
  ASSERT_EQ(centre.Reports().size(), 1u);
  EXPECT_EQ(centre.Reports()[0].investor_id(), 12);
  EXPECT_EQ(centre.Reports()[0].process_id(), 42u);
  EXPECT_EQ(centre.Reports()[0].reporter_host(), "host");
  EXPECT_EQ(centre.Reports()[0].gateway(), "ctp");

  centre.SetReportReply(3);
  EXPECT_FALSE(client.ReportInvestorProcessExited(12, 42, "host", "ctp", centre.Address()));

  // Slower than the deadline: the call fails at the deadline.
  centre.SetReportReply(0, 3s);
  const auto called = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.ReportInvestorProcessExited(12, 42, "host", "ctp", centre.Address()));
  EXPECT_LT(std::chrono::steady_clock::now() - called, 2s);
}

TEST(StrategyCenterClient, ExitReportUsesTheStreamChannelWithoutAddress) {
  quorvel::gateway::testing::FakeStrategyCenter centre;
  CStrategyCenterClient client(FastTiming());
  client.Start(centre.Address(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return client.IsStreamOpen(); }));
  EXPECT_TRUE(client.ReportInvestorProcessExited(12, 7, "host", "mt5", ""));
  EXPECT_EQ(centre.Reports().size(), 1u);
  // The centre takes the gateway's word from the call, not from its connection.
  client.PushInvestorAuth(12, "gw-key-12");
  EXPECT_TRUE(client.ReportInvestorProcessExited(12, 7, "host", "mt5", ""));
  EXPECT_TRUE(client.ReportInvestorProcessExited(13, 7, "host", "mt5", ""));
  EXPECT_EQ(centre.CarriedKeys(), (std::vector<std::string>{"", "gw-key-12", ""}));
  CStrategyCenterClient idle;
  idle.Finish();  // nothing to finish
}

}  // namespace

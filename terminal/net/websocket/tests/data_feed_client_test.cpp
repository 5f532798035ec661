// The quote-feed client over a scripted transport, and once over the real
// transport against an in-process peer.
#include "quorvel/net/data_feed_client.h"

#include <gtest/gtest.h>
#include <zov/testing/log_capture.h>
#include <zov/testing/temp_dir.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "datafeed.pb.h"
#include "fake_ws_server.h"
#include "zov/log_setup.h"
#include "zov/network/reconnecting_web_socket_client.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the network: sends are recorded, reconnects and backoff resets counted. It drops
// the listener it is given, so nothing arrives by itself; the tests play the peer by calling
// OnConnected and OnMessage on the client.
class ScriptedTransport : public IWebSocketClient {
 public:
  // Shared with the fixture because the client owns the transport through a unique_ptr and the
  // tests have no other way to look at it.
  struct Log {
    std::vector<std::string> sent;
    int reconnects = 0;
    int backoff_resets = 0;
  };
  explicit ScriptedTransport(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void RegisterSpi(IWebSocketClientSpi*) override {}
  bool Connect(const std::string&) override { return true; }
  bool StartIoThread() override { return true; }
  bool Reconnect() override {
    ++log_->reconnects;
    return true;
  }
  bool Stop() override { return true; }
  void SetLogger(std::shared_ptr<spdlog::logger>) override {}
  void Send(const std::string& bytes) override { log_->sent.push_back(bytes); }
  void ResetBackoff() override { ++log_->backoff_resets; }

 private:
  std::shared_ptr<Log> log_;
};

class CountingReceiver : public IDataFeedSpi {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush& q) override {
    ++quotes;
    last_symbol = q.symbol();
    last_push = q;
  }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override { ++statuses; }
  void OnKLineDataRsp(const datafeed::KLineDataRsp&) override { ++klines; }
  // Counted on the transport's I/O thread, read by the test's.
  std::atomic<int> quotes{0}, statuses{0}, klines{0};
  // The start value tells "never called" from "called with an empty symbol".
  std::string last_symbol = "unset";
  // Not atomic, and written after the count goes up. Read it, like last_symbol, only where the
  // test itself calls OnMessage; the test over the real transport reads just the counters.
  datafeed::DepthMarketPush last_push;
};

// Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failure the
// caller goes on with whatever was parsed.
datafeed::DF_ApiRequest ParseRequest(const std::string& bytes) {
  datafeed::DF_ApiRequest r;
  EXPECT_TRUE(r.ParseFromString(bytes));
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Without the answer the reply still has the USER_LOGIN kind but no user_login sub-message, which
// the client must not take for a login.
std::string LoginReply(bool with_answer = true) {
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::USER_LOGIN);
  if (with_answer) reply.mutable_user_login()->set_login_id("zov");
  return reply.SerializeAsString();
}

class DataFeedClientTest : public ::testing::Test {
 protected:
  // Starts the client but does not connect it: each test decides when OnConnected happens.
  void SetUp() override {
    client_.RegisterSpi(&receiver_);
    client_.Start();
    client_.StartIoThread();
  }
  zov::ManualClock clock_;
  std::shared_ptr<ScriptedTransport::Log> log_ = std::make_shared<ScriptedTransport::Log>();
  // Takes clock_ on construction and reads log_ when the factory runs, so both have to be declared
  // above it; they are then also destroyed after it.
  CDataFeedClient client_{clock_, [this] { return std::make_unique<ScriptedTransport>(log_); }};
  CountingReceiver receiver_;
};

// The sizes checked between the steps prove the order: one frame after connecting, the login, and
// the subscription only once the reply is in. No settings are given, so the login carries the
// client's defaults.
TEST_F(DataFeedClientTest, SubscriptionGoesOutOnceAfterTheLoginReply) {
  client_.SetSubscriptions({"SHFE.rb2405", "DCE.m2409", "CFFEX.IF2406"});
  client_.OnConnected();
  ASSERT_EQ(log_->sent.size(), 1u);
  auto login = ParseRequest(log_->sent[0]);
  EXPECT_EQ(login.api(), datafeed::USER_LOGIN);
  EXPECT_EQ(login.user_login().login_id(), "zov");
  EXPECT_EQ(login.user_login().password(), "63917058");

  client_.OnMessage(LoginReply());
  ASSERT_EQ(log_->sent.size(), 2u);
  auto sub = ParseRequest(log_->sent[1]);
  EXPECT_EQ(sub.api(), datafeed::DEPTH_MARKET_PUSH);
  EXPECT_EQ(sub.depth_market().action(), 1);
  EXPECT_EQ(std::vector<std::string>(sub.depth_market().symbol().begin(), sub.depth_market().symbol().end()),
            (std::vector<std::string>{"SHFE.rb2405", "DCE.m2409", "CFFEX.IF2406"}));
  EXPECT_EQ(client_.GetConnectionState(), CDataFeedClient::kLoggedIn);
  // One reset in the whole run from connecting to being logged in.
  EXPECT_EQ(log_->backoff_resets, 1);
}

TEST_F(DataFeedClientTest, PasswordComesFromSettingsAndStaysOutOfTheLog) {
  zov::testing::LogCapture logs;
  client_.SetSettings({"feeder", "pw-771"});
  client_.OnConnected();
  auto login = ParseRequest(log_->sent.at(0));
  EXPECT_EQ(login.user_login().login_id(), "feeder");
  EXPECT_EQ(login.user_login().password(), "pw-771");
  // The login id has to be found first: it proves the login line was captured, without which the
  // password's absence would mean nothing.
  EXPECT_TRUE(logs.Contains("feeder"));
  EXPECT_FALSE(logs.Contains("pw-771"));
}

// The reverse order of the first test. The list is still empty at login, so the second frame can
// only come from SetSubscriptions.
TEST_F(DataFeedClientTest, NewListIsSentAtOnceWhenLoggedIn) {
  client_.OnConnected();
  client_.OnMessage(LoginReply());
  client_.SetSubscriptions({"DCE.m2409"});
  ASSERT_EQ(log_->sent.size(), 2u);
  EXPECT_EQ(ParseRequest(log_->sent[1]).depth_market().symbol(0), "DCE.m2409");
}

// The return value counts symbols that were really added. Of "T2703", "rb2701" and "" only the
// first counts: the second is already listed and the empty one is skipped.
TEST_F(DataFeedClientTest, AddedSymbolsGoOutWithTheListOnlyWhenNew) {
  zov::testing::LogCapture logs;
  client_.SetSubscriptions({"rb2701"});
  // Before the login nothing is sent; the login sends the grown list.
  EXPECT_EQ(client_.AddSubscriptions({"T2703", "rb2701", ""}), 1u);
  EXPECT_TRUE(log_->sent.empty());
  client_.OnConnected();
  client_.OnMessage(LoginReply());
  ASSERT_EQ(log_->sent.size(), 2u);
  EXPECT_EQ(ParseRequest(log_->sent[1]).depth_market().symbol_size(), 2);
  // Logged in: a new symbol resends the whole list; known ones send nothing.
  EXPECT_EQ(client_.AddSubscriptions({"TF2703", "T2703"}), 1u);
  ASSERT_EQ(log_->sent.size(), 3u);
  // The list keeps the order in which symbols were first added, and the resend holds all three,
  // not just the new one.
  const auto sub = ParseRequest(log_->sent[2]).depth_market();
  EXPECT_EQ(std::vector<std::string>(sub.symbol().begin(), sub.symbol().end()),
            (std::vector<std::string>{"rb2701", "T2703", "TF2703"}));
  EXPECT_EQ(client_.AddSubscriptions({"rb2701", "TF2703"}), 0u);
  EXPECT_EQ(log_->sent.size(), 3u);
  // Each send: the count at info, the symbols at debug.
  EXPECT_TRUE(logs.Contains("[info] 发送行情订阅，请求数量：3"));
  EXPECT_TRUE(logs.Contains("[debug] 订阅行情：TF2703"));
  EXPECT_FALSE(logs.Contains("[info] 订阅行情："));
}

TEST_F(DataFeedClientTest, LoginNeedsTheLoginAnswer) {
  client_.SetSubscriptions({"SHFE.rb2405"});
  client_.OnConnected();
  client_.OnMessage(LoginReply(/*with_answer=*/false));
  EXPECT_FALSE(client_.IsLoggedIn());
  // Still just the login frame: the list waits for a login that counts.
  EXPECT_EQ(log_->sent.size(), 1u);
}

TEST_F(DataFeedClientTest, EmptyListSendsNoSubscription) {
  client_.OnConnected();
  client_.OnMessage(LoginReply());
  EXPECT_EQ(log_->sent.size(), 1u);
}

// Both limits are inclusive: 30 s of silence before the login and 90 s after it cause a reconnect,
// one second less does not. The second row reconnects though no message has ever come, so the
// silence also runs from OnConnected.
TEST_F(DataFeedClientTest, WatchdogLimitsBeforeAndAfterLogin) {
  struct Row {
    const char* name;
    bool log_in;
    int64_t silence_ms;
    int want_reconnects;
  };
  const Row rows[] = {
      {"29 s before login", false, 29'000, 0},
      {"30 s before login", false, 30'000, 1},
      {"89 s after login", true, 89'000, 0},
      {"90 s after login", true, 90'000, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one client and one log, so the count has to start again from zero for each.
    log_->reconnects = 0;
    client_.OnConnected();
    if (row.log_in) client_.OnMessage(LoginReply());
    clock_.Advance(row.silence_ms);
    client_.CheckFeedTimeout();
    EXPECT_EQ(log_->reconnects, row.want_reconnects);
    if (row.want_reconnects) {
      // The scripted Reconnect only counts, so the client stays in this state until the next row
      // calls OnConnected.
      EXPECT_FALSE(client_.IsLoggedIn());
      EXPECT_EQ(client_.GetConnectionState(), CDataFeedClient::kConnecting);
    }
  }
}

// 600 s is past both limits, yet nothing happens, since this test never connects. UINT64_MAX is
// the idle time while there is nothing to measure from.
TEST_F(DataFeedClientTest, WatchdogWaitsForTheFirstFrame) {
  clock_.Advance(600'000);
  client_.CheckFeedTimeout();
  EXPECT_EQ(log_->reconnects, 0);
  EXPECT_EQ(client_.GetIdleMillis(), UINT64_MAX);
}

TEST_F(DataFeedClientTest, PushesReachTheReceiverEvenWhenEmpty) {
  // Only the kind is set, no sub-message. The receiver is still called, with a default message,
  // which turns last_symbol from "unset" into "".
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::DEPTH_MARKET_PUSH);
  client_.OnMessage(reply.SerializeAsString());
  EXPECT_EQ(receiver_.quotes.load(), 1);
  EXPECT_EQ(receiver_.last_symbol, "");
  reply.set_api(datafeed::KLINE_DATA_RSP);
  client_.OnMessage(reply.SerializeAsString());
  reply.set_api(datafeed::CHANGE_PUSH_STATUS);
  client_.OnMessage(reply.SerializeAsString());
  EXPECT_EQ(receiver_.klines.load(), 1);
  EXPECT_EQ(receiver_.statuses.load(), 1);

  clock_.Advance(5'000);
  reply.set_api(datafeed::KLINE_DATA_REQ);  // ignored, but a sign of life
  client_.OnMessage(reply.SerializeAsString());
  // Zero although 5 s went by: the ignored frame restarted the idle time. The unreadable one below
  // does not, so the next 5 s stay on it.
  EXPECT_EQ(client_.GetIdleMillis(), 0u);
  clock_.Advance(5'000);
  client_.OnMessage("\xff\xff\xff");  // does not parse: not a sign of life
  EXPECT_EQ(client_.GetIdleMillis(), 5'000u);
}

// The client parses every frame into one reused reply: nothing of a frame may
// show through in the next, whatever that one carries.
TEST_F(DataFeedClientTest, EachPushShowsOnlyItsOwnFrame) {
  // Fills what the sparse frame leaves out (price, milliseconds, five ask levels), so anything
  // left over from it would show there.
  datafeed::DF_ApiReply full;
  full.set_api(datafeed::DEPTH_MARKET_PUSH);
  auto* push = full.mutable_depth_market();
  push->set_symbol("sh600519");
  push->set_lastprice(1500.5);
  push->set_updatemillisec(500);
  for (int level = 0; level < 5; ++level) {
    push->add_askprice(1501 + level);
    push->add_askvolume(10 + level);
  }
  full.mutable_user_login()->set_login_id("zov");  // a stray sub-message of another kind

  datafeed::DF_ApiReply sparse;
  sparse.set_api(datafeed::DEPTH_MARKET_PUSH);
  sparse.mutable_depth_market()->set_symbol("rb2505");
  sparse.mutable_depth_market()->add_bidprice(3499);

  client_.OnMessage(full.SerializeAsString());
  EXPECT_EQ(receiver_.last_push.askprice_size(), 5);
  client_.OnMessage(sparse.SerializeAsString());
  ASSERT_EQ(receiver_.quotes.load(), 2);
  // Comparing the serialized bytes covers every field at once, including ones that were not set.
  EXPECT_EQ(receiver_.last_push.SerializeAsString(), sparse.depth_market().SerializeAsString());

  // A login reply without its answer after one that had it is still refused.
  client_.OnMessage(LoginReply(true));
  EXPECT_TRUE(client_.IsLoggedIn());
  client_.OnConnected();
  client_.OnMessage(LoginReply(false));
  EXPECT_FALSE(client_.IsLoggedIn());
  // The quote carries a user_login of its own. If that outlived its frame, the bare reply after it
  // would pass as a login.
  client_.OnMessage(full.SerializeAsString());
  client_.OnMessage(LoginReply(false));
  EXPECT_FALSE(client_.IsLoggedIn());
}

// The two requests bound their data differently: the recent one by count, 2000 bars with empty
// dates, the ranged one by dates with the count left at 0. Neither waits for a login, as the test
// never connects.
TEST_F(DataFeedClientTest, KLineRequests) {
  client_.RequestRecentKLineData("SHFE", "rb2405", "1m");
  client_.RequestKLineData("SHFE", "rb2405", "1d", "20240101", "20240301");
  ASSERT_EQ(log_->sent.size(), 2u);
  auto recent = ParseRequest(log_->sent[0]).kline_data_req();
  EXPECT_EQ(recent.count(), 2000);
  EXPECT_EQ(recent.start_dt(), "");
  EXPECT_EQ(recent.end_dt(), "");
  auto ranged = ParseRequest(log_->sent[1]).kline_data_req();
  EXPECT_EQ(ranged.count(), 0);
  EXPECT_EQ(ranged.start_dt(), "20240101");
  EXPECT_EQ(ranged.market_id(), "SHFE");
}

// A peer that sends junk as fast as it can costs the program's log a few
// lines a minute, not a disk.
TEST_F(DataFeedClientTest, JunkFramesGrowTheLogByAFewKilobytes) {
  zov::testing::TempDir dir("quote_junk_log");
  ASSERT_FALSE(dir.path().empty());
  zov::ProgramLogOptions options;
  options.file = dir.File("quorvel.log");
  // The sink runs on the test's clock, so its folding of repeats sees the 100 s pass, however fast
  // the loop is.
  options.clock = &clock_;
  const auto sink = zov::MakeProgramLogSink(options);
  sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
  client_.OnConnected();
  client_.OnMessage(LoginReply());
  // Added after the login, so the file holds only what the flood causes.
  zov::testing::CaptureDispatch().add_sink(sink);
  std::string junk = "\xff\xff\xff\xff";
  for (int idx = 0; idx < 100'000; ++idx) {
    clock_.Advance(1);  // 100 s of frames, one a millisecond
    // Every tenth frame is a login reply without its answer: 10,000 of those and 90,000 unreadable
    // ones, two kinds of message to be folded.
    if (idx % 10 == 0) {
      client_.OnMessage(LoginReply(false));  // parses, but says nothing
    } else {
      // Changes the bytes each time, so folding can't rely on equal frames. Cutting back to 4
      // keeps the leading 0xff, whose low three bits give wire type 7, which protobuf does not
      // have; the frame stays unreadable at any length.
      junk.push_back(static_cast<char>(idx));
      if (junk.size() > 200) junk.resize(4);
      client_.OnMessage(junk);
    }
  }
  zov::testing::CaptureDispatch().remove_sink(sink);
  // Without the flush, lines still in the buffer would be missing from the size and the text read
  // below.
  sink->flush();
  const auto bytes = std::filesystem::file_size(options.file);
  EXPECT_LE(bytes, 4096u);
  const std::string text = ReadFile(options.file);
  EXPECT_NE(text.find("行情数据无法解析"), std::string::npos) << text;
  EXPECT_NE(text.find("行情服务器登录应答缺少登录信息"), std::string::npos) << text;
  // Proves that repeats were folded into a summary, not silently lost.
  EXPECT_NE(text.find("同类消息已省略"), std::string::npos) << text;
}

TEST(DataFeedClientUrl, SchemeIsAddedOnlyWhenMissing) {
  struct Row {
    const char* input;
    const char* want;
  };
  const Row rows[] = {
      {"127.0.0.1:9080", "ws://127.0.0.1:9080"},
      {"ws://127.0.0.1:9", "ws://127.0.0.1:9"},
      {"wss://quotes.example:443", "wss://quotes.example:443"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    // A fresh client per row, never started: the URL is only stored and read back.
    CDataFeedClient client;
    client.SetServerUrl(row.input);
    EXPECT_EQ(client.GetServerUrl(), row.want);
  }
}

// A server that is gone is reported once, not on every retry of the transport.
TEST(DataFeedClientOverWebsocket, ADeadServerIsLoggedOnceNotPerRetry) {
  // The server is a temporary that ends with the statement below, leaving a well-formed address
  // with a closed port.
  std::string url;
  { url = zov::network::testing::FakeWsServer().Url(); }  // nothing listens there now
  zov::testing::LogCapture logs;
  CDataFeedClient client(zov::SystemClock::Instance(), [] {
    auto t = std::make_unique<CWebSocketClient>();
    // A short backoff lets three retries fit into the loop's limit of 300 waits of 10 ms, about 3
    // s.
    t->SetReconnectBackoff(10, 40);
    return t;
  });
  client.SetServerUrl(url);
  client.Start();
  client.StartIoThread();
  for (int tries = 0; tries < 300 && logs.Count("连接行情服务器失败（重试）") < 3; ++tries)
    std::this_thread::sleep_for(10ms);
  client.Stop();
  // Each retry is logged at debug, the failure itself once as an error. The transport retries on
  // its own, so the client's line about a reconnect it starts itself must not appear.
  EXPECT_GE(logs.Count("[debug] 连接行情服务器失败（重试）"), 3u);
  EXPECT_EQ(logs.Count("[error] 连接行情服务器失败："), 1u);
  EXPECT_EQ(logs.Count("[info] 主动发起重连"), 0u);
}

// The real transport: login, subscription, and both again after the peer drops.
TEST(DataFeedClientOverWebsocket, ResubscribesAfterReconnect) {
  zov::network::testing::FakeWsServer server;
  // Answers logins and nothing else, so a subscription among the frames shows the client got
  // through its login.
  server.SetResponder([](const std::string& frame) -> std::vector<std::string> {
    if (ParseRequest(frame).api() == datafeed::USER_LOGIN) return {LoginReply()};
    return {};
  });
  CDataFeedClient client(zov::SystemClock::Instance(), [] {
    auto t = std::make_unique<CWebSocketClient>();
    t->SetReconnectBackoff(20, 200);
    return t;
  });
  CountingReceiver receiver;
  client.RegisterSpi(&receiver);
  client.SetServerUrl(server.Url());
  client.SetSubscriptions({"SHFE.rb2405"});
  client.Start();
  client.StartIoThread();
  // Frames are counted over both connections: 0 and 1 are login and subscription, 2 and 3 the same
  // again after the drop. The list was set only once, so the client must have kept it.
  ASSERT_TRUE(server.WaitForFrames(2));
  EXPECT_EQ(ParseRequest(server.Frames()[1]).api(), datafeed::DEPTH_MARKET_PUSH);
  server.CloseLatest();
  ASSERT_TRUE(server.WaitForFrames(4));
  EXPECT_EQ(ParseRequest(server.Frames()[2]).api(), datafeed::USER_LOGIN);
  EXPECT_EQ(ParseRequest(server.Frames()[3]).depth_market().symbol(0), "SHFE.rb2405");

  datafeed::DF_ApiReply quote;
  quote.set_api(datafeed::DEPTH_MARKET_PUSH);
  quote.mutable_depth_market()->set_symbol("SHFE.rb2405");
  server.SendToLatest(quote.SerializeAsString());
  for (int tries = 0; tries < 300 && receiver.quotes == 0; ++tries) std::this_thread::sleep_for(10ms);
  // Stops the client before the count is read, after waiting up to about 3 s for the quote.
  client.Stop();
  EXPECT_EQ(receiver.quotes.load(), 1);
}

}  // namespace

namespace {

// The time is the same in each push. Equal times pass the age check, so the price alone decides
// whether the quote is valid.
std::string DepthPush(double price) {
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::DEPTH_MARKET_PUSH);
  auto* push = reply.mutable_depth_market();
  push->set_symbol("rb2405");
  push->set_timestamp(1710466200);
  push->set_lastprice(price);
  push->set_volume(10);
  return reply.SerializeAsString();
}

// A feed that is up and sends nothing usable (junk, or quotes the checks
// refuse) is told apart from a good one after a while, once in the log; a
// valid quote ends it, and a feed gone quiet is the idle time's, not this.
TEST_F(DataFeedClientTest, FramesWithoutAValidQuoteAreToldOnce) {
  client_.OnConnected();
  client_.OnMessage(LoginReply());
  zov::testing::LogCapture log;
  const struct {
    const char* name;
    std::string frame;
  } junk[] = {
      {"unreadable", std::string(5, '\xff')}, {"price 0", DepthPush(0)}, {"price -3500", DepthPush(-3500)}};
  for (const auto& row : junk) {
    SCOPED_TRACE(row.name);
    for (int second = 0; second <= 20; ++second) {
      client_.OnMessage(row.frame);
      // The clock moves after the check, so frame n comes n seconds after the row's first: false
      // at 14, true from 15 on.
      EXPECT_EQ(client_.ReceivesNoValidQuotes(), second >= 15) << second;
      clock_.Advance(1000);
    }
    // One valid quote ends the state and lets the next row count from zero again.
    client_.OnMessage(DepthPush(3500));
    EXPECT_FALSE(client_.ReceivesNoValidQuotes());
  }
  // One line per kind of junk, although the condition held for six frames in each row, seconds 15
  // to 20.
  EXPECT_EQ(log.Count("行情数据异常"), 3u) << log.text();
  EXPECT_TRUE(log.Contains("行情数据异常：15 秒内收到的数据都不是有效行情：")) << log.text();
  // Junk, then silence: no frame for a while is not bad data.
  client_.OnMessage(std::string(5, '\xff'));
  // Two junk frames 16 s apart are enough to raise the state; 15 s without any frame then clear
  // it, with no valid quote needed.
  clock_.Advance(16'000);
  client_.OnMessage(std::string(5, '\xff'));
  EXPECT_TRUE(client_.ReceivesNoValidQuotes());
  clock_.Advance(15'000);
  EXPECT_FALSE(client_.ReceivesNoValidQuotes());
}

}  // namespace

namespace {

// The price is fixed and valid, so only symbol and time can make a difference.
std::string PushAt(const std::string& symbol, int64_t seconds, int millisec) {
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::DEPTH_MARKET_PUSH);
  auto* push = reply.mutable_depth_market();
  push->set_symbol(symbol);
  push->set_timestamp(seconds);
  push->set_updatemillisec(millisec);
  push->set_lastprice(3500);
  return reply.SerializeAsString();
}

// A quote older than its symbol's last goes no further; equal times pass
// (several quotes a millisecond), and each symbol keeps its own mark.
TEST_F(DataFeedClientTest, AQuoteOlderThanItsSymbolsLastIsDropped) {
  client_.OnConnected();
  client_.OnMessage(LoginReply());
  zov::testing::LogCapture log;
  // Seconds and milliseconds count as one time. After 200.500 (last three digits of the seconds),
  // 200.499 and 199.900 are older and dropped, while 201.000 passes despite its smaller
  // millisecond part. With the repeat and the other symbol's quote, four get through.
  client_.OnMessage(PushAt("rb2405", 1710466200, 500));
  client_.OnMessage(PushAt("rb2405", 1710466200, 500));
  client_.OnMessage(PushAt("ag2406", 1710466100, 0));  // another symbol's earlier time
  client_.OnMessage(PushAt("rb2405", 1710466200, 499));
  client_.OnMessage(PushAt("rb2405", 1710466199, 900));
  client_.OnMessage(PushAt("rb2405", 1710466201, 0));
  EXPECT_EQ(receiver_.quotes.load(), 4);
  EXPECT_EQ(receiver_.last_push.timestamp(), 1710466201);
  EXPECT_EQ(log.Count("行情时间早于该品种上一笔，丢弃：rb2405"), 2u) << log.text();
}

}  // namespace

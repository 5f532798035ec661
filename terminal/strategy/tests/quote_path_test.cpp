// The quote path as it ships: frames into the feed client, the running
// terminal core's records out to the window, in order and none dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datafeed.pb.h"
#include "net/depth_quote.h"
#include "quorvel/net/data_feed_client.h"
#include "strategy/market_records.h"
#include "strategy/strategy_core.h"
#include "strategy_test_support.h"
#include "zov/testing/log_capture.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::RecordingPoster;
using quorvel::strategy::testing::Wall;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

std::string Frame(const datafeed::DepthMarketPush& push) {
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::DEPTH_MARKET_PUSH);
  *reply.mutable_depth_market() = push;
  return reply.SerializeAsString();
}

datafeed::DepthMarketPush Quote(const std::string& symbol, double last, int64_t volume, int levels = 5) {
  datafeed::DepthMarketPush push;
  push.set_symbol(symbol);
  push.set_timestamp(Wall(2025, 1, 6, 10, 0, 5));
  push.set_updatemillisec(250);
  push.set_lastprice(last);
  push.set_volume(volume);
  push.set_openinterest(40);
  push.set_precloseprice(last - 5);
  push.set_openprice(last - 3);
  push.set_highprice(last + 2);
  push.set_lowprice(last - 4);
  push.set_turnover(last * 100);
  push.set_avgprice(last - 1);
  push.set_outervolume(7);
  push.set_innervolume(3);
  push.set_actionday("20250106");
  push.set_updatetime("10:00:05");
  for (int level = 0; level < levels; ++level) {
    push.add_askprice(last + 1 + level);
    push.add_askvolume(10 + level);
    push.add_bidprice(last - 1 - level);
    push.add_bidvolume(20 + level);
  }
  return push;
}

// The shipped pair: a feed client without a transport handing its frames to a
// live terminal core whose records go to a recording window.
class QuotePath {
 public:
  QuotePath() : client_(zov::SystemClock::Instance(), [] { return std::unique_ptr<IWebSocketClient>(); }) {
    core_.SetMainWindow(&window_);
    started_ = core_.Start(StrategyRunParams{}, nullptr).ok();
    client_.RegisterSpi(&core_);
  }
  ~QuotePath() {
    client_.RegisterSpi(nullptr);
    core_.Stop();
    StrategyContext::Instance().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
  }

  bool started() const { return started_; }
  CDataFeedClient& client() { return client_; }
  StrategyCore& core() { return core_; }
  void Send(const std::string& frame) { client_.OnMessage(frame); }

  // Every record of the frames sent so far, once the strategy thread has taken them.
  std::vector<T_TickData> Records() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> taken = done->get_future();
    if (core_.Post([done] { done->set_value(); })) taken.wait();
    return window_.All<T_TickData>(kMsgTick);
  }

 private:
  RecordingPoster window_;
  StrategyCore core_;
  CDataFeedClient client_;
  bool started_ = false;
};

// The record of one frame's push, field by field; NaN equals NaN in the double fields.
void ExpectRecord(const T_TickData& got, const T_TickData& want) {
  auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  EXPECT_EQ(got.symbol, want.symbol);
  EXPECT_EQ(got.timestamp, want.timestamp);
  EXPECT_EQ(got.price, want.price);
  EXPECT_EQ(got.volume, want.volume);
  EXPECT_EQ(got.position, want.position);
  EXPECT_EQ(got.type, want.type);
  EXPECT_EQ(got.volume_delta, want.volume_delta);
  EXPECT_EQ(got.position_delta, want.position_delta);
  EXPECT_EQ(got.ask_levels, want.ask_levels);
  EXPECT_EQ(got.bid_levels, want.bid_levels);
  EXPECT_EQ(got.ask_price, want.ask_price);
  EXPECT_EQ(got.ask_volume, want.ask_volume);
  EXPECT_EQ(got.bid_price, want.bid_price);
  EXPECT_EQ(got.bid_volume, want.bid_volume);
  EXPECT_TRUE(same(got.pre_close, want.pre_close)) << got.pre_close << " vs " << want.pre_close;
  EXPECT_TRUE(same(got.open, want.open)) << got.open << " vs " << want.open;
  EXPECT_TRUE(same(got.high, want.high)) << got.high << " vs " << want.high;
  EXPECT_TRUE(same(got.low, want.low)) << got.low << " vs " << want.low;
  EXPECT_TRUE(same(got.turnover, want.turnover)) << got.turnover << " vs " << want.turnover;
  EXPECT_TRUE(same(got.avg_price, want.avg_price)) << got.avg_price << " vs " << want.avg_price;
  EXPECT_EQ(got.outer_volume, want.outer_volume);
  EXPECT_EQ(got.inner_volume, want.inner_volume);
  EXPECT_FALSE(got.is_backtest);
}

// The record a valid Quote(symbol, last, volume) makes as a symbol's first tick.
T_TickData Expected(const std::string& symbol, float last, int32_t volume, int levels = 5) {
  T_TickData tick;
  tick.symbol = symbol;
  tick.timestamp = Wall(2025, 1, 6, 10, 0, 5) * 1000 + 250;
  tick.price = last;
  tick.volume = volume;
  tick.position = 40;
  tick.ask_levels = levels;
  tick.bid_levels = levels;
  for (int level = 0; level < levels; ++level) {
    tick.ask_price[level] = last + 1 + level;
    tick.ask_volume[level] = 10 + level;
    tick.bid_price[level] = last - 1 - level;
    tick.bid_volume[level] = 20 + level;
  }
  tick.pre_close = last - 5;
  tick.open = last - 3;
  tick.high = last + 2;
  tick.low = last - 4;
  tick.turnover = last * 100.0;
  tick.avg_price = last - 1;
  tick.outer_volume = 7;
  tick.inner_volume = 3;
  return tick;
}

// The classification a symbol's first record gets (against an all-zero tick).
T_TickData FirstOfSymbol(T_TickData tick) {
  ClassifyLiveTick(T_TickData{}, tick);
  return tick;
}

struct FrameCase {
  const char* name;
  std::string frame;
  bool makes_record;
  T_TickData want;  // when makes_record
};

std::vector<FrameCase> FrameCases() {
  std::vector<FrameCase> rows;
  rows.push_back(
      {"five levels a side", Frame(Quote("rb2505", 3500, 1000)), true, Expected("rb2505", 3500, 1000)});
  {
    datafeed::DepthMarketPush push = Quote("rb2506", 3500, 1000, 7);
    rows.push_back(
        {"seven ask and bid prices: five kept", Frame(push), true, Expected("rb2506", 3500, 1000)});
  }
  {
    datafeed::DepthMarketPush push = Quote("rb2507", 3500, 1000, 0);
    push.add_askprice(3501);
    push.add_askprice(3502);
    push.add_askvolume(9);
    T_TickData want = Expected("rb2507", 3500, 1000, 0);
    want.ask_levels = 2;
    want.ask_price[0] = 3501;
    want.ask_price[1] = 3502;
    want.ask_volume[0] = 9;  // the second level's volume is missing: 0
    rows.push_back({"volumes shorter than prices", Frame(push), true, want});
  }
  {
    datafeed::DepthMarketPush push = Quote("", 3500, 1000, 0);
    rows.push_back({"empty symbol, no levels", Frame(push), true, Expected("", 3500, 1000, 0)});
  }
  {
    datafeed::DF_ApiReply reply;
    reply.set_api(datafeed::DEPTH_MARKET_PUSH);
    rows.push_back({"push without its quote: time out of range", reply.SerializeAsString(), false, {}});
  }
  {
    datafeed::DepthMarketPush push = Quote("nan2505", kNaN, 1000);
    rows.push_back({"NaN last price is dropped", Frame(push), false, {}});
    push = Quote("inf2505", kInf, 1000);
    rows.push_back({"infinite last price is dropped", Frame(push), false, {}});
    push = Quote("oi2505", 3500, 1000);
    push.set_openinterest(-kInf);
    rows.push_back({"infinite open interest is dropped", Frame(push), false, {}});
  }
  {
    datafeed::DepthMarketPush push = Quote("ext2505", 1e300, 1000, 0);
    push.add_askprice(kInf);
    push.add_askprice(kNaN);
    push.add_askprice(-kInf);
    push.add_askvolume(int64_t{1} << 40);
    push.add_askvolume(-(int64_t{1} << 40));
    push.add_bidprice(-1e300);
    push.add_bidvolume(5);
    push.set_precloseprice(kNaN);
    push.set_highprice(kInf);
    push.set_volume(int64_t{1} << 40);
    push.set_openinterest(1e12);
    T_TickData want = Expected("ext2505", kFloatMax, kInt32Max, 0);
    want.position = kInt32Max;
    want.position_delta = kInt32Max;
    want.ask_levels = 3;
    want.ask_price[0] = kFloatMax;
    want.ask_price[1] = 0;
    want.ask_price[2] = -kFloatMax;
    want.ask_volume[0] = kInt32Max;
    want.ask_volume[1] = std::numeric_limits<int32_t>::min();
    want.bid_levels = 1;
    want.bid_price[0] = -kFloatMax;
    want.bid_volume[0] = 5;
    // The day's doubles keep the frame's values.
    want.pre_close = kNaN;
    want.high = kInf;
    want.open = 1e300 - 3;
    want.low = 1e300 - 4;
    want.turnover = 1e300 * 100;
    want.avg_price = 1e300 - 1;
    rows.push_back({"extreme and non-finite figures are clamped", Frame(push), true, want});
  }
  {
    datafeed::DepthMarketPush push = Quote("ms2505", 3500, 0);
    push.set_updatemillisec(1500);
    T_TickData want = Expected("ms2505", 3500, 0);
    want.timestamp = Wall(2025, 1, 6, 10, 0, 5) * 1000 + 999;
    rows.push_back({"no volume: unclassified; milliseconds capped", Frame(push), true, want});
  }
  {
    datafeed::DepthMarketPush push = Quote("early", 3500, 1000);
    push.set_timestamp(quorvel::net::kEarliestTickSeconds);
    push.set_updatemillisec(-3);
    T_TickData want = Expected("early", 3500, 1000);
    want.timestamp = quorvel::net::kEarliestTickSeconds * 1000;
    rows.push_back({"earliest time kept, negative milliseconds 0", Frame(push), true, want});
    push.set_timestamp(quorvel::net::kLatestTickSeconds);
    rows.push_back({"latest bound is dropped", Frame(push), false, {}});
  }
  {
    std::string frame = Frame(Quote("unk2505", 3500, 1000));
    frame += std::string("\xb8\x06\x2a", 3);  // field 103, varint 42: unknown to this build
    rows.push_back({"unknown fields are skipped", frame, true, Expected("unk2505", 3500, 1000)});
  }
  rows.push_back({"junk frame", std::string("\xff\xff\xff\xff", 4), false, {}});
  rows.push_back({"after junk, the next frame as before", Frame(Quote("rb2508", 3500, 1000)), true,
                  Expected("rb2508", 3500, 1000)});
  return rows;
}

TEST(QuotePathTest, EachFrameMakesItsRecordInOrder) {
  quorvel::strategy::testing::LogCapture log;
  QuotePath path;
  ASSERT_TRUE(path.started());
  const std::vector<FrameCase> rows = FrameCases();
  for (const FrameCase& row : rows) path.Send(row.frame);
  const std::vector<T_TickData> records = path.Records();
  size_t record_idx = 0;
  for (const FrameCase& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.makes_record) continue;
    ASSERT_LT(record_idx, records.size());
    ExpectRecord(records[record_idx++], FirstOfSymbol(row.want));
  }
  EXPECT_EQ(record_idx, records.size());
}

// A large batch: every frame's record, in frame order, classified against the
// symbol's previous one.
TEST(QuotePathTest, ALargeBatchKeepsEveryFrameInOrder) {
  QuotePath path;
  ASSERT_TRUE(path.started());
  constexpr int kFrames = 50'000;
  const char* const symbols[] = {"rb2505", "sh600519", "IF2503"};
  for (int frame_idx = 0; frame_idx < kFrames; ++frame_idx) {
    path.Send(Frame(Quote(symbols[frame_idx % 3], 3000 + frame_idx % 97, 1 + frame_idx)));
  }
  const std::vector<T_TickData> records = path.Records();
  ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
  for (int frame_idx = 0; frame_idx < kFrames; ++frame_idx) {
    const T_TickData& got = records[frame_idx];
    ASSERT_EQ(got.symbol, symbols[frame_idx % 3]) << "frame " << frame_idx;
    ASSERT_EQ(got.volume, 1 + frame_idx) << "frame " << frame_idx;
    ASSERT_EQ(got.price, static_cast<float>(3000 + frame_idx % 97)) << "frame " << frame_idx;
    ASSERT_EQ(got.volume_delta, frame_idx < 3 ? 1 + frame_idx : 3) << "frame " << frame_idx;
  }
  EXPECT_EQ(path.core().LastTicks().size(), 3u);
}

// The transport's reads: each group of frames ends with the end of its
// delivery; the records are the same, in the same order, status frames among them.
TEST(QuotePathTest, FramesReadTogetherAreHandedOverTogetherInOrder) {
  struct Row {
    const char* name;
    int frames;
    int frames_per_read;
  };
  const Row rows[] = {
      {"one frame a read", 5, 1},
      {"a read of many frames", 200, 78},
      {"a batch longer than the hand-over size", 3000, 3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QuotePath path;
    ASSERT_TRUE(path.started());
    datafeed::DF_ApiReply status;
    status.set_api(datafeed::CHANGE_PUSH_STATUS);
    status.mutable_change_push_status()->set_symbol("rb2505");
    status.mutable_change_push_status()->set_status(0);
    for (int frame_idx = 0; frame_idx < row.frames; ++frame_idx) {
      path.Send(Frame(Quote("rb2505", 3000 + frame_idx % 7, 1 + frame_idx)));
      if (frame_idx % 50 == 0) path.Send(status.SerializeAsString());
      if ((frame_idx + 1) % row.frames_per_read == 0) path.client().OnMessagesDelivered();
    }
    path.client().OnMessagesDelivered();
    const std::vector<T_TickData> records = path.Records();
    ASSERT_EQ(records.size(), static_cast<size_t>(row.frames));
    for (int frame_idx = 0; frame_idx < row.frames; ++frame_idx) {
      ASSERT_EQ(records[frame_idx].volume, 1 + frame_idx) << "frame " << frame_idx;
      ASSERT_EQ(records[frame_idx].volume_delta, 1) << "frame " << frame_idx;
    }
  }
}

// A strategy thread that falls behind for a moment: the feed thread waits at
// the backlog's bound instead of queueing more, and every frame still arrives.
TEST(QuotePathTest, AStrategyThreadBehindForAMomentHoldsTheFeedAtTheBound) {
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "frames handed over by read" : "each frame handed over by itself");
    QuotePath path;
    ASSERT_TRUE(path.started());
    constexpr size_t kBound = 8;
    constexpr int kFrames = 40;
    path.core().feed_backlog().SetBacklogMaxForTest(kBound);
    path.core().feed_backlog().SetRoomWaitForTest(std::chrono::minutes(5));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(path.core().Post([released] { released.wait(); }));  // the strategy thread is busy
    std::atomic<int> sent{0};
    std::thread feed([&] {
      for (int frame_idx = 0; frame_idx < kFrames; ++frame_idx) {
        path.Send(Frame(Quote("rb2505", 3000, 1 + frame_idx)));
        if (batched) path.client().OnMessagesDelivered();
        sent = frame_idx + 1;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (path.core().feed_backlog().Waits() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_EQ(path.core().feed_backlog().Waits(), 1u);
    EXPECT_EQ(sent.load(), static_cast<int>(kBound));  // the next frame waits for room
    release.set_value();
    feed.join();
    const std::vector<T_TickData> records = path.Records();
    ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
    for (int frame_idx = 0; frame_idx < kFrames; ++frame_idx)
      EXPECT_EQ(records[frame_idx].volume, 1 + frame_idx);
    EXPECT_EQ(path.core().feed_backlog().Dropped(), 0u);
  }
}

// A strategy thread that stays behind (a handler that never returns) holds the
// feed thread, which also serves the screens, only for the wait: then its
// quotes are dropped, its push statuses kept, the log says so once, and once
// it takes what waits it gets every frame again.
TEST(QuotePathTest, AStrategyThreadThatStaysBehindLosesQuotesNotTheFeed) {
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "frames handed over by read" : "each frame handed over by itself");
    zov::testing::LogCapture log;
    QuotePath path;
    ASSERT_TRUE(path.started());
    constexpr size_t kBound = 8;
    constexpr int kFrames = 40;
    path.core().feed_backlog().SetBacklogMaxForTest(kBound);
    path.core().feed_backlog().SetRoomWaitForTest(std::chrono::milliseconds(0));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(path.core().Post([released] { released.wait(); }));
    datafeed::DF_ApiReply status;
    status.set_api(datafeed::CHANGE_PUSH_STATUS);
    status.mutable_change_push_status()->set_symbol("rb2505");
    status.mutable_change_push_status()->set_status(0);
    std::thread feed([&] {
      for (int frame_idx = 0; frame_idx < kFrames; ++frame_idx) {
        path.Send(Frame(Quote("rb2505", 3000, 1 + frame_idx)));
        if (frame_idx == kFrames - 5) path.Send(status.SerializeAsString());
        if (batched) path.client().OnMessagesDelivered();
      }
    });
    feed.join();  // the strategy thread is still stuck
    EXPECT_EQ(path.core().feed_backlog().Dropped(), static_cast<size_t>(kFrames) - kBound);
    release.set_value();
    std::vector<T_TickData> records = path.Records();
    ASSERT_EQ(records.size(), kBound);
    for (size_t idx = 0; idx < kBound; ++idx) EXPECT_EQ(records[idx].volume, static_cast<int>(1 + idx));
    EXPECT_EQ(log.Count("已丢弃 " + std::to_string(kFrames - kBound) + " 条行情"), 1u) << log.text();
    path.Send(Frame(Quote("rb2505", 3000, 100)));
    if (batched) path.client().OnMessagesDelivered();
    records = path.Records();
    ASSERT_EQ(records.size(), kBound + 1);
    EXPECT_EQ(records.back().volume, 100);
  }
}

// Stopping the core frees a feed thread that waits at the bound; its later
// frames are discarded without waiting.
TEST(QuotePathTest, StopReleasesAFeedThreadWaitingAtTheBound) {
  QuotePath path;
  ASSERT_TRUE(path.started());
  path.core().feed_backlog().SetBacklogMaxForTest(2);
  path.core().feed_backlog().SetRoomWaitForTest(std::chrono::minutes(5));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(path.core().Post([released] { released.wait(); }));
  std::thread feed([&] {
    for (int frame_idx = 0; frame_idx < 10; ++frame_idx)
      path.Send(Frame(Quote("rb2505", 3000, 1 + frame_idx)));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (path.core().feed_backlog().Waits() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(path.core().feed_backlog().Waits(), 1u);
  std::thread stopper([&] { path.core().Stop(); });
  release.set_value();
  stopper.join();
  feed.join();  // returns: nothing waits for a stopped core
}

// ---- every frame's record as a full parse of it makes it

// Frames the full parse and a reader of the bytes could take differently:
// the wire's corners, beside the figures' ones.
std::vector<std::string> WireCornerFrames() {
  std::vector<std::string> frames;
  const std::string plain = Frame(Quote("rb2505", 3500, 1000));
  frames.push_back(plain);
  for (size_t cut = 0; cut < plain.size(); ++cut) frames.push_back(plain.substr(0, cut));  // truncated
  datafeed::DepthMarketPush push = Quote("rb2505", 3500, 1000);
  const std::string body = push.SerializeAsString();
  auto depth = [](const std::string& bytes) {  // field 3, length-delimited, length under 128
    return std::string("\x1a", 1) + static_cast<char>(bytes.size()) + bytes;
  };
  frames.push_back(depth(body) + std::string("\x08\x01", 2));                // api after the quote
  frames.push_back(std::string("\x88\x00\x01", 3) + depth(body));            // api's tag in two bytes
  frames.push_back(std::string("\x08\x81\x00", 3) + depth(body));            // api's value in two bytes
  frames.push_back(std::string("\x08\x01\x08\x01", 4) + depth(body));        // api twice
  frames.push_back(std::string("\x08\x01", 2) + depth(body) + depth(body));  // the quote twice: merged
  frames.push_back(std::string("\x08\x01", 2));                              // no quote
  frames.push_back(std::string("\x08\x01\x1a\x00", 4));                      // an empty quote
  frames.push_back(std::string("\x08\x01", 2) + depth(body + std::string("\x39\0\0\0\0\0\0\xf0\x3f", 9)));
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x38\x05", 2)));  // LastPrice as varint
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x72\x00", 2)));  // empty packed asks
  frames.push_back(std::string("\x08\x01", 2) + depth(body + std::string("\x71\0\0\0\0\0\0\xf0\x3f", 9)));
  frames.push_back(std::string("\x08\x01", 2) + depth(body + std::string("\x68\x07", 2)));  // unpacked volume
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x72\x03\0\0\0", 5)));  // bad packed
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x12\x02\xc3\x28", 4)));  // bad UTF-8
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x8a\x01\x01\xff", 4)));  // in ActionDay
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x12\x02\xc3\xa9", 4)));                       // good UTF-8
  frames.push_back(std::string("\x08\x01", 2) + depth(body + std::string("\x00", 1)));      // tag 0
  frames.push_back(std::string("\x08\x01", 2) + depth(body + std::string("\x1b\x1c", 2)));  // a group
  frames.push_back(std::string("\x08\x01\x10\x05", 4) + depth(body));  // a top-level field of another type
  frames.push_back(std::string("\x08\x01", 2) + depth(body) + std::string("\xb8\x06\x2a", 3));
  std::string long_varint = std::string("\x08\x01", 2) +
                            depth(body + std::string("\x40\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11));
  frames.push_back(long_varint);  // volume -1 in ten bytes
  long_varint.back() = '\x7f';    // a tenth byte beyond 64 bits
  frames.push_back(long_varint);
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x40\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12)));
  frames.push_back(std::string("\x08\x01", 2) +
                   depth(body + std::string("\x98\x01\xfd\xff\xff\xff\x0f", 7)));  // ms in 32 bits
  frames.push_back(std::string("\x08\x01\x1a\x7f", 4) + body);                     // a length past the end
  return frames;
}

double Special(std::mt19937_64& rng) {
  static const double kValues[] = {0.0,  -0.0,  1e300,  -1e300, kNaN,  -kNaN,
                                   kInf, -kInf, 5e-324, 1e39,   -1e39, 3500.5};
  std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(kValues)));
  const int idx = pick(rng);
  if (idx < static_cast<int>(std::size(kValues))) return kValues[idx];
  return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
}

int64_t SpecialInt(std::mt19937_64& rng) {
  static const int64_t kValues[] = {0,
                                    1,
                                    -1,
                                    std::numeric_limits<int64_t>::max(),
                                    std::numeric_limits<int64_t>::min(),
                                    int64_t{1} << 40,
                                    int64_t{kInt32Max} + 1,
                                    -(int64_t{1} << 33)};
  std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(kValues)));
  const int idx = pick(rng);
  if (idx < static_cast<int>(std::size(kValues))) return kValues[idx];
  return std::uniform_int_distribution<int64_t>(-1'000'000, 100'000'000)(rng);
}

// A quote with each field there or not, figures from the corners and in between.
datafeed::DepthMarketPush RandomQuote(std::mt19937_64& rng) {
  static const char* const kSymbols[] = {"rb2505",   "sh600519", "", "a_symbol_longer_than_sso",
                                         "沪铜2505", "x"};
  std::bernoulli_distribution there(0.85);
  auto count = [&rng] { return std::uniform_int_distribution<int>(0, 8)(rng); };
  datafeed::DepthMarketPush push;
  if (there(rng)) push.set_source(static_cast<int32_t>(SpecialInt(rng)));
  if (there(rng)) push.set_symbol(kSymbols[std::uniform_int_distribution<int>(0, 5)(rng)]);
  if (there(rng)) {
    // A feed's clock that mostly moves on (a quote older than its symbol's
    // last is dropped), from past every in-range corner of SpecialInt; and
    // times just outside the calendar at either end.
    static int64_t running = int64_t{kInt32Max} + 2;
    const int pick = std::uniform_int_distribution<int>(0, 19)(rng);
    if (pick < 17) {
      running += std::uniform_int_distribution<int64_t>(0, 5)(rng);
      push.set_timestamp(running);
    } else if (pick == 17) {
      push.set_timestamp(std::uniform_int_distribution<int64_t>(quorvel::net::kEarliestTickSeconds - 5,
                                                                quorvel::net::kEarliestTickSeconds - 1)(rng));
    } else if (pick == 18) {
      push.set_timestamp(std::uniform_int_distribution<int64_t>(quorvel::net::kLatestTickSeconds,
                                                                quorvel::net::kLatestTickSeconds + 5)(rng));
    } else {
      push.set_timestamp(SpecialInt(rng));
    }
  }
  if (there(rng)) push.set_lastprice(std::bernoulli_distribution(0.8)(rng) ? 3500 + count() : Special(rng));
  if (there(rng)) push.set_openinterest(std::bernoulli_distribution(0.8)(rng) ? count() : Special(rng));
  if (there(rng)) push.set_volume(SpecialInt(rng));
  if (there(rng)) push.set_updatemillisec(static_cast<int32_t>(SpecialInt(rng)));
  if (there(rng)) push.set_openprice(Special(rng));
  if (there(rng)) push.set_highprice(Special(rng));
  if (there(rng)) push.set_lowprice(Special(rng));
  if (there(rng)) push.set_turnover(Special(rng));
  if (there(rng)) push.set_avgprice(Special(rng));
  if (there(rng)) push.set_precloseprice(Special(rng));
  if (there(rng)) push.set_risespeed(Special(rng));
  if (there(rng)) push.set_outervolume(SpecialInt(rng));
  if (there(rng)) push.set_innervolume(SpecialInt(rng));
  for (int idx = count(); idx > 0; --idx) push.add_askprice(Special(rng));
  for (int idx = count(); idx > 0; --idx) push.add_askvolume(SpecialInt(rng));
  for (int idx = count(); idx > 0; --idx) push.add_bidprice(Special(rng));
  for (int idx = count(); idx > 0; --idx) push.add_bidvolume(SpecialInt(rng));
  if (there(rng)) push.set_actionday("20250106");
  if (there(rng)) push.set_updatetime("10:00:05");
  return push;
}

// A random quote's frame, one in four of them damaged: cut, a byte changed,
// inserted or appended, another reply type, a second quote merged in.
std::string RandomFrame(std::mt19937_64& rng) {
  std::string frame = Frame(RandomQuote(rng));
  const int damage = std::uniform_int_distribution<int>(0, 15)(rng);
  auto at = [&rng](size_t size) { return std::uniform_int_distribution<size_t>(0, size)(rng); };
  const char byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
  switch (damage) {
    case 0:
      frame.resize(at(frame.size()));
      break;
    case 1:
      if (!frame.empty()) frame[at(frame.size() - 1)] = byte;
      break;
    case 2:
      frame.insert(at(frame.size()), 1, byte);
      break;
    case 3:
      frame += Frame(RandomQuote(rng)).substr(2);  // the second quote's field 3 after the first
      break;
    default:
      break;
  }
  return frame;
}

// The records a full parse of each frame makes, in order; counts the frames
// that do not parse and the quotes the records cannot hold. A quote older
// than its symbol's last goes no further, as the client drops it.
struct FullParse {
  std::vector<T_TickData> records;
  size_t unparsed = 0;
  size_t refused = 0;
  size_t older = 0;
  std::map<std::string, T_TickData> last;
  std::map<std::string, int64_t> last_time;

  void Take(const std::string& frame) {
    datafeed::DF_ApiReply reply;
    if (!reply.ParseFromString(frame)) {
      ++unparsed;
      return;
    }
    if (reply.api() != datafeed::DEPTH_MARKET_PUSH) return;
    if (!quorvel::net::CheckDepthPush(reply.depth_market())) {
      ++refused;
      return;
    }
    const auto& push = reply.depth_market();
    const int64_t at = push.timestamp() * 1000 + std::clamp(push.updatemillisec(), 0, 999);
    auto [mark, first] = last_time.emplace(push.symbol(), at);
    if (!first && at < mark->second) {
      ++older;
      return;
    }
    mark->second = at;
    T_TickData tick = TickFromDepthPush(reply.depth_market());
    T_TickData& previous = last[tick.symbol];
    ClassifyLiveTick(previous, tick);
    previous = tick;
    records.push_back(tick);
  }
};

constexpr size_t kRandomFrames = 50'000;

// The tables' frames, then the random ones.
std::vector<std::string> ComparedFrames() {
  std::vector<std::string> frames;
  for (const FrameCase& row : FrameCases()) frames.push_back(row.frame);
  for (std::string& frame : WireCornerFrames()) frames.push_back(std::move(frame));
  std::mt19937_64 rng(20250106);
  for (size_t idx = 0; idx < kRandomFrames; ++idx) frames.push_back(RandomFrame(rng));
  return frames;
}

TEST(QuoteFrameRecordTest, EveryFrameMakesTheRecordOfItsFullParse) {
  zov::testing::LogCapture log;
  // The library's own lines on every bad UTF-8 string: the test counts the path's.
  struct QuietParser {
    google::protobuf::LogHandler* before = google::protobuf::SetLogHandler(
        [](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    ~QuietParser() { google::protobuf::SetLogHandler(before); }
  } quiet;
  QuotePath path;
  ASSERT_TRUE(path.started());
  path.core().feed_backlog().SetRoomWaitForTest(std::chrono::minutes(1));  // compare all, drop none
  const std::vector<std::string> frames = ComparedFrames();
  const size_t table_frames = frames.size() - kRandomFrames;
  FullParse want;
  for (size_t idx = 0; idx < frames.size(); ++idx) {
    want.Take(frames[idx]);
    path.Send(frames[idx]);
    // The table's frames each by itself, the random ones in reads of 78.
    if (idx >= table_frames && (idx - table_frames) % 78 == 77) path.client().OnMessagesDelivered();
  }
  path.client().OnMessagesDelivered();
  const std::vector<T_TickData> records = path.Records();
  ASSERT_EQ(records.size(), want.records.size());
  for (size_t idx = 0; idx < records.size(); ++idx) {
    SCOPED_TRACE("record " + std::to_string(idx) + " of symbol " + want.records[idx].symbol);
    ExpectRecord(records[idx], want.records[idx]);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(want.unparsed, 1000u);
  EXPECT_GT(want.refused, 1000u);
  // Most frames make records (fewer than before prices at or below zero and
  // negative volumes were refused as bad data).
  EXPECT_GT(want.records.size(), 15'000u);
  EXPECT_EQ(log.Count("行情数据无法解析"), want.unparsed);
  EXPECT_GT(want.older, 100u);
  EXPECT_EQ(log.Count("行情时间超出范围") + log.Count("行情价格无效或不大于 0") +
                log.Count("行情成交量或持仓量无效"),
            want.refused);
  EXPECT_EQ(log.Count("行情时间早于该品种上一笔"), want.older);
  EXPECT_EQ(path.core().feed_backlog().Dropped(), 0u);
}

// The reader of the frames' bytes takes a frame only when the full parse reads
// it as a depth push with the same figures, bit for bit; it takes most.
TEST(QuoteFrameRecordTest, TheFrameReaderTakesOnlyWhatTheParseReadsAlike) {
  struct QuietParser {
    google::protobuf::LogHandler* before = google::protobuf::SetLogHandler(
        [](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    ~QuietParser() { google::protobuf::SetLogHandler(before); }
  } quiet;
  auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
  size_t taken = 0;
  const std::vector<std::string> frames = ComparedFrames();
  quorvel::net::DepthQuote got;  // reused, as the feed client does
  for (size_t idx = 0; idx < frames.size(); ++idx) {
    SCOPED_TRACE("frame " + std::to_string(idx));
    if (!quorvel::net::ReadDepthQuoteFrame(frames[idx], got)) continue;
    ++taken;
    datafeed::DF_ApiReply reply;
    ASSERT_TRUE(reply.ParseFromString(frames[idx]));
    ASSERT_EQ(reply.api(), datafeed::DEPTH_MARKET_PUSH);
    ASSERT_TRUE(reply.has_depth_market());
    const quorvel::net::DepthQuote want = quorvel::net::DepthQuoteOf(reply.depth_market());
    EXPECT_EQ(got.symbol, want.symbol);
    EXPECT_EQ(got.timestamp, want.timestamp);
    EXPECT_EQ(got.update_millisec, want.update_millisec);
    EXPECT_EQ(got.volume, want.volume);
    EXPECT_EQ(got.outer_volume, want.outer_volume);
    EXPECT_EQ(got.inner_volume, want.inner_volume);
    for (auto field : {&quorvel::net::DepthQuote::last_price, &quorvel::net::DepthQuote::open_interest,
                       &quorvel::net::DepthQuote::pre_close, &quorvel::net::DepthQuote::open,
                       &quorvel::net::DepthQuote::high, &quorvel::net::DepthQuote::low,
                       &quorvel::net::DepthQuote::turnover, &quorvel::net::DepthQuote::avg_price})
      EXPECT_EQ(bits(got.*field), bits(want.*field));
    EXPECT_EQ(got.ask_prices, want.ask_prices);
    EXPECT_EQ(got.ask_volumes, want.ask_volumes);
    EXPECT_EQ(got.bid_prices, want.bid_prices);
    EXPECT_EQ(got.bid_volumes, want.bid_volumes);
    for (int level = 0; level < want.ask_prices; ++level)
      EXPECT_EQ(bits(got.ask_price[level]), bits(want.ask_price[level]));
    for (int level = 0; level < want.ask_volumes; ++level)
      EXPECT_EQ(got.ask_volume[level], want.ask_volume[level]);
    for (int level = 0; level < want.bid_prices; ++level)
      EXPECT_EQ(bits(got.bid_price[level]), bits(want.bid_price[level]));
    for (int level = 0; level < want.bid_volumes; ++level)
      EXPECT_EQ(got.bid_volume[level], want.bid_volume[level]);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(taken, kRandomFrames / 2);
  quorvel::net::DepthQuote quote;
  EXPECT_TRUE(quorvel::net::ReadDepthQuoteFrame(Frame(Quote("rb2505", 3500, 1000)), quote));
}

}  // namespace
}  // namespace quorvel::strategy

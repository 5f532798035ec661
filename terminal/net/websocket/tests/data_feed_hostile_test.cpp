// The terminal's quote client against a hostile quote feed found through the
// service catalogue: a flood of frames it cannot read costs the log a few
// lines, and the log folder stays within its rotation bound.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <zov/testing/temp_dir.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "datafeed.pb.h"
#include "net/entry_port_fetcher.h"
#include "net/service_endpoints.h"
#include "quorvel/net/data_feed_client.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/hostile/hostile_quotes.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/clock.h"
#include "zov/log_setup.h"

namespace {

using namespace std::chrono_literals;

// Also the basis of the folded count checked at the end, so the feed and the expected log text
// can't drift apart.
constexpr int64_t kJunkFrames = 100'000;

// Counts the feed's answers; the real answer comes after every junk frame.
class AnswerCounter final : public IDataFeedSpi {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush&) override { ++quotes_; }
  void OnChangePushStatus(const datafeed::ChangePushStatus& status) override {
    // Other statuses are ignored, and the flag never goes back to false.
    if (status.status() == datafeed::PUSH_COMPLETE) complete_ = true;
  }
  void OnKLineDataRsp(const datafeed::KLineDataRsp&) override {}
  bool complete() const { return complete_.load(); }
  int quotes() const { return quotes_.load(); }

 private:
  // Atomic because the callbacks run on the feed's I/O thread while the test polls from its own.
  std::atomic<bool> complete_{false};
  std::atomic<int> quotes_{0};
};

// Runs on real time, apart from the log's manual clock. The condition is tested before the
// deadline, so a late success still counts.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

uintmax_t FolderBytes(const std::string& folder) {
  uintmax_t total = 0;
  // Adds up the log and any rotated files beside it; subfolders are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) total += entry.file_size();
  return total;
}

TEST(DataFeedHostileTest, AFloodOfJunkQuotesCostsTheLogAFewKilobytes) {
  zov::testing::TempDir logs("quote_flood_logs");
  ASSERT_FALSE(logs.path().empty());
  zov::ManualClock log_clock;  // the repeat window never ends within the test
  zov::ProgramLogOptions log_options;
  log_options.file = logs.File("quorvel.log");
  log_options.clock = &log_clock;
  auto logger = zov::SetUpProgramLog(log_options);

  sandbox::Sandbox world(sandbox::SandboxOptions::ForTests());
  const sandbox::LiveServices live = sandbox::AddLiveServices(world);
  // Has to be set up before the sandbox starts, as the client may log in soon after.
  sandbox::SpoilQuoteFeed(*live.quote_feed, kJunkFrames);
  ASSERT_TRUE(world.Start().ok());
  quorvel::net::EntryPortFetcher catalogue(std::to_string(world.Port("catalog")));
  const ServiceEndpoints endpoints = ResolveEndpoints("127.0.0.1", 9080, 3, catalogue);
  // Makes sure the address came from the catalogue and not from the arguments given above.
  ASSERT_TRUE(endpoints.discovered);
  ASSERT_EQ(endpoints.quote_ws, world.Address("quote_feed"));

  // Declared before the client, so it outlives the client that calls it.
  AnswerCounter answers;
  CDataFeedClient feed;
  feed.SetServerUrl(endpoints.quote_ws);
  feed.RegisterSpi(&answers);
  feed.SetSubscriptions({"rb2505"});
  feed.Start();
  feed.StartIoThread();
  ASSERT_TRUE(WaitUntil([&] { return feed.IsLoggedIn(); }, 10s));
  // Flushed first, so start-up and login lines count in the starting size and only the flood's
  // share is measured.
  logger->flush();
  const uintmax_t before = std::filesystem::file_size(log_options.file);
  ASSERT_TRUE(WaitUntil([&] { return answers.complete(); }, 60s)) << "the real answer follows the junk";
  EXPECT_GE(answers.quotes(), 1);
  feed.Stop();
  world.Stop();
  // The logger goes, and with it the count of what it folded.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("after_test"));
  logger.reset();

  const uintmax_t after = std::filesystem::file_size(log_options.file);
  EXPECT_LE(after - before, 4096u) << ReadFile(log_options.file);
  const std::string text = ReadFile(log_options.file);
  EXPECT_NE(text.find("行情数据无法解析"), std::string::npos) << text;
  // The first junk line is written in full, the other 99,999 are folded. One line can hold them
  // all only because log_clock never moves.
  EXPECT_NE(text.find("同类消息已省略 " + std::to_string(kJunkFrames - 1) + " 条"), std::string::npos)
      << text;
  // Holds for the whole folder: the size of one file times the number of files kept.
  EXPECT_LE(FolderBytes(logs.path()), zov::kLogFileBytes * zov::kLogFiles);
}

}  // namespace

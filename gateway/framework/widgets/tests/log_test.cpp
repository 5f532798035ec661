// The log path: sink on any thread -> queued events -> pending buffer ->
// one append per 80 ms period -> the last 2500 lines in the view.
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/regex.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

// A frame with a log panel, the scroll-to-bottom box and the feed; counts
// and keeps every text inserted into the view.
struct LogFixture {
  testing::TestFrame frame{wxSize(700, 400)};
  DarkLogPanel* panel = nullptr;
  wxStyledTextCtrl* view = nullptr;
  wxCheckBox* scroll_box = nullptr;
  std::unique_ptr<GatewayLogFeed> feed;
  std::shared_ptr<spdlog::logger> logger;
  int inserts = 0;
  std::string inserted;  // UTF-8

  LogFixture() {
    panel = new DarkLogPanel(frame.get(), wxID_ANY);
    scroll_box = new wxCheckBox(frame.get(), wxID_ANY, wxString::FromUTF8("自动滚动底部"));
    scroll_box->SetValue(true);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(scroll_box, 0);
    sizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    view = panel->GetTextCtrl();
    feed = std::make_unique<GatewayLogFeed>(frame.get(), view, scroll_box);
    logger = std::make_shared<spdlog::logger>("", std::make_shared<wxStyledTextCtrlSink_mt>(view));
    view->Bind(wxEVT_STC_MODIFIED, [this](wxStyledTextEvent& event) {
      if (event.GetModificationType() & wxSTC_MOD_INSERTTEXT) {
        ++inserts;
        inserted += event.GetString().utf8_string();
      }
      event.Skip();
    });
  }
  ~LogFixture() { feed.reset(); }
  // Log lines in the view, without the empty line after the last line end.
  int ViewLines() const {
    const int lines = view->GetLineCount();
    return view->GetLineLength(lines - 1) == 0 ? lines - 1 : lines;
  }
  std::string ViewLine(int line) const {
    wxString text = view->GetLine(line);
    text.Trim();
    return text.utf8_string();
  }
};

// The library's default pattern: date and time with milliseconds, level, message.
const std::regex kLinePattern(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[(\w+)\] (.*))");

TEST(GatewayLog, ThreeThousandLinesInOnePeriodAreOneAppendLeaving2500) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  for (int line = 0; line < 2999; ++line) fx.logger->info("line {}", line);
  fx.logger->warn("text");
  wxTheApp->ProcessPendingEvents();  // the queued log events, not yet the timer
  EXPECT_TRUE(fx.feed->IsTimerRunning());
  EXPECT_EQ(fx.inserts, 0);
  fx.feed->Flush();  // what the 80 ms tick does
  EXPECT_EQ(fx.inserts, 1);
  EXPECT_EQ(fx.ViewLines(), 2500);
  EXPECT_EQ(fx.ViewLine(0).substr(fx.ViewLine(0).find("] [") + 2), "[info] line 500");
  std::smatch match;
  const std::string last = fx.ViewLine(2499);
  ASSERT_TRUE(std::regex_match(last, match, kLinePattern)) << last;
  EXPECT_EQ(match[1], "warning");
  EXPECT_EQ(match[2], "text");
}

TEST(GatewayLog, TimerFlushesAfterEightyMilliseconds) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  fx.logger->info("one");
  fx.logger->info("two");
  RunGuiFor(10);
  EXPECT_EQ(fx.inserts, 0);
  RunGuiFor(200);
  EXPECT_EQ(fx.inserts, 1);
  EXPECT_FALSE(fx.feed->IsTimerRunning());
  EXPECT_EQ(fx.ViewLines(), 2);
}

TEST(GatewayLog, LevelCodesAndColours) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  std::vector<int> codes;
  fx.frame->Bind(EVT_GATEWAY_LOG, [&](wxCommandEvent& event) {
    codes.push_back(event.GetInt());
    EXPECT_EQ(event.GetEventObject(), fx.view);
    event.Skip();  // on to the feed
  });
  fx.logger->info("i");
  fx.logger->warn("w");
  fx.logger->error("e");
  fx.logger->critical("c");
  fx.logger->debug("below the level: not written");
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 0}));
  fx.feed->Flush();
  ASSERT_EQ(fx.ViewLines(), 4);
  const int expected_styles[] = {kLogStyleNormal, kLogStyleWarning, kLogStyleError, kLogStyleNormal};
  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(fx.view->GetStyleAt(fx.view->PositionFromLine(line) + 3), expected_styles[line]);
  }
  EXPECT_EQ(fx.view->StyleGetForeground(kLogStyleWarning), wxColour(255, 165, 0));
  EXPECT_EQ(fx.view->StyleGetForeground(kLogStyleError), wxColour(255, 0, 0));
  EXPECT_EQ(fx.view->StyleGetBackground(kLogStyleError), GatewayDarkTheme::WindowBackground());
  // On screen: orange and red glyphs in the view.
  RunGuiFor(80);
  const wxImage shot = CaptureWindow(fx.view);
  EXPECT_GT(CountPixels(shot, wxColour(255, 165, 0)), 0);
  EXPECT_GT(CountPixels(shot, wxColour(255, 0, 0)), 0);
}

TEST(GatewayLog, TextOutsideGbkIsKeptAndBadBytesDropOnlyThemselves) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  fx.logger->info("成交 😀 ok");
  fx.logger->info(std::string("bad \xff byte"));
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  EXPECT_NE(fx.ViewLine(0).find("成交 😀 ok"), std::string::npos) << fx.ViewLine(0);
  EXPECT_NE(fx.ViewLine(1).find("bad  byte"), std::string::npos) << fx.ViewLine(1);
}

TEST(GatewayLog, ScrollToBottomOffKeepsTheView) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  for (int line = 0; line < 200; ++line) fx.logger->info("a {}", line);
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  RunGuiFor(30);
  EXPECT_GT(fx.view->GetFirstVisibleLine(), 100);
  fx.view->SetFirstVisibleLine(10);
  fx.scroll_box->SetValue(false);
  for (int line = 0; line < 200; ++line) fx.logger->info("b {}", line);
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  EXPECT_EQ(fx.view->GetFirstVisibleLine(), 10);
}

TEST(GatewayLog, ScrollBarFollowsAndDrivesTheView) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  for (int line = 0; line < 300; ++line) fx.logger->info("s {}", line);
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  RunGuiFor(60);
  wxScrollBar* bar = fx.panel->GetScrollBar();
  EXPECT_EQ(bar->GetRange(), fx.view->GetLineCount());
  EXPECT_EQ(bar->GetThumbPosition(), fx.view->GetFirstVisibleLine());
  bar->SetThumbPosition(42);
  wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), 42, wxVERTICAL);
  drag.SetEventObject(bar);
  bar->GetEventHandler()->ProcessEvent(drag);
  EXPECT_EQ(fx.view->GetFirstVisibleLine(), 42);
}

// Idle passes set the bar only when the view changed: setting it re-lays the
// bar out, whose events bring the next idle pass, a loop that kept the
// gateways busy while nothing happened. A marker range shows whether an idle
// pass touched the bar.
TEST(GatewayLog, IdlePassesSetTheBarOnlyWhenTheViewChanged) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  for (int line = 0; line < 300; ++line) fx.logger->info("i {}", line);
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  RunGuiFor(60);
  wxScrollBar* bar = fx.panel->GetScrollBar();
  ASSERT_EQ(bar->GetRange(), fx.view->GetLineCount());
  bar->SetScrollbar(0, 1, 7, 1);
  for (int pass = 0; pass < 3; ++pass) wxTheApp->ProcessIdle();
  EXPECT_EQ(bar->GetRange(), 7);
  fx.logger->info("one more");
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  wxTheApp->ProcessIdle();
  EXPECT_EQ(bar->GetRange(), fx.view->GetLineCount());
  EXPECT_EQ(bar->GetThumbPosition(), fx.view->GetFirstVisibleLine());
}

TEST(GatewayLog, SinkOutlivingItsViewQueuesNothing) {
  QUORVEL_REQUIRE_GUI();
  std::shared_ptr<spdlog::logger> logger;
  {
    LogFixture fx;
    logger = fx.logger;
  }
  RunGuiFor(20);
  logger->error("after the window");  // must not touch the destroyed control
  RunGuiFor(20);
}

TEST(GatewayLog, InstalledSinkIsTheDefaultLogger) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  auto previous = spdlog::default_logger();
  InstallGatewayLogSink(fx.view);
  spdlog::warn("下单失败 {}", 3);
  spdlog::debug("not written");
  spdlog::set_default_logger(previous);
  wxTheApp->ProcessPendingEvents();
  fx.feed->Flush();
  ASSERT_EQ(fx.ViewLines(), 1);
  std::smatch match;
  const std::string line = fx.ViewLine(0);
  ASSERT_TRUE(std::regex_match(line, match, kLinePattern)) << line;
  EXPECT_EQ(match[1], "warning");
  EXPECT_EQ(match[2], "下单失败 3");
}

TEST(GatewayLog, FeedOutlivingItsViewDoesNothing) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  fx.logger->info("pending");
  wxTheApp->ProcessPendingEvents();
  fx.panel->Destroy();
  RunGuiFor(150);  // the timer fires on a destroyed view
  fx.feed->Flush();
}

TEST(PendingLogBuffer, CapsAndRuns) {
  PendingLogBuffer buffer;
  buffer.Append(wxString('a', 0x30000), 0);
  buffer.Append(wxString('b', 0x30000), 1);
  EXPECT_EQ(buffer.size(), 0x60000u);
  buffer.Append(wxString('c', 0x30000), 2);  // 0x90000 > 0x80000: cut to the last 0x40000
  ASSERT_EQ(buffer.size(), 0x40000u);
  EXPECT_EQ(buffer.text()[0], 'b');
  EXPECT_EQ(buffer.text().Last(), 'c');
  ASSERT_EQ(buffer.runs().size(), 2u);
  EXPECT_EQ(buffer.runs()[0].length, 0x10000u);
  EXPECT_EQ(buffer.runs()[0].style, 1);
  EXPECT_EQ(buffer.runs()[1].length, 0x30000u);
  buffer.Append("x", 2);
  EXPECT_EQ(buffer.runs().size(), 2u) << "same style joins the last run";
  buffer.Clear();
  EXPECT_TRUE(buffer.empty());
}

TEST(GatewayLog, EightThreadsForASecondLoseAndSplitNothing) {
  QUORVEL_REQUIRE_GUI();
  LogFixture fx;
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 600;
  std::atomic<int> finished{0};
  std::vector<std::thread> writers;
  for (int thread = 0; thread < kThreads; ++thread) {
    writers.emplace_back([&, thread] {
      const auto start = std::chrono::steady_clock::now();
      for (int seq = 0; seq < kLinesPerThread; ++seq) {
        fx.logger->info("t{} seq {} 行情", thread, seq);
        // Spread over a second so the panel flushes many times meanwhile.
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(1'000'000 * (seq + 1) / kLinesPerThread));
      }
      ++finished;
    });
  }
  while (finished.load() < kThreads) RunGuiFor(20);
  for (auto& writer : writers) writer.join();
  RunGuiFor(200);
  // How many flushes come is the machine's timing (4 under a sanitizer on a
  // loaded machine); a single one would mean nothing was shown meanwhile.
  EXPECT_GE(fx.inserts, 2) << "flushed along the way, not once";

  // Every line arrived once, whole, each thread's in its own order.
  std::map<int, int> next_seq;
  std::vector<std::string> all_lines;
  size_t begin = 0;
  while (begin < fx.inserted.size()) {
    const size_t end = fx.inserted.find('\n', begin);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    all_lines.push_back(fx.inserted.substr(begin, end - begin));
    begin = end + 1;
  }
  ASSERT_EQ(all_lines.size(), static_cast<size_t>(kThreads * kLinesPerThread));
  const std::regex body(R"(t(\d) seq (\d+) 行情)");
  for (const std::string& line : all_lines) {
    std::smatch whole;
    ASSERT_TRUE(std::regex_match(line, whole, kLinePattern)) << line;
    const std::string message = whole[2];
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(message, parts, body)) << line;
    const int thread = std::stoi(parts[1]);
    EXPECT_EQ(std::stoi(parts[2]), next_seq[thread]++) << line;
  }
  // The view holds the last 2500 of them, in order.
  ASSERT_EQ(fx.ViewLines(), 2500);
  for (int line = 0; line < 2500; ++line) {
    ASSERT_EQ(fx.ViewLine(line), all_lines[all_lines.size() - 2500 + line]) << line;
  }
}

}  // namespace
}  // namespace quorvel::gateway

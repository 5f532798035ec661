// The SP window in a real wx frame on a private Xvfb display: its start
// state, the views fed through the bus, the log limit, the hover tips, the
// close-all command and the engine run, with a scripted runner in place of
// the services. Tests skip without Xvfb.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "quorvel/gateway/sp/sp_close_all.h"
#include "quorvel/gateway/sp/sp_varnel_main_frame.h"
#include "quorvel/gateway/sp/sp_varnel_settings_dialog.h"
#include "quorvel/gateway/sp/sp_widgets.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "text_fit.h"
#include "tolmarx/event_bus/wx_event_bus.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway::sp {
namespace {

namespace fs = std::filesystem;
using quorvel::gateway::RunGuiFor;

// Polls done() between 20 ms slices of the GUI loop, so events posted to the main thread are
// handled while the test waits. The limit counts slices, not clock time: 5000 gives at most 250 of
// them. It returns as soon as the condition holds.
template <typename Fn>
bool PumpUntil(Fn done, int limit_ms = 5000) {
  for (int waited = 0; waited < limit_ms; waited += 20) {
    if (done()) return true;
    RunGuiFor(20);
  }
  // One last look, so a condition that came true during the final slice still counts.
  return done();
}

// Counts matches that do not overlap, because the search goes on behind each hit. The searched
// text must not be empty: the position would then never advance.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A runner that reports ready and waits for the stop signal, or ends by itself.
struct ScriptedRunner {
  // The flags are atomic because the runner's body blocks on the engine's thread while the test
  // sets and reads them from the GUI thread.
  std::atomic<int> runs{0};
  std::atomic<bool> end_now{false};
  // Keeps a stopped runner inside its run until release is set, which gives a test time to look at
  // the "stopping" state.
  std::atomic<bool> hold_after_stop{false};
  std::atomic<bool> release{false};
  std::atomic<int32_t> investor{0};
  // The returned function holds a pointer to this object, so the ScriptedRunner has to outlive
  // every run started with it.
  std::function<int32_t(SpDorvanRunOptions&)> Fn() {
    return [this](SpDorvanRunOptions& options) {
      ++runs;
      investor = options.investor_id;
      // Read once, at the start of a run, so a test sets it before OnStart. The run then ends
      // without ever reporting ready.
      if (end_now) return 1;
      *options.engine_ready = true;
      // This mutex is private to the run and serves only wait_for. The stop flag is atomic, and
      // the 20 ms timeout means a missed notification costs a short delay, not a hang.
      std::mutex m;
      std::unique_lock<std::mutex> lock(m);
      while (!options.stop_requested->load())
        options.shutdown_cv->wait_for(lock, std::chrono::milliseconds(20));
      while (hold_after_stop && !release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      *options.engine_ready = false;
      return 0;
    };
  }
};

// Gives each test its own directory, and a frame whose services are replaced by hooks that record
// into the fields below. The hooks read those fields when they are called, so a test can change
// answer_, refuse_ or remote_stop_ after the frame is open.
class SpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test processes that run at the same time, and the counter separates
    // the tests within one process.
    dir_ =
        fs::temp_directory_path() / ("sp-window-" + std::to_string(::getpid()) + "-" + std::to_string(++n_));
    fs::create_directories(dir_ / "exe");
    cwd_ = fs::current_path();
    // Relative paths now resolve inside the test's own directory. The old one is kept in cwd_ for
    // TearDown.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // A test that closed the window itself leaves frame_ pointing at a deleted object, so
    // destroyed_ is checked before the pointer is used.
    if (frame_ != nullptr && !destroyed_) {
      frame_->Destroy();
      // Destroy() on a top-level window only schedules the deletion. The loop has to run until
      // on_destroy has fired, because the frame's hooks point into this fixture.
      PumpUntil([&] { return destroyed_.load(); });
    }
    // Step out of the directory before it is deleted.
    fs::current_path(cwd_);
    fs::remove_all(dir_);
  }

  // Nearly all of these functions capture the fixture, so no frame built from them may live longer
  // than the test.
  SpFrameHooks Hooks() {
    SpFrameHooks hooks;
    hooks.run = runner_.Fn();
    hooks.remote_stop_requested = [this] { return remote_stop_.load(); };
    hooks.report_exit = [this](int32_t investor, uint32_t pid, const std::string& host,
                               const std::string& gateway, const std::string& address) {
      // The lock lets the exit report come from a thread other than the GUI thread. Tests take the
      // same lock before they read reports_.
      std::lock_guard<std::mutex> lock(mu_);
      // Five fields joined by "|": investor, process id, host, gateway, address. Tests match the
      // start and the end and so do not depend on the host name.
      reports_.push_back(std::to_string(investor) + "|" + std::to_string(pid) + "|" + host + "|" + gateway +
                         "|" + address);
    };
    hooks.submit_close = [this](const std::string& symbol, int32_t, int32_t, int32_t, double,
                                std::string& error) {
      // Recorded before the refusal is decided, so submitted_ lists attempts, including the failed
      // ones.
      submitted_.push_back(symbol);
      if (symbol == refuse_) {
        error = "SP 未登录";
        return false;
      }
      return true;
    };
    hooks.current_account = [] { return std::string(); };
    // Answers at once from answer_ without opening a dialog, since a modal loop would block the
    // test.
    hooks.ask = [this](wxWindow*, const wxString& title, const wxString& text) {
      questions_.push_back((title + "|" + text).utf8_string());
      return answer_;
    };
    hooks.message = [this](wxWindow*, const wxString& title, const wxString& text) {
      messages_.push_back((title + "|" + text).utf8_string());
    };
    hooks.stored_config_path = [] { return std::string(); };
    hooks.store_config_path = [](const std::string&) {};
    hooks.exe_folder = (dir_ / "exe").string();
    hooks.change_working_folder = false;
    hooks.on_destroy = [this] { destroyed_ = true; };
    return hooks;
  }

  SpVarnelMainFrame* Open(SpLaunchInfo launch = {}) {
    // Owned by wx, not by the fixture: it is freed through Destroy() or by closing the window,
    // never with delete.
    frame_ = new SpVarnelMainFrame(launch, Hooks());
    frame_->Show();
    // Lets the events queued during construction and showing run before the test looks at the
    // frame.
    RunGuiFor(50);
    return frame_;
  }

  fs::path WriteConfig(const std::string& text) {
    const fs::path file = dir_ / "hk-futures-gateway.yml";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(file) << text;
    return file;
  }

  std::string Log() {
    // Log lines wait in a buffer before they reach the text control. Without the flush a test
    // could miss lines that were already logged.
    frame_->FlushLogBuffer();
    return frame_->LogText()->GetText().utf8_string();
  }

  static inline int n_ = 0;
  fs::path dir_, cwd_;
  ScriptedRunner runner_;
  std::atomic<bool> remote_stop_{false};
  std::atomic<bool> destroyed_{false};
  // Guards reports_ only. The other recorded lists are written without a lock.
  std::mutex mu_;
  std::vector<std::string> reports_;
  std::vector<std::string> submitted_;
  std::string refuse_;
  bool answer_ = true;
  std::vector<std::string> questions_;
  std::vector<std::string> messages_;
  // Not valid any more once destroyed_ is true.
  SpVarnelMainFrame* frame_ = nullptr;
};

TEST_F(SpWindowTest, StartStateWithoutAFileAndItsPicture) {
  QUORVEL_REQUIRE_GUI();
  Open();
  // Row 1 holds the values of the eleven funds columns. With no snapshot received, each shows a
  // dash rather than a zero.
  for (int c = 0; c < 11; ++c) EXPECT_EQ(frame_->funds_grid_->GetCellValue(1, c).utf8_string(), "—") << c;
  EXPECT_EQ(frame_->trading_value_->GetLabel().utf8_string(), "未连接");
  EXPECT_EQ(frame_->gateway_value_->GetLabel().utf8_string(), "0个连接");
  EXPECT_FALSE(frame_->close_all_button_->IsEnabled());
  EXPECT_FALSE(frame_->buy_open_button_->IsEnabled());
  EXPECT_EQ(frame_->GetTitle().utf8_string(), "香港期货交易网关 · SP · investor —");
  EXPECT_EQ(frame_->GetMinSize(), wxSize(1430, 800));
  EXPECT_NE(Log().find("[sp-varnel] 未找到 hk-futures-gateway.yml"), std::string::npos);
  // Without a configuration file, opening the window must not start the engine.
  EXPECT_EQ(runner_.runs, 0);

  // The view menu's label follows the log area.
  EXPECT_EQ(frame_->MenuItems(1)[0].label.utf8_string(), "隐藏日志(&D)");
  frame_->OnMenuCommand(kIdToggleLog);
  EXPECT_EQ(frame_->MenuItems(1)[0].label.utf8_string(), "显示日志(&D)");
  // The second toggle brings the log area back, so the picture below includes it.
  frame_->OnMenuCommand(kIdToggleLog);
  RunGuiFor(100);

  const char* out_dir = std::getenv("QUORVEL_BINARY_DIR");
  // Without the variable the picture goes to the current directory, which is the test's own one
  // and is deleted in TearDown.
  const std::string png = std::string(out_dir ? out_dir : ".") + "/sp-varnel-window.png";
  const wxImage picture = quorvel::gateway::CaptureWindow(frame_);
  ASSERT_TRUE(picture.IsOk());
  EXPECT_TRUE(picture.SaveFile(png, wxBITMAP_TYPE_PNG));
}

TEST_F(SpWindowTest, ViewsFedThroughTheBus) {
  QUORVEL_REQUIRE_GUI();
  Open();
  SpPositionRow row;
  row.prod_code = "HSIH5";
  row.side = 'B';
  row.net_qty = 2;
  row.cost_amount = 200;
  row.multiplier = 50;
  SpQuoteSnap quote;
  quote.symbol = "HSIH5";
  quote.last_price = 105;
  quote.has_last = true;
  quote.decimals = 0;
  // Put in place before the positions arrive, so the row already has a price when it is built.
  frame_->displayed_quotes()["HSIH5"] = quote;
  frame_->bus().Publish(hkgw::stHkFuturesPositionsPayload{{row}});
  auto* positions = frame_->positions_list_->GetListCtrl();
  // Publish() only hands the payload over. The list changes once the GUI loop has delivered it,
  // hence the wait.
  ASSERT_TRUE(PumpUntil([&] { return positions->GetItemCount() == 1; }));
  // Market value is last price times lots, without the multiplier: 105 * 2 = 210.
  EXPECT_EQ(positions->GetItemText(0, 6).utf8_string(), "210.00");
  // The average cost is 200 / 2 = 100, so the open profit is (105 - 100) * 2 lots * 50 = 500.
  EXPECT_EQ(positions->GetItemText(0, 7).utf8_string(), "500.00");
  EXPECT_EQ(positions->GetCellColour(0, 7), wxColour(0xFD, 0x48, 0x47));

  stStrategyOrder cancelled;
  cancelled.order_id = 1;
  cancelled.order_status = 5;
  cancelled.volume_total = 2;
  stStrategyOrder partial;
  partial.order_id = 2;
  partial.order_status = 2;
  partial.volume_traded = 1;
  partial.volume_total = 3;
  // The payload carries two lists of orders. The all-orders view shows both entries, the working
  // view only the partly filled one.
  frame_->bus().Publish(hkgw::stHkFuturesStrategyOrdersPayload{{partial}, {cancelled}});
  auto* all = frame_->all_orders_list_->GetListCtrl();
  auto* working = frame_->working_orders_list_->GetListCtrl();
  ASSERT_TRUE(PumpUntil([&] { return all->GetItemCount() == 2; }));
  // Checked without another wait: the working list has to be filled in the same step as the full
  // list.
  EXPECT_EQ(working->GetItemCount(), 1);
  EXPECT_EQ(working->GetItemText(0, 1).utf8_string(), "2");
  EXPECT_EQ(working->GetItemText(0, 9).utf8_string(), "2");  // 剩余: 3 less the 1 filled
  EXPECT_EQ(frame_->trades_list_->GetListCtrl()->GetItemCount(), 0);
  // The filter bar's choice comes to the frame as a radio event.
  wxCommandEvent choose(wxEVT_RADIOBUTTON, kFilterCancelled);
  frame_->GetEventHandler()->ProcessEvent(choose);
  // ProcessEvent() runs the handler before it returns, so the filtered list can be read straight
  // away.
  ASSERT_EQ(all->GetItemCount(), 1);
  EXPECT_EQ(all->GetItemText(0, 1).utf8_string(), "1");
  EXPECT_EQ(all->GetItemText(0, 10).utf8_string(), "已撤单");

  SpAccountFundsSnapshot funds;
  funds.info_valid = true;
  funds.amounts[0] = 10;
  frame_->bus().Publish(hkgw::stHkFuturesAccountFundsPayload{funds});
  // amounts[0] lands in column 1. Column 6 keeps its dash although the snapshot was accepted.
  ASSERT_TRUE(PumpUntil([&] { return frame_->funds_grid_->GetCellValue(1, 1) == "10.00"; }));
  EXPECT_EQ(frame_->funds_grid_->GetCellValue(1, 6).utf8_string(), "—");
}

// Funds of a large account and a loss: every label, list header and funds
// cell has to be shown whole at the default size, on every tab.
TEST_F(SpWindowTest, ShowsEveryTextWholeAtTheDefaultSize) {
  QUORVEL_REQUIRE_GUI();
  Open();
  struct Case {
    const char* name;
    double amount;
    const char* shown;
  };
  const Case cases[] = {{"a million", 1000000.0, "1000000.00"}, {"a loss", -9876543.21, "-9876543.21"}};
  EXPECT_EQ(frame_->GetSize(), wxSize(1430, 800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpAccountFundsSnapshot funds;
    funds.info_valid = true;
    // The same figure goes into every amount, so each column is tested with the widest text of the
    // case.
    funds.amounts.fill(c.amount);
    frame_->bus().Publish(hkgw::stHkFuturesAccountFundsPayload{funds});
    // Wait for the new figures first, or the search for cut texts would measure the previous case.
    ASSERT_TRUE(PumpUntil([&] { return frame_->funds_grid_->GetCellValue(1, 1) == c.shown; }));
    const auto cuts = quorvel::gateway::FindCutTextsOnEveryPage(frame_, [] { RunGuiFor(30); });
    EXPECT_TRUE(cuts.empty()) << quorvel::gateway::Describe(cuts);
  }
}

TEST_F(SpWindowTest, LogKeepsItsLast2500Lines) {
  QUORVEL_REQUIRE_GUI();
  Open();
  // Moves the start-up lines into the control first, so that the numbered lines follow them.
  frame_->FlushLogBuffer();
  for (int i = 0; i < 2501; ++i) frame_->AppendLogLine(wxString::Format("line %d", i));
  frame_->FlushLogBuffer();
  wxStyledTextCtrl* text = frame_->LogText();
  int lines = text->GetLineCount();
  // After a final line break the control counts one more, empty line. It is not a log line and is
  // left out of the total.
  if (text->GetLineLength(lines - 1) == 0) --lines;
  EXPECT_EQ(lines, 2500);
  // GetLine() returns the text with its line end, which Trim() removes.
  EXPECT_EQ(text->GetLine(lines - 1).Trim().utf8_string(), "line 2500");
}

TEST_F(SpWindowTest, TipsFollowTheConfigurationAndThePointer) {
  QUORVEL_REQUIRE_GUI();
  Open();
  GatewayStatusTipContent tip = frame_->BuildTradingCentreTip();
  EXPECT_EQ(tip.title.utf8_string(), "量化交易中心");
  EXPECT_EQ(tip.status.utf8_string(), "未连接");
  EXPECT_EQ(tip.statusColour, wxColour(0x8C, 0x8C, 0x91));
  EXPECT_EQ(tip.rows.size(), 5u);

  GatewayStatusTipHover* hover = frame_->tip_group(0);
  // Hands the mouse event directly to the window's handler, so the test needs no real pointer and
  // the effect can be checked right after the call.
  auto send = [](wxWindow* window, wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  };
  send(frame_->trading_label_, wxEVT_ENTER_WINDOW);
  ASSERT_NE(hover->popup(), nullptr);
  EXPECT_EQ(hover->popup()->TitleText().utf8_string(), "量化交易中心");
  // Label to value within 180 ms: the tip stays.
  send(frame_->trading_label_, wxEVT_LEAVE_WINDOW);
  RunGuiFor(60);
  send(frame_->trading_value_, wxEVT_ENTER_WINDOW);
  // Well past the 180 ms, so a hide that was still pending from leaving the label would have fired
  // by now.
  RunGuiFor(300);
  EXPECT_NE(hover->popup(), nullptr);
  send(frame_->trading_value_, wxEVT_LEAVE_WINDOW);
  EXPECT_TRUE(PumpUntil([&] { return hover->popup() == nullptr; }, 1000));
  // The gateway pair has no tip; the other two groups are separate.
  send(frame_->gateway_label_, wxEVT_ENTER_WINDOW);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(frame_->tip_group(g)->popup(), nullptr);
}

// A plain calculation on rectangles, so it uses no fixture and needs no display.
TEST(SpTipPlacementTest, AboveBelowAndClamped) {
  const wxRect area(0, 0, 1000, 800);
  const wxSize size(300, 120);
  // The tip's top is 700 - 8 - 120 = 572.
  EXPECT_EQ(PlaceStatusTip(wxRect(100, 700, 60, 20), size, area), wxPoint(96, 572));  // above, 8 px gap
  // Above would need 10 - 8 - 120 = -118, outside the area. Below the anchor it is 10 + 20 + 8 =
  // 38.
  EXPECT_EQ(PlaceStatusTip(wxRect(100, 10, 60, 20), size, area), wxPoint(100, 38));   // no room above: below
  // At 695 the 300 px wide tip ends at 995, just inside the 1000 px area. In the next case an
  // anchor at x = 1 is moved in to 4.
  EXPECT_EQ(PlaceStatusTip(wxRect(900, 700, 60, 20), size, area),
            wxPoint(695, 572));  // pushed off the right edge
  EXPECT_EQ(PlaceStatusTip(wxRect(1, 700, 60, 20), size, area), wxPoint(4, 572));
  EXPECT_EQ(TrimOrDash("   ").utf8_string(), "—");
}

TEST_F(SpWindowTest, RunStartStopAndRestart) {
  QUORVEL_REQUIRE_GUI();
  // Written before Open(), so the frame finds the file and starts the engine without a start
  // command.
  WriteConfig("trading_center: {investor_id: 1001}\nmessage_center: {server: m}\n");
  Open();
  EXPECT_EQ(frame_->GetTitle().utf8_string(), "香港期货交易网关 · SP · investor 1001");
  ASSERT_TRUE(PumpUntil([&] { return frame_->trading_value_->GetLabel() == wxString::FromUTF8("运行中"); }));
  EXPECT_TRUE(frame_->close_all_button_->IsEnabled());
  EXPECT_EQ(frame_->message_value_->GetLabel().utf8_string(), "已连接");
  // The topic shown in the tip is built from the investor number in the configuration.
  EXPECT_EQ(frame_->BuildMessageCentreTip().rows[2].value.utf8_string(), "investorstatus.1001");
  frame_->OnStart();  // a second start does nothing
  EXPECT_EQ(runner_.runs, 1);

  // Set before OnStop(). Otherwise the runner could end before the "停止中" state is checked.
  runner_.hold_after_stop = true;
  frame_->OnStop();
  EXPECT_TRUE(frame_->stopping());
  EXPECT_EQ(frame_->trading_value_->GetLabel().utf8_string(), "停止中");
  // A start during the stop is refused with a log line and is not queued: the run count stays at 1
  // even after the release.
  frame_->OnStart();
  EXPECT_NE(Log().find("[sp-varnel] 正在停止中，请稍候再启动。"), std::string::npos);
  EXPECT_EQ(runner_.runs, 1);
  runner_.release = true;
  ASSERT_TRUE(PumpUntil([&] { return !frame_->stopping() && !frame_->running(); }));
  // After a run the label reads "0", unlike the "0个连接" of a window that has not started yet.
  EXPECT_EQ(frame_->gateway_value_->GetLabel().utf8_string(), "0");
  EXPECT_FALSE(frame_->close_all_button_->IsEnabled());
  EXPECT_EQ(Count(Log(), "[sp-varnel] 网关已停止。"), 1u);

  // A runner that ends by itself: stopped once more, exactly one line.
  runner_.end_now = true;
  frame_->OnStart();
  ASSERT_TRUE(PumpUntil([&] { return Count(Log(), "[sp-varnel] 网关已停止。") == 2; }));
  // Gives a second stop line time to appear, so the count below would catch a duplicate.
  RunGuiFor(100);
  EXPECT_EQ(Count(Log(), "[sp-varnel] 网关已停止。"), 2u);
  EXPECT_EQ(runner_.runs, 2);
  frame_->OnStop();
  EXPECT_NE(Log().find("[sp-varnel] 网关未在运行。"), std::string::npos);
}

TEST_F(SpWindowTest, CloseAllAsksSubmitsAndReports) {
  QUORVEL_REQUIRE_GUI();
  Open();
  // No file existed when the window opened, so no engine runs. The command must show a message and
  // ask no question.
  frame_->CloseAllPositions();  // not running
  WriteConfig("trading_center: {investor_id: 1001}\n");
  frame_->OnStart();  // the start command looks for the file again
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "全平|网关未运行，请先启动香港期货网关。");
  // The button is enabled once the engine is up. Before that the close-all command would stop at
  // the "not running" message again.
  ASSERT_TRUE(PumpUntil([&] { return frame_->close_all_button_->IsEnabled(); }));

  std::vector<SpPositionRow> rows;
  // Nine rows are one more than the question lists: eight are written out and the ninth becomes
  // "另有 1 笔".
  for (int i = 0; i < 9; ++i) {
    SpPositionRow row;
    row.prod_code = "S" + std::to_string(i);
    row.side = 'B';
    row.net_qty = 1;
    row.cost_amount = 100;
    rows.push_back(row);
  }
  frame_->ApplyPositions(rows);
  answer_ = false;
  const std::string before = Log();
  frame_->CloseAllPositions();
  ASSERT_EQ(questions_.size(), 1u);
  // rfind() with position 0 tests for a prefix. The total is nine positions of one lot each.
  EXPECT_EQ(questions_[0].rfind("确认全部平仓|将对 9 笔持仓发起平仓委托，合计 9 手：", 0), 0u)
      << questions_[0];
  EXPECT_NE(questions_[0].find("  … 另有 1 笔"), std::string::npos);
  EXPECT_TRUE(submitted_.empty());
  EXPECT_EQ(Log(), before);  // "No" sends and logs nothing

  answer_ = true;
  refuse_ = "S1";
  frame_->ApplyPositions({rows[0], rows[1]});
  frame_->CloseAllPositions();
  // S0 is accepted and S1 refused. Both are tried, because one refusal must not stop the remaining
  // orders.
  EXPECT_EQ(submitted_, (std::vector<std::string>{"S0", "S1"}));
  const std::string log = Log();
  const size_t failure = log.find("[全平失败] S1 1手: SP 未登录");
  ASSERT_NE(failure, std::string::npos) << log;
  EXPECT_GT(log.find("[全平] 已提交 1 笔平仓委托（失败 1 笔）"), failure);
}

TEST_F(SpWindowTest, ClosingWhileTheEngineRunsJoinsOffTheGuiThread) {
  QUORVEL_REQUIRE_GUI();
  const fs::path file =
      WriteConfig("trading_center: {investor_id: 1001}\nstrategy_center: {server: '127.0.0.1:9'}\n");
  SpLaunchInfo launch;
  launch.has_app = true;
  launch.config_path = file.string();
  launch.config_given = true;
  launch.investor_id = 1001;
  Open(launch);
  EXPECT_TRUE(frame_->hosted());
  ASSERT_TRUE(PumpUntil([&] { return frame_->engine_ready(); }));
  EXPECT_EQ(runner_.investor, 1001);
  // Holds the engine after the stop request, so the window's state between closing and destruction
  // can be seen.
  runner_.hold_after_stop = true;
  frame_->Close(false);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "关闭确认|确定要关闭香港期货交易网关吗？");
  EXPECT_TRUE(frame_->shutting_down());
  EXPECT_FALSE(frame_->IsEnabled());  // at once, while the engine still runs
  RunGuiFor(100);
  // The GUI loop ran for 100 ms while the engine was still held, so the wait for the engine does
  // not block the GUI thread. The window must survive until the engine has ended.
  EXPECT_FALSE(destroyed_);
  runner_.release = true;
  ASSERT_TRUE(PumpUntil([&] { return destroyed_.load(); }));
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].rfind("1001|" + std::to_string(::getpid()) + "|", 0), 0u);
  // The last field is the strategy centre's address from the configuration. The remote-stop test
  // has no such entry and gets the default with port 8400.
  EXPECT_NE(reports_[0].find("|sp|127.0.0.1:9"), std::string::npos);
}

TEST_F(SpWindowTest, RemoteStopClosesWithoutAQuestion) {
  QUORVEL_REQUIRE_GUI();
  const fs::path file = WriteConfig("trading_center: {investor_id: 1001}\n");
  SpLaunchInfo launch;
  launch.has_app = true;
  launch.config_path = file.string();
  launch.config_given = true;
  launch.investor_id = 1001;
  Open(launch);
  EXPECT_NE(Log().find("[sp-varnel] 使用命令行指定的配置: " + file.string()), std::string::npos);
  ASSERT_TRUE(PumpUntil([&] { return frame_->engine_ready(); }));
  remote_stop_ = true;
  // The watcher sees the services' stop request and closes the window.
  ASSERT_TRUE(PumpUntil([&] { return destroyed_.load(); }));
  // Only the user's own close asks for confirmation. The exit is still reported exactly once.
  EXPECT_TRUE(questions_.empty());
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("|sp|127.0.0.1:8400"), std::string::npos);
}

TEST_F(SpWindowTest, AMissingConfigurationIsNamedAndNeverReplaced) {
  QUORVEL_REQUIRE_GUI();
  WriteConfig("trading_center: {investor_id: 1001}\n");  // an earlier run's file is there
  SpLaunchInfo launch;
  launch.has_app = true;
  launch.config_path = (dir_ / "missing.yml").string();
  launch.config_given = true;
  launch.investor_id = 1001;
  Open(launch);
  // A path given at launch is binding. The valid file in the working directory must not be used in
  // its place.
  EXPECT_NE(Log().find("[sp-varnel] 配置文件不存在或无法读取: " + launch.config_path), std::string::npos);
  EXPECT_EQ(frame_->config_path(), "");
  frame_->OnStart();
  EXPECT_FALSE(frame_->engine_ready());
  EXPECT_EQ(frame_->trading_value_->GetLabel(), wxString::FromUTF8("未连接"));
}

TEST_F(SpWindowTest, QuoteTimerMovesTheQuoteColumnsWhileReady) {
  QUORVEL_REQUIRE_GUI();
  WriteConfig("trading_center: {investor_id: 1001}\n");
  Open();
  ASSERT_TRUE(PumpUntil([&] { return frame_->close_all_button_->IsEnabled(); }));
  SpPositionRow row;
  row.prod_code = "HSIH5";
  row.side = 'S';
  row.net_qty = 2;
  row.cost_amount = 200;
  row.multiplier = 50;
  frame_->ApplyPositions({row});
  auto* positions = frame_->positions_list_->GetListCtrl();
  ASSERT_EQ(positions->GetItemCount(), 1);
  // Without a quote the price column shows a dash.
  EXPECT_EQ(positions->GetItemText(0, 5).utf8_string(), "—");
  SpQuoteSnap quote;
  quote.symbol = "HSIH5";
  quote.last_price = 105;
  quote.has_last = true;
  quote.decimals = 1;
  // Goes into the pending quotes only. A timer moves it to the displayed ones and refreshes the
  // row, hence the wait below.
  frame_->SetPendingQuote(quote);
  ASSERT_TRUE(PumpUntil([&] { return positions->GetItemText(0, 5) == "105.0"; }, 1000));
  // A short position loses when the price rises: (100 - 105) * 2 lots * 50 = -500.
  EXPECT_EQ(positions->GetItemText(0, 7).utf8_string(), "-500.00");
  EXPECT_EQ(positions->GetCellColour(0, 7), wxColour(0xFD, 0x48, 0x47));
  // The broker repeating the same price wakes nothing: the timer does not run
  // (it would put the pending quote over this marked one).
  frame_->displayed_quotes()["HSIH5"].last_price = 1;
  frame_->SetPendingQuote(quote);
  RunGuiFor(400);
  EXPECT_EQ(frame_->displayed_quotes()["HSIH5"].last_price, 1);
  EXPECT_EQ(positions->GetItemText(0, 5).utf8_string(), "105.0");
  // A changed price must wake the timer again.
  quote.last_price = 106;
  frame_->SetPendingQuote(quote);
  ASSERT_TRUE(PumpUntil([&] { return positions->GetItemText(0, 5) == "106.0"; }, 1000));
  // Stopped: the pending map is cleared and the list keeps its last state.
  frame_->OnStop();
  ASSERT_TRUE(PumpUntil([&] { return !frame_->running() && !frame_->stopping(); }));
  EXPECT_EQ(positions->GetItemText(0, 5).utf8_string(), "106.0");
}

TEST_F(SpWindowTest, DialogsKeepTheirCreationSizeAndAnswer) {
  QUORVEL_REQUIRE_GUI();
  const wxString long_text(wxString::FromUTF8("很长的说明。"), 200);
  wxDialog* confirm = CreateSpConfirmDialog(nullptr, "t", "x");
  EXPECT_EQ(confirm->GetSize(), wxSize(440, 168));
  confirm->Destroy();
  wxDialog* message = CreateSpMessageDialog(nullptr, "t", long_text);
  EXPECT_EQ(message->GetSize(), wxSize(480, 200));
  message->Destroy();
  {
    // The click has to be arranged before the question is asked, since AskSpConfirm() returns only
    // after the dialog is answered. The braces end each arrangement before the next one.
    const auto answer = quorvel::gateway::testing::WhenModal(
        [](wxDialog* dialog) { quorvel::gateway::testing::Click(dialog->FindWindow(wxID_YES)); });
    EXPECT_TRUE(AskSpConfirm(nullptr, "t", "x"));
  }
  {
    const auto answer = quorvel::gateway::testing::WhenModal(
        [](wxDialog* dialog) { quorvel::gateway::testing::Click(dialog->FindWindow(wxID_NO)); });
    EXPECT_FALSE(AskSpConfirm(nullptr, "t", "x"));
  }
  RunGuiFor(20);
}

// Searches the children depth first and returns the first static text containing the part, or null
// if there is none.
wxStaticText* FindLabel(wxWindow* window, const wxString& part) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child); text != nullptr && text->GetLabel().Contains(part))
      return text;
    if (wxStaticText* found = FindLabel(child, part)) return found;
  }
  return nullptr;
}

// Inside the dialog's client area, and at least as large as it wants to be.
::testing::AssertionResult ShownWhole(wxDialog* dialog, wxWindow* control) {
  // Both rectangles are in screen coordinates, so a control nested in a panel can be compared with
  // the dialog directly.
  const wxRect client(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
  const wxRect shown = control->GetScreenRect();
  const wxSize best = control->GetBestSize();
  // Position alone is not enough: a control squeezed by the layout lies inside the dialog but
  // still cuts its text.
  if (client.Contains(shown) && shown.width >= best.x && shown.height >= best.y)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "client " << client.x << "," << client.y << " " << client.width << "x" << client.height
         << "; control " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height
         << " wants " << best.x << "x" << best.y;
}

TEST_F(SpWindowTest, TheCloseAllQuestionIsShownWholeAt1600x900) {
  QUORVEL_REQUIRE_GUI();
  Open();
  frame_->SetSize(0, 0, 1600, 900);  // the whole screen
  std::vector<CloseAllItem> items;
  // The lots run from 10 to 18, which adds up to the 126 expected in the text. Buy and sell
  // alternate.
  for (int i = 0; i < 9; ++i) items.push_back({"HSIH" + std::to_string(i), i % 2 == 0, 10 + i, 25012.5});
  wxDialog* dialog = CreateSpConfirmDialog(frame_, wxString::FromUTF8("确认全部平仓"),
                                           wxString::FromUTF8(CloseAllQuestion(items)));
  // Shown without a modal loop, so the test can go on and measure it.
  dialog->Show();
  RunGuiFor(200);
  wxStaticText* text = FindLabel(dialog, wxString::FromUTF8("是否确认一键全平？"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->GetLabel().Contains(wxString::FromUTF8("将对 9 笔持仓发起平仓委托，合计 126 手")));
  EXPECT_TRUE(ShownWhole(dialog, text));
  EXPECT_TRUE(ShownWhole(dialog, dialog->FindWindow(wxID_YES)));
  EXPECT_TRUE(ShownWhole(dialog, dialog->FindWindow(wxID_NO)));
  const wxRect screen = wxGetClientDisplayRect();
  EXPECT_TRUE(screen.Contains(dialog->GetScreenRect()));

  const char* out_dir = std::getenv("QUORVEL_BINARY_DIR");
  const wxImage picture = quorvel::gateway::CaptureWindow(dialog);
  ASSERT_TRUE(picture.IsOk());
  EXPECT_TRUE(
      picture.SaveFile(std::string(out_dir ? out_dir : ".") + "/sp-varnel-close-all.png", wxBITMAP_TYPE_PNG));
  dialog->Destroy();
  RunGuiFor(20);
}

TEST_F(SpWindowTest, FundsAndCostFiguresShowWholeAt1600x900) {
  QUORVEL_REQUIRE_GUI();
  Open();
  frame_->SetSize(0, 0, 1600, 900);  // the whole screen
  RunGuiFor(100);
  SpAccountFundsSnapshot funds;
  funds.info_valid = true;
  for (double& amount : funds.amounts) amount = 1000000;
  funds.amounts[4] = -1234567.89;  // closed profit
  frame_->bus().Publish(hkgw::stHkFuturesAccountFundsPayload{funds});
  SpPositionRow row;
  row.prod_code = "HSIH5";
  row.side = 'B';
  row.net_qty = 20;
  // The cost is price times lots: 20 * 25012.5 = 500250. Divided by 20 again it appears as
  // 25012.5000 in column 4.
  row.cost_amount = 20 * 25012.5;
  row.multiplier = 50;
  SpQuoteSnap quote;
  quote.symbol = "HSIH5";
  quote.last_price = 25100;
  quote.has_last = true;
  quote.decimals = 0;
  frame_->displayed_quotes()["HSIH5"] = quote;
  frame_->bus().Publish(hkgw::stHkFuturesPositionsPayload{{row}});
  auto* positions = frame_->positions_list_->GetListCtrl();
  // Two payloads were published, so the wait covers both the funds and the position.
  ASSERT_TRUE(PumpUntil([&] {
    return frame_->funds_grid_->GetCellValue(1, 1) == "1000000.00" && positions->GetItemCount() == 1;
  }));
  RunGuiFor(200);

  wxGrid* grid = frame_->funds_grid_;
  wxClientDC dc(grid);
  int total = 0;
  for (int c = 0; c < 11; ++c) {
    for (int r = 0; r < 2; ++r) {
      // Each cell is measured in its own font, because a heading and a value may differ in width
      // for the same text.
      dc.SetFont(grid->GetCellFont(r, c));
      const wxString text = grid->GetCellValue(r, c);
      EXPECT_LE(dc.GetTextExtent(text).x + 4, grid->GetColSize(c)) << text.utf8_string();
    }
    total += grid->GetColSize(c);
  }
  // The order of the amounts is not the order of the columns: amounts[4] is shown in column 3.
  EXPECT_EQ(grid->GetCellValue(1, 3).utf8_string(), "-1234567.89");
  // The columns together must fit the visible width, so no figure needs scrolling.
  EXPECT_LE(total, grid->GetClientSize().x) << "every column on screen";
  EXPECT_EQ(positions->GetItemText(0, 4).utf8_string(), "25012.5000");
  for (int c = 0; c < positions->GetColumnCount(); ++c) {
    const wxString text = positions->GetItemText(0, c);
    EXPECT_LE(positions->GetTextExtent(text).x + 4, positions->GetColumnWidth(c)) << text.utf8_string();
  }

  const char* out_dir = std::getenv("QUORVEL_BINARY_DIR");
  const wxImage picture = quorvel::gateway::CaptureWindow(frame_);
  ASSERT_TRUE(picture.IsOk());
  EXPECT_TRUE(picture.SaveFile(std::string(out_dir ? out_dir : ".") + "/sp-varnel-funds-1600.png",
                               wxBITMAP_TYPE_PNG));
}

// ---- settings dialog

class ScriptedChooser : public ISpFileChooser {
 public:
  // The dialog takes ownership of the chooser, so the calls are counted in an int of the test,
  // which must outlive the dialog.
  explicit ScriptedChooser(std::optional<std::string> answer, int* asked)
      : answer_(std::move(answer)), asked_(asked) {}
  std::optional<std::string> ChooseSavePath(wxWindow*) override {
    ++*asked_;
    return answer_;
  }

 private:
  std::optional<std::string> answer_;
  int* asked_;
};

TEST_F(SpWindowTest, SettingsDialogSavesIntoTheSameTree) {
  QUORVEL_REQUIRE_GUI();
  // The file uses keys with underscores and the older "token" entry. Saving has to turn them into
  // "sp-trade" and "apikey" and keep the unknown "custom" section.
  const fs::path file = WriteConfig(
      "custom: {keep: yes}\n"
      "sp_trade: {host: h1, port: 9000, accounts: [{account_no: A1}]}\n"
      "message_center: {server: m, token: T0}\n");
  int asked = 0;
  auto* dialog = new SpVarnelSettingsDialog(nullptr, file.string(),
                                            std::make_unique<ScriptedChooser>(std::nullopt, &asked));
  std::vector<std::string> errors;
  // Collects the error texts in place of a message box, which would block the test.
  dialog->show_error = [&](const wxString& text) { errors.push_back(text.utf8_string()); };
  EXPECT_EQ(dialog->controls().sp_host->GetValue().utf8_string(), "h1");
  EXPECT_EQ(dialog->controls().token->GetValue().utf8_string(), "T0");
  EXPECT_TRUE(dialog->controls().token->GetTextCtrl()->HasFlag(wxTE_PASSWORD));
  // Each line is one symbol. Spaces and the carriage return are trimmed, and blank lines and lines
  // starting with # are dropped, which leaves A and B.
  dialog->controls().symbols->SetValue("A\r\n  B  \n#c\n\n");
  ASSERT_TRUE(dialog->SaveToFile());
  EXPECT_TRUE(errors.empty());
  // The dialog already has a path, so saving must not ask for one.
  EXPECT_EQ(asked, 0);
  const YAML::Node saved = YAML::LoadFile(file.string());
  EXPECT_EQ(saved["sp-trade"]["accounts"][0]["account_no"].as<std::string>(), "A1");
  EXPECT_FALSE(saved["sp_trade"].IsDefined());
  EXPECT_EQ(saved["message-center"]["apikey"].as<std::string>(), "T0");
  EXPECT_EQ(saved["datafeed"]["symbols"].as<std::vector<std::string>>(),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(saved["custom"]["keep"].as<bool>());

  // A read-only file: the message, and the dialog stays open.
  ::chmod(file.c_str(), 0444);
  // Reset first, so that an OK code seen below could only come from this click.
  dialog->SetReturnCode(0);
  quorvel::gateway::testing::Click(dialog->FindWindow(wxID_OK));
  ASSERT_EQ(errors, std::vector<std::string>{"无法写入文件"});
  EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
  dialog->Destroy();
  ::chmod(file.c_str(), 0644);
}

TEST_F(SpWindowTest, SettingsDialogWithoutAPathAsksForOne) {
  QUORVEL_REQUIRE_GUI();
  int asked = 0;
  auto* cancelled =
      new SpVarnelSettingsDialog(nullptr, "", std::make_unique<ScriptedChooser>(std::nullopt, &asked));
  EXPECT_EQ(cancelled->controls().path_line->GetLabel().utf8_string(), "(尚未指定配置文件路径)");
  // An empty answer from the chooser means the user cancelled: nothing is saved and the path stays
  // empty.
  EXPECT_FALSE(cancelled->SaveToFile());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(cancelled->GetConfigPath(), "");
  cancelled->Destroy();
  const std::string chosen = (dir_ / "chosen.yml").string();
  auto* dialog = new SpVarnelSettingsDialog(nullptr, "", std::make_unique<ScriptedChooser>(chosen, &asked));
  // With no file to load, the dialog shows its defaults, and saving writes them out, such as port
  // 8080.
  EXPECT_EQ(dialog->controls().investor_id->GetValue(), 10000);
  EXPECT_FALSE(dialog->controls().message_enabled->GetValue());
  EXPECT_TRUE(dialog->controls().strategy_enabled->GetValue());
  ASSERT_TRUE(dialog->SaveToFile());
  EXPECT_EQ(dialog->GetConfigPath(), chosen);
  const YAML::Node saved = YAML::LoadFile(chosen);
  EXPECT_EQ(saved["sp-trade"]["port"].as<int>(), 8080);
  EXPECT_FALSE(saved["message-center"]["enabled"].as<bool>());
  dialog->Destroy();
  RunGuiFor(20);
}

TEST_F(SpWindowTest, SettingsCommandAdoptsTheSavedPath) {
  QUORVEL_REQUIRE_GUI();
  Open();
  const fs::path saved = WriteConfig("trading_center: {investor_id: 77}\n");
  std::string stored;
  // The frame's hooks are fixed at construction: a second frame with a scripted settings step.
  SpFrameHooks hooks = Hooks();
  // Stands in for the settings dialog and returns the path it would have saved to.
  hooks.settings = [&](wxWindow*, const std::string&) -> std::optional<std::string> {
    return saved.string();
  };
  hooks.store_config_path = [&](const std::string& path) { stored = path; };
  // The second frame needs its own flag. Sharing destroyed_ would make TearDown believe the first
  // frame was gone and leave it alive.
  std::atomic<bool> second_destroyed{false};
  hooks.on_destroy = [&] { second_destroyed = true; };
  auto* frame = new SpVarnelMainFrame(SpLaunchInfo{}, hooks);
  frame->OnSettings();
  EXPECT_EQ(frame->config_path(), saved.string());
  EXPECT_EQ(stored, saved.string());
  EXPECT_EQ(frame->GetTitle().utf8_string(), "香港期货交易网关 · SP · investor 77");
  frame->Destroy();
  // The hooks refer to local variables of this test, so the frame has to be gone before the
  // function returns.
  PumpUntil([&] { return second_destroyed.load(); });
}

}  // namespace
}  // namespace quorvel::gateway::sp

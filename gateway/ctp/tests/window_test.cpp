// The main window and the transfer window under Xvfb, in manual mode on a
// settings store in a temporary folder, against the simulated CTP front.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/grid.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ctp_front/sim_front.h"
#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/ctp/settings/settings_keys.h"
#include "quorvel/gateway/ctp/window/bank_futures_frame.h"
#include "quorvel/gateway/ctp/window/server_frame.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "text_fit.h"
#include "tolmarx/event_bus/wx_event_bus.h"
#include "widget_gallery.h"
#include "zov/testing/gui_environment.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

// Runs the real main window and transfer window against a simulated CTP front inside the test
// process. SetUp starts the front and stores settings that point to it; Open then creates the
// window, which finds those settings by itself. Tests act by setting controls, sending button
// events or publishing on the window's bus, and wait with PumpUntil because answers arrive through
// the event loop. The GUI environment is registered while globals are initialised, before any test
// runs, and every WindowTest is skipped if it is not ready.
auto* const kGui = zov::testing::AddGuiEnvironment({.program = "ctp_gui_tests"});

// Runs the GUI thread's events until `done` or the time-out.
// The bounds are generous: the sanitizer build under a full parallel run is slow.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  wxGUIEventLoop loop;
  // Makes this loop the active one for the duration of the call and restores the previous one on
  // return; wxWidgets code that asks for the active loop would otherwise find none.
  wxEventLoopActivator active(&loop);
  while (std::chrono::steady_clock::now() < end) {
    while (loop.Pending()) loop.Dispatch();
    // Events queued from other threads wait in the application's pending list, which dispatching
    // native events alone may not empty.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // destroyed windows go at idle time
    // Asked after the events of a round, so with a positive time-out the window gets at least one
    // round even if the condition already holds.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, so that a change made during the final sleep still counts.
  return done();
}
void Pump(int ms) {
  // The condition never holds, so events run for the whole time given. Use it where there is no
  // state to wait for, or to show that nothing happens.
  PumpUntil([] { return false; }, ms);
}

class Market final : public sandbox::ctp::ICtpMarket {
 public:
  std::vector<sandbox::ctp::CtpInstrument> Instruments() const override {
    return {{"rb2505", "SHFE", "rb", "螺纹钢", 10, 1, 0.1, 0.1, "20250515"}};
  }
  // Answers the same for any instrument: last price 3650, the price at which the tests place and
  // fill their orders.
  std::optional<sandbox::ctp::CtpQuote> Quote(const std::string&) const override {
    sandbox::ctp::CtpQuote q;
    q.last = 3650;
    q.pre_settlement = 3600;
    return q;
  }
  int TradingDay() const override { return 20261217; }
  std::string TimeNow() const override { return "10:00:00"; }
};

class Accounts final : public sandbox::ctp::ICtpAccounts {
 public:
  std::optional<sandbox::ctp::CtpAccountSpec> Find(const std::string& broker,
                                                   const std::string& user) const override {
    // The only login the front knows. SetUp stores the same broker and user, so a change here has
    // to be made there too.
    if (broker != "9999" || user != "100001") return std::nullopt;
    sandbox::ctp::CtpAccountSpec spec{"9999", "100001", "secret-pw", "app", "secret-auth", "张三"};
    // Three accounts, so that the transfer test can tell the last entry from the first in its
    // list.
    for (const char* account : {"6222000000000001", "6222000000000002", "6222000000000003"}) {
      spec.banks.push_back({"1", "0000", account, "bank-secret", "张三"});
    }
    return spec;
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, but TearDown still runs, which is why it makes the same check
    // before touching anything.
    if (!kGui->ready()) GTEST_SKIP() << "no Xvfb";
    dir_ = fs::temp_directory_path() / ("ctp_window_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The working directory belongs to the whole process, so it is remembered here and put back in
    // TearDown.
    old_dir_ = fs::current_path();
    fs::current_path(dir_);  // the flow folder goes here
    auto db = CtpLocalDatabase();
    db->SetProtectorDir((dir_ / "keys").string());
    ASSERT_TRUE(db->Open(dir_ / "futuresgw.db"));
    db->CreateTable();
    sandbox::ctp::SimFrontOptions options;
    options.match_interval_ms = 0;
    // Orders rest at the front until a test calls Fill, so a test decides when and how far an
    // order is filled.
    options.auto_match = false;
    front_ = std::make_unique<sandbox::ctp::SimFront>(std::make_shared<Market>(),
                                                      std::make_shared<Accounts>(), options);
    // Port 0 lets the system pick a free one, so parallel runs do not collide. The number actually
    // given goes into the front address below.
    auto port = front_->Start("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    const std::pair<int, std::string> keys[] = {{kKeyAccountSet, "1"},
                                                {kKeyBrokerName, "模拟期货"},
                                                {kKeyBrokerId, "9999"},
                                                {kKeyUserId, "100001"},
                                                {kKeyPassword, "secret-pw"},
                                                {kKeyAppId, "app"},
                                                {kKeyAuthCode, "secret-auth"},
                                                {kKeyProductInfo, "ctp-varnel"},
                                                {kKeyRouterEnabled, "0"},
                                                {kKeyQuoteEnabled, "0"},
                                                {kKeyCtp724, "1"},
                                                {kKeyCtpFront, "tcp://127.0.0.1:" + std::to_string(*port)},
                                                {kKeyMessageEnabled, "0"},
                                                {kKeyDataCenterEnabled, "0"}};
    for (const auto& [key, value] : keys) ASSERT_TRUE(db->SetValue(key, value, ""));
  }
  void TearDown() override {
    if (!kGui->ready()) return;
    // The pointer is null when the test never opened a window or has given it up, as the shutdown
    // test does.
    if (frame_) {
      frame_->StopServer();
      // Destroy only marks a top-level window for deletion, which happens at idle time, so events
      // are pumped before the front, the store and the folder go away.
      frame_->Destroy();
      Pump(50);
    }
    if (front_) front_->Stop();
    CtpLocalDatabase()->Close();
    // The folder must not be the current directory when it is removed.
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  ServerFrame* Open() {
    // Created with new and never deleted here: wxWidgets frees the window after Destroy.
    frame_ = new ServerFrame(nullptr, ServerFrameOptions{});
    frame_->Show();
    return frame_;
  }

  fs::path dir_, old_dir_;
  std::unique_ptr<sandbox::ctp::SimFront> front_;
  ServerFrame* frame_ = nullptr;
};

TEST_F(WindowTest, LayoutStatusLabelsAndLog) {
  auto* frame = Open();
  Pump(300);
  EXPECT_EQ(frame->GetMinSize(), wxSize(1430, 800));
  frame->SetSize(wxSize(1000, 600));  // shrinking stops at the minimum
  // A size change takes effect through events, so wait for it. The result of the wait is ignored,
  // because the checks below report the actual size if it fails.
  PumpUntil([&] { return frame->GetSize().GetWidth() >= 1430 && frame->GetSize().GetHeight() >= 800; });
  EXPECT_GE(frame->GetSize().GetWidth(), 1430);
  EXPECT_GE(frame->GetSize().GetHeight(), 800);
  EXPECT_EQ(frame->GetBackgroundColour(), GatewayDarkTheme::DeepBackground());

  const struct {
    GatewayReportListCtrl* list;
    std::vector<GatewayReportColumn> columns;
  } lists[] = {{frame->all_orders(), CtpVarnelFrameBase::AllOrderColumns()},
               {frame->pending_orders(), CtpVarnelFrameBase::PendingOrderColumns()},
               {frame->positions(), CtpVarnelFrameBase::PositionColumns()},
               {frame->trades(), CtpVarnelFrameBase::TradeColumns()},
               {frame->closed_trades(), CtpVarnelFrameBase::ClosedTradeColumns()}};
  // The declared column tables are the reference: the lists must have as many columns and the same
  // widths.
  for (const auto& l : lists) {
    ASSERT_EQ(l.list->GetColumnCount(), static_cast<int>(l.columns.size()));
    for (size_t c = 0; c < l.columns.size(); ++c) EXPECT_EQ(l.list->GetColumnWidth(c), l.columns[c].width);
  }
  EXPECT_EQ(CtpVarnelFrameBase::AllOrderColumns()[4].label, wxString::FromUTF8("挂单状态"));
  EXPECT_EQ(frame->account_grid()->GetCellValue(0, 9), wxString::FromUTF8("资金使用率"));
  EXPECT_EQ(frame->account_grid()->GetCellValue(1, 9), "0.0%");

  // Status labels follow what the clients publish.
  const std::pair<int, const char*> states[] = {
      {1, "正在连接"}, {2, "已连接"}, {3, "连接失败"}, {0, "未连接"}};
  for (int index = 0; index < 4; ++index) {
    for (auto [status, text] : states) {
      frame->bus()->Publish(stServerStatus{index, status});
      // On a time-out the check below prints the text the label really has, together with the
      // label's index and the status.
      PumpUntil([&] { return frame->status_label(index)->GetLabel() == wxString::FromUTF8(text); });
      EXPECT_EQ(frame->status_label(index)->GetLabel(), wxString::FromUTF8(text)) << index << " " << status;
    }
  }
  // The loop left this label at status 0, so it is set to connected again before its colour is
  // checked.
  frame->bus()->Publish(stServerStatus{2, 2});
  PumpUntil(
      [&] { return frame->status_label(2)->GetForegroundColour() == GatewayDarkTheme::FallColourAlt(); });
  EXPECT_EQ(frame->status_label(2)->GetForegroundColour(), GatewayDarkTheme::FallColourAlt());

  // The log keeps its last 2500 lines; ticking "自动滚动底部" jumps to the last line.
  for (int i = 0; i < 2501; ++i) spdlog::info("line {}", i);
  // Lines reach the text control in batches on a timer. Only with the timer stopped and nothing
  // pending has the last of the 2501 lines arrived.
  ASSERT_TRUE(PumpUntil(
      [&] { return !frame->log_feed()->IsTimerRunning() && frame->log_feed()->pending().empty(); }));
  auto* log = frame->log_text();
  EXPECT_LE(log->GetLineCount(), 2501);  // 2500 lines and the empty one after the last line feed
  EXPECT_NE(log->GetText().Find("line 2500"), wxNOT_FOUND);
  frame->auto_scroll_box()->SetValue(false);
  wxCommandEvent untick(wxEVT_CHECKBOX, kIdAutoScroll);
  untick.SetInt(0);
  // Setting a checkbox from code sends no event, so the handler is called with one made by hand,
  // after the box itself has been set to match.
  frame->auto_scroll_box()->GetEventHandler()->ProcessEvent(untick);
  log->ScrollToLine(0);
  PumpUntil([&] { return log->GetFirstVisibleLine() == 0; });
  EXPECT_EQ(log->GetFirstVisibleLine(), 0);
  frame->auto_scroll_box()->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdAutoScroll);
  tick.SetInt(1);
  frame->auto_scroll_box()->GetEventHandler()->ProcessEvent(tick);
  PumpUntil([&] { return log->GetFirstVisibleLine() > 2000; });
  // The first visible line is well above the last one, since a screenful lies between them; beyond
  // 2000 of some 2500 lines is near enough to the bottom whatever the line height.
  EXPECT_GT(log->GetFirstVisibleLine(), 2000);

  // Toggling the log twice restores the layout.
  const int orders_height = frame->all_orders()->GetSize().GetHeight();
  frame->OnMenuCommand(kIdToggleLog);
  PumpUntil([&] { return !frame->log_visible(); });
  EXPECT_FALSE(frame->log_visible());
  // While the log is hidden, the menu offers to show it again.
  EXPECT_EQ(frame->ViewMenuItems()[0].label, wxString::FromUTF8("显示日志(&D)"));
  frame->OnMenuCommand(kIdToggleLog);
  PumpUntil([&] { return frame->all_orders()->GetSize().GetHeight() == orders_height; });
  EXPECT_EQ(frame->all_orders()->GetSize().GetHeight(), orders_height);

  const wxImage shot = CaptureWindow(frame);
  const std::string png = ::testing::TempDir() + "ctp_varnel_window.png";
  EXPECT_TRUE(shot.SaveFile(png, wxBITMAP_TYPE_PNG));
  // Dark: the mean brightness stays low.
  double sum = 0;
  // Looks at every fourth pixel in both directions, which is enough for a mean. The scale runs
  // from 0 for black to 255 for white.
  for (int y = 0; y < shot.GetHeight(); y += 4) {
    for (int x = 0; x < shot.GetWidth(); x += 4)
      sum += (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y)) / 3.0;
  }
  EXPECT_LT(sum / ((shot.GetHeight() / 4) * (shot.GetWidth() / 4)), 60);
  EXPECT_EQ(shot.GetWidth(), 1430);
  EXPECT_EQ(shot.GetHeight(), 800);
}

// Funds of a large account and a loss: every label, list header and funds
// cell has to be shown whole at the default size, on every tab.
TEST_F(WindowTest, ShowsEveryTextWholeAtTheDefaultSize) {
  Open();
  Pump(50);
  struct Case {
    const char* name;
    double value;
  };
  // The loss has a minus sign and two decimals, so it gives longer texts than the round million
  // and needs the wider cells.
  const Case cases[] = {{"a million", 1000000.0}, {"a loss", -9876543.21}};
  EXPECT_EQ(frame_->GetSize(), wxSize(1430, 800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto account = std::make_shared<CThostFtdcTradingAccountField>();
    // Goes over the fields by address, so that all ten funds values get the same long number and
    // no cell is left short.
    for (double* field : {&account->PreBalance, &account->Balance, &account->Available, &account->CurrMargin,
                          &account->FrozenMargin, &account->FrozenCommission, &account->Commission,
                          &account->CloseProfit, &account->PositionProfit, &account->WithdrawQuota}) {
      *field = c.value;
    }
    // Published on the window's own bus, so the grid is filled by the window's handler and not by
    // the test.
    frame_->bus()->Publish(account);
    Pump(50);
    const auto cuts = quorvel::gateway::FindCutTextsOnEveryPage(frame_, [] { Pump(30); });
    EXPECT_TRUE(cuts.empty()) << quorvel::gateway::Describe(cuts);
  }
}

TEST_F(WindowTest, ManualRunConnectsTradesAndAsksBeforeClosing) {
  auto* frame = Open();
  // The front connects (7x24), the account query fills the grid.
  ASSERT_TRUE(PumpUntil([&] { return frame->account_grid()->GetCellValue(1, 1) == "1000000"; }));
  EXPECT_EQ(frame->status_label(0)->GetLabel(), wxString::FromUTF8("已连接"));
  // core() is tested first because it can still be null here. The instrument has to be known
  // before an order for it is entered.
  ASSERT_TRUE(PumpUntil([&] { return frame->core() && frame->core()->GetInstrument("rb2505"); }));
  // The investor's name comes from the front, so the title is complete only after the login has
  // been answered.
  ASSERT_TRUE(PumpUntil([&] { return frame->GetTitle().Find(wxString::FromUTF8("张三")) != wxNOT_FOUND; }));
  EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8("期货交易网关 - 模拟期货 - 张三 - 100001"));

  // "买开" of 1 rb2505.
  frame->symbol_input()->SetValue("rb2505");
  frame->volume_input()->SetValue(1);
  frame->price_input()->SetValue(3650);
  wxCommandEvent buy(wxEVT_BUTTON, kIdBuyOpen);
  // The event goes straight to the button's handler; no mouse or keyboard input is simulated.
  frame->FindWindow(kIdBuyOpen)->GetEventHandler()->ProcessEvent(buy);
  ASSERT_TRUE(PumpUntil([&] { return frame->all_orders()->GetItemCount() == 1; }));
  EXPECT_EQ(frame->all_orders()->GetItemText(0, 1), "rb2505");

  // X asks; "否(&N)" keeps the window.
  int asked = 0;
  // Replaces the question shown to the user. A real dialog would wait for an answer that never
  // comes; returning false plays the part of "No".
  frame->ask = [&](const wxString& title, const wxString& text) {
    ++asked;
    EXPECT_EQ(title, wxString::FromUTF8("关闭确认"));
    EXPECT_EQ(text, wxString::FromUTF8("确定要关闭期货交易网关吗?"));
    return false;
  };
  frame->Close();
  Pump(50);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(frame->shutting_down());
  EXPECT_TRUE(frame->IsShown());

  // Close-all asks with the confirmation text; "否" sends nothing.
  wxString confirmation;
  frame->ask = [&](const wxString&, const wxString& text) {
    confirmation = text;
    return false;
  };
  // The order is still resting, since nothing matches by itself. Filling its 1 lot creates the
  // position, and the test waits for it to be listed because the close-all text is built from the
  // positions.
  front_->Fill(front_->Orders("100001").at(0).OrderSysID, 1, 3650);
  ASSERT_TRUE(PumpUntil([&] { return frame->positions()->GetItemCount() == 1; }));
  frame->CloseAllPositions();
  EXPECT_NE(confirmation.Find(wxString::FromUTF8("将对 1 笔持仓明细发起强制平仓委托，合计 1 手")),
            wxNOT_FOUND);
  // Only the opening order is at the front: the refused question sent no closing order.
  EXPECT_EQ(front_->Orders("100001").size(), 1u);
}

// A fill moves margin, commission and available cash: the grid follows
// without the 查询 button.
TEST_F(WindowTest, AFillRefreshesTheFundsWithoutAsking) {
  auto* frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return frame->account_grid()->GetCellValue(1, 1) == "1000000"; }));
  ASSERT_TRUE(PumpUntil([&] { return frame->core() && frame->core()->GetInstrument("rb2505"); }));
  // Read after the first account answer has arrived, so these are the real values before the trade
  // and not those of an empty grid.
  const wxString margin_before = frame->account_grid()->GetCellValue(1, 5);
  const wxString commission_before = frame->account_grid()->GetCellValue(1, 6);
  frame->symbol_input()->SetValue("rb2505");
  frame->volume_input()->SetValue(2);
  frame->price_input()->SetValue(3650);
  wxCommandEvent buy(wxEVT_BUTTON, kIdBuyOpen);
  frame->FindWindow(kIdBuyOpen)->GetEventHandler()->ProcessEvent(buy);
  // Waits for the front and not for the window's list, because the next line needs the order
  // number kept by the front.
  ASSERT_TRUE(PumpUntil([&] { return front_->Orders("100001").size() == 1; }));
  const std::string sys_id = front_->Orders("100001").at(0).OrderSysID;
  // Two fills in a row: the account is asked once they are over.
  front_->Fill(sys_id, 1, 3650);
  front_->Fill(sys_id, 1, 3650);
  // 2 lots at 3650, with a multiplier of 10 and a margin rate of 0.1, need 7300. After the first
  // fill alone it would be 3650, so this value shows that the second one is included.
  ASSERT_TRUE(PumpUntil([&] { return frame->account_grid()->GetCellValue(1, 5) == "7300"; }))
      << frame->account_grid()->GetCellValue(1, 5);
  EXPECT_EQ(margin_before, "0");
  EXPECT_NE(frame->account_grid()->GetCellValue(1, 6), commission_before);
}

TEST_F(WindowTest, TransferWindowAgainstTheFront) {
  auto* frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return frame->status_label(0)->GetLabel() == wxString::FromUTF8("已连接"); }));
  ASSERT_TRUE(PumpUntil([&] { return frame->core() && frame->core()->GetInstrument("rb2505"); }));
  frame->OnMenuCommand(kIdTransfer);
  auto* transfer = frame->transfer_window();
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->queries(), 1);
  ASSERT_TRUE(PumpUntil([&] { return transfer->bank_account()->GetCount() == 3; }));
  // The last of the three accounts is the one selected.
  EXPECT_EQ(transfer->bank_account()->GetSelection(), 2);
  EXPECT_EQ(transfer->bank_account()->GetValue(), "6222000000000003");

  // Counts what has arrived at the front. The tests compare it before and after a request, so the
  // absolute number does not matter.
  auto transfers = [&] { return front_->Received().size(); };
  const struct {
    const char* amount;
    bool sent;
  } cases[] = {{"0.009", false}, {"abc", false}, {"0.01", true}};
  for (const auto& c : cases) {
    // Filled in again for each case, because RequestTransfer empties both password fields whether
    // it sends the transfer or refuses it, as checked below.
    transfer->fund_password()->SetValue("secret-pw");
    transfer->bank_password()->SetValue("bank-secret");
    transfer->amount()->SetValue(c.amount);
    const size_t before = transfers();
    EXPECT_EQ(transfer->RequestTransfer(true), c.sent) << c.amount;
    if (c.sent) {
      PumpUntil([&] { return transfers() > before; });
    } else {
      Pump(200);  // a refused amount must not reach the front meanwhile either
    }
    EXPECT_EQ(transfers() > before, c.sent) << c.amount;
    EXPECT_TRUE(transfer->fund_password()->GetValue().empty());
    EXPECT_TRUE(transfer->bank_password()->GetValue().empty());
  }
  // The status first says that the request was submitted; the result replaces it when the answer
  // arrives.
  EXPECT_TRUE(
      PumpUntil([&] { return transfer->status()->GetLabel() != wxString::FromUTF8("转账申请已提交"); }));
  EXPECT_EQ(transfer->status()->GetLabel(), wxString::FromUTF8("转账成功"));

  CThostFtdcRspTransferField refused{};
  refused.ErrorID = 5;
  std::snprintf(refused.ErrorMsg, sizeof refused.ErrorMsg, "bank busy");
  // The handler is called directly, because the front has just accepted the transfer. A non-zero
  // ErrorID makes it a failure and puts the bank's message into the status.
  transfer->OnTransferDone(refused);
  EXPECT_EQ(transfer->status()->GetLabel(), wxString::FromUTF8("转账失败: bank busy"));
  EXPECT_EQ(transfer->status()->GetForegroundColour(), GatewayDarkTheme::RiseColour());

  // Closing only hides this window, so the pointer stays valid and the menu command below shows
  // the same window again.
  transfer->Close();
  EXPECT_FALSE(transfer->IsShown());
  frame->OnMenuCommand(kIdTransfer);  // the same window again, no new query
  EXPECT_EQ(frame->transfer_window(), transfer);
  EXPECT_EQ(transfer->queries(), 1);
  EXPECT_TRUE(transfer->IsShown());

  // Moves waiting lines into the text control first; otherwise a password could sit in the queue
  // and escape the search.
  frame->log_feed()->Flush();
  const wxString log = frame->log_text()->GetText();
  EXPECT_EQ(log.Find("secret-pw"), wxNOT_FOUND);
  EXPECT_EQ(log.Find("bank-secret"), wxNOT_FOUND);
}

TEST_F(WindowTest, AShutdownStopsTheServicesAndVetoesASecondClose) {
  auto* frame = Open();
  // Closing is tried only once the services run, so that there is something to stop.
  ASSERT_TRUE(PumpUntil([&] { return frame->running(); }));
  int asked = 0;
  frame->ask = [&](const wxString&, const wxString&) {
    ++asked;
    return true;
  };
  // Becomes null when the window is destroyed, which makes its end visible without touching the
  // dead pointer.
  wxWeakRef<wxFrame> alive(frame);
  frame->Close();
  EXPECT_EQ(asked, 1);
  // Close has returned but the window still exists: it is marked as shutting down and disabled
  // while the services stop.
  EXPECT_TRUE(frame->shutting_down());
  EXPECT_FALSE(frame->IsEnabled());
  wxCloseEvent again(wxEVT_CLOSE_WINDOW, frame->GetId());
  // wxWidgets reports a veto only for an event that allows one, so this has to be set before the
  // event is processed.
  again.SetCanVeto(true);
  frame->GetEventHandler()->ProcessEvent(again);
  EXPECT_TRUE(again.GetVeto());
  EXPECT_EQ(asked, 1);  // no second question
  // TearDown must not stop and destroy the window a second time.
  frame_ = nullptr;     // the close thread destroys it
  // The window is deleted on the GUI thread, so events have to be pumped until it is gone.
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
}

}  // namespace
}  // namespace quorvel::gateway::ctp

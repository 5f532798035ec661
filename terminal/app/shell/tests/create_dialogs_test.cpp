// The create-strategy family and the trade-escrow dialog against an
// in-process sandbox with the demo user logged in, on the UI thread and
// through a worker-style poster.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/create_strategy_dialogs.h"
#include "app/shell/dialog_tasks.h"
#include "app/shell/trade_escrow_dialog.h"
#include "dialog_test_support.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "sandbox/sandbox.h"
#include "strategy_center.pb.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"

namespace quorvel::app::testing {

using quorvel::net::TradeInvestorPtr;

namespace {

using namespace zov::uikit;

// Fixture for the dialog tests: a new sandbox per test, the demo user logged in, and the headless
// host and scripted message and file boxes installed as the process-wide services.
// HeadlessTestHost is listed before DialogDriver because bases are built in that order and the
// driver takes host_ in its constructor. Tests type and click through the driver, then compare
// what the dialog shows with what the sandbox received.
class CreateDialogsTest : public ::testing::Test, protected HeadlessTestHost, public DialogDriver {
 public:
  CreateDialogsTest() : DialogDriver(host_) {}

 protected:
  void SetUp() override {
    // The order counts: the sandbox has to run before its address is read, and the login gives the
    // user id that DemoUser() and the requests rely on. A failed ASSERT here skips the test body,
    // but gtest still runs TearDown.
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    auto options = sandbox::SandboxOptions::ForTests();
    options.data_dir = std::string(src) + "/sandbox/data";
    world_ = std::make_unique<sandbox::Sandbox>(options);
    ASSERT_TRUE(world_->Start().ok());
    CStrategyCenterClient::Instance()->Connect(world_->Address("strategy_center"));
    std::string error;
    ASSERT_TRUE(CStrategyCenterClient::Instance()->UserLogin("13800138000", "quorvel123", error)) << error;
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    SetProcessSkin(*skin);
    SetCurrentHost(&host_);
    SetMessageBoxService(&dialogs_);
    SetFileDialogService(&dialogs_);
    CUiLanguageManager::Instance().LoadCatalogs("", skin->get());
  }
  void TearDown() override {
    // These settings outlive a test, while host_ and dialogs_ die with the fixture and a
    // ThreadPoster local to a test body is already gone by now. Clearing them keeps the next test
    // from reaching a dead object.
    SetDialogTaskPoster(nullptr);
    host_.SetIdleHandler(nullptr);
    SetFileDialogService(nullptr);
    SetMessageBoxService(nullptr);
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
    CStrategyCenterClient::Instance()->InstallLink(nullptr);
    auto context = T_UserContext::Instance();
    // The user context is a singleton, so investors left in it would show up in the next test's
    // picker, where the number of candidates is checked.
    std::lock_guard lock(context->mutex);
    context->trade_investors.clear();
  }
  // CreateStrategy requests as the sandbox's router received them, with the newest last. The list
  // grows for the whole test, so callers compare sizes before and after or look at back().
  std::vector<strategy_center::CreateStrategyReq> Creates() {
    return world_->strategy_center().router().ReceivedAs<strategy_center::CreateStrategyReq>(
        "CreateStrategy");
  }
  // Takes the context mutex itself and returns a copy of the id. The callers here read it before
  // they take that lock themselves.
  int DemoUser() {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    return context->user_id;
  }
  // Maps a run type to its dialog class; the same number is later expected in the request's
  // run_type. Stock selection, run type 4, is the default branch, so an out-of-range number yields
  // that dialog too.
  std::unique_ptr<CCreateStrategyDialogBase> Member(int run_type) {
    switch (run_type) {
      case 0:
        return std::make_unique<CCreateResearchDialog>();
      case 1:
        return std::make_unique<CCreateBacktestDialog>();
      case 2:
        return std::make_unique<CCreatePaperTradingDialog>();
      case 3:
        return std::make_unique<CCreateLiveTradingDialog>();
      default:
        return std::make_unique<CCreateStockSelectionDialog>();
    }
  }

  std::unique_ptr<sandbox::Sandbox> world_;
  ScriptedDialogs dialogs_;
};

TEST(CreateDialogHelpers, InitCashReadsANumberWithBlanksOrTheYuanSign) {
  // Blanks are dropped on both sides of the number and of the yuan sign, so "100 元 " gives 100. A
  // suffix that would scale the amount, as in "100万", is refused rather than read as 100. The
  // words inf and nan are refused too, although the standard C parsers accept them as numbers.
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"100", 100},         {"100元", 100},          {" 2500.5 ", 2500.5},  {"100 元 ", 100},
               {"1e6", 1e6},         {"100万", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
               {"元", std::nullopt}, {"inf", std::nullopt},   {"nan", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseInitCash(c.text), c.value) << c.text;
}

TEST(CreateDialogHelpers, DefaultDatesStepWholeLocalDays) {
  EXPECT_EQ(LocalDateText(kMarch1st2024TenAm, 0), "2024-03-01");
  // 2024 is a leap year: 29 days back from March 1 is February 1, so 30 days back lands on January
  // 31.
  EXPECT_EQ(LocalDateText(kMarch1st2024TenAm, -30), "2024-01-31");
  // February 29, 2024 is already past, so 365 days lead to the same date a year later.
  EXPECT_EQ(LocalDateText(kMarch1st2024TenAm, 365), "2025-03-01");
  // 23:30 local is still the same day although UTC has moved on.
  EXPECT_EQ(LocalDateText(kMarch1st2024TenAm + 13 * 3600 * 1000 + 1800 * 1000, 0), "2024-03-01");
}

TEST(CreateDialogHelpers, InvestorLabels) {
  EXPECT_EQ(FormatInvestorLabel(nullptr), "");
  // A default record has id 0 and stands for simulated trading. A null pointer, by contrast, gives
  // an empty label.
  EXPECT_EQ(FormatInvestorLabel(std::make_shared<T_TradeInvestor>()), "0 - 模拟交易");
  auto investor = std::make_shared<T_TradeInvestor>();
  investor->investor_id = 7;
  investor->broker_name = "银河期货";
  investor->trade_account = "880001";
  EXPECT_EQ(FormatInvestorLabel(investor), "7 - 银河期货 (880001)");
  // A row takes 38 and the frame 10, so one row gives 48. Eleven rows would need 38 * 11 + 10 =
  // 428, which is cut to the maximum of 300.
  EXPECT_EQ(CInvestorListPopupWnd::PopupHeight(1), 48);
  EXPECT_EQ(CInvestorListPopupWnd::PopupHeight(11), 300);
  EXPECT_EQ(GatewayButtonText("ib"), "IB");
  EXPECT_EQ(GatewayButtonText("futu"), "FUTU");
  // The other gateway codes here are shown in capitals; this one has a display name of its own.
  EXPECT_EQ(GatewayButtonText("dfcf"), "东方财富证券");
  EXPECT_EQ(GatewayButtonText("mt5"), "MT5");
}

TEST_F(CreateDialogsTest, EveryMemberCreatesOnTheUiThreadWithItsRunTypeAndDates) {
  // Run types 0, 1 and 4 look back and default to the last 30 days. Run types 2 and 3 run forward,
  // from today to 365 days ahead. The dates agree with the LocalDateText cases for March 1, 2024.
  struct Case {
    int run_type;
    const char* start;
    const char* end;
  } cases[] = {{0, "2024-01-31", "2024-03-01"},
               {1, "2024-01-31", "2024-03-01"},
               {2, "2024-03-01", "2025-03-01"},
               {3, "2024-03-01", "2025-03-01"},
               {4, "2024-01-31", "2024-03-01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run_type);
    {
      auto context = T_UserContext::Instance();
      // The inner block releases the lock before the dialog runs. Emptying the list makes the
      // check at the end of the round meaningful: strategies found there can only have been loaded
      // after this point.
      std::lock_guard lock(context->mutex);
      context->strategies.clear();
    }
    auto dialog = Member(c.run_type);
    ASSERT_TRUE(dialog->CreateDialog("新建")) << dialog->GetBuildError();
    EXPECT_EQ(Text(*dialog, "start_dt"), c.start);
    EXPECT_EQ(Text(*dialog, "end_dt"), c.end);
    // One sandbox serves all five rounds, so the request count carries over and only the
    // difference counts.
    const size_t before = Creates().size();
    Click(*dialog, "btn.create");
    // With nothing typed yet, the name is the first thing reported. The cash format is complained
    // about only once a name is there.
    EXPECT_EQ(Text(*dialog, "error_msg"), "策略名称不能为空");
    Type(*dialog, "name", "动量 " + std::to_string(c.run_type));
    Type(*dialog, "init_cash", "100万");
    Click(*dialog, "btn.create");
    EXPECT_EQ(Text(*dialog, "error_msg"), "初始资金格式不正确");
    // Both refusals happen in the dialog; no request has left for the server.
    EXPECT_EQ(Creates().size(), before);
    Type(*dialog, "init_cash", "100000元");
    Type(*dialog, "start_dt", "2024/1/2");
    // RunClicking runs the dialog modally and returns its result: 1 after a successful create, 2
    // after a cancel.
    ASSERT_EQ(RunClicking(*dialog, "btn.create"), 1u);
    auto creates = Creates();
    ASSERT_EQ(creates.size(), before + 1);
    const auto& req = creates.back();
    EXPECT_EQ(req.user_id(), DemoUser());
    EXPECT_EQ(req.run_type(), c.run_type);
    EXPECT_EQ(req.market_type(), 0);
    EXPECT_EQ(req.freq_type(), "1m");
    EXPECT_EQ(req.name(), "动量 " + std::to_string(c.run_type));
    // The date goes out as typed, with slashes and without leading zeros; the dialog does not
    // rewrite it.
    EXPECT_EQ(req.start_dt(), "2024/1/2");
    EXPECT_EQ(req.end_dt(), c.end);
    EXPECT_DOUBLE_EQ(req.init_cash(), 100000);
    EXPECT_EQ(req.investor_id(), 0);
    // No codes were imported, so the generated code is the one for an empty universe.
    EXPECT_EQ(req.python_code(), BuildDefaultStrategyCode({}));
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // Only live trading, run type 3, leaves the list empty after a create; the other four reload
    // the user's strategies. The lock is declared last in the round, so it is released before the
    // dialog is destroyed.
    EXPECT_EQ(context->strategies.empty(), c.run_type == 3) << "reloaded after creating";
  }
}

TEST_F(CreateDialogsTest, ANameOfBlanksIsSentAsTyped) {
  CCreateBacktestDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("新建"));
  // Three blanks are not an empty name: they pass the check and arrive untrimmed.
  Type(dialog, "name", "   ");
  Type(dialog, "init_cash", "5000");
  ASSERT_EQ(RunClicking(dialog, "btn.create"), 1u);
  EXPECT_EQ(Creates().back().name(), "   ");
}

TEST_F(CreateDialogsTest, WorkerMembersWaitForTheResultAndShowARefusal) {
  ThreadPoster poster;
  SetDialogTaskPoster(&poster);
  // The fault holds for one call, so the first attempt is refused and the second one reaches the
  // normal handler.
  world_->strategy_center().router().InjectFault(
      "CreateStrategy", {.reply_code = 3, .reply_message = "策略数量已达上限", .times = 1});
  CCreateResearchDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("新建"));
  Type(dialog, "name", "r1");
  Type(dialog, "init_cash", "1000");
  Click(dialog, "btn.create");
  EXPECT_TRUE(dialog.RequestPending());
  Click(dialog, "btn.create");  // disabled while pending: one click, one request
  EXPECT_EQ(static_cast<int>(poster.kinds.size()), 1);
  // Join waits until the worker has posted its result, and Pump then delivers it on the UI thread.
  // Reading error_msg before both have run would miss the refusal.
  poster.Join();
  host_.Pump();
  EXPECT_EQ(Text(dialog, "error_msg"), "策略数量已达上限");
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
  EXPECT_FALSE(dialog.RequestPending());
  // The second attempt succeeds and ends the dialog with 1.
  host_.SetIdleHandler([&, clicked = false]() mutable {
    // The modal loop may call the idle handler again and again; the flag limits it to one click.
    // Joining inside the handler means the result is already posted when the loop goes on.
    if (!clicked) {
      clicked = true;
      ClickControl(dialog.GetPaintManager(), "btn.create");
      poster.Join();
    }
  });
  EXPECT_EQ(dialog.ShowModal(), 1u);
  // One task for each attempt; the click on the disabled button added none.
  EXPECT_EQ(static_cast<int>(poster.kinds.size()), 2);
}

TEST_F(CreateDialogsTest, WithAWorkerQueueResearchLiveAndStockSelectionWaitForTheResult) {
  ThreadPoster poster;
  SetDialogTaskPoster(&poster);
  for (int run_type = 0; run_type < 5; ++run_type) {
    SCOPED_TRACE(run_type);
    // Even with a poster installed, run types 1 and 2 send their request on the UI thread, so
    // their window is already closed when Click returns. The other three stay open until the
    // result has been pumped.
    const bool on_worker = run_type == 0 || run_type == 3 || run_type == 4;
    // The poster is shared by all rounds, so each round counts from where the last one stopped.
    const size_t posted = poster.kinds.size();
    auto dialog = Member(run_type);
    ASSERT_TRUE(dialog->CreateDialog("新建"));
    Type(*dialog, "name", "w" + std::to_string(run_type));
    Type(*dialog, "init_cash", "1000");
    Click(*dialog, "btn.create");
    EXPECT_EQ(poster.kinds.size(), posted + (on_worker ? 1 : 0));
    EXPECT_EQ(IsWindow(dialog->GetHWND()), on_worker) << "open until the result message";
    poster.Join();
    host_.Pump();
    EXPECT_FALSE(IsWindow(dialog->GetHWND()));
  }
  // Three posts in total, one each for run types 0, 3 and 4, all with task kind 0.
  EXPECT_EQ(poster.kinds, (std::vector<int>{0, 0, 0}));
}

TEST_F(CreateDialogsTest, CancelWhilePendingEndsWithTwoAndDropsTheLateResult) {
  ThreadPoster poster;
  SetDialogTaskPoster(&poster);
  // The delay of 200 ms keeps the reply outstanding while the cancel button is clicked.
  world_->strategy_center().router().InjectFault("CreateStrategy", {.delay_ms = 200, .times = 1});
  CCreateStockSelectionDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("新建"));
  Type(dialog, "name", "s1");
  Type(dialog, "init_cash", "1000");
  Click(dialog, "btn.create");
  EXPECT_EQ(RunClicking(dialog, "btn.cancel"), 2u);
  poster.Join();  // the result is posted to a window that is gone and freed there
  host_.Pump();
  EXPECT_EQ(static_cast<int>(poster.kinds.size()), 1);
}

TEST_F(CreateDialogsTest, EscapeIsTheCancelButton) {
  CCreateBacktestDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("新建"));
  Type(dialog, "name", "typed");
  // Escape gives 2, the same result as the cancel button, and text already typed does not hold it
  // up.
  EXPECT_EQ(RunPressing(dialog, VK_ESCAPE), 2u);
}

TEST_F(CreateDialogsTest, LivePickerListsInvestorsAndCreatesWithTheChoiceAndImportedCodes) {
  const int user = DemoUser();
  // The two accounts are created through the client so that the server assigns their ids, which
  // the test then reads back instead of assuming them.
  for (const char* account : {"880001", "880002"}) {
    T_TradeInvestor investor;
    investor.user_id = user;
    investor.gateway = "ctp";
    investor.broker_id = "9999";
    investor.broker_name = "银河期货";
    investor.trade_account = account;
    investor.trade_password = "pw";
    ASSERT_TRUE(CStrategyCenterClient::Instance()->CreateTradeInvestor(investor));
  }
  std::vector<TradeInvestorPtr> list;
  CStrategyCenterClient::Instance()->QueryTradeInvestorList(user, list);
  ASSERT_EQ(list.size(), 2u);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // The map is keyed by investor id and filled from the back of the list. The picker is expected
    // in ascending id order, which is why the smaller and larger id are worked out below.
    for (auto it = list.rbegin(); it != list.rend(); ++it) context->trade_investors[(*it)->investor_id] = *it;
  }
  const int first = std::min(list[0]->investor_id, list[1]->investor_id);
  const int second = std::max(list[0]->investor_id, list[1]->investor_id);

  CCreateLiveTradingDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("新建"));
  EXPECT_EQ(Text(dialog, "btn.investor"), "0 - 模拟交易");
  // Simulated trading comes first at index 0, followed by the two stored investors.
  ASSERT_EQ(dialog.investorCandidates().size(), 3u);
  EXPECT_EQ(dialog.investorCandidates()[1]->investor_id, first);

  Click(dialog, "btn.investor");
  // The click opens the picker and gives it the focus, which is how the test finds it. If another
  // window had the focus, the cast would give null and the next line would stop the test.
  auto* popup = dynamic_cast<CInvestorListPopupWnd*>(CWindowWnd::FromHandle(host_.FocusWindow()));
  ASSERT_NE(popup, nullptr);
  // Three rows: 38 * 3 + 10 = 124, well below the maximum of 300.
  EXPECT_EQ(popup->GetWindowRect().Height(), 38 * 3 + 10);
  auto& pm = popup->GetPaintManager();
  // A check mark leads the current choice; the other rows start with blanks in its place.
  EXPECT_EQ(pm.FindControl("investor_0")->GetText(), "\u2713 0 - 模拟交易");
  EXPECT_EQ(pm.FindControl("investor_1")->GetText(), fmt::format("    {} - 银河期货 (880001)", first));
  Click(*popup, "investor_2");
  // Choosing a row closes the picker, so popup and pm must not be used from here on.
  EXPECT_EQ(CWindowWnd::FromHandle(host_.FocusWindow()), nullptr);
  EXPECT_EQ(dialog.selectedInvestorId(), second);
  EXPECT_EQ(Text(dialog, "btn.investor"), fmt::format("{} - 银河期货 (880002)", second));

  const std::string csv = ::testing::TempDir() + "universe.csv";
  // A header, three data rows with one code repeated, and a blank line leave 2 codes. The stream
  // is a temporary, so the file is flushed and closed at the end of this statement, before the
  // dialog opens it.
  std::ofstream(csv) << "code,name\nsh600519,茅台\nsz000001,平安\nsh600519,茅台\n\n";
  // The answer has to be queued before the click, because the scripted service replies while the
  // click is being handled.
  dialogs_.QueueFileAnswer(csv);
  Click(dialog, "btn.import_default_universe_csv");
  ASSERT_EQ(dialogs_.file_dialogs().size(), 1u);
  EXPECT_EQ(Text(dialog, "default_universe_csv"), "已导入 2 个标的");
  ASSERT_EQ(dialog.defaultUniverse().size(), 2u);

  Type(dialog, "name", "live1");
  Type(dialog, "init_cash", "1000000");
  ASSERT_EQ(RunClicking(dialog, "btn.create"), 1u);
  const auto req = Creates().back();
  EXPECT_EQ(req.run_type(), 3);
  EXPECT_EQ(req.investor_id(), second);
  EXPECT_EQ(req.python_code(), BuildDefaultStrategyCode(dialog.defaultUniverse()));
}

TEST_F(CreateDialogsTest, ClosingTheDialogClosesItsOpenPicker) {
  auto dialog = std::make_unique<CCreateLiveTradingDialog>();
  ASSERT_TRUE(dialog->CreateDialog("新建"));
  Click(*dialog, "btn.investor");
  // The handle is kept rather than a pointer, since the picker object may be gone after the dialog
  // closes; looking the handle up then gives null.
  HWND popup = host_.FocusWindow();
  ASSERT_NE(CWindowWnd::FromHandle(popup), nullptr);
  dialog->DestroyWindow();
  host_.Pump();
  EXPECT_EQ(CWindowWnd::FromHandle(popup), nullptr);
}

// ---------------------------------------------------------------------------------------------

class EscrowDialogTest : public CreateDialogsTest {
 protected:
  // The values stay within the CTP limits, for example "client1" with 7 of 10 bytes and "880009"
  // with 6 of 12, so a test that fails afterwards fails for its own reason.
  void Fill(CCreateTradeescrowDialog& dialog, bool interface_fields = true) {
    Type(dialog, "broker_id", "9999");
    Type(dialog, "broker_name", "银河期货");
    Type(dialog, "trade_account", "880009");
    Type(dialog, "trade_password", "secret-pw");
    if (interface_fields) {
      Type(dialog, "app_id", "app1");
      Type(dialog, "auth_code", "auth1");
      Type(dialog, "app_name", "client1");
    }
  }
  // Reads the sandbox's own records instead of the client's cache, so it shows what the server
  // really stored.
  std::vector<sandbox::InvestorRecord> Investors() { return world_->state().InvestorsOf(DemoUser()); }
};

TEST_F(EscrowDialogTest, ACtpInvestorWithAllFieldsIsSaved) {
  CCreateTradeescrowDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("创建交易托管")) << dialog.GetBuildError();
  Fill(dialog);
  ASSERT_EQ(RunClicking(dialog, "btn.create"), 1u);
  auto investors = Investors();
  ASSERT_EQ(investors.size(), 1u);
  // Neither picker was touched: ctp and local are what a new dialog starts with.
  EXPECT_EQ(investors[0].gateway, "ctp");
  EXPECT_EQ(investors[0].remote_local, "local");
  EXPECT_EQ(investors[0].trade_account, "880009");
  EXPECT_EQ(investors[0].app_name, "client1");
}

TEST_F(EscrowDialogTest, MissingFieldsAreReportedInOrder) {
  CCreateTradeescrowDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("创建交易托管"));
  const std::pair<const char*, const char*> steps[] = {
      {"broker_id", "券商ID不能为空"},       {"broker_name", "券商Name不能为空"},
      {"trade_account", "交易账号不能为空"}, {"trade_password", "交易密码不能为空"},
      {"app_id", "AppID不能为空"},           {"auth_code", "授权码不能为空"},
      {"app_name", "应用名称不能为空"}};
  // Each round clicks first and fills afterwards, so the message names the first field that is
  // still empty. Typing "x" there moves the next click on to the following field. Changing the
  // order of the table breaks the test.
  for (const auto& [field, message] : steps) {
    Click(dialog, "btn.create");
    EXPECT_EQ(Text(dialog, "error_msg"), message);
    Type(dialog, field, "x");
  }
  // The last round fills app_name but does not click again, so nothing was sent.
  EXPECT_TRUE(Investors().empty());
  for (const char* secret : {"trade_password", "auth_code"}) {
    auto* edit = static_cast<CEditUI*>(dialog.GetPaintManager().FindControl(secret));
    EXPECT_TRUE(edit->IsPasswordMode()) << secret;
  }
  dialog.DestroyWindow();
}

TEST(EscrowDialogHelpers, AValueLongerThanItsBrokerFieldIsNamedWithTheLimit) {
  struct Case {
    const char* gateway;
    // A pointer to member lets each row choose the one field it fills; the others stay at their
    // defaults and raise no complaint.
    std::string T_TradeInvestor::*field;
    std::string value;
    const char* problem;
  };
  // The limits count UTF-8 bytes, not characters: "CTP " is 4 bytes and the four Chinese
  // characters take 3 each, 16 in all against a limit of 10. A value of exactly 10 bytes passes.
  // The same long name is accepted for qmt, because the limits belong to the ctp gateway.
  const Case cases[] = {
      {"ctp", &T_TradeInvestor::app_name, "CTP 模拟账户",
       "应用名称 最多 10 字节（CTP 字段长度），现为 16 字节"},
      {"ctp", &T_TradeInvestor::app_name, "0123456789", ""},
      {"ctp", &T_TradeInvestor::auth_code, std::string(17, 'a'),
       "授权码 最多 16 字节（CTP 字段长度），现为 17 字节"},
      {"ctp", &T_TradeInvestor::broker_id, "99999999999",
       "券商ID 最多 10 字节（CTP 字段长度），现为 11 字节"},
      {"ctp", &T_TradeInvestor::trade_account, std::string(13, '8'),
       "交易账号 最多 12 字节（CTP 字段长度），现为 13 字节"},
      {"ctp", &T_TradeInvestor::app_id, std::string(33, 'x'),
       "AppID 最多 32 字节（CTP 字段长度），现为 33 字节"},
      {"ctp", &T_TradeInvestor::trade_password, std::string(41, 'p'),
       "交易密码 最多 40 字节（CTP 字段长度），现为 41 字节"},
      {"qmt", &T_TradeInvestor::app_name, "CTP 模拟账户", ""},  // no such field there
  };
  for (const Case& c : cases) {
    T_TradeInvestor record;
    record.gateway = c.gateway;
    record.*c.field = c.value;
    EXPECT_EQ(BrokerFieldProblem(record), c.problem) << c.value;
  }
}

TEST_F(EscrowDialogTest, CreateAndEditRefuseAnAppNameTheCtpFieldCannotHold) {
  {
    CCreateTradeescrowDialog dialog;
    ASSERT_TRUE(dialog.CreateDialog("创建交易托管"));
    Fill(dialog);
    Type(dialog, "app_name", "CTP 模拟账户");
    Click(dialog, "btn.create");
    EXPECT_EQ(Text(dialog, "error_msg"), "应用名称 最多 10 字节（CTP 字段长度），现为 16 字节");
    EXPECT_TRUE(Investors().empty());
    dialog.DestroyWindow();
  }
  T_TradeInvestor stored;
  stored.user_id = DemoUser();
  stored.broker_id = "9999";
  stored.broker_name = "银河期货";
  stored.trade_account = "880001";
  stored.trade_password = "pw";
  stored.app_id = "a";
  stored.auth_code = "b";
  stored.app_name = "c";
  stored.gateway = "ctp";
  ASSERT_TRUE(CStrategyCenterClient::Instance()->CreateTradeInvestor(stored));
  // The server assigned the id when the record was created; copying it in makes the edit refer to
  // that record.
  stored.investor_id = Investors().at(0).investor_id;
  CCreateTradeescrowDialog dialog;
  dialog.SetEditInvestor(stored);
  ASSERT_TRUE(dialog.CreateDialog("修改交易托管"));
  Type(dialog, "app_name", "CTP 模拟账户");
  Click(dialog, "btn.create");
  EXPECT_EQ(Text(dialog, "error_msg"), "应用名称 最多 10 字节（CTP 字段长度），现为 16 字节");
  // The refusal happens before an update is sent, so the stored name is unchanged.
  EXPECT_EQ(Investors().at(0).app_name, "c");
  dialog.DestroyWindow();
}

TEST_F(EscrowDialogTest, DfcfFillsItsBrokerAndSavesWithoutInterfaceFields) {
  CCreateTradeescrowDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("创建交易托管"));
  Click(dialog, "trade_gateway");
  auto* popup = dynamic_cast<CGatewayListPopupWnd*>(CWindowWnd::FromHandle(host_.FocusWindow()));
  ASSERT_NE(popup, nullptr);
  Click(*popup, "gateway_dfcf");
  EXPECT_EQ(Text(dialog, "trade_gateway"), "东方财富证券");
  // Picking this gateway also fills in the broker name and id, so the test types neither. The
  // interface fields stay empty and the create still goes through, while ctp would ask for them.
  EXPECT_EQ(Text(dialog, "broker_name"), "东方财富证券");
  EXPECT_EQ(Text(dialog, "broker_id"), "dfcf");
  Click(dialog, "remotelocal");
  auto* modes = dynamic_cast<CRemoteLocalListPopupWnd*>(CWindowWnd::FromHandle(host_.FocusWindow()));
  ASSERT_NE(modes, nullptr);
  Click(*modes, "remotelocal_remote");
  EXPECT_EQ(Text(dialog, "remotelocal"), "remote");
  Type(dialog, "trade_account", "acc");
  Type(dialog, "trade_password", "pw");
  ASSERT_EQ(RunClicking(dialog, "btn.create"), 1u);
  auto investors = Investors();
  ASSERT_EQ(investors.size(), 1u);
  EXPECT_EQ(investors[0].gateway, "dfcf");
  EXPECT_EQ(investors[0].remote_local, "remote");
  EXPECT_EQ(investors[0].broker_id, "dfcf");
  EXPECT_EQ(investors[0].broker_name, "东方财富证券");
}

TEST_F(EscrowDialogTest, EditModeSendsTheUpdateWithTheId) {
  T_TradeInvestor stored;
  stored.user_id = DemoUser();
  stored.broker_id = "9999";
  stored.broker_name = "银河期货";
  stored.trade_account = "880001";
  stored.trade_password = "pw";
  stored.app_id = "a";
  stored.auth_code = "b";
  stored.app_name = "c";
  stored.gateway = "ctp";
  ASSERT_TRUE(CStrategyCenterClient::Instance()->CreateTradeInvestor(stored));
  auto investors = Investors();
  ASSERT_EQ(investors.size(), 1u);
  stored.investor_id = investors[0].investor_id;
  // With gateway and mode blank, the dialog falls back to ctp and local, and the save writes that
  // gateway back to the record.
  stored.gateway = "";
  stored.remote_local = "";
  // Status 1 marks the escrow as running, so the dialog shows its restart notice as soon as it
  // opens, before a click.
  stored.status = 1;

  CCreateTradeescrowDialog dialog;
  dialog.SetEditInvestor(stored);
  ASSERT_TRUE(dialog.CreateDialog("修改交易托管"));
  EXPECT_EQ(Text(dialog, "login.title"), "修改交易托管");
  EXPECT_EQ(Text(dialog, "btn.create"), "保存");
  EXPECT_EQ(Text(dialog, "trade_gateway"), "CTP");
  EXPECT_EQ(Text(dialog, "remotelocal"), "local");
  EXPECT_EQ(Text(dialog, "error_msg"), "运行中，保存后请重新启动托管");
  Type(dialog, "trade_account", "880077");
  ASSERT_EQ(RunClicking(dialog, "btn.create"), 1u);
  auto updates = world_->strategy_center().router().ReceivedAs<strategy_center::UpdateTradeInvestorReq>(
      "UpdateTradeInvestor");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(Investors()[0].trade_account, "880077");
  EXPECT_EQ(Investors()[0].gateway, "ctp");
}

TEST_F(EscrowDialogTest, EditingAnUnknownInvestorSaysSo) {
  // No investor has this id, so the call returns 0 and reports it in a message box, which the
  // scripted service records instead of blocking.
  EXPECT_EQ(RunEditTradeescrowDialog(4242, nullptr), 0);
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "未找到该投资人");
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "修改交易托管");
}

TEST_F(EscrowDialogTest, AFailedCreateKeepsTheDialogAndEscapeCancels) {
  world_->strategy_center().router().InjectFault("CreateTradeInvestor",
                                                 {.status_code = 14, .status_message = "down"});
  CCreateTradeescrowDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("创建交易托管"));
  Fill(dialog);
  Click(dialog, "btn.create");
  // This call fails at the transport level instead of returning a refusal, and the dialog shows
  // its own fixed text rather than the status message.
  EXPECT_EQ(Text(dialog, "error_msg"), "创建失败");
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
  host_.SetIdleHandler([&, pressed = false]() mutable {
    if (!pressed) {
      pressed = true;
      host_.KeyDown(dialog.GetHWND(), VK_ESCAPE);
    }
  });
  EXPECT_EQ(dialog.ShowModal(), 2u);
  // The password typed by Fill must not turn up in the sandbox's text log, not even through the
  // failed request.
  for (const auto& line : world_->log().TextMessages())
    EXPECT_EQ(line.text.find("secret-pw"), std::string::npos);
}

TEST_F(EscrowDialogTest, WithTheStrategyCentreStoppedACreateFailsAndTheDialogStays) {
  // Caps the wait for a server that no longer answers. The client is a singleton and TearDown
  // leaves its timeout alone, so the last line of the test sets it to 30 seconds for the tests
  // that follow.
  CStrategyCenterClient::Instance()->SetCallTimeout(std::chrono::milliseconds(1500));
  world_->Stop();
  CCreateTradeescrowDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("创建交易托管"));
  Fill(dialog);
  Click(dialog, "btn.create");
  EXPECT_EQ(Text(dialog, "error_msg"), "创建失败");
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
  dialog.DestroyWindow();
  CStrategyCenterClient::Instance()->SetCallTimeout(std::chrono::milliseconds(30000));
}

}  // namespace
}  // namespace quorvel::app::testing

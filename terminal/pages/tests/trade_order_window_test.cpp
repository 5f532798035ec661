// The quick order window in the headless host: its ticket sizes, what it
// sends to the trading centre (a recording stand-in) and its cancel rules,
// and how the main window's routes show it.

#include "pages/windows/trade_order_window.h"

#include <gtest/gtest.h>

#include "mainframe/clicks/click_chain.h"
#include "pages/windows/flash_order.h"
#include "pages_test_support.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

// The recorder fills this by position, so the fields must stay in the order of the arguments it
// lists.
struct SentOrder {
  int investor_id;
  std::string symbol;
  double price;
  int volume;
  int side;
};

// Accepts whatever it is given and records it, so a test can tell an order the window held back
// from one that was sent.
class RecordingCentre final : public ITradeOrderServices {
 public:
  bool SubmitQuickOrder(int investor_id, const std::string& symbol, double price, int volume, int buy_sell,
                        int& code, std::string& message, int* order_id) override {
    sent.push_back({investor_id, symbol, price, volume, buy_sell});
    code = 0;
    message.clear();
    // The order is stored before its id is made, so the first id is 901. Callers may pass null
    // when they do not want it.
    if (order_id != nullptr) *order_id = 900 + static_cast<int>(sent.size());
    return true;
  }
  bool CancelOrder(int /*strategy_id*/, int order_id, const std::string& /*symbol*/, int& code,
                   std::string& message) override {
    cancelled.push_back(order_id);
    code = 0;
    message.clear();
    return true;
  }
  bool GetQuickOrders(int /*investor_id*/, std::vector<QuickOrderRow>& rows) override {
    // Copied anew at each fetch, so a test can edit orders and have the next fetch report the
    // change.
    rows = orders;
    return true;
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }

  std::vector<SentOrder> sent;
  std::vector<int> cancelled;
  std::vector<QuickOrderRow> orders;
  std::vector<std::string> notices;
};

// The price is a float, so 9.87 is not exact once widened to double; checks on it need a
// tolerance.
std::shared_ptr<const T_TickData> Tick(const std::string& symbol, float price) {
  auto tick = std::make_shared<T_TickData>();
  tick->symbol = symbol;
  tick->price = price;
  return tick;
}

// The held volume 400 and the usable volume 350 differ, as do the quote used in the tests and the
// last price 10.0, so a ticket sized from the wrong figure gives a different result.
constexpr const char* kCashSnapshot =
    R"({"timestamp":1704160000,"account":[{"m_dAvailable":10000,"m_dBalance":12000}],
  "positions":[{"m_strInstrumentID":"600000.SH","m_strInstrumentName":"浦发银行","m_nVolume":400,
                "m_nCanUseVolume":350,"m_dLastPrice":10.0}]})";

class TradeOrderWindowTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    centre_ = std::make_shared<RecordingCentre>();
    // The centre is shared with the window, so tests can read what was recorded and change its
    // answers while the window is using it.
    window_ = std::make_unique<CTradeOrderWindow>(0, centre_);
    ASSERT_NE(window_->Create(nullptr, "快速下单", WS_POPUP, WS_EX_WINDOWEDGE), nullptr)
        << window_->GetBuildError();
    // Orders are refused without an investor, so one is set for all the tests; the refusal test
    // takes it away again.
    window_->SetInvestorId(7);
  }
  void TearDown() override {
    // The window is destroyed while its object still exists, and both go before the base class
    // takes down the host.
    window_->DestroyWindow();
    window_.reset();
    PagesTest::TearDown();
  }
  CPaintManagerUI& pm() { return window_->GetPaintManager(); }
  std::string Text(const char* name) {
    CControlUI* control = pm().FindControl(name);
    // The marker keeps a control that does not exist apart from one whose text is empty.
    return control != nullptr ? control->GetText() : "<missing>";
  }
  void SetText(const char* name, const std::string& text) { pm().FindControl(name)->SetText(text); }

  std::shared_ptr<RecordingCentre> centre_;
  std::unique_ptr<CTradeOrderWindow> window_;
};

TEST_F(TradeOrderWindowTest, SizesTheTicketFromTheAccountAndTheSellablePosition) {
  struct Case {
    const char* label;
    int side;
    int fraction;  // option clicked after the snapshot; 0 none
    const char* qty;
    const char* margin;
    const char* percent;
  };
  // Quantities are rounded down to lots of 100. Buying, 10000 / 9.87 is about 1013, so 1000 shares
  // for 9870.00, or 98.70% of the cash. Selling, half of 350 is 175, so 100 shares; 1000.00 is
  // those at the snapshot's 10.0, and 50.00 is the chosen share, not 100 of 350.
  const Case cases[] = {
      {"buy, all of 10000 at 9.87", 0, 0, "1000", "9870.00", "98.70"},
      {"sell, half of 350 sellable", 1, 2, "100", "1000.00", "50.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one window, so the side left by the case before is put back first.
    window_->SetSide(0);
    window_->SetSymbolQuote("600000", "浦发银行", Tick("sh600000", 9.87f), 0);
    window_->ApplyAccountSnapshot(true, kCashSnapshot);
    if (c.side == 1) window_->SetSide(1);
    if (c.fraction > 0) {
      ASSERT_TRUE(ClickControl(pm(), "flashorder.position." + std::to_string(c.fraction)));
    }
    EXPECT_EQ(Text("flashorder.qty"), c.qty);
    EXPECT_EQ(Text("flashorder.margin"), c.margin);
    EXPECT_EQ(Text("flashorder.position"), c.percent);
  }
  EXPECT_EQ(Text("label.flashorder.available"), "10000.00");
  // The snapshot's 600000.SH is turned into the prefixed form the quotes use, so that a position
  // can be matched to the quoted symbol.
  EXPECT_EQ(window_->positions().at(0).code, "sh600000");
}

TEST_F(TradeOrderWindowTest, ASnapshotPushKeepsATypedQuantity) {
  window_->SetSymbolQuote("600000", "浦发银行", Tick("sh600000", 9.87f), 0);
  window_->ApplyAccountSnapshot(true, kCashSnapshot);
  SetText("flashorder.qty", "300");
  // The same snapshot again would size the ticket to 1000 if the typed 300 were not respected.
  window_->ApplyAccountSnapshot(true, kCashSnapshot);
  EXPECT_EQ(Text("flashorder.qty"), "300");
  // A fraction choice sizes it again.
  ASSERT_TRUE(ClickControl(pm(), "flashorder.position.1"));
  EXPECT_EQ(Text("flashorder.qty"), "1000");
}

TEST_F(TradeOrderWindowTest, SendsTheQuoteOnlyWhileTheCodeEditShowsIt) {
  window_->SetSymbolQuote("600000", "浦发银行", Tick("sh600000", 9.87f), 0);
  window_->ApplyAccountSnapshot(true, kCashSnapshot);
  // Nothing has been typed yet, so this order goes out with the quoted symbol, the quoted price
  // and the automatic quantity of 1000.
  ASSERT_TRUE(ClickControl(pm(), "flashorder.stock.buy"));
  // The quote still belongs to 600000 while the edit now names another code. The blank and the tab
  // are trimmed and the .SZ suffix becomes the sz prefix.
  SetText("flashorder.symbol", " 000001.SZ\t");
  SetText("flashorder.price", "12.50");
  SetText("flashorder.qty", "200");
  ASSERT_TRUE(ClickControl(pm(), "flashorder.stock.buy"));
  ASSERT_EQ(centre_->sent.size(), 2u);
  EXPECT_EQ(centre_->sent[0].symbol, "sh600000");
  EXPECT_EQ(centre_->sent[0].volume, 1000);
  EXPECT_NEAR(centre_->sent[0].price, 9.87, 1e-6);
  EXPECT_EQ(centre_->sent[1].symbol, "sz000001");
  EXPECT_EQ(centre_->sent[1].volume, 200);
  EXPECT_DOUBLE_EQ(centre_->sent[1].price, 12.5);
  EXPECT_EQ(centre_->sent[1].investor_id, 7);
  // The centre's own list is empty throughout this test, so these two rows were added by the
  // window itself when the orders were accepted.
  ASSERT_EQ(window_->orders().size(), 2u);
  EXPECT_EQ(window_->orders()[1].status_text, "已报");
  EXPECT_EQ(centre_->notices, (std::vector<std::string>{"委托已提交", "委托已提交"}));
}

TEST_F(TradeOrderWindowTest, RefusesAnOrderWithoutPriceOrInvestor) {
  SetText("flashorder.symbol", "600000");
  SetText("flashorder.qty", "100");
  ASSERT_TRUE(ClickControl(pm(), "flashorder.stock.buy"));
  window_->SetInvestorId(0);
  // The price is filled in once the investor is gone, so each click can fail for one reason alone:
  // first the missing price, then the missing account.
  SetText("flashorder.price", "10");
  ASSERT_TRUE(ClickControl(pm(), "flashorder.stock.buy"));
  ASSERT_EQ(dialogs_.message_boxes().size(), 2u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "请填写有效的数量和价格");
  EXPECT_EQ(dialogs_.message_boxes()[1].text, "请先在交易托管中选择交易账号");
  EXPECT_TRUE(centre_->sent.empty());
}

TEST_F(TradeOrderWindowTest, CancelsOnlyOpenOrdersAndShowsCancellingUntilTheCentreReports) {
  // The last value is the order id. One order is fully traded and the other is still open, so the
  // cancel button has to judge by the status of the selected row.
  centre_->orders = {{"全部成交", 0, 100, 10.0, "sh600000", 41}, {"已报", 1, 200, 10.5, "sh600000", 42}};
  // Applying a snapshot also fetches the orders, which is how the two rows get into the list.
  window_->ApplyAccountSnapshot(true, kCashSnapshot);
  auto* list = dynamic_cast<CListUI*>(pm().FindControl("list.flashorder.orders"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2);

  list->SelectItem(0, false, false);
  ASSERT_TRUE(ClickControl(pm(), "btn.flashorder.cancel"));
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, kFlashOrderNotCancellable);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "撤单");
  EXPECT_TRUE(centre_->cancelled.empty());

  // The control is looked up afresh, so the second half does not depend on the earlier pointer
  // outliving the first click.
  list = dynamic_cast<CListUI*>(pm().FindControl("list.flashorder.orders"));
  list->SelectItem(1, false, false);
  ASSERT_TRUE(ClickControl(pm(), "btn.flashorder.cancel"));
  EXPECT_EQ(centre_->cancelled, std::vector<int>{42});
  // The centre still reports 已报 for this order, so the cancelling status is the window's own until
  // the next fetch replaces it.
  EXPECT_EQ(window_->orders()[1].status_text, "撤单中");
  EXPECT_EQ(centre_->notices.back(), "撤单请求已提交");
  // The next fetch settles it.
  centre_->orders[1].status_text = "已撤";
  window_->ApplyAccountSnapshot(true, kCashSnapshot);
  EXPECT_EQ(window_->orders()[1].status_text, "已撤");
}

TEST_F(TradeOrderWindowTest, SnapshotsWithoutAnAccountArrayLeaveTheLabelsEmpty) {
  // The account is an object here, not an array, so its figure is not taken and the label keeps
  // its dashes.
  window_->ApplyAccountSnapshot(true, R"({"account":{"m_dAvailable":5}})");
  EXPECT_EQ(Text("label.flashorder.available"), "--");
  // Text that cannot be parsed is reported in the title, unlike valid JSON of the wrong shape.
  window_->ApplyAccountSnapshot(true, "{not json");
  EXPECT_EQ(Text("label.flashorder.snapshot.title"), "交易账户 · 解析快照失败");
  window_->ApplyAccountSnapshot(false, "");
  EXPECT_EQ(Text("label.flashorder.balance"), "--");
}

// The main window's routes: the buttons and the top menu open it without a
// modal loop, Space on the market page toggles it, and Space in it hides it.
class TradeOrderRoutesTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    Open();
    centre_ = std::make_shared<RecordingCentre>();
    // The recorder is put in place before a quick order window is first opened, so that window
    // works with it.
    pages_->windows().SetTradeOrderServices(centre_);
  }
  std::shared_ptr<RecordingCentre> centre_;
};

// The main window's quick-order clicks reach the window through the pages' seam.
TEST_F(TradeOrderRoutesTest, OpensModelessWithTheSideAndHidesOnSpace) {
  // Opening goes through the interface the main window holds, so the test covers that route and
  // not just the concrete class.
  quorvel::mainframe::IStrategyPagesController& seam = *pages_;
  seam.Windows().OpenQuickOrderWindow(1, "sh600000");
  CTradeOrderWindow* window = pages_->windows().trade_order_window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(window->side(), 1);
  EXPECT_EQ(window->GetPaintManager().FindControl("flashorder.title")->GetText(), "闪电卖出");
  // Space hides the window without destroying it, which is why the pointer stays usable for the
  // toggles that follow.
  host_.KeyDown(window->GetHWND(), VK_SPACE);
  EXPECT_FALSE(window->IsVisible());
  pages_->Windows().ToggleQuickOrderWindow();
  EXPECT_TRUE(window->IsVisible());
  pages_->Windows().ToggleQuickOrderWindow();
  EXPECT_FALSE(window->IsVisible());
  window->ShowWindow(false, false);
  // A side of -1 means no choice: the window opens again with the selling side it had before. The
  // same pointer afterwards shows that it was reused, not created anew.
  seam.Windows().OpenQuickOrderWindow(-1, "");
  EXPECT_EQ(pages_->windows().trade_order_window(), window);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(window->side(), 1);
  window->ShowWindow(false, false);
}

}  // namespace
}  // namespace quorvel::pages

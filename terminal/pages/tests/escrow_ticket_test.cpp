// The trade-escrow order ticket: codes, lot sizing, the checks before a
// quick order, and the ticket on the headless page with a recorded sender.

#include "pages/escrow/escrow_ticket.h"

#include <gtest/gtest.h>

#include "pages/frame/page_model.h"
#include "pages_test_support.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

// Checks the order ticket twice, first as plain rules on an EscrowTicketState and then through the
// page's edit fields and handlers. Side 0 buys within the available funds, and side 1 sells within
// the sellable shares; both work in lots of 100. On the page, the handlers read the fields, refuse
// or normalise, and pass an accepted order to the sender installed in SetUp, which records it. The
// investor comes from the page state, and without one no order is sent.
TEST(EscrowTicketTest, CodesAreWrittenAsTheTradingCentreExpects) {
  struct Case {
    const char* code;
    // Blanks are trimmed, letters lowered and a market suffix moved to the front, with "shse"
    // shortened to "sh". A bare 600000 gets sh and a bare 300750 gets sz; 400001 matches no market
    // and stays as typed, as does a dot with nothing on one side.
    const char* normalised;
  } cases[] = {{" SH600000 ", "sh600000"},  {"600000.SH", "sh600000"},
               {"600000.shse", "sh600000"}, {"000001.SZ", "sz000001"},
               {"600000", "sh600000"},      {"300750", "sz300750"},
               {"400001", "400001"},        {".SH", ".SH"},
               {"600000.", "600000."},      {"", ""},
               {"\tsz000002", "sz000002"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(NormalizeEscrowSymbol(row.code), row.normalised);
  }
}

TEST(EscrowTicketTest, FractionsAndSteppersKeepWholeLots) {
  EscrowTicketState buy;
  buy.funds = 10000;
  buy.fraction = 3;
  // 10000 / 3 is 3333.33, which buys 333 shares at 10.00, cut to 300.
  EXPECT_EQ(EscrowFractionQuantity(buy, 10.00), 300);
  // A buy cannot be sized without a price, so there is no value at all rather than 0.
  EXPECT_FALSE(EscrowFractionQuantity(buy, 0).has_value());
  EscrowTicketState sell;
  sell.side = 1;
  sell.sellable = 1250;
  sell.fraction = 2;
  // 1250 / 2 is 625, cut to 600; a sell does not need the price.
  EXPECT_EQ(EscrowFractionQuantity(sell, 0), 600);
  EXPECT_EQ(StepLotQuantity(150, 1), 200);
  // Steps count from the whole lots below: 150 holds one lot, so up gives 200 and down gives 0.
  // Below that, the quantity stays at 0.
  EXPECT_EQ(StepLotQuantity(150, -1), 0);
  EXPECT_EQ(StepLotQuantity(50, -1), 0);
  // The price does not go under 0. The next line compares with a tolerance because 0.01 has no
  // exact binary form.
  EXPECT_DOUBLE_EQ(StepTicketPrice(0, -1), 0);
  EXPECT_NEAR(StepTicketPrice(9.99, 1), 10.00, 1e-9);
}

TEST(EscrowTicketTest, ChecksBeforeAnOrderGoes) {
  EscrowTicketState ticket;
  ticket.investor_id = 5;
  struct Case {
    const char* name;
    int side;
    // Funds of 0 mean that no snapshot has come yet, so the cost is not checked. Otherwise 1000 at
    // 10.01 costs 10010.00, which equal funds cover and 10009.98 does not.
    double funds;
    int64_t sellable;
    const char* code;
    double price;
    int64_t quantity;
    const char* refusal;  // empty: the order goes
  } cases[] = {
      {"150 shares", 0, 0, 0, "sh600000", 10, 150, "A股委托股数需为 100 的整数倍"},
      {"no code", 0, 0, 0, "", 10, 100, "请输入证券代码，或点击持仓"},
      {"no price", 0, 0, 0, "sh600000", 0, 100, "请填写有效的价格和股数"},
      {"cost equals funds", 0, 10010.00, 0, "sh600000", 10.01, 1000, ""},
      {"cost above funds", 0, 10009.98, 0, "sh600000", 10.01, 1000, "可用资金不足"},
      {"no snapshot yet", 0, 0, 0, "sh600000", 10.01, 1000, ""},
      {"above sellable", 1, 0, 300, "sh600000", 10, 400, "超过可卖股数 300"},
      {"another code", 1, 0, 300, "sz000001", 10, 400, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ticket.side = row.side;
    ticket.funds = row.funds;
    ticket.sellable = row.sellable;
    // The sellable limit belongs to this code alone: 400 of sh600000 exceeds 300 and is refused,
    // while 400 of sz000001 is let through.
    ticket.symbol = "600000";
    const auto refusal = CheckEscrowOrder(ticket, row.code, row.price, row.quantity);
    EXPECT_EQ(refusal ? refusal->text : "", row.refusal);
  }
  ticket.investor_id = 0;
  // The order itself is valid, so the missing investor is the one thing left to refuse.
  EXPECT_EQ(CheckEscrowOrder(ticket, "sh600000", 10, 100)->text, "请先选择远程投资人");
  // An order number of 0 and an empty message are left out; when present, each gets a line of its
  // own.
  EXPECT_EQ(EscrowOrderSubmittedText(false, "sh600000", 10, 300, 0, ""), "买入 sh600000  10.00 × 300");
  EXPECT_EQ(EscrowOrderSubmittedText(true, "sh600000", 10, 300, 42, "ok"),
            "卖出 sh600000  10.00 × 300\n订单号 42\nok");
}

class EscrowTicketPageTest : public testing::PagesTest {
 protected:
  struct Sent {
    int investor;
    std::string symbol;
    double price;
    int volume;
    int side;
  };
  void SetUp() override {
    PagesTest::SetUp();
    Open();
    // Stands in for the real sender and accepts every order as number 77 with no message. It
    // captures the fixture, so each call ends up in sent_.
    pages_->escrow().SetEscrowOrderSender([this](int investor, const std::string& symbol, double price,
                                                 int volume, int side, int& code, std::string& message,
                                                 int* order_id) {
      sent_.push_back({investor, symbol, price, volume, side});
      code = 0;
      message.clear();
      *order_id = 77;
      return true;
    });
  }
  std::vector<Sent> sent_;
};

TEST_F(EscrowTicketPageTest, BuyFractionSizesTheQuantityAndTheOrderGoesForTheInvestor) {
  pages_->escrow().escrow_ticket().funds = 10000;
  Find("te.order.price")->SetText("10.00");
  // The price must already be in its field, because choosing the fraction sizes the quantity from
  // it.
  pages_->Escrow().SetEscrowOrderDivisor(3);
  EXPECT_EQ(Find("te.order.qty")->GetText(), "300");
  EXPECT_EQ(Find("te.order.hint")->GetText(), "买入 · 可用 10000.00");
  EXPECT_EQ(Find("te.order.buy")->GetText(), "10.00 买入");

  Find("te.order.symbol")->SetText(" 600000.SH ");
  pages_->Escrow().SubmitEscrowOrder(false);
  EXPECT_EQ(toasts_.back(), "0|下单|请先选择远程投资人");
  pages_->page_state().trade_investor_id = 9;
  Find("te.order.qty")->SetText("150");
  pages_->Escrow().SubmitEscrowOrder(false);
  EXPECT_EQ(toasts_.back(), "0|下单|A股委托股数需为 100 的整数倍");
  // Both refusals, no investor and an odd lot, stopped before the sender.
  EXPECT_TRUE(sent_.empty());
  pages_->Escrow().StepEscrowOrderQuantity(1);
  EXPECT_EQ(Find("te.order.qty")->GetText(), "200");
  pages_->Escrow().SubmitEscrowOrder(false);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].investor, 9);
  EXPECT_EQ(sent_[0].symbol, "sh600000");
  EXPECT_EQ(sent_[0].volume, 200);
  EXPECT_EQ(sent_[0].side, 0);
  EXPECT_EQ(toasts_.back(), "1|委托已提交|买入 sh600000  10.00 × 200\n订单号 77");
}

TEST_F(EscrowTicketPageTest, PickingAPositionTurnsTheTicketToSell) {
  auto* list = dynamic_cast<CListUI*>(Find("list.tradeescrow.positions"));
  ASSERT_NE(list, nullptr);
  auto* row = new CListHBoxElementUI();
  // Cell 0 is the code, cell 1 the name and cell 5 the price. The three cells between them all
  // hold 1250, so the result does not depend on which one is taken as sellable.
  for (const char* text : {"sh600000", "浦发银行", "1250", "1250", "1250", "7.85"}) {
    auto* cell = new CLabelUI();
    cell->SetText(text);
    row->Add(cell);
  }
  list->Add(row);
  pages_->Escrow().SetEscrowOrderDivisor(2);
  // A cell is passed and not the row, so the handler has to find the row from whatever was
  // clicked. The divisor chosen earlier applies at once: 1250 / 2 is 625, cut to 600.
  pages_->Escrow().OnEscrowPositionClicked(row->GetItemAt(1), 0);
  EXPECT_EQ(Find("te.order.symbol")->GetText(), "sh600000");
  EXPECT_EQ(Find("te.order.name")->GetText(), "浦发银行");
  EXPECT_EQ(Find("te.order.price")->GetText(), "7.85");
  EXPECT_EQ(Find("te.order.qty")->GetText(), "600");
  EXPECT_TRUE(dynamic_cast<COptionUI*>(Find("te.order.side.sell"))->IsSelected());
  EXPECT_EQ(Find("te.order.hint")->GetText(), "卖出 · 可卖 1250");
  pages_->page_state().trade_investor_id = 9;
  // 1300 is a whole number of lots, so the refusal can come from the sellable limit and not from
  // the lot rule.
  Find("te.order.qty")->SetText("1300");
  pages_->Escrow().SubmitEscrowOrder(true);
  EXPECT_EQ(toasts_.back(), "2|下单|超过可卖股数 1250");
  pages_->Escrow().StepEscrowOrderPrice(-1);
  EXPECT_EQ(Find("te.order.price")->GetText(), "7.84");
}

}  // namespace
}  // namespace quorvel::pages

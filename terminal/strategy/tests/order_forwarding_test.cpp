/*
 * Checks that the free order functions reach whichever client the StrategyContext currently holds,
 * and what they answer when it holds none. The fixture publishes a recording client, the functions
 * are called as a page would call them, and the recorded text shows which client method was hit
 * and with what arguments. Since the context is shared by the whole process, a client has to be
 * published before the calls and withdrawn after each test.
 */
#include "strategy/order_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strategy/strategy_context.h"

namespace quorvel::strategy {

using quorvel::net::TradeReply;

namespace {

// Records each forwarded call as text and answers with `code`.
class RecordingOrderClient final : public IStrategyReq {
 public:
  bool StrategyAuth(const std::string&) override { return true; }
  void SetSymbols(const std::vector<std::string>&) override {}
  TradeReply BuyOpen(int id, const std::string& symbol, double price, int volume,
                     const std::string& type) override {
    return Record("BuyOpen", id, symbol, price, volume, type, 0);
  }
  // The unnamed integer is left out of the record, so the expected texts say nothing about its
  // value. The id of the position to close goes last; opening orders have none and record 0 there.
  TradeReply SellClose(int id, const std::string& symbol, double price, int volume, int,
                       const std::string& type, int close_id) override {
    return Record("SellClose", id, symbol, price, volume, type, close_id);
  }
  TradeReply SellOpen(int id, const std::string& symbol, double price, int volume,
                      const std::string& type) override {
    return Record("SellOpen", id, symbol, price, volume, type, 0);
  }
  TradeReply BuyClose(int id, const std::string& symbol, double price, int volume, int,
                      const std::string& type, int close_id) override {
    return Record("BuyClose", id, symbol, price, volume, type, close_id);
  }
  // The limit variants record nothing, so an order wrongly routed to one of them would show up as
  // a gap in the list of calls.
  TradeReply BuyOpenLimit(const std::string&, double, int) override { return {}; }
  TradeReply SellCloseLimit(const std::string&, double, int) override { return {}; }
  TradeReply CancelOrder(int id, int order_id, const std::string& symbol) override {
    // The order id takes the last place, where closing orders put their close id; price and volume
    // are recorded as 0.
    return Record("CancelOrder", id, symbol, 0, 0, "", order_id);
  }
  std::vector<OpenHoldInfo> QueryOpenHolds(int id, const std::string& symbol, int buysell) override {
    calls.push_back("QueryOpenHolds " + std::to_string(id) + " " + symbol + " " + std::to_string(buysell));
    OpenHoldInfo hold;
    hold.symbol = symbol;
    // One hold comes back, so a caller can tell a relayed answer from the empty list given without
    // a client.
    return {hold};
  }
  void OnConnected() override {}
  void OnDisconnected() override {}

  std::vector<std::string> calls;
  int32_t code = 0;

 private:
  TradeReply Record(const std::string& name, int id, const std::string& symbol, double price, int volume,
                    const std::string& type, int other_id) {
    // std::to_string prints a double with six decimals, so 3500 reads 3500.000000. An empty type
    // leaves two spaces in a row, as in the expected text of the cancellation.
    calls.push_back(name + " " + std::to_string(id) + " " + symbol + " " + std::to_string(price) + " " +
                    std::to_string(volume) + " " + type + " " + std::to_string(other_id));
    TradeReply reply;
    reply.code = code;
    // Any code other than 0 comes with a refusal text, so the message can be followed back to the
    // caller as well.
    reply.message = code == 0 ? "" : "资金不足";
    return reply;
  }
};

class OrderForwardingTest : public ::testing::Test {
 protected:
  // Starts a fresh context in which the order client is the only handle set; null stands for no
  // connection.
  void Publish(IStrategyReq* client) {
    EngineHandles handles;
    handles.order_client = client;
    StrategyContext::Instance().Start(handles, StrategyRunParams{}, nullptr);
  }
  // client_ dies with the fixture, so the context must let go of its address first.
  void TearDown() override { Publish(nullptr); }
  RecordingOrderClient client_;
};

TEST_F(OrderForwardingTest, EachOperationReachesItsClientCall) {
  Publish(&client_);
  EXPECT_TRUE(SubmitSellCloseOrder(7, "rb2505", 0, 3, "MKT", 57).ok());
  EXPECT_TRUE(SubmitBuyCloseOrder(7, "rb2505", 0, 1, "MKT", 0).ok());
  EXPECT_TRUE(SubmitBuyOpenOrder(7, "rb2505", 3500, 2, "LMT").ok());
  EXPECT_TRUE(SubmitSellOpenOrder(7, "rb2505", 3600, 1, "LMT").ok());
  EXPECT_TRUE(SubmitCancelOrder(7, 12, "rb2505").ok());
  EXPECT_EQ(QueryStrategyOpenHolds(7, "rb2505", 0).size(), 1u);
  // The whole list is compared, so a call that is doubled, left out or out of order fails as well
  // as a wrong argument. The 57 and the 12 at the ends show that the close id and the order id
  // arrive intact.
  EXPECT_EQ(client_.calls, (std::vector<std::string>{
                               "SellClose 7 rb2505 0.000000 3 MKT 57",
                               "BuyClose 7 rb2505 0.000000 1 MKT 0",
                               "BuyOpen 7 rb2505 3500.000000 2 LMT 0",
                               "SellOpen 7 rb2505 3600.000000 1 LMT 0",
                               "CancelOrder 7 rb2505 0.000000 0  12",
                               "QueryOpenHolds 7 rb2505 0",
                           }));
}

TEST_F(OrderForwardingTest, ARefusalComesBackToThePage) {
  Publish(&client_);
  client_.code = 3;
  // The client's code and message have to come through unchanged, so that the user sees the reason
  // for the refusal.
  const TradeReply reply = SubmitBuyOpenOrder(7, "rb2505", 3500, 200, "LMT");
  EXPECT_EQ(reply.code, 3);
  EXPECT_EQ(reply.message, "资金不足");
}

TEST_F(OrderForwardingTest, WithoutAClientNothingIsSent) {
  Publish(nullptr);
  const TradeReply reply = SubmitSellCloseOrder(7, "rb2505", 0, 3, "MKT", 57);
  // Without a client the functions answer by themselves: orders and cancellations get -1, which
  // does not count as ok, and the query gives an empty list.
  EXPECT_EQ(reply.code, -1);
  EXPECT_FALSE(reply.ok());
  EXPECT_TRUE(QueryStrategyOpenHolds(7, "rb2505", 0).empty());
  EXPECT_TRUE(SubmitCancelOrder(7, 1, "rb2505").code == -1);
  EXPECT_TRUE(client_.calls.empty());
}

}  // namespace
}  // namespace quorvel::strategy

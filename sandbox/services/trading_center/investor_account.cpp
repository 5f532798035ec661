/*
 * Keeps cash, frozen cash and holdings for orders that are booked as a whole. A resting order goes
 * through Hold, then either Release on cancel or Fill with `held` set; an order filled at once
 * goes straight to Fill. Hold and Release compute the same amount from the order itself, so its
 * price, volume and side must not change in between. Amounts are rounded to the cent after each
 * booking, and SnapshotJson reads the result without changing it. There is no lock here, so calls
 * from several threads need one outside.
 */
#include "sandbox/services/trading_center/investor_account.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "zov/time_text.h"

namespace sandbox {
namespace {
// Rounds to the nearest cent, halves away from zero: 1234.567 becomes 1234.57.
double Cents(double amount) {
  return std::round(amount * 100.0) / 100.0;
}

// "YYYYMMDD" and "HH:MM:SS" of a Unix time on the exchange's clock.
std::pair<std::string, std::string> ChinaDateTime(int64_t unix_s) {
  // The offset is added first and the sum is then split as UTC, so the text does not depend on the
  // time zone of the host.
  std::time_t seconds = static_cast<std::time_t>(unix_s + zov::kExchangeUtcOffsetSeconds);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%Y%m%d", &parts);
  std::strftime(time, sizeof time, "%H:%M:%S", &parts);
  return {date, time};
}
}  // namespace

InvestorAccount::InvestorAccount(double init_cash, double commission_rate)
    : init_cash_(init_cash), commission_rate_(commission_rate), cash_(init_cash) {}

// 1000 shares at 10.00 with the default rate need 10000 x 1.0003 = 10003.00.
double InvestorAccount::BuyCost(double price, int volume) const {
  return Cents(price * volume * (1.0 + commission_rate_));
}

int InvestorAccount::Sellable(const std::string& symbol) const {
  auto it = holdings_.find(symbol);
  return it == holdings_.end() ? 0 : std::max(0, it->second.volume - it->second.frozen);
}

// Neither branch checks that the cash or the shares exist; available() and Sellable() are the
// checks to make beforehand. Buys move money from cash to frozen cash, while sells only raise the
// frozen count and leave the volume alone.
void InvestorAccount::Hold(const QuickOrder& order) {
  if (order.buy_sell == 0) {
    const double cost = BuyCost(order.price, order.volume);
    cash_ = Cents(cash_ - cost);
    frozen_cash_ = Cents(frozen_cash_ + cost);
  } else {
    holdings_[order.symbol].frozen += order.volume;
  }
}

void InvestorAccount::Release(const QuickOrder& order) {
  if (order.buy_sell == 0) {
    // Capped at what is frozen, so frozen cash cannot drop below zero.
    const double cost = std::min(frozen_cash_, BuyCost(order.price, order.volume));
    cash_ = Cents(cash_ + cost);
    frozen_cash_ = Cents(frozen_cash_ - cost);
  } else if (auto it = holdings_.find(order.symbol); it != holdings_.end()) {
    it->second.frozen = std::max(0, it->second.frozen - order.volume);
  }
}

void InvestorAccount::Fill(const QuickOrder& order, double price, bool held) {
  // Must come first: it returns the amount held at the limit price, and the buy below then pays
  // the real one. Held at 10.00 for 1000 shares, 10003.00 comes back; a fill at 9.90 takes
  // 9902.97, leaving 100.03 more in cash.
  if (held) Release(order);
  auto& holding = holdings_[order.symbol];
  if (order.buy_sell == 0) {
    const double cost = BuyCost(price, order.volume);
    cash_ = Cents(cash_ - cost);
    holding.volume += order.volume;
    holding.cost = Cents(holding.cost + cost);
  } else {
    // A sell is cut to the volume held. For a symbol not held, `sold` is 0, cash stays as it was
    // and the entry created above is erased again.
    const int sold = std::min(order.volume, holding.volume);
    const double value = price * sold;
    cash_ = Cents(cash_ + value - value * commission_rate_);
    // Cost shrinks in proportion and needs the volume from before the sale: selling 400 of 1000
    // shares that cost 10003.00 leaves 6001.80.
    if (holding.volume > 0) holding.cost = Cents(holding.cost * (holding.volume - sold) / holding.volume);
    holding.volume -= sold;
    // Ends the life of `holding`, which refers into the map, so nothing may use it after this.
    if (holding.volume == 0) holdings_.erase(order.symbol);
  }
}

std::string InvestorAccount::SnapshotJson(int64_t now_s, const std::string& market,
                                          const std::vector<QuickOrder>& orders,
                                          const std::function<double(const std::string&)>& last_price) const {
  nlohmann::json positions = nlohmann::json::array();
  double value = 0;
  double profit = 0;
  for (const auto& [symbol, holding] : holdings_) {
    const double last = last_price(symbol);
    const double market_value = Cents(last * holding.volume);
    value += market_value;
    // Cost includes the buy commission, so 1000 shares bought at 10.00 and still quoted there show
    // a profit of -3.00.
    profit += market_value - holding.cost;
    // The profit rate is a percentage of cost, and 0 when there is no cost to divide by.
    positions.push_back(
        {{"m_strInstrumentID", symbol},
         {"m_strInstrumentName", symbol},
         {"m_strDirection", "多"},
         {"m_nVolume", holding.volume},
         {"m_nCanUseVolume", holding.volume - holding.frozen},
         {"m_dLastPrice", last},
         {"m_dMarketValue", market_value},
         {"m_dProfitRate", holding.cost > 0 ? (market_value - holding.cost) / holding.cost * 100 : 0.0}});
  }
  nlohmann::json order_list = nlohmann::json::array();
  for (const auto& order : orders) {
    const auto [date, time] = ChinaDateTime(order.submit_time);
    order_list.push_back({{"m_nDirection", order.buy_sell},
                          {"m_strSideText", order.buy_sell == 0 ? "买入" : "卖出"},
                          {"m_dLimitPrice", order.price},
                          {"m_nVolumeTotal", order.volume},
                          {"m_nVolumeTraded", order.trade_volume},
                          {"m_nOrderStatus", order.status},
                          {"m_strInsertDate", date},
                          {"m_strInsertTime", time}});
  }
  // The balance adds frozen cash back because Hold took it out of cash_; placing a buy therefore
  // leaves the balance unchanged and lowers only the available amount.
  nlohmann::json snapshot = {
      {"timestamp", now_s},
      {"market", market},
      // An array of one account, as the gateways' snapshots carry it.
      {"account", nlohmann::json::array({{{"m_dBalance", Cents(cash_ + frozen_cash_ + value)},
                                          {"m_dAvailable", cash_},
                                          {"m_dInstrumentValue", Cents(value)},
                                          {"m_dPositionProfit", Cents(profit)},
                                          {"m_dFrozenMargin", 0.0},
                                          {"m_dFrozenCash", frozen_cash_},
                                          {"m_dInitBalance", init_cash_}}})},
      {"positions", positions},
      {"orders", order_list}};
  return snapshot.dump();
}

}  // namespace sandbox

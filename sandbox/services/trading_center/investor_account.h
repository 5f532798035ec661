#pragma once
// The simulated broker account behind a trade investor's quick orders: cash,
// frozen cash of resting buys, holdings per symbol. Its snapshot is the JSON
// the trade-escrow page reads ("account", "positions", "orders").

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sandbox {

struct QuickOrder {
  int order_id = 0;
  int investor_id = 0;
  std::string symbol;
  double price = 0;
  int volume = 0;
  int buy_sell = 0;  // 0 buy, 1 sell
  int status = 1;    // 1 reported, 3 filled, 5 cancelled
  int64_t submit_time = 0;
  double trade_price = 0;
  int trade_volume = 0;
};

class InvestorAccount {
 public:
  explicit InvestorAccount(double init_cash = 1000000.0, double commission_rate = 0.0003);

  // Cash a buy of `volume` at `price` needs, commission included.
  double BuyCost(double price, int volume) const;
  double available() const { return cash_; }
  // Holdings of `symbol` that no resting sell holds yet.
  int Sellable(const std::string& symbol) const;

  // Holds what a resting order needs until it fills or is cancelled.
  void Hold(const QuickOrder& order);
  void Release(const QuickOrder& order);
  // Books a fill of the whole order at `price`, releasing what it held when `held`.
  void Fill(const QuickOrder& order, double price, bool held);

  std::string SnapshotJson(int64_t now_s, const std::string& market, const std::vector<QuickOrder>& orders,
                           const std::function<double(const std::string&)>& last_price) const;

 private:
  struct Holding {
    int volume = 0;
    int frozen = 0;
    double cost = 0;  // total paid, commission included
  };
  double init_cash_;
  double commission_rate_;
  double cash_;
  double frozen_cash_ = 0;
  std::map<std::string, Holding> holdings_;
};

}  // namespace sandbox

/*
 * Fills a sandbox state with demo investors and strategies read from demo_accounts.json. Investors
 * are created first, because strategies refer to them by gateway name. Each strategy then gets its
 * code and records, and on request a backtest and one booked round trip with prices from the tick
 * generator. The first failure ends the seeding with an error status, and whatever was created
 * before it stays in the state.
 */
#include "sandbox/demo/demo_accounts.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "sandbox/services/strategy_center/service_backtest.h"
#include "zov/time_text.h"

namespace sandbox {
namespace {

using nlohmann::json;

// Sides and offsets are stored as character codes: 'B', 'S', 'O' and 'C'.
constexpr int kBuy = 66;
constexpr int kSell = 83;
constexpr int kOpen = 79;
constexpr int kClose = 67;
constexpr int kFilled = 3;
constexpr double kCommissionRate = 0.0003;

int Today(const SandboxState& state) {
  // The offset is added before dividing into days, so the date changes at the exchange's midnight
  // and not at UTC's.
  return CivilFromDays((state.clock().WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds) / 86400);
}

// The last two trading days before `today`.
std::pair<int, int> LastTwoTradingDays(const MarketProfile& profile, int today) {
  std::vector<int> days;
  // Walks back from yesterday through at most 39 days, so a profile without trading days cannot
  // loop forever. The later day is found first, hence the swapped return: with plain weekends, a
  // Monday gives Thursday and Friday. {0, 0} means fewer than two were found.
  for (int64_t day = DaysFromCivil(today) - 1; days.size() < 2 && day > DaysFromCivil(today) - 40; --day) {
    if (profile.sessions.IsTradingDay(CivilFromDays(day))) days.push_back(CivilFromDays(day));
  }
  if (days.size() < 2) return {0, 0};
  return {days[1], days[0]};
}

// A filled round trip: bought at the close two trading days ago, sold at yesterday's.
void BookRoundTrip(SandboxState& state, const DemoData& demo, const TickGenerator& generator,
                   const StrategyRecord& strategy, const std::string& symbol, int quantity) {
  const MarketProfile profile = demo.ProfileOf(symbol);
  const auto [buy_day, sell_day] = LastTwoTradingDays(profile, Today(state));
  // Without two trading days nothing is booked, and the caller is not told.
  if (buy_day == 0) return;
  const double buy_price = generator.DayClose(symbol, profile, buy_day);
  const double sell_price = generator.DayClose(symbol, profile, sell_day);
  // Commission is charged on both sides. Buying 100 at 10 and selling at 11 gives 2100 * 0.0003 =
  // 0.63, so profit is 100 - 0.63 = 99.37.
  const double commission = (buy_price + sell_price) * quantity * kCommissionRate;
  const double profit = (sell_price - buy_price) * quantity - commission;
  auto order = [&](int id, int buysell, int openclose, double price, int day) {
    datacenter::StrategyOrder out;
    out.set_strategy_id(strategy.strategy_id);
    out.set_order_id(id);
    out.set_symbol(symbol);
    out.set_multiplier(1);
    out.set_openclose(openclose);
    out.set_buysell(buysell);
    out.set_order_type("limit");
    out.set_price(price);
    out.set_volume(quantity);
    // 14:50, or 53400 seconds into the day. The hold below repeats this sum so that its times
    // match the orders'.
    const int64_t at = DaysFromCivil(day) * 86400 + 14 * 3600 + 50 * 60;
    out.set_submit_time(at);
    out.set_status(kFilled);
    out.set_trade_price(price);
    out.set_trade_volume(quantity);
    out.set_trade_time(at);
    return out;
  };
  state.UpdateRecords(strategy.strategy_id, [&](StrategyRecords& records) {
    records.orders.push_back(order(1, kBuy, kOpen, buy_price, buy_day));
    records.orders.push_back(order(2, kSell, kClose, sell_price, sell_day));
    // Dereferenced without a check, so OpenRecords must have run for this strategy first. The
    // figures are set from init_cash, not added to what the balance held.
    auto& balance = *records.balance;
    balance.set_balance(balance.init_cash() + profit);
    balance.set_equity(balance.init_cash() + profit);
    // Closing P/L is before commission, so the commission is added back: 99.37 + 0.63 = 100.
    balance.set_close_pl(profit + commission);
    balance.set_commission(commission);
    balance.set_profit(profit);
    // The closed round trip behind that P/L, so the account's figures and its trades agree.
    balance.set_trade_count(1);
    // Judged after commission, so a trade that only breaks even on price is not a win.
    balance.set_win_count(profit > 0 ? 1 : 0);
    datacenter::StrategyHold hold;
    // The hold carries the id of the closing order, but the side of the position, which was
    // bought.
    hold.set_order_id(2);
    hold.set_symbol(symbol);
    hold.set_buysell(kBuy);
    hold.set_openclose(kClose);
    hold.set_multiplier(1);
    hold.set_open_time(DaysFromCivil(buy_day) * 86400 + 14 * 3600 + 50 * 60);
    hold.set_open_volume(quantity);
    hold.set_open_price(buy_price);
    hold.set_close_price(sell_price);
    hold.set_close_volume(quantity);
    hold.set_close_time(DaysFromCivil(sell_day) * 86400 + 14 * 3600 + 50 * 60);
    hold.set_commission(commission);
    hold.set_profit(profit);
    records.holds.push_back(hold);
  });
}

}  // namespace

zov::Status SeedDemoAccounts(SandboxState& state, const DemoData& demo, const TickGenerator& generator,
                             const std::string& data_dir) {
  const auto path = std::filesystem::path(data_dir) / "demo_accounts.json";
  std::ifstream in(path);
  if (!in) return zov::Status::Fail(-1, "cannot read " + path.string());
  json file;
  try {
    file = json::parse(in);
  } catch (const std::exception& e) {
    return zov::Status::Fail(-1, path.string() + ": " + e.what());
  }
  const int user_id = file.value("user_id", 1001);
  if (!state.FindUser(user_id))
    return zov::Status::Fail(-1, path.string() + ": no user " + std::to_string(user_id));

  std::map<std::string, int> investor_of_gateway;
  for (const auto& item : file.value("investors", json::array())) {
    InvestorRecord record;
    record.user_id = user_id;
    // `at` makes the gateway compulsory and throws if it is absent, while `value` falls back to a
    // default. Strategies need a name and run type in the same way.
    record.gateway = item.at("gateway").get<std::string>();
    record.broker_id = item.value("broker_id", "");
    record.broker_name = item.value("broker_name", "");
    record.trade_account = item.value("trade_account", "");
    record.trade_password = item.value("trade_password", "");
    record.app_id = item.value("app_id", "");
    record.auth_code = item.value("auth_code", "");
    record.app_name = item.value("app_name", "");
    record.remote_local = item.value("remote_local", "local");
    record.status = 0;  // stopped until its gateway starts
    // Keyed by gateway, so if two investors share one, strategies are linked to the later.
    investor_of_gateway[record.gateway] = state.CreateInvestor(record).investor_id;
  }

  for (const auto& item : file.value("strategies", json::array())) {
    StrategyRecord record;
    record.user_id = user_id;
    record.name = item.at("name").get<std::string>();
    record.run_type = item.at("run_type").get<int>();
    record.market_type = item.value("market_type", 0);
    record.freq_type = item.value("freq_type", "1d");
    record.init_cash = item.value("init_cash", 1000000.0);
    const int today = Today(state);
    record.end_dt = std::to_string(CivilFromDays(DaysFromCivil(today) - 1));
    // With the default of 60 days, the window runs from 60 days ago to yesterday, both included.
    // Today is left out.
    record.start_dt = std::to_string(CivilFromDays(DaysFromCivil(today) - item.value("days", 60)));
    if (item.contains("investor")) {
      auto it = investor_of_gateway.find(item["investor"].get<std::string>());
      if (it == investor_of_gateway.end())
        return zov::Status::Fail(-1, path.string() + ": " + record.name + ": no such investor");
      record.investor_id = it->second;
    }
    std::vector<std::string> universe = item.value("universe", std::vector<std::string>{});
    // An empty universe takes the default of its market type. If there is none it stays empty, and
    // the round trip below is skipped.
    if (universe.empty()) {
      auto it = demo.default_universe.find(record.market_type);
      if (it != demo.default_universe.end()) universe = it->second;
    }
    record.python_code = demo.DefaultStrategyCode(universe);
    // The returned record replaces the local one because the steps below need its strategy_id.
    record = state.CreateStrategy(record);
    // Must come before the round trip, which writes into the records opened here.
    state.OpenRecords(record, universe);
    if (item.value("run", false)) {
      // Nobody listens yet: the run's lines are only stored.
      const auto store = [&state, id = record.strategy_id](int level, const std::string& text) {
        state.AppendStrategyLog(id, level, text);
      };
      if (auto run = RunServiceBacktest(state, demo, generator, record, store); !run) {
        return zov::Status::Fail(-1, "demo backtest " + record.name + ": " + run.message());
      }
    }
    // Only the first symbol of the universe is traded, and a quantity of 0 or less books nothing.
    if (const int quantity = item.value("round_trip", 0); quantity > 0 && !universe.empty()) {
      BookRoundTrip(state, demo, generator, record, universe.front(), quantity);
    }
  }
  return zov::Status::Ok();
}

}  // namespace sandbox

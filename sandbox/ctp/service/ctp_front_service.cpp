/*
 * Puts a simulated CTP trading front into a sandbox world by adapting the world's data to the two
 * interfaces the front reads. Instruments come from the demo data and prices from the live quote
 * board, while logins are checked against the world's own investors. AddCtpFront builds both
 * adapters, wraps them in a service and hands that to the world. The adapters hold plain pointers
 * into the world, so its demo data and state must outlive the front.
 */
#include "sandbox/ctp/service/ctp_front_service.h"

namespace sandbox {
namespace {

// Instruments from the demo futures, prices from the quote board.
class BoardMarket final : public ctp::ICtpMarket {
 public:
  BoardMarket(const DemoData* demo, std::shared_ptr<QuoteBoard> board)
      : demo_(demo), board_(std::move(board)) {}

  std::vector<ctp::CtpInstrument> Instruments() const override {
    std::vector<ctp::CtpInstrument> out;
    for (const auto& i : demo_->instruments) {
      ctp::CtpInstrument r;
      r.id = i.instrument_id();
      r.exchange = i.exchange_id();
      r.product = i.product_id();
      r.name = i.instrument_name();
      // Zero or negative figures are replaced here: a multiple of 0 goes out as 1 and a margin
      // ratio of 0 as 0.1.
      r.multiple = i.multiple() > 0 ? i.multiple() : 1;
      r.tick = i.price_tick() > 0 ? i.price_tick() : 1;
      r.long_margin_ratio = i.long_margin_ratio() > 0 ? i.long_margin_ratio() : 0.1;
      r.short_margin_ratio = i.short_margin_ratio() > 0 ? i.short_margin_ratio() : 0.1;
      r.expire_date = i.expire_date();
      out.push_back(std::move(r));
    }
    return out;
  }

  std::optional<ctp::CtpQuote> Quote(const std::string& id) const override {
    bool known = false;
    // The demo list decides what is tradable, so the board is asked only about listed ids. A
    // listed id with no positive last price also yields no quote.
    for (const auto& i : demo_->instruments) known = known || i.instrument_id() == id;
    if (!known) return std::nullopt;
    const QuoteSnapshot q = board_->Quote(id);
    if (q.last <= 0) return std::nullopt;
    ctp::CtpQuote out;
    out.last = q.last;
    out.pre_close = q.pre_close;
    // The previous close doubles as the previous settlement, so the two fields always agree.
    out.pre_settlement = q.pre_close;
    out.open = q.open;
    out.high = q.high;
    out.low = q.low;
    out.bid = q.bid;
    out.ask = q.ask;
    out.volume = q.volume;
    out.turnover = q.turnover;
    out.open_interest = q.open_interest;
    return out;
  }

  int TradingDay() const override { return board_->ExchangeDate(); }
  std::string TimeNow() const override { return ctp::ExchangeClockText(board_->clock().WallMs()); }

 private:
  const DemoData* demo_;
  std::shared_ptr<QuoteBoard> board_;
};

// The world's "ctp" investors; broker id 9999 unless the investor names one.
class InvestorAccounts final : public ctp::ICtpAccounts {
 public:
  InvestorAccounts(const SandboxState* state, CtpFrontSettings settings)
      : state_(state), settings_(std::move(settings)) {}

  std::optional<ctp::CtpAccountSpec> Find(const std::string& broker_id,
                                          const std::string& user_id) const override {
    for (const auto& each : state_->Investors()) {
      const auto* investor = &each;
      if (investor->gateway != "ctp" || investor->trade_account != user_id) continue;
      // The default is applied before comparing, so an investor without a broker id is found under
      // "9999" and not under an empty id.
      const std::string broker = investor->broker_id.empty() ? "9999" : investor->broker_id;
      if (broker != broker_id) continue;
      ctp::CtpAccountSpec spec;
      spec.broker_id = broker;
      spec.user_id = user_id;
      spec.password = investor->trade_password;
      spec.app_id = investor->app_id.empty() ? settings_.default_app_id : investor->app_id;
      spec.auth_code = investor->auth_code.empty() ? settings_.default_auth_code : investor->auth_code;
      spec.investor_name = "投资者" + user_id;
      ctp::CtpBankRegistration bank;
      // User 100001 gets bank account 6222000000100001, and the trade password doubles as the bank
      // password.
      bank.bank_account = "6222000000" + user_id;
      bank.bank_password = investor->trade_password;
      bank.customer_name = spec.investor_name;
      spec.banks.push_back(bank);
      return spec;
    }
    return std::nullopt;
  }

 private:
  const SandboxState* state_;
  CtpFrontSettings settings_;
};

}  // namespace

CtpFrontService::CtpFrontService(std::shared_ptr<ctp::ICtpMarket> market,
                                 std::shared_ptr<ctp::ICtpAccounts> accounts, ctp::SimFrontOptions options)
    : front_(std::move(market), std::move(accounts), options) {}

CtpFrontService* AddCtpFront(Sandbox& world, const LiveServices& live, CtpFrontSettings settings) {
  auto market = std::make_shared<BoardMarket>(&world.demo(), live.board);
  // Settings are copied, not moved, because the next line still reads settings.front.
  auto accounts = std::make_shared<InvestorAccounts>(&world.state(), settings);
  auto service = std::make_unique<CtpFrontService>(market, accounts, settings.front);
  // Taken before the move below, which leaves `service` empty.
  auto* raw = service.get();
  world.Add(std::move(service), kCtpFrontPort);
  return raw;
}

}  // namespace sandbox

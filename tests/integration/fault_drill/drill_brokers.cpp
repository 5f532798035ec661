/*
 * Gives the drill one common face for five brokers: each class sets up a simulated broker side,
 * writes the configuration of the gateway that trades with it, and reports what that broker side
 * holds. MakeBroker only constructs; Prepare must succeed before Command or the order queries are
 * used, because it creates the investor, the config file and, where needed, the servers.
 * BrokerOrders and BrokerFills read the broker side's own records, not the gateway's. Each order
 * carries keys starting with "ref:" for the reference it was sent with and, where there is one,
 * "id:" for the broker's number, so that it can be matched from either end.
 */
#include "drill_brokers.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sandbox/ctp/service/ctp_front_service.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "sandbox/qmt/qmt_stand_in.h"
#include "spapi/sp_api.h"

namespace drill {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A file that cannot be opened reads as an empty string, which the callers below take as a broker
// with no orders yet.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "ws://host:port/" or "tcp://host:port" → "host:port".
std::string HostPort(std::string address) {
  // Text without a scheme passes through unchanged apart from trailing slashes, so the function
  // can be applied to an address that is already bare.
  const auto scheme = address.find("://");
  if (scheme != std::string::npos) address.erase(0, scheme + 3);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

// For fixed-size char fields of the broker APIs: strnlen stops at the field's end even when no
// terminator fits in it. A field holding "  12 " gives "12".
std::string Trimmed(const char* text, size_t size) {
  std::string out(text, strnlen(text, size));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// A limit order on the given side of the market: `through` trades at once.
OrderShape Limit(const std::string& symbol, const OrderKind& kind, double above, double below, int volume) {
  // A buy through the market is above it; a sell through it is below.
  const bool high = kind.sell ? !kind.fill : kind.fill;
  // With above 1.2 and below 1.0, a filling buy is priced 1.2 and a resting buy 1.0, while a
  // filling sell is priced 1.0 and a resting sell 1.2.
  OrderShape shape{symbol, "LMT", high ? above : below, volume};
  shape.buysell = kind.sell ? 'S' : 'B';
  shape.openclose = kind.close ? 'C' : 'O';
  return shape;
}

// Returns the stored record, whose investor_id the brokers put in their config and on the
// gateway's command line. The key given here is also written into that config, so both must come
// from the same value.
sandbox::InvestorRecord NewInvestor(sandbox::Sandbox& world, const std::string& gateway,
                                    const std::string& account, const std::string& key) {
  sandbox::InvestorRecord record;
  record.user_id = 1001;
  record.gateway = gateway;
  record.trade_account = account;
  record.trade_password = "drill-pass";
  record.auth_code = key;
  record.app_id = "drill_app";
  return world.state().CreateInvestor(record);
}

// ------------------------------------------------------------------ CTP

class CtpBroker final : public DrillBroker {
 public:
  // `exchange` is the broker's own world (the front and its market), apart from the services.
  CtpBroker(sandbox::Sandbox& world, sandbox::Sandbox& exchange, const sandbox::LiveServices& live,
            fs::path bin, fs::path dir)
      : world_(world), exchange_(exchange), live_(live), bin_(std::move(bin)) {
    home_ = dir / "ctp";
  }

  // Looks up the front and a contract first, so that a world without either fails before an
  // investor is created or a file written.
  zov::Status Prepare() override {
    for (auto* service : exchange_.Services()) {
      // The front is one service among the exchange's others and is recognised by its type; front_
      // stays null when AddBrokerServices was not called for that world.
      if (auto* ctp = dynamic_cast<sandbox::CtpFrontService*>(service)) front_ = &ctp->front();
    }
    if (!front_) return zov::Status::Fail(1, "no simulated CTP front");
    for (const auto& instrument : world_.demo().instruments) {
      if (instrument.exchange_id() == "SHFE" && instrument.product_id() == "rb") {
        symbol_ = instrument.instrument_id();
        break;
      }
    }
    // The quote is taken before the symbol is checked, but an empty symbol is turned away on the
    // next line. Writing the test as not greater than zero also catches a NaN price.
    const auto quote = live_.board->Quote(symbol_);
    if (symbol_.empty() || !(quote.last > 0)) return zov::Status::Fail(1, "no rb contract with a price");
    const double tick = quote.price_tick > 0 ? quote.price_tick : 1;
    // Without a previous close the last price serves as the base of the day's limits, and without
    // a tick size prices are rounded to whole units.
    const double reference = quote.pre_close > 0 ? quote.pre_close : quote.last;
    // Inside the day's limits (±7 % of the previous close): crossing, and well below the market.
    fill_price_ = std::floor(std::min(quote.last * 1.03, reference * 1.065) / tick) * tick;
    // Both prices are rounded inward, the higher one down and the lower one up, so rounding cannot
    // push them out of the limits. With a previous close of 3500 and a tick of 1, a last price of
    // 3700 caps the filling price at 3727.5, which becomes 3727; a last price of 3300 raises the
    // resting price to 3272.5, which becomes 3273.
    rest_price_ = std::ceil(std::max(quote.last * 0.97, reference * 0.935) / tick) * tick;

    const std::string key = "drill-ctp-key";
    const auto investor = NewInvestor(world_, "ctp", account_, key);
    investor_id_ = investor.investor_id;
    // The front knows the investor's account too, under the same id.
    exchange_.state().SetNextInvestorId(investor_id_);
    exchange_.state().CreateInvestor(investor);
    fs::create_directories(home_);
    // The program beside its deployment file and the broker's library it
    // loads, in a folder of its own for its flow files and database.
    for (const char* file : {"ctp-varnel", "ctp-varnel.deploy.yml", "libthosttraderapi_se.so"}) {
      // Overwriting lets Prepare run again in a folder that was used before; without the option
      // copy_file reports an error when the target exists.
      fs::copy_file(bin_ / file, home_ / file, fs::copy_options::overwrite_existing);
    }
    // Two worlds meet in this file: the ctp-trade server is the exchange's front, while every
    // other address belongs to the services' world. Swapping them would send the gateway to the
    // wrong side.
    config_ = home_ / ("ctp-gateway-" + std::to_string(investor_id_) + ".yml");
    std::ofstream(config_) << "strategy_router: {enabled: true, server: '"
                           << world_.Address("strategy_router") << "', investor_id: " << investor_id_
                           << ", apikey: " << key << "}\nctp-trade: {broker_id: '9999', user_id: '"
                           << account_ << "', password: drill-pass, app_id: drill_app, auth_code: " << key
                           << ", ctp724: true, server: '" << exchange_.Address("ctp_front")
                           << "'}\nquote_server: {enabled: true, server: '" << world_.Address("quote_feed")
                           << "'}\ndata_center: {enabled: true, server: '" << world_.Address("data_center")
                           << "'}\nmessage_center: {enabled: true, server: '"
                           << world_.Address("message_center") << "', user_id: 1001, apikey: " << key
                           << "}\nstrategy_center: {enabled: true, server: '"
                           << world_.Address("strategy_center") << "'}\n";
    return {};
  }

  zov::os::SpawnOptions Command() const override {
    zov::os::SpawnOptions spawn;
    // Runs the copy in home_, not the one in bin_, so that the program finds the files laid beside
    // it by Prepare.
    spawn.argv = {(home_ / "ctp-varnel").string(), "--id", std::to_string(investor_id_), "--config",
                  config_.string()};
    return spawn;
  }
  OrderShape FillingOrder() const override { return {symbol_, "LMT", fill_price_, 1}; }
  OrderShape RestingOrder() const override { return {symbol_, "LMT", rest_price_, 1}; }
  // Every kind has a shape here, since a futures contract can be sold to open and bought to close.
  std::optional<OrderShape> Shape(const OrderKind& kind) const override {
    return Limit(symbol_, kind, fill_price_, rest_price_, 1);
  }
  std::vector<BrokerOrder> BrokerOrders() override {
    std::vector<BrokerOrder> out;
    for (const auto& o : front_->Orders(account_)) {
      BrokerOrder order;
      // An OrderRef is unique only within one login session, so the front and session numbers are
      // part of the key: front 1, session 5 and reference 12 give "ref:1.5.12".
      order.keys.push_back("ref:" + std::to_string(o.FrontID) + "." + std::to_string(o.SessionID) + "." +
                           Trimmed(o.OrderRef, sizeof o.OrderRef));
      const std::string exchange(o.ExchangeID, strnlen(o.ExchangeID, sizeof o.ExchangeID));
      const std::string trader(o.TraderID, strnlen(o.TraderID, sizeof o.TraderID));
      const std::string local(o.OrderLocalID, strnlen(o.OrderLocalID, sizeof o.OrderLocalID));
      // An order the exchange side has not numbered yet has only its "ref:" key. A key built from
      // an empty number would be the same for all such orders of one trader.
      if (!local.empty()) order.keys.push_back("id:" + exchange + "." + trader + "." + local);
      // Queueing, with or without trades, or not yet known: still at the exchange.
      order.working = o.OrderStatus == '1' || o.OrderStatus == '3' || o.OrderStatus == 'a';
      order.filled = o.VolumeTraded;
      order.state = std::string("OrderStatus ") + o.OrderStatus;
      out.push_back(order);
    }
    return out;
  }
  int PaceMs() const override { return 10; }
  // Logged in at the front and reconciled with what it holds.
  std::string ReadyLine() const override { return "对账完成"; }
  // Summed from the trade records, whereas BrokerOrders takes VolumeTraded from the orders, so the
  // two figures come from separate records.
  int64_t BrokerFills() override {
    int64_t filled = 0;
    for (const auto& trade : front_->Trades(account_)) filled += trade.Volume;
    return filled;
  }

 private:
  // The worlds and the live services are held by reference and must outlive this broker.
  sandbox::Sandbox& world_;
  sandbox::Sandbox& exchange_;
  const sandbox::LiveServices& live_;  // the exchange's
  fs::path bin_;
  fs::path config_;
  // Points into a service of exchange_ and is not owned; null until Prepare finds it.
  sandbox::ctp::SimFront* front_ = nullptr;
  std::string account_ = "880917";
  std::string symbol_;
  double fill_price_ = 0;
  double rest_price_ = 0;
};

// ------------------------------------------------------------------ MT5

class Mt5Broker final : public DrillBroker {
 public:
  Mt5Broker(sandbox::Sandbox& world, fs::path bin, fs::path dir) : world_(world), bin_(std::move(bin)) {
    home_ = dir / "mt5";
  }

  zov::Status Prepare() override {
    const std::string key = "drill-mt5-key";
    investor_id_ = NewInvestor(world_, "mt5", login_, key).investor_id;
    fs::create_directories(home_ / "broker");
    // This one file works both ways: it hands the simulated terminal its scenario, and
    // BrokerOrders and BrokerFills later read the orders and deals from it. Its name must stay the
    // login plus ".json" in all three places.
    std::ofstream(home_ / "broker" / (login_ + ".json")) << R"({"scenario":{"prices":{"EURUSD":1.0855}}})";
    config_ = home_ / "mt5-gateway.yml";
    std::ofstream(config_)
        << "strategy_router: {enabled: true, server: '" << world_.Address("strategy_router")
        << "', investor_id: " << investor_id_ << ", apikey: " << key << "}\nmt5: {login: " << login_
        << ", password: drill-pass, poll_interval: 1, python_executable: /usr/bin/python3}\n"
        << "message_center: {enabled: true, user_id: '1001', server: '" << world_.Address("message_center")
        << "'}\nstrategy_center: {enabled: true, server: '" << world_.Address("strategy_center") << "'}\n";
    return {};
  }

  zov::os::SpawnOptions Command() const override {
    zov::os::SpawnOptions spawn;
    spawn.argv = {(bin_ / "mt5-varnel").string(), "--config", config_.string(), "--id",
                  std::to_string(investor_id_)};
    // The first variable lets Python find the modules in the sandbox folder, the second names the
    // folder where Prepare put the state file; both reach only the spawned gateway.
    spawn.env_set = {{"PYTHONPATH", (bin_ / "sandbox-python").string()},
                     {"QUORVEL_MT5_FAKE_DIR", (home_ / "broker").string()}};
    return spawn;
  }
  OrderShape FillingOrder() const override { return {"EURUSD", "MKT", 1.0855, 1}; }
  // The scenario's price is 1.0855, so a buy limit of 1.0 stays below the market and rests. The
  // volume of 1 is a hundredth of a lot.
  OrderShape RestingOrder() const override { return {"EURUSD", "LMT", 1.0, 1}; }
  // Buys and sells that open; a limit through the market fills at it.
  std::optional<OrderShape> Shape(const OrderKind& kind) const override {
    if (kind.close) return std::nullopt;
    return Limit("EURUSD", kind, 1.2, 1.0, 1);
  }
  std::vector<BrokerOrder> BrokerOrders() override {
    // Parsed without exceptions: a file that is missing or caught half written gives a value that
    // is not an object, and the result is then an empty list.
    const json state = json::parse(ReadAll(home_ / "broker" / (login_ + ".json")), nullptr, false);
    std::map<int64_t, BrokerOrder> by_ticket;
    auto keys = [](const json& item) {
      // A deal names its order under "order", a placed order has only its own "ticket"; the nested
      // fallback gives both the same id, so a deal and its order share a key.
      std::vector<std::string> out{"id:" +
                                   std::to_string(item.value("order", item.value("ticket", int64_t{0})))};
      // A comment of "x#42.7.3" gives "ref:42". With no dot after the hash, as in "x#42", the
      // length runs past the end and substr cuts it there, giving "ref:42" again. A comment
      // without a hash adds no key.
      const std::string comment = item.value("comment", "");
      // "<tag>#<external id>[.<strategy id>.<order id>]": the gateway's own reference is the external id.
      if (const auto hash = comment.rfind('#'); hash != std::string::npos)
        out.push_back("ref:" + comment.substr(hash + 1, comment.find('.', hash) - hash - 1));
      return out;
    };
    if (!state.is_object()) return {};
    for (const auto& order : state.value("orders", json::array())) {
      // Orders are entered first and deals then join them by order ticket, so an order that is
      // partly filled and still placed becomes one entry, both working and filled.
      auto& held = by_ticket[order.value("ticket", int64_t{0})];
      held.keys = keys(order);
      held.working = true;
      held.state = "placed";
    }
    for (const auto& deal : state.value("deals", json::array())) {
      auto& held = by_ticket[deal.value("order", int64_t{0})];
      // Reached with empty keys only when the order is no longer among the placed ones, so the
      // deal has to supply them.
      if (held.keys.empty()) held.keys = keys(deal);
      // Lots become hundredths, and rounding is needed because 0.29 * 100 comes out just under 29
      // in floating point; cutting off the fraction would lose one.
      held.filled += std::llround(deal.value("volume", 0.0) * 100);
      if (!held.working) held.state = "dealt";
    }
    std::vector<BrokerOrder> out;
    for (auto& [ticket, order] : by_ticket) out.push_back(std::move(order));
    return out;
  }
  int PaceMs() const override { return 15; }
  // Deals in lots; the strategy counts hundredths of a lot.
  int64_t BrokerFills() override {
    const json state = json::parse(ReadAll(home_ / "broker" / (login_ + ".json")), nullptr, false);
    if (!state.is_object() || !state.contains("deals")) return 0;
    double lots = 0;
    for (const auto& deal : state["deals"]) lots += deal.value("volume", 0.0);
    // The lots are added up first and rounded once, so small errors of the single deals do not
    // each get a rounding of their own.
    return std::llround(lots * 100);
  }

 private:
  sandbox::Sandbox& world_;
  fs::path bin_;
  fs::path config_;
  // Also the name of the state file, which is why it is kept as text although the config writes it
  // as a bare number.
  std::string login_ = "9001";
};

// ------------------------------------------------------------------ QMT

class QmtBroker final : public DrillBroker {
  static constexpr const char* kCode = "600000.SH";
  static constexpr double kLast = 10.0;

 public:
  QmtBroker(sandbox::Sandbox& world, fs::path bin, fs::path dir, std::string host)
      : world_(world), bin_(std::move(bin)), host_(std::move(host)) {
    home_ = dir / "qmt";
  }
  ~QmtBroker() override {
    if (stand_in_) stand_in_->Stop();
    redis_.Stop();
  }

  zov::Status Prepare() override {
    if (auto started = redis_.Start(0, "", host_); !started.ok()) return started;
    const std::string key = "drill-qmt-key";
    investor_id_ = NewInvestor(world_, "qmt", account_, key).investor_id;
    sandbox::qmt::StandInOptions options;
    options.host = host_;
    options.port = redis_.port();
    options.account_id = account_;
    // Far more than the drill can spend: a filling order costs about 1050, so no buy fails for
    // lack of cash.
    options.initial_cash = 1e12;
    options.last_prices[kCode] = kLast;
    stand_in_ = std::make_unique<sandbox::qmt::QmtStandIn>(options);
    if (auto started = stand_in_->Start(); !started.ok()) return started;

    // Starts from the gateway's sandbox config and replaces only what differs in this run, so
    // every other setting follows that file. A missing file makes yaml-cpp throw instead of giving
    // a failed Status.
    YAML::Node config =
        YAML::LoadFile(std::string(QUORVEL_SOURCE_DIR) + "/gateway/qmt/stock-gateway.sandbox.yml");
    config["strategy_router"]["server"] = world_.Address("strategy_router");
    // Entries that need a bare host and port go through HostPort; the others keep the address as
    // the world gives it.
    config["strategy_router"]["grpc_server"] = HostPort(world_.Address("trading_center"));
    config["strategy_router"]["investor_id"] = investor_id_;
    config["strategy_router"]["apikey"] = key;
    config["redis"]["host"] = host_;
    config["redis"]["port"] = redis_.port();
    config["redis"]["qmt_account_id"] = account_;
    config["message_center"]["server"] = world_.Address("message_center");
    config["message_center"]["apikey"] = key;
    config["strategy_center"]["server"] = HostPort(world_.Address("strategy_center"));
    fs::create_directories(home_);
    config_ = home_ / "stock-gateway.yml";
    std::ofstream(config_) << YAML::Dump(config);
    return {};
  }

  zov::os::SpawnOptions Command() const override {
    zov::os::SpawnOptions spawn;
    spawn.argv = {(bin_ / "qmt-varnel").string(), "--config", config_.string(), "--id",
                  std::to_string(investor_id_)};
    return spawn;
  }
  // A buy above the QMT side's market fills at once, one below it rests.
  OrderShape FillingOrder() const override { return {"sh600000", "LMT", kLast + 0.5, 100}; }
  OrderShape RestingOrder() const override { return {"sh600000", "LMT", kLast - 0.5, 100}; }
  // Shares bought are sold again (a sell closes); no sell opens.
  std::optional<OrderShape> Shape(const OrderKind& kind) const override {
    // Leaves two of the four combinations, buy to open and sell to close; a buy that closes is
    // turned down as well.
    if (kind.sell != kind.close) return std::nullopt;
    return Limit("sh600000", kind, kLast + 0.5, kLast - 0.5, 100);
  }
  std::vector<BrokerOrder> BrokerOrders() override {
    std::vector<BrokerOrder> out;
    for (const auto& held : stand_in_->Orders()) {
      BrokerOrder order;
      order.keys = {"ref:" + std::to_string(held.external_id)};
      order.working = held.working;
      order.filled = held.filled;
      order.avg_price = held.traded_price;
      order.state = held.status;
      out.push_back(order);
    }
    return out;
  }
  int PaceMs() const override { return 10; }
  // Every share traded, bought or sold.
  int64_t BrokerFills() override {
    int64_t traded = 0;
    for (const auto& order : stand_in_->Orders()) traded += order.filled;
    return traded;
  }

 private:
  sandbox::Sandbox& world_;
  fs::path bin_;
  std::string host_;
  fs::path config_;
  std::string account_ = "310000917";
  sandbox::qmt::RedisServerChild redis_;
  std::unique_ptr<sandbox::qmt::QmtStandIn> stand_in_;
};

// ------------------------------------------------------------------- SP

class SpBroker final : public DrillBroker {
 public:
  SpBroker(sandbox::Sandbox& world, fs::path bin, fs::path dir) : world_(world), bin_(std::move(bin)) {
    home_ = dir / "sp";
  }

  zov::Status Prepare() override {
    const std::string key = "drill-sp-key";
    investor_id_ = NewInvestor(world_, "sp", account_, key).investor_id;
    // The state folder has to exist and be the one named in Command's environment, because
    // ForEachOrder reads the books from there.
    fs::create_directories(home_ / "state");
    // Cash for every order of the drill; the price stays where it is.
    std::ofstream(home_ / "sp_sim.yml") << "price_interval_ms: 0\naccounts:\n  - account_no: \"" << account_
                                        << "\"\n    cash: 1000000000000\n    margin_rate: 0.1\n"
                                           "prices:\n  HSIH5: {last: 20000, tick: 1, decimals: 0}\n";
    // The prices file above names the contract HSIH5, while this config and the drill's orders use
    // THSIH5; moving to another contract means changing both forms.
    config_ = home_ / ("hk-futures-gateway-" + std::to_string(investor_id_) + ".yml");
    std::ofstream(config_) << "strategy_router: {enabled: true, server: '"
                           << world_.Address("strategy_router") << "', investor_id: " << investor_id_
                           << ", apikey: " << key << "}\n"
                           << "strategy-center: {enabled: true, server: '"
                           << HostPort(world_.Address("strategy_center"))
                           << "'}\nmessage-center: {enabled: true, server: '"
                           << world_.Address("message_center") << "'}\ndatafeed: {server: '"
                           << HostPort(world_.Address("quote_feed"))
                           << "', symbols: [THSIH5]}\nsp-trade: {port: 8080, user_id: " << account_
                           << ", accounts: [{account_no: " << account_ << ", broker_id: ''}]}\n";
    return {};
  }

  zov::os::SpawnOptions Command() const override {
    zov::os::SpawnOptions spawn;
    spawn.argv = {(bin_ / "sp-varnel").string(), "--config", config_.string(), "--id",
                  std::to_string(investor_id_)};
    // The price interval of 0 is given here as well as in the prices file. The drill's prices are
    // fixed numbers around 20000, so a moving market could fill orders that are meant to rest.
    spawn.env_set = {{"SPSIM_STATE_DIR", (home_ / "state").string()},
                     {"SPSIM_CONFIG", (home_ / "sp_sim.yml").string()},
                     {"SPSIM_PRICE_INTERVAL_MS", "0"}};
    return spawn;
  }
  // Logged in at the SP broker and reconciled with what it holds.
  std::string ReadyLine() const override { return "[恢复] 对账完成"; }
  // One tick above the last price of 20000, which is enough to trade at once.
  OrderShape FillingOrder() const override { return {"THSIH5", "LMT", 20001, 1}; }
  OrderShape RestingOrder() const override { return {"THSIH5", "LMT", 19000, 1}; }
  std::optional<OrderShape> Shape(const OrderKind& kind) const override {
    // Wider than FillingOrder, because both sides use these bounds: a resting sell needs a price
    // well above 20000, just as a resting buy needs one well below it.
    return Limit("THSIH5", kind, 21000, 19000, 1);
  }
  std::vector<BrokerOrder> BrokerOrders() override {
    std::vector<BrokerOrder> out;
    ForEachOrder([&](bool working, const SPApiOrder& o) {
      BrokerOrder order;
      order.keys = {"ref:" + Trimmed(o.Ref, sizeof o.Ref), "id:" + std::to_string(o.IntOrderNo)};
      // Taken from the flag the library stores in front of the order, not worked out from Status,
      // which is kept only as text for messages.
      order.working = working;
      order.filled = o.TradedQty;
      order.state = "Status " + std::to_string(o.Status);
      out.push_back(order);
    });
    return out;
  }
  int PaceMs() const override { return 10; }
  // The traded quantity of every order in the library's books ("<user>.state").
  int64_t BrokerFills() override {
    int64_t filled = 0;
    ForEachOrder([&](bool, const SPApiOrder& order) { filled += order.TradedQty; });
    return filled;
  }

 private:
  sandbox::Sandbox& world_;
  fs::path bin_;
  fs::path config_;
  // Serves as user id, account number and name of the state file alike, so the three must change
  // together.
  std::string account_ = "SPDRILL1";

  // The library's books: a head, then per order a working flag and the order.
  void ForEachOrder(const std::function<void(bool working, const SPApiOrder&)>& each) const {
    const std::string bytes = ReadAll(home_ / "state" / (account_ + ".state"));
    // Must match the library's head byte for byte: 8 for the magic, 4 and 4 for the numbers, 8 for
    // the cash, 4 and 4 for the counts, 32 in all. The first working flag is therefore at byte 32
    // and its order starts at 33.
    struct Head {
      char magic[8];
      int32_t next_order_no;
      int32_t next_trade_no;
      double cash;
      uint32_t orders;
      uint32_t holdings;
    } head{};
    // No file yet, or one cut short within the head, counts as no orders.
    if (bytes.size() < sizeof head) return;
    std::memcpy(&head, bytes.data(), sizeof head);
    size_t at = sizeof head;
    // The head's count is not relied on alone: the walk also stops where a whole record no longer
    // fits, so a file that ends early yields only its complete orders.
    for (uint32_t i = 0; i < head.orders && at + 1 + sizeof(SPApiOrder) <= bytes.size(); ++i) {
      SPApiOrder order;
      // Copied out because the flag byte leaves the record at an unaligned offset, where it cannot
      // be read through a pointer to the struct.
      std::memcpy(&order, bytes.data() + at + 1, sizeof order);
      each(bytes[at] != 0, order);
      at += 1 + sizeof order;
    }
  }
};

// ------------------------------------------------------------------- IB

class IbBroker final : public DrillBroker {
 public:
  IbBroker(sandbox::Sandbox& world, fs::path bin, fs::path dir, std::string host)
      : world_(world), bin_(std::move(bin)), host_(std::move(host)) {
    home_ = dir / "ib";
  }
  ~IbBroker() override {
    // Both servers belong to this object and are stopped here, whether or not Prepare got as far
    // as starting them.
    peer_.Stop();
    db_.Stop();
  }

  zov::Status Prepare() override {
    // Port 0 leaves the choice to the system, so the config below can be written only after the
    // start, from peer_.port().
    if (auto started = peer_.Start(0, host_); !started.ok()) return started;
    sandbox::ib::MariaDbOptions options;
    options.host = host_;
    zov::Status db = zov::Status::Fail(1, "MariaDB never started");
    // The failed Status set beforehand lets the loop begin; it tries at most three times, and
    // after the last one that attempt's own error is returned.
    for (int attempt = 0; attempt < 3 && !db.ok(); ++attempt) db = db_.Start(options);
    if (!db.ok()) return db;
    const std::string key = "drill-ib-key";
    investor_id_ = NewInvestor(world_, "ib", account_, key).investor_id;
    fs::create_directories(home_);
    config_ = home_ / ("ib-dorvan-" + std::to_string(investor_id_) + ".yml");
    // The database name, user and password come from the same options the server was started with,
    // so the gateway's login matches it.
    std::ofstream(config_) << "trading_center: {server: '" << world_.Address("strategy_router")
                           << "', investor_id: " << investor_id_ << ", apikey: " << key
                           << "}\nib-trade: {host: '" << host_ << "', port: " << peer_.port()
                           << ", client_id: 1, account: " << account_ << "}\nmysql-server: {host: '" << host_
                           << "', port: " << db_.port() << ", database: " << options.database
                           << ", user: " << options.user << ", password: " << options.password
                           << "}\nmessage_center: {server: '" << world_.Address("message_center")
                           << "'}\nstrategy_center: {server: '" << HostPort(world_.Address("strategy_center"))
                           << "'}\n";
    return {};
  }

  zov::os::SpawnOptions Command() const override {
    zov::os::SpawnOptions spawn;
    spawn.argv = {(bin_ / "ib-varnel").string(), "--config", config_.string(), "--id",
                  std::to_string(investor_id_)};
    return spawn;
  }
  // A market order carries no limit, hence the price of 0.
  OrderShape FillingOrder() const override { return {"AAPL", "MKT", 0, 1}; }
  // Two shares, so that the drill can fill one of them.
  OrderShape RestingOrder() const override { return {"AAPL", "LMT", 50, 2}; }
  std::optional<OrderShape> Shape(const OrderKind& kind) const override {
    // Orders that should fill go out as market orders with side and open or close set here; only
    // resting ones need a limit. So the 500 below is used by resting sells and the 50 by resting
    // buys.
    if (kind.fill) {
      OrderShape shape = FillingOrder();
      shape.buysell = kind.sell ? 'S' : 'B';
      shape.openclose = kind.close ? 'C' : 'O';
      return shape;
    }
    return Limit("AAPL", kind, 500, 50, 2);
  }
  // One share of a resting two-share order, at its limit.
  bool PartFill() override {
    // Takes the first order still untouched. After one share is filled its filled amount is no
    // longer 0, so a further call moves on to another order and does not complete this one. With
    // no such order the result is false.
    for (const auto& order : peer_.Orders()) {
      if (order.status == "Submitted" && order.quantity >= 2 && order.filled == 0)
        return peer_.FillOrder(order.order_ref, 1, order.limit_price);
    }
    return false;
  }
  std::vector<BrokerOrder> BrokerOrders() override {
    std::vector<BrokerOrder> out;
    for (const auto& held : peer_.Orders()) {
      BrokerOrder order;
      order.keys = {"ref:" + held.order_ref, "id:" + std::to_string(held.order_id)};
      // Defined by exclusion: any status other than these three final ones, such as "Submitted",
      // counts as still working.
      order.working = held.status != "Filled" && held.status != "Cancelled" && held.status != "Inactive";
      order.filled = std::llround(held.filled);
      order.avg_price = held.avg_price;
      order.state = held.status;
      out.push_back(order);
    }
    return out;
  }
  int PaceMs() const override { return 10; }
  // Connected to IB and reconciled with what it holds.
  std::string ReadyLine() const override { return "[恢复] 对账完成"; }
  int64_t BrokerFills() override {
    double filled = 0;
    for (const auto& order : peer_.Orders()) filled += order.filled;
    // Quantities are kept as doubles here; the sum is rounded once, while BrokerOrders rounds
    // order by order.
    return std::llround(filled);
  }

 private:
  sandbox::Sandbox& world_;
  fs::path bin_;
  std::string host_;
  fs::path config_;
  std::string account_ = "DU059DRILL";
  sandbox::ib::IbPeer peer_;
  sandbox::ib::MariaDbServer db_;
};

}  // namespace

// Only CTP has its broker side inside a sandbox world. CtpBroker::Prepare fails if this was not
// called for the world it gets as exchange; for the other kinds the call does nothing.
void AddBrokerServices(const std::string& kind, sandbox::Sandbox& world, const sandbox::LiveServices& live) {
  if (kind == "ctp") sandbox::AddCtpFront(world, live);
}

// An unknown kind gives null, which the caller has to check. The brokers keep references to world
// and, for CTP, to exchange and exchange_live, so these must live longer than the returned object.
std::unique_ptr<DrillBroker> MakeBroker(const std::string& kind, sandbox::Sandbox& world,
                                        sandbox::Sandbox& exchange,
                                        const sandbox::LiveServices& exchange_live, const fs::path& bin,
                                        const fs::path& dir, const std::string& host) {
  if (kind == "ctp") return std::make_unique<CtpBroker>(world, exchange, exchange_live, bin, dir);
  if (kind == "mt5") return std::make_unique<Mt5Broker>(world, bin, dir);
  if (kind == "qmt") return std::make_unique<QmtBroker>(world, bin, dir, host);
  if (kind == "sp") return std::make_unique<SpBroker>(world, bin, dir);
  if (kind == "ib") return std::make_unique<IbBroker>(world, bin, dir, host);
  return nullptr;
}

}  // namespace drill

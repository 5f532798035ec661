// The terminal's side of the end-to-end test, in its own process because it
// speaks the terminal's schema build:
//   ctp_e2e_terminal_helper instrument DATA_CENTRE           → first live futures id
//   ctp_e2e_terminal_helper order TRADING_CENTRE STRATEGY ORDER_ID SYMBOL PRICE VOLUME → "code order_id"
//   ctp_e2e_terminal_helper orders DATA_CENTRE STRATEGY      → "order_id status trade_volume trade_price"
//   lines ctp_e2e_terminal_helper price DATA_CENTRE SYMBOL         → a buy price that crosses, on the tick
//   ctp_e2e_terminal_helper stop STRATEGY_CENTRE INVESTOR LOGIN DIGEST → "code" of StopTradeInvestor
//   ctp_e2e_terminal_helper rest DATA_CENTRE SYMBOL          → a buy price below the market, within the day's
//   limit ctp_e2e_terminal_helper cancel TRADING_CENTRE STRATEGY ORDER_ID SYMBOL → "code"
//   ctp_e2e_terminal_helper login STRATEGY_CENTRE LOGIN DIGEST → the login's session token
// Calls carry the session token of QUORVEL_E2E_SESSION_TOKEN when it is set.
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "datacenter.grpc.pb.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
#include "zov/network/transport_security.h"

namespace {

std::unique_ptr<grpc::ClientContext> Context() {
  auto context = std::make_unique<grpc::ClientContext>();
  context->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  if (const char* token = std::getenv("QUORVEL_E2E_SESSION_TOKEN"); token != nullptr && *token != '\0')
    context->AddMetadata("x-session-token", token);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  // Encrypted where the rule says (QUORVEL_REMOTE_HOSTS, QUORVEL_TLS_CA_FILE from the test).
  std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials();
  if (zov::network::UsesTls(argv[2])) {
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = zov::network::TrustedRootsPem();
    credentials = grpc::SslCredentials(options);
  }
  auto channel = grpc::CreateChannel(zov::network::GrpcTarget(argv[2]), credentials);
  if (mode == "instrument") {
    auto stub = datacenter::DataCenter::NewStub(channel);
    datacenter::GetInstrumentsReq req;
    datacenter::GetInstrumentsRsp rsp;
    if (!stub->GetInstruments(Context().get(), req, &rsp).ok()) return 1;
    for (const auto& i : rsp.instruments()) {
      if (i.exchange_id() == "SHFE" || i.exchange_id() == "DCE" || i.exchange_id() == "CZCE") {
        std::printf("%s\n", i.instrument_id().c_str());
        return 0;
      }
    }
    return 1;
  }
  if (mode == "order" && argc == 8) {
    auto stub = strategy::StrategyService::NewStub(channel);
    strategy::CreateOrderReq req;
    req.set_strategy_id(std::stoi(argv[3]));
    req.set_order_id(std::stoi(argv[4]));
    req.set_symbol(argv[5]);
    req.set_openclose('O');
    req.set_buysell('B');
    req.set_order_type("LMT");
    req.set_price(std::stod(argv[6]));
    req.set_volume(std::stoi(argv[7]));
    strategy::CreateOrderRsp rsp;
    if (!stub->CreateOrder(Context().get(), req, &rsp).ok()) return 1;
    std::printf("%d %d\n", rsp.code(), rsp.order_id());
    return 0;
  }
  if (mode == "orders" && argc == 4) {
    auto stub = datacenter::DataCenter::NewStub(channel);
    datacenter::GetStrategyOrdersReq req;
    req.set_strategy_id(std::stoi(argv[3]));
    datacenter::GetStrategyOrdersRsp rsp;
    if (!stub->GetStrategyOrders(Context().get(), req, &rsp).ok()) return 1;
    for (const auto& o : rsp.strategy_orders()) {
      std::printf("%d %d %d %.4f\n", o.order_id(), o.status(), o.trade_volume(), o.trade_price());
    }
    return 0;
  }
  if (mode == "cancel" && argc == 6) {
    auto stub = strategy::StrategyService::NewStub(channel);
    strategy::CancelOrderReq req;
    req.set_strategy_id(std::stoi(argv[3]));
    req.set_order_id(std::stoi(argv[4]));
    req.set_symbol(argv[5]);
    strategy::CancelOrderRsp rsp;
    if (!stub->CancelOrder(Context().get(), req, &rsp).ok()) return 1;
    std::printf("%d\n", rsp.code());
    return 0;
  }
  if ((mode == "price" || mode == "rest") && argc == 4) {
    auto stub = datacenter::DataCenter::NewStub(channel);
    datacenter::GetInstrumentsReq ireq;
    ireq.add_instruments(argv[3]);
    datacenter::GetInstrumentsRsp irsp;
    if (!stub->GetInstruments(Context().get(), ireq, &irsp).ok() || irsp.instruments_size() == 0) return 1;
    const double tick = irsp.instruments(0).price_tick();
    datacenter::GetKLineDataReq req;
    req.set_symbol(argv[3]);
    req.set_ktype("1d");
    const int64_t now = static_cast<int64_t>(std::time(nullptr)) + 8 * 3600;  // the exchange's wall clock
    req.set_start_time(now - 10 * 86400);
    req.set_stop_time(now);
    datacenter::GetKLineDataRsp rsp;
    const auto status = stub->GetKLineData(Context().get(), req, &rsp);
    if (!status.ok() || rsp.klinedata_size() < 2 || tick <= 0) {
      std::fprintf(stderr, "kline: %s %d bars, tick %f\n", status.error_message().c_str(),
                   rsp.klinedata_size(), tick);
      return 1;
    }
    // Above today's price, below the day's upper limit (7 % over the previous close).
    const double previous = rsp.klinedata(rsp.klinedata_size() - 2).datas(3);
    const double last = rsp.klinedata(rsp.klinedata_size() - 1).datas(3);
    const double price = mode == "price" ? std::floor(std::min(last * 1.03, previous * 1.065) / tick) * tick
                                         : std::ceil(std::max(last * 0.97, previous * 0.935) / tick) * tick;
    std::printf("%.6f\n", price);
    return 0;
  }
  if (mode == "login" && argc == 5) {
    auto stub = strategy_center::StrategyCenterService::NewStub(channel);
    strategy_center::UserLoginReq login;
    login.set_login_id(argv[3]);
    login.set_password(argv[4]);
    strategy_center::UserLoginRsp logged;
    if (!stub->UserLogin(Context().get(), login, &logged).ok() || logged.code() != 0) return 1;
    std::printf("%s\n", logged.session_token().c_str());
    return 0;
  }
  if (mode == "stop" && argc == 6) {
    auto stub = strategy_center::StrategyCenterService::NewStub(channel);
    strategy_center::UserLoginReq login;
    login.set_login_id(argv[4]);
    login.set_password(argv[5]);
    strategy_center::UserLoginRsp logged;
    if (!stub->UserLogin(Context().get(), login, &logged).ok() || logged.code() != 0) return 1;
    strategy_center::StopTradeInvestorReq req;
    req.set_user_id(1001);
    req.set_investor_id(std::stoi(argv[3]));
    strategy_center::StopTradeInvestorRsp rsp;
    if (!stub->StopTradeInvestor(Context().get(), req, &rsp).ok()) return 1;
    std::printf("%d\n", rsp.code());
    return 0;
  }
  return 2;
}

// The terminal's side of the end-to-end test, in its own process because it
// speaks the terminal's schema build:
//   ctp_e2e_terminal_helper instrument DATA_CENTRE           → first live futures id
//   ctp_e2e_terminal_helper order TRADING_CENTRE STRATEGY ORDER_ID SYMBOL PRICE VOLUME → "code order_id"
//   ctp_e2e_terminal_helper orders DATA_CENTRE STRATEGY      → "order_id status trade_volume trade_price" lines
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "datacenter.grpc.pb.h"
#include "strategy.grpc.pb.h"

namespace {

std::unique_ptr<grpc::ClientContext> Context() {
  auto context = std::make_unique<grpc::ClientContext>();
  context->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  auto channel = grpc::CreateChannel(argv[2], grpc::InsecureChannelCredentials());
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
  return 2;
}

#pragma once
// The channel and stub behind each facade. Only the facades' sources and
// tests that install fake stubs include this (it pulls in gRPC).

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

#include "datacenter.grpc.pb.h"
#include "net/data_center_client.h"
#include "net/strategy_center_client.h"
#include "net/trade_client.h"
#include "net/trading_center_client.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"

struct CStrategyCenterClient::Link {
  std::shared_ptr<grpc::ChannelInterface> channel;  // may be empty when a test installs a stub
  std::shared_ptr<strategy_center::StrategyCenterService::StubInterface> stub;
  std::string address;  // as given, for the failures' texts; empty: the peer the library names
};

struct CDataCenterClient::Link {
  std::shared_ptr<grpc::ChannelInterface> channel;
  std::shared_ptr<datacenter::DataCenter::StubInterface> stub;
  std::string address;
};

struct CTradingCenterClient::Link {
  std::shared_ptr<grpc::ChannelInterface> channel;
  std::shared_ptr<strategy::StrategyService::StubInterface> stub;
  std::string address;
};

struct CTradeClient::Link {
  std::shared_ptr<grpc::ChannelInterface> channel;
  std::shared_ptr<strategy::StrategyService::StubInterface> stub;
  std::string address;
};

// Installs a bare stub (a gmock stub in tests).
namespace quorvel::net::detail {

template <typename Facade, typename Stub>
void InstallStub(Facade& facade, std::shared_ptr<Stub> stub) {
  auto link = std::make_shared<typename Facade::Link>();
  link->stub = std::move(stub);
  facade.InstallLink(std::move(link));
}

// Installs `Service`'s stub over a real channel; the link keeps the channel and the address.
template <typename Service, typename Facade>
void ConnectLink(Facade& facade, std::shared_ptr<grpc::Channel> channel, std::string address) {
  auto link = std::make_shared<typename Facade::Link>();
  link->stub = Service::NewStub(channel);
  link->channel = std::move(channel);
  link->address = std::move(address);
  facade.InstallLink(std::move(link));
}

}  // namespace quorvel::net::detail

#include "net/channels.h"

#include <grpcpp/grpcpp.h>

namespace {
constexpr int kMessageLimitBytes = 512 * 1024 * 1024;
}

std::shared_ptr<grpc::Channel> CreateLargeMessageChannel(const std::string& address) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMessageLimitBytes);
  args.SetMaxSendMessageSize(kMessageLimitBytes);
  return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
}

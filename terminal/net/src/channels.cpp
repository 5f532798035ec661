#include "net/channels.h"

#include <grpcpp/grpcpp.h>

namespace {
constexpr int kMessageLimitBytes = 512 * 1024 * 1024;
constexpr int kReconnectBackoffMs = 500;
constexpr int kMaxReconnectBackoffMs = 2'000;

grpc::ChannelArguments ServiceArguments() {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kReconnectBackoffMs);
  args.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, kReconnectBackoffMs);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kMaxReconnectBackoffMs);
  return args;
}
}  // namespace

std::shared_ptr<grpc::Channel> CreateServiceChannel(const std::string& address) {
  return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), ServiceArguments());
}

std::shared_ptr<grpc::Channel> CreateLargeMessageChannel(const std::string& address) {
  grpc::ChannelArguments args = ServiceArguments();
  args.SetMaxReceiveMessageSize(kMessageLimitBytes);
  args.SetMaxSendMessageSize(kMessageLimitBytes);
  return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
}

#include "net/channels.h"

#include <grpcpp/grpcpp.h>

namespace {
// The largest reply the readers keep (kMaxBarsPerReply bars of about 46 bytes,
// kMaxTicksPerReply ticks of about 44) with room to spare; a larger one is
// refused by the library before it is held, so a peer cannot fill memory.
constexpr int kReceiveLimitBytes = 64 * 1024 * 1024;
constexpr int kSendLimitBytes = 512 * 1024 * 1024;
}  // namespace

std::shared_ptr<grpc::Channel> CreateLargeMessageChannel(const std::string& address) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kReceiveLimitBytes);
  args.SetMaxSendMessageSize(kSendLimitBytes);
  return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
}

#include "net/channels.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/resource_quota.h>

#include "net/transport_security.h"

namespace {
// The largest reply the readers keep (kMaxBarsPerReply bars of about 46 bytes,
// kMaxTicksPerReply ticks of about 44) with room to spare; a larger one is
// refused by the library, and the quota keeps it from being held whole.
constexpr int kReceiveLimitBytes = 64 * 1024 * 1024;
constexpr size_t kReceiveQuotaBytes = 2 * static_cast<size_t>(kReceiveLimitBytes);
constexpr int kSendLimitBytes = 512 * 1024 * 1024;
constexpr int kReconnectBackoffMs = 500;
constexpr int kMaxReconnectBackoffMs = 2'000;

grpc::ChannelArguments ServiceArguments() {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kReconnectBackoffMs);
  args.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, kReconnectBackoffMs);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kMaxReconnectBackoffMs);
  return args;
}

// The library holds a whole message before it checks its size, so the limit
// alone lets a peer's 400 MB reply into memory. A memory quota on the
// channel's transport makes the library cancel the call once its buffers
// pass the quota ("Buffers full"), well before such a reply is in.
void BoundReceiveMemory(grpc::ChannelArguments& args) {
  grpc::ResourceQuota quota("large-replies");
  quota.Resize(kReceiveQuotaBytes);
  args.SetResourceQuota(quota);
}

std::shared_ptr<grpc::Channel> CreateChannel(const std::string& address, const grpc::ChannelArguments& args) {
  const std::string target = quorvel::net::GrpcTarget(address);
  if (!quorvel::net::UsesTls(address)) {
    quorvel::net::NotePlaintextConnection(target);
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
  }
  // The library checks the chain and that the certificate names the target's host.
  grpc::SslCredentialsOptions options;
  options.pem_root_certs = quorvel::net::TrustedRootsPem();
  return grpc::CreateCustomChannel(target, grpc::SslCredentials(options), args);
}
}  // namespace

std::shared_ptr<grpc::Channel> CreateServiceChannel(const std::string& address) {
  return CreateChannel(address, ServiceArguments());
}

std::shared_ptr<grpc::Channel> CreateLargeMessageChannel(const std::string& address) {
  grpc::ChannelArguments args = ServiceArguments();
  args.SetMaxReceiveMessageSize(kReceiveLimitBytes);
  args.SetMaxSendMessageSize(kSendLimitBytes);
  BoundReceiveMemory(args);
  return CreateChannel(address, args);
}

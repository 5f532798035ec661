#include "quorvel/gateway/service_links.h"

#include <grpcpp/grpcpp.h>

#include "zov/network/transport_security.h"
#include "zov/network/websocket_client_base.h"

namespace quorvel::gateway {

ServiceLink GrpcServiceLink(const std::string& address) {
  return {zov::network::GrpcTarget(address), zov::network::UsesTls(address)};
}

ServiceLink WebSocketServiceLink(const std::string& url) {
  if (url.empty()) return {};
  ServiceLink link;
  link.target = zov::network::WebSocketUrl(url);
  link.tls = link.target.rfind("wss://", 0) == 0;
  return link;
}

std::shared_ptr<grpc::Channel> CreateServiceChannel(const std::string& address) {
  const ServiceLink link = GrpcServiceLink(address);
  if (!link.tls) {
    zov::network::NotePlaintextConnection(link.target);
    return grpc::CreateChannel(link.target, grpc::InsecureChannelCredentials());
  }
  // The library checks the chain and that the certificate names the target's host.
  grpc::SslCredentialsOptions options;
  options.pem_root_certs = zov::network::TrustedRootsPem();
  return grpc::CreateChannel(link.target, grpc::SslCredentials(options));
}

bool ConnectServiceWebSocket(zov::network::websocket_client& client, const std::string& url,
                             int timer_interval_ms) {
  const ServiceLink link = WebSocketServiceLink(url);
  if (link.tls)
    client.SetTrustedRoots(zov::network::TrustedRootsPem());
  else if (!link.target.empty())
    zov::network::NotePlaintextConnection(link.target);
  return client.Connect(link.target, timer_interval_ms);
}

}  // namespace quorvel::gateway

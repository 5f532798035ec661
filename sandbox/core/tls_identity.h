#pragma once
// The sandbox's TLS: a certificate authority and a server certificate made at
// start (never stored keys), served by every gRPC and websocket service of the
// process once set. The CA's certificate is what a client is told to trust.

#include <optional>
#include <string>
#include <vector>

#include "zov/result.h"

namespace sandbox {

struct TlsIdentity {
  std::string ca_pem;    // the authority's certificate
  std::string cert_pem;  // the server's certificate, signed by the authority
  std::string key_pem;   // the server's private key
};

// A fresh P-256 authority and a server certificate valid for one day naming
// `names` (host names and IP addresses, as subject alternative names).
zov::Result<TlsIdentity> MakeTlsIdentity(const std::vector<std::string>& names);

// Writes the authority's certificate to `path` (0644; the key never leaves memory).
zov::Status WriteCaFile(const TlsIdentity& identity, const std::string& path);

// The identity every service of this process serves with; none: plaintext.
// Set before the services start.
void SetServingTls(std::optional<TlsIdentity> identity);
const TlsIdentity* ServingTls();

// "wss://" while the process serves TLS, else "ws://".
std::string WebSocketScheme();

}  // namespace sandbox

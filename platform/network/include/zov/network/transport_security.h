#pragma once
// Which connections to the operator's services are encrypted, for the
// terminal and the gateways alike. An address that names TLS
// ("grpcs://", "wss://", "https://") always is; a loopback host is not unless
// its address names TLS; every other host is, unless the user turned TLS off
// for that server. A catalogue's "ws://" or "grpc://" for a remote host does
// not turn it off: only the user's setting does.

#include <string>
#include <string_view>
#include <vector>

namespace zov::network {

struct TransportSecurity {
  // PEM file of the authorities to trust instead of the system's store (tests, private CAs).
  std::string ca_file;
  // Hosts the user turned TLS off for; their connections are plaintext (the terminal's status bar says so).
  std::vector<std::string> plaintext_hosts;
  // Loopback hosts handled as remote ones (tests use a second loopback address).
  std::vector<std::string> remote_hosts;
};

// Environment read once, at the first use, and merged under what Set gives:
// QUORVEL_TLS_CA_FILE (the CA file) and QUORVEL_REMOTE_HOSTS (comma-separated hosts).
inline constexpr const char* kCaFileVariable = "QUORVEL_TLS_CA_FILE";
inline constexpr const char* kRemoteHostsVariable = "QUORVEL_REMOTE_HOSTS";

// Replaces the process-wide policy (start-up, from the login's settings); the
// environment's values are kept where `security` leaves a field empty.
void SetTransportSecurity(TransportSecurity security);
TransportSecurity CurrentTransportSecurity();

// 127.0.0.0/8, ::1 and "localhost", unless the policy lists the host as remote.
bool IsLoopbackHost(std::string_view host);

// The host of "host:port", "[v6]:port" or "scheme://host:port/path".
std::string HostOfAddress(std::string_view address);

// Hosts whose services say they speak TLS (the catalogue's "tls": true):
// their connections are encrypted even on loopback.
void DeclareTlsHost(std::string_view host);

// Whether a connection to `address` is encrypted under the current policy.
bool UsesTls(std::string_view address);

// "host:port" for gRPC, without a "grpc://" or "grpcs://" prefix.
std::string GrpcTarget(std::string_view address);

// The websocket URL to open: "wss://" where UsesTls, else "ws://".
std::string WebSocketUrl(std::string_view url);

// The PEM text of the CA file, else of the system's store (empty: gRPC's own
// roots); `error` says why a named file could not be read.
std::string TrustedRootsPem(std::string* error = nullptr);

// Connections made in plaintext to a host that is not loopback (the user's
// choice) are noted here and warned of once; the terminal's status bar shows
// them as unencrypted.
void NotePlaintextConnection(std::string_view address);
std::vector<std::string> PlaintextRemoteHosts();
// Forgets the noted hosts (a new login).
void ClearPlaintextConnections();

}  // namespace zov::network

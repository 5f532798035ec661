#pragma once
// Which connections to the services are encrypted: the rule is the platform's
// (zov/network/transport_security.h), shared with the gateways; the texts of a
// refused handshake are the terminal's own.

#include <string>
#include <string_view>

#include "zov/network/transport_security.h"

namespace quorvel::net {

using zov::network::ClearPlaintextConnections;
using zov::network::CurrentTransportSecurity;
using zov::network::DeclareTlsHost;
using zov::network::GrpcTarget;
using zov::network::HostOfAddress;
using zov::network::IsLoopbackHost;
using zov::network::kCaFileVariable;
using zov::network::kRemoteHostsVariable;
using zov::network::NotePlaintextConnection;
using zov::network::PlaintextRemoteHosts;
using zov::network::SetTransportSecurity;
using zov::network::TransportSecurity;
using zov::network::TrustedRootsPem;
using zov::network::UsesTls;
using zov::network::WebSocketUrl;

// A user-facing text for a call that failed in the TLS handshake, or empty
// when `status_message` does not tell of a certificate or handshake problem
// (a stopped server, a refused or closed connection are no certificate's).
inline constexpr const char* kTlsWrongNameText = "服务证书不属于该服务器地址，已拒绝连接";
inline constexpr const char* kTlsUntrustedText = "服务证书未通过验证，已拒绝连接";
inline constexpr const char* kTlsPlaintextText = "服务器未使用加密连接，已拒绝连接";
std::string TlsFailureText(std::string_view status_message);

}  // namespace quorvel::net

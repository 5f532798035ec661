#pragma once
// Plain values shared by every sandbox rpc service; no gRPC headers here so
// that fixtures and services stay free of them.

#include <string>

namespace sandbox {

// A gRPC status as the sandbox hands it back; code 0 is OK.
struct [[nodiscard]] RpcStatus {
  int code = 0;  // grpc::StatusCode number
  std::string message;

  bool ok() const { return code == 0; }
  static RpcStatus Ok() { return {}; }
  static RpcStatus InvalidArgument(std::string text) { return {3, std::move(text)}; }
  static RpcStatus NotFound(std::string text) { return {5, std::move(text)}; }
  static RpcStatus PermissionDenied(std::string text) { return {7, std::move(text)}; }
  static RpcStatus Unauthenticated(std::string text) { return {16, std::move(text)}; }
};

// Puts a refusal's code and user-facing text on a reply of the common
// `code`/`message` form and hands the reply back.
template <class Reply>
Reply& SetRefusal(Reply& reply, int code, const std::string& text) {
  reply.set_code(code);
  reply.set_message(text);
  return reply;
}

// The metadata a call proves its sender with. Only what the call itself
// carries counts: a connection, an address or a port names nobody, since a
// closed connection's port is soon another program's.
inline constexpr const char* kSessionTokenMetadata = "x-session-token";
inline constexpr const char* kApiKeyMetadata = "x-api-key";            // a gateway's or runner's key
inline constexpr const char* kOperatorKeyMetadata = "x-operator-key";  // writers of shared data

// Who called, as the call says it.
struct CallInfo {
  std::string peer;           // the transport peer, for log lines only
  std::string rpc;            // rpc name without the service path
  std::string session_token;  // the "x-session-token" metadata; empty when absent
  std::string api_key;        // the "x-api-key" metadata
  std::string operator_key;   // the "x-operator-key" metadata
};

// A fault a test arms on one rpc. Applied in this order: delay, gRPC status,
// refusal code. A refused call never reaches the service's handler.
struct RpcFault {
  int delay_ms = 0;     // wait before answering; cut short when the server stops
  int status_code = 0;  // non-zero: end the call with this gRPC status
  std::string status_message;
  int reply_code = 0;         // non-zero: answer with this `code` (or `error_code`/`err_code`)
  std::string reply_message;  // text for `message` (or `err_msg`)
  int times = -1;             // calls it applies to; -1 = until cleared
};

}  // namespace sandbox

#pragma once
// The one way the facades make a unary call: a snapshot of the link, a
// deadline and the login's session token on every call, the transport status folded into a zov::Result.
// A call refused for a session the service forgot logs in again and is made once more.
// Each facade then reads the reply's own code where its signature needs it.

#include <fmt/format.h>
#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "net/call_budget.h"
#include "net/call_cancel.h"
#include "net/session_token.h"
#include "net/transport_security.h"
#include "zov/result.h"

namespace quorvel::net::detail {

// No link: the facade was never connected (or a test installed none).
inline constexpr int kNotConnected = -1;
// A call that failed itself (deadline, refused connection, transport error)
// carries its gRPC status code, which is never 0.

// Logs a refused handshake once per distinct text (a page's calls repeat it).
void LogTlsFailure(const std::string& text, const std::string& detail);

// Why a call failed, as a page says it.
inline std::string FailureReason(const grpc::Status& status) {
  switch (status.error_code()) {
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      return "无法连接服务器";
    default:
      return status.error_message().empty() ? std::string("服务调用失败") : status.error_message();
  }
}

// A failed call in this system's words, with the server's address (the
// library's English, "Deadline Exceeded" or "failed to connect to all
// addresses", says neither what failed nor where). `address` is the one the
// facade was given, else the peer the library reached; `tls` a handshake's text.
inline std::string CallFailureText(const grpc::Status& status, std::string address,
                                   std::chrono::milliseconds deadline, const std::string& tls) {
  for (const char* scheme : {"ipv4:", "ipv6:"}) {
    if (address.rfind(scheme, 0) == 0) address.erase(0, std::char_traits<char>::length(scheme));
  }
  const std::string server = address.empty() ? std::string("服务器") : "服务器 " + address;
  const std::string& message = status.error_message();
  const bool own_words = std::any_of(message.begin(), message.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  switch (status.error_code()) {
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      if (!tls.empty()) return tls;
      return fmt::format("{} 在 {} 秒内没有应答", server, (deadline.count() + 999) / 1000);
    case grpc::StatusCode::UNAVAILABLE:
      if (!tls.empty()) return tls;
      return address.empty() ? std::string("无法连接服务器") : "无法连接服务器 " + address;
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return own_words ? message : server + " 的应答过大，已拒绝";
    case grpc::StatusCode::UNAUTHENTICATED:
    case grpc::StatusCode::PERMISSION_DENIED:
      return own_words ? message : server + " 拒绝了请求";
    case grpc::StatusCode::CANCELLED:
      return "请求已取消（" + server + "）";
    default:
      if (own_words) return message;
      return fmt::format("{} 的应答无法使用（错误码 {}）", server, static_cast<int>(status.error_code()));
  }
}

// A service that no longer knows the session (it was restarted) refuses the
// token: UNAUTHENTICATED, or the reply code 1401 with its "请先登录".
template <typename Reply>
bool SessionRefused(const grpc::Status& status, const Reply& reply) {
  if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED) return true;
  if constexpr (requires {
                  { reply.code() } -> std::convertible_to<int>;
                  { reply.message() } -> std::convertible_to<std::string>;
                }) {
    if (status.ok() && reply.code() == kCodeSessionUnknown) {
      const std::string message = reply.message();
      return message.empty() || message == "请先登录";
    }
  }
  return false;
}

template <typename Stub, typename Request, typename Reply>
zov::Result<Reply> CallUnary(Stub& stub,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request, std::chrono::milliseconds deadline,
                             const std::string& address = {}) {
  // Inside a start-up budget a found-dead peer fails the call at once, and
  // no call waits past the budget's end.
  CallBudget* budget = CallBudget::Current();
  if (budget != nullptr) {
    if (zov::Status dead = budget->Failure(); !dead.ok())
      return zov::Result<Reply>::Fail(dead.code(), dead.message());
    deadline = budget->Clip(deadline);
  }
  for (int attempt = 0;; ++attempt) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    const std::string token = SessionToken();
    if (!token.empty()) context.AddMetadata(kSessionTokenMetadata, token);
    if (const std::string key = CallApiKey(); !key.empty()) context.AddMetadata(kApiKeyMetadata, key);
    Reply reply;
    CallCancel* const cancel = CallCancel::Current();
    if (cancel != nullptr && !cancel->Enter(&context))
      return zov::Result<Reply>::Fail(static_cast<int>(grpc::StatusCode::CANCELLED), "请求已取消");
    const grpc::Status status = (stub.*method)(&context, request, &reply);
    if (cancel != nullptr) cancel->Leave(&context);
    if (!token.empty() && SessionRefused(status, reply)) {
      // Logged in again: the same call once more with the new token.
      std::string why;
      if (attempt == 0 && RenewSession(token, why)) continue;
      CallFailureScope::Note(why.empty() ? std::string("请先登录") : why);
      if (!status.ok())
        return zov::Result<Reply>::Fail(static_cast<int>(status.error_code()), status.error_message());
      return reply;
    }
    if (!status.ok()) {
      const auto code = status.error_code();
      if (code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::DEADLINE_EXCEEDED)
        NoteCallUnreachable();
      // A refused certificate is said as such, not as an unreachable server.
      std::string tls;
      if (code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::DEADLINE_EXCEEDED) {
        tls = TlsFailureText(status.error_message());
        if (!tls.empty()) LogTlsFailure(tls, status.error_message());
      }
      const std::string peer = address.empty() ? context.peer() : address;
      std::string message = CallFailureText(status, peer, deadline, tls);
      if (budget != nullptr) budget->NoteCallFailed(static_cast<int>(code), context.peer(), tls, message);
      CallFailureScope::Note(!tls.empty() ? tls : FailureReason(status));
      return zov::Result<Reply>::Fail(static_cast<int>(code), message);
    }
    NoteCallReached(!token.empty());
    return reply;
  }
}

template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> CallUnary(const std::shared_ptr<const Link>& link,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request,
                             std::chrono::milliseconds deadline) {
  if (!link || !link->stub) {
    CallFailureScope::Note("未连接服务器");
    return zov::Result<Reply>::Fail(kNotConnected, std::string());
  }
  return CallUnary(*link->stub, method, request, deadline, link->address);
}

template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> CallUnary(const std::shared_ptr<const Link>& link,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request, int64_t deadline_ms) {
  return CallUnary(link, method, request, std::chrono::milliseconds(deadline_ms));
}

}  // namespace quorvel::net::detail

#pragma once
// The facades' wrapper bodies written once: the link checked, the call made
// through CallUnary, and each way it fails turned into the text the facade's
// signature hands back. The texts stay at the facade; only the steps live here.

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "call_unary.h"
#include "net/text_normalize.h"

namespace quorvel::net::detail {

// What a failed call writes into the caller's error text.
struct CallTexts {
  // Written when there is no link (the call is not made).
  const char* not_connected = nullptr;
  // Null: a call that fails itself leaves the error as it was. Else the
  // failure's own text, or this one when it has none.
  const char* unreachable = nullptr;
  // Null: a refusal (reply code not 0) writes the reply's message as it came.
  // Else the message made UTF-8, or this one when it is empty.
  const char* refused = nullptr;
};

// The reply, when the link was there, the call went through and the reply's
// code is 0; else a failure, with `error` written as `texts` says.
template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> CheckedCall(const std::shared_ptr<const Link>& link,
                               grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                               const std::type_identity_t<Request>& request, int64_t deadline_ms,
                               std::string& error, const CallTexts& texts) {
  if (!link) {
    if (texts.not_connected != nullptr) error = texts.not_connected;
    return zov::Result<Reply>::Fail(kNotConnected, std::string());
  }
  auto reply = CallUnary(link, method, request, deadline_ms);
  if (!reply) {
    if (texts.unreachable != nullptr) error = reply.message().empty() ? texts.unreachable : reply.message();
    return reply;
  }
  if (reply->code() != 0) {
    if (texts.refused == nullptr) {
      error = reply->message();
    } else {
      std::string text = NormalizeTextToUtf8(reply->message());
      error = text.empty() ? std::string(texts.refused) : std::move(text);
    }
    return zov::Result<Reply>::Fail(reply->code(), reply->message());
  }
  return reply;
}

// For signatures that hand back the reply's own code and message: -1 with the
// failure's text when the call did not reach the service, else the reply's
// code and message. The reply when it came, whatever its code.
template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> CodedCall(const std::shared_ptr<const Link>& link,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request, int64_t deadline_ms, int& code,
                             std::string& message, const char* not_connected) {
  if (!link) {
    code = -1;
    message = not_connected;
    return zov::Result<Reply>::Fail(kNotConnected, std::string());
  }
  auto reply = CallUnary(link, method, request, deadline_ms);
  if (!reply) {
    code = -1;
    message = reply.message();
    return reply;
  }
  code = reply->code();
  message = reply->message();
  return reply;
}

// A call whose failure the facade only logs (at info, as an operator reads
// it), with the link checked by CallUnary itself.
template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> LoggedCall(const std::shared_ptr<const Link>& link,
                              grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                              const std::type_identity_t<Request>& request, int64_t deadline_ms,
                              const char* failure_log) {
  auto reply = CallUnary(link, method, request, deadline_ms);
  if (!reply) spdlog::info("{}", failure_log);
  return reply;
}

}  // namespace quorvel::net::detail

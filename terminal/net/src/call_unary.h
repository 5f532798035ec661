#pragma once
// The one way the facades make a unary call: a snapshot of the link, a
// deadline and the login's session token on every call, the transport status folded into a zov::Result.
// Each facade then reads the reply's own code where its signature needs it.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "net/call_budget.h"
#include "net/session_token.h"
#include "zov/result.h"

namespace quorvel::net::detail {

// No link: the facade was never connected (or a test installed none).
inline constexpr int kNotConnected = -1;
// A call that failed itself (deadline, refused connection, transport error)
// carries its gRPC status code, which is never 0.

template <typename Stub, typename Request, typename Reply>
zov::Result<Reply> CallUnary(Stub& stub,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request,
                             std::chrono::milliseconds deadline) {
  // Inside a start-up budget a found-dead peer fails the call at once, and
  // no call waits past the budget's end.
  CallBudget* budget = CallBudget::Current();
  if (budget != nullptr) {
    if (zov::Status dead = budget->Failure(); !dead.ok())
      return zov::Result<Reply>::Fail(dead.code(), dead.message());
    deadline = budget->Clip(deadline);
  }
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + deadline);
  if (std::string token = SessionToken(); !token.empty()) context.AddMetadata(kSessionTokenMetadata, token);
  Reply reply;
  const grpc::Status status = (stub.*method)(&context, request, &reply);
  if (!status.ok()) {
    if (budget != nullptr)
      budget->NoteCallFailed(static_cast<int>(status.error_code()), context.peer(), status.error_message());
    return zov::Result<Reply>::Fail(static_cast<int>(status.error_code()), status.error_message());
  }
  return reply;
}

template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> CallUnary(const std::shared_ptr<const Link>& link,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request,
                             std::chrono::milliseconds deadline) {
  if (!link || !link->stub) return zov::Result<Reply>::Fail(kNotConnected, std::string());
  return CallUnary(*link->stub, method, request, deadline);
}

template <typename Link, typename Stub, typename Request, typename Reply>
zov::Result<Reply> CallUnary(const std::shared_ptr<const Link>& link,
                             grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                             const std::type_identity_t<Request>& request, int64_t deadline_ms) {
  return CallUnary(link, method, request, std::chrono::milliseconds(deadline_ms));
}

}  // namespace quorvel::net::detail

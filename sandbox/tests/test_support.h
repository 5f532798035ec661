#pragma once
// Helpers of the sandbox tests: channels that never share a connection, and
// raw calls by method path (for the gateways' revision, which has no stub here).

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>

namespace sandbox::testing {

// A channel with its own connection, so that two users in one test process
// are two sessions.
std::shared_ptr<grpc::Channel> OwnChannel(const std::string& address);

struct RawReply {
  grpc::Status status;
  std::string bytes;
};
RawReply CallRaw(grpc::Channel* channel, const std::string& path, const std::string& request,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(3000));

template <class Rsp, class Req>
Rsp CallAs(grpc::Channel* channel, const std::string& path, const Req& request,
           grpc::Status* status = nullptr) {
  RawReply raw = CallRaw(channel, path, request.SerializeAsString());
  Rsp reply;
  if (raw.status.ok()) reply.ParseFromString(raw.bytes);
  if (status != nullptr) *status = raw.status;
  return reply;
}

}  // namespace sandbox::testing

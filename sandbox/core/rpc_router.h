#pragma once
// Serves one gRPC service on its own port by routing on the method path
// ("/package.Service/Rpc") instead of a generated service base. That lets one
// port answer two schema revisions (the terminal's and the gateways' builds of
// a package) and gives every service the same test hooks: armed faults and a
// record of the requests received.

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/rpc_types.h"
#include "zov/result.h"

namespace sandbox {

// One open bidirectional stream, as its handler sees it.
class StreamPeer {
 public:
  virtual ~StreamPeer() = default;
  // Queues one serialized message; false once the stream has ended.
  virtual bool Write(std::string bytes) = 0;
  // Ends the stream from the server side.
  virtual void Finish(RpcStatus status) = 0;
  virtual const CallInfo& info() const = 0;
};

struct StreamHandler {
  std::function<void(const std::shared_ptr<StreamPeer>&)> on_open;
  std::function<void(const std::shared_ptr<StreamPeer>&, const std::string& bytes)> on_message;
  std::function<void(const std::shared_ptr<StreamPeer>&)> on_close;
};

class RpcRouter {
 public:
  // service_path is the package-qualified service name, "ticks.Ticks".
  explicit RpcRouter(std::string service_path);
  ~RpcRouter();
  RpcRouter(const RpcRouter&) = delete;
  RpcRouter& operator=(const RpcRouter&) = delete;

  using RawUnary = std::function<RpcStatus(const std::string& request, std::string* reply, const CallInfo&)>;
  // `make_refusal` builds the reply of an armed refusal code; empty when the
  // reply has no code field (the fault then becomes a gRPC status).
  void AddUnary(const std::string& rpc, RawUnary handler,
                std::function<std::string(int code, const std::string& text)> make_refusal = {});

  // Typed form: parses the request, runs the handler, serializes the reply.
  template <class Req, class Rsp>
  void Unary(const std::string& rpc, std::function<RpcStatus(const Req&, Rsp&, const CallInfo&)> handler) {
    AddUnary(
        rpc,
        [this, handler](const std::string& bytes, std::string* out, const CallInfo& info) {
          Req request;
          if (!request.ParseFromString(bytes)) return RpcStatus::InvalidArgument("request does not parse");
          if (std::optional<Refusal> refused = CheckOwnership(request, info)) {
            Rsp reply;
            if (!SetRefusal(reply, refused->code, refused->text))
              return RpcStatus{refused->status, refused->text};
            reply.SerializeToString(out);
            return RpcStatus::Ok();
          }
          Rsp reply;
          RpcStatus status = handler(request, reply, info);
          if (status.ok()) reply.SerializeToString(out);
          return status;
        },
        [](int code, const std::string& text) {
          Rsp reply;
          return SetRefusal(reply, code, text) ? reply.SerializeAsString() : std::string();
        });
  }

  void AddStream(const std::string& rpc, StreamHandler handler);

  // Who may make which call. Asked with the parsed request before the
  // handler of every typed request; a refusal is answered in the reply's code
  // and message (its gRPC status when the reply has none). Set before Start.
  struct Refusal {
    int code;  // the reply's code
    std::string text;
    int status = 5;  // the gRPC status when the reply has no code (NOT_FOUND)
  };
  using OwnershipGuard =
      std::function<std::optional<Refusal>(const google::protobuf::Message& request, const CallInfo&)>;
  void SetOwnershipGuard(OwnershipGuard guard) { guard_ = std::move(guard); }

  // --- test hooks ---
  // `rpc` "*" arms every method without a fault of its own.
  void InjectFault(const std::string& rpc, RpcFault fault);
  // Puts `wrapper` around a method's handler: it gets the handler itself and
  // may change what it answers (the hostile peers rewrite real replies). Arm
  // before the calls it should see.
  using UnaryWrapper = std::function<RpcStatus(const RawUnary& inner, const std::string& request,
                                               std::string* reply, const CallInfo&)>;
  void WrapUnary(const std::string& rpc, UnaryWrapper wrapper);
  void ClearFaults();
  // Serialized requests (stream messages included) in arrival order.
  std::vector<std::string> Received(const std::string& rpc) const;
  template <class T>
  std::vector<T> ReceivedAs(const std::string& rpc) const {
    std::vector<T> out;
    for (const auto& bytes : Received(rpc)) {
      out.emplace_back();
      out.back().ParseFromString(bytes);
    }
    return out;
  }
  void ClearReceived();

  // Listens on host:port (0 = any free port); returns the bound port.
  zov::Result<int> Start(const std::string& host, int port);
  // Cancels delays and open streams, then stops the server. Idempotent.
  void Stop();
  int port() const;
  const std::string& service_path() const { return service_path_; }

  // Writes `code` and `message` (or `error_code`, `err_code`, `err_msg`) of a
  // reply through reflection; false when it has no code field.
  static bool SetRefusal(google::protobuf::Message& reply, int code, const std::string& text);

  struct Impl;

 private:
  std::optional<Refusal> CheckOwnership(const google::protobuf::Message& request,
                                        const CallInfo& info) const {
    if (!guard_) return std::nullopt;
    return guard_(request, info);
  }

  OwnershipGuard guard_;
  std::string service_path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox

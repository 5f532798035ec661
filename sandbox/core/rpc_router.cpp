#include "sandbox/core/rpc_router.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "sandbox/core/tls_identity.h"
#include "zov/thread_handoff.h"

namespace sandbox {
namespace {

std::string ToBytes(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  std::string out;
  if (!buffer.Dump(&slices).ok()) return out;
  for (const auto& slice : slices) out.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
  return out;
}

grpc::ByteBuffer ToBuffer(const std::string& bytes) {
  grpc::Slice slice(bytes);
  return grpc::ByteBuffer(&slice, 1);
}

grpc::Status ToGrpc(const RpcStatus& status) {
  return grpc::Status(static_cast<grpc::StatusCode>(status.code), status.message);
}

}  // namespace

struct Route {
  RpcRouter::RawUnary unary;
  std::function<std::string(int, const std::string&)> make_refusal;
  StreamHandler stream;
  bool is_stream = false;
};

class StreamReactor;

struct RpcRouter::Impl final : public grpc::CallbackGenericService {
  explicit Impl(std::string prefix) : method_prefix(std::move(prefix)) {}

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override;

  // Takes one armed fault for the rpc, if any.
  bool TakeFault(const std::string& rpc, RpcFault* fault) {
    std::lock_guard lock(mu);
    auto it = faults.find(rpc);
    if (it == faults.end()) it = faults.find("*");  // armed for every method
    if (it == faults.end()) return false;
    *fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
    return true;
  }
  void Record(const std::string& rpc, const std::string& bytes) {
    std::lock_guard lock(mu);
    received[rpc].push_back(bytes);
  }
  // Waits up to delay_ms; returns early when the server stops.
  void Delay(int delay_ms) {
    std::unique_lock lock(mu);
    stop_cv.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping; });
  }
  const Route* FindRoute(const std::string& rpc) const {
    auto it = routes.find(rpc);
    return it == routes.end() ? nullptr : &it->second;
  }

  std::string method_prefix;            // "/pkg.Service/"
  std::map<std::string, Route> routes;  // fixed before Start
  mutable std::mutex mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::map<std::string, RpcFault> faults;
  std::map<std::string, std::vector<std::string>> received;
  std::map<StreamReactor*, std::weak_ptr<StreamReactor>> streams;
  // gRPC binds a generic service to the first server it is registered with for
  // good, so each start registers a fresh one that hands its calls here.
  std::unique_ptr<grpc::CallbackGenericService> front;
  std::unique_ptr<grpc::Server> server;
  int port = 0;
};

namespace {

class ForwardingService final : public grpc::CallbackGenericService {
 public:
  explicit ForwardingService(grpc::CallbackGenericService* target) : target_(target) {}
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override {
    zov::TakeOver(this);  // set up by Start before the server ran
    return target_->CreateReactor(ctx);
  }

 private:
  grpc::CallbackGenericService* target_;
};

}  // namespace

namespace {

// gRPC binds a reactor to its call on the thread that made it: it issues the
// Start calls of the constructor, reads the rest of what they left, and last
// publishes the stream with a release store to the reactor's private stream_.
// A first reaction that ran before that store saw the stream under gRPC's own
// mutex, which the sanitizer cannot see, so the bind's reads and store looked
// unordered with the free in OnDone. gRPC runs OnDone only after the bind
// returned; acquiring that store first (a no-op in effect) shows the order.
using BoundStream = std::atomic<grpc::ServerCallbackReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>*>
    grpc::ServerGenericBidiReactor::*;
BoundStream BoundStreamMember();
// An explicit instantiation may name a private member: the one way to the
// field that leaves gRPC's header as it is.
template <BoundStream member>
struct BoundStreamAccess {
  friend BoundStream BoundStreamMember() { return member; }
};
template struct BoundStreamAccess<&grpc::ServerGenericBidiReactor::stream_>;

void TakeOverBind(grpc::ServerGenericBidiReactor* reactor) {
  static_cast<void>((reactor->*BoundStreamMember()).load(std::memory_order_acquire));
}

// Answers a path the service does not know, as a real server would.
class UnimplementedReactor final : public grpc::ServerGenericBidiReactor {
 public:
  UnimplementedReactor() {
    zov::HandOff(this);
    Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, ""));
  }
  void OnDone() override {
    zov::TakeOver(this);
    TakeOverBind(this);
    delete this;
  }
};

class UnaryReactor final : public grpc::ServerGenericBidiReactor {
 public:
  UnaryReactor(RpcRouter::Impl* impl, const Route* route, CallInfo info)
      : impl_(impl), route_(route), info_(std::move(info)) {
    zov::HandOff(this);
    StartRead(&request_);
  }
  void OnReadDone(bool ok) override {
    zov::TakeOver(this);
    // gRPC runs OnDone only after this returns, on whichever thread.
    const zov::HandOffOnReturn done(this);
    if (!ok) {
      zov::HandOff(this);
      Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    std::string bytes = ToBytes(request_);
    impl_->Record(info_.rpc, bytes);
    RpcFault fault;
    if (impl_->TakeFault(info_.rpc, &fault)) {
      if (fault.delay_ms > 0) impl_->Delay(fault.delay_ms);
      if (fault.status_code != 0) {
        zov::HandOff(this);
        Finish(grpc::Status(static_cast<grpc::StatusCode>(fault.status_code), fault.status_message));
        return;
      }
      if (fault.reply_code != 0) {
        std::string refusal =
            route_->make_refusal ? route_->make_refusal(fault.reply_code, fault.reply_message) : "";
        if (refusal.empty()) {
          zov::HandOff(this);
          Finish(grpc::Status(grpc::StatusCode::UNKNOWN, fault.reply_message));
        } else {
          Reply(refusal);
        }
        return;
      }
    }
    std::string out;
    RpcStatus status;
    // A test may wrap the handler while calls run: take it as it stands now.
    RpcRouter::RawUnary unary;
    {
      std::lock_guard lock(impl_->mu);
      unary = route_->unary;
    }
    try {
      status = unary(bytes, &out, info_);
    } catch (const std::exception& e) {
      status = RpcStatus{13, std::string("sandbox handler failed: ") + e.what()};
    }
    if (!status.ok()) {
      zov::HandOff(this);
      Finish(ToGrpc(status));
      return;
    }
    Reply(out);
  }
  void OnDone() override {
    zov::TakeOver(this);
    TakeOverBind(this);
    zov::HandOff(impl_);
    delete this;
  }

 private:
  void Reply(const std::string& bytes) {
    reply_ = ToBuffer(bytes);
    zov::HandOff(this);
    StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
  }

  RpcRouter::Impl* impl_;
  const Route* route_;
  CallInfo info_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer reply_;
};

}  // namespace

// One bidirectional stream. Writes are queued, one in flight at a time. gRPC
// may run a reaction inline inside a Start*/Finish call, so the lock is
// recursive and outside callers hold a strong reference while they call in.
class StreamReactor final : public grpc::ServerGenericBidiReactor,
                            public std::enable_shared_from_this<StreamReactor> {
 public:
  class Peer final : public StreamPeer {
   public:
    Peer(CallInfo info, std::weak_ptr<StreamReactor> reactor)
        : info_(std::move(info)), reactor_(std::move(reactor)) {}
    bool Write(std::string bytes) override {
      auto reactor = reactor_.lock();
      return reactor && reactor->QueueWrite(std::move(bytes));
    }
    void Finish(RpcStatus status) override {
      if (auto reactor = reactor_.lock()) reactor->FinishOnce(ToGrpc(status));
    }
    const CallInfo& info() const override { return info_; }

   private:
    CallInfo info_;
    std::weak_ptr<StreamReactor> reactor_;
  };

  static StreamReactor* Create(RpcRouter::Impl* impl, const Route* route, CallInfo info) {
    // The last holder may be a thread that wrote or finished (Stop) after gRPC
    // ended the stream: it takes over what OnDone handed off before it frees.
    auto reactor = std::shared_ptr<StreamReactor>(new StreamReactor(impl, route), [](StreamReactor* done) {
      zov::TakeOver(done);
      delete done;
    });
    reactor->self_ = reactor;
    reactor->peer_ = std::make_shared<Peer>(std::move(info), reactor);
    {
      std::lock_guard lock(impl->mu);
      impl->streams[reactor.get()] = reactor;
    }
    if (route->stream.on_open) route->stream.on_open(reactor->peer_);
    zov::HandOff(reactor.get());
    reactor->StartRead(&reactor->incoming_);
    return reactor.get();
  }

  void OnReadDone(bool ok) override {
    zov::TakeOver(this);
    const zov::HandOffOnReturn done(this);
    if (!ok) {  // the client closed its side
      FinishOnce(grpc::Status::OK);
      return;
    }
    std::string bytes = ToBytes(incoming_);
    impl_->Record(peer_->info().rpc, bytes);
    if (route_->stream.on_message) route_->stream.on_message(peer_, bytes);
    {
      // No further operation may follow Finish; a handler may have ended the stream.
      std::lock_guard lock(mu_);
      if (finish_requested_) return;
    }
    zov::HandOff(this);
    StartRead(&incoming_);
  }

  void OnWriteDone(bool ok) override {
    zov::TakeOver(this);
    const zov::HandOffOnReturn done(this);
    std::lock_guard lock(mu_);
    writing_ = false;
    if (!queue_.empty()) queue_.pop_front();
    if (!ok) {
      queue_.clear();
      FinishLocked(grpc::Status::OK);
      return;
    }
    PumpLocked();
  }

  void OnCancel() override {
    zov::TakeOver(this);
    const zov::HandOffOnReturn done(this);
    FinishOnce(grpc::Status::CANCELLED);
  }

  void OnDone() override {
    zov::TakeOver(this);
    TakeOverBind(this);
    std::shared_ptr<StreamReactor> keep = std::move(self_);
    {
      std::lock_guard lock(impl_->mu);
      impl_->streams.erase(this);
    }
    if (route_->stream.on_close) route_->stream.on_close(peer_);
    zov::HandOff(impl_);
    zov::HandOff(this);  // before `keep` lets go, maybe not of the last reference
  }

  bool QueueWrite(std::string bytes) {
    std::lock_guard lock(mu_);
    if (finish_requested_) return false;
    queue_.push_back(ToBuffer(bytes));
    PumpLocked();
    return true;
  }

  void FinishOnce(const grpc::Status& status) {
    std::lock_guard lock(mu_);
    FinishLocked(status);
  }

 private:
  StreamReactor(RpcRouter::Impl* impl, const Route* route) : impl_(impl), route_(route) {}

  void FinishLocked(const grpc::Status& status) {
    if (finish_requested_) return;
    finish_requested_ = true;
    final_status_ = status;
    PumpLocked();
  }
  void PumpLocked() {
    if (writing_ || finished_) return;
    if (!queue_.empty()) {
      writing_ = true;
      zov::HandOff(this);
      StartWrite(&queue_.front());
      return;
    }
    if (finish_requested_) {
      finished_ = true;
      zov::HandOff(this);
      Finish(final_status_);
    }
  }

  RpcRouter::Impl* impl_;
  const Route* route_;
  std::shared_ptr<StreamReactor> self_;  // released in OnDone
  std::shared_ptr<Peer> peer_;
  grpc::ByteBuffer incoming_;
  std::recursive_mutex mu_;
  std::deque<grpc::ByteBuffer> queue_;
  bool writing_ = false;
  bool finish_requested_ = false;
  bool finished_ = false;
  grpc::Status final_status_;
};

grpc::ServerGenericBidiReactor* RpcRouter::Impl::CreateReactor(grpc::GenericCallbackServerContext* ctx) {
  const std::string& method = ctx->method();
  if (method.rfind(method_prefix, 0) != 0) return new UnimplementedReactor();
  std::string rpc = method.substr(method_prefix.size());
  const Route* route = FindRoute(rpc);
  if (route == nullptr) return new UnimplementedReactor();
  CallInfo info{ctx->peer(), rpc, {}, {}, {}};
  const auto& metadata = ctx->client_metadata();
  const auto read = [&metadata](const char* key, std::string& out) {
    if (auto it = metadata.find(key); it != metadata.end()) out.assign(it->second.data(), it->second.size());
  };
  read(kSessionTokenMetadata, info.session_token);
  read(kApiKeyMetadata, info.api_key);
  read(kOperatorKeyMetadata, info.operator_key);
  if (route->is_stream) return StreamReactor::Create(this, route, std::move(info));
  return new UnaryReactor(this, route, std::move(info));
}

RpcRouter::RpcRouter(std::string service_path)
    : service_path_(std::move(service_path)), impl_(std::make_unique<Impl>("/" + service_path_ + "/")) {}

RpcRouter::~RpcRouter() {
  Stop();
}

void RpcRouter::AddUnary(const std::string& rpc, RawUnary handler,
                         std::function<std::string(int, const std::string&)> make_refusal) {
  Route route;
  route.unary = std::move(handler);
  route.make_refusal = std::move(make_refusal);
  impl_->routes[rpc] = std::move(route);
}

void RpcRouter::AddStream(const std::string& rpc, StreamHandler handler) {
  Route route;
  route.stream = std::move(handler);
  route.is_stream = true;
  impl_->routes[rpc] = std::move(route);
}

void RpcRouter::InjectFault(const std::string& rpc, RpcFault fault) {
  std::lock_guard lock(impl_->mu);
  impl_->faults[rpc] = std::move(fault);
}

void RpcRouter::WrapUnary(const std::string& rpc, UnaryWrapper wrapper) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->routes.find(rpc);
  if (it == impl_->routes.end() || !it->second.unary) return;
  it->second.unary = [inner = it->second.unary, wrapper = std::move(wrapper)](
                         const std::string& request, std::string* reply, const CallInfo& info) {
    return wrapper(inner, request, reply, info);
  };
}

void RpcRouter::ClearFaults() {
  std::lock_guard lock(impl_->mu);
  impl_->faults.clear();
}

std::vector<std::string> RpcRouter::Received(const std::string& rpc) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->received.find(rpc);
  return it == impl_->received.end() ? std::vector<std::string>{} : it->second;
}

void RpcRouter::ClearReceived() {
  std::lock_guard lock(impl_->mu);
  impl_->received.clear();
}

zov::Result<int> RpcRouter::Start(const std::string& host, int port) {
  if (impl_->server) return impl_->port;
  grpc::ServerBuilder builder;
  int bound = 0;
  std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
  if (const TlsIdentity* tls = ServingTls()) {
    grpc::SslServerCredentialsOptions options;
    options.pem_key_cert_pairs.push_back({tls->key_pem, tls->cert_pem});
    credentials = grpc::SslServerCredentials(options);
  }
  builder.AddListeningPort(host + ":" + std::to_string(port), credentials, &bound);
  // Backtests fetch whole days of ticks in one reply.
  builder.SetMaxSendMessageSize(512 * 1024 * 1024);
  builder.SetMaxReceiveMessageSize(64 * 1024 * 1024);
  impl_->front = std::make_unique<ForwardingService>(impl_.get());
  builder.RegisterCallbackGenericService(impl_->front.get());
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = false;
  }
  zov::HandOff(impl_->front.get());
  impl_->server = builder.BuildAndStart();
  if (!impl_->server || bound == 0) {
    impl_->server.reset();
    return zov::Result<int>::Fail(
        -1, "cannot listen on " + host + ":" + std::to_string(port) + " for " + service_path_);
  }
  impl_->port = bound;
  return bound;
}

void RpcRouter::Stop() {
  if (!impl_->server) return;
  std::vector<std::weak_ptr<StreamReactor>> open;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    for (auto& [ptr, weak] : impl_->streams) open.push_back(weak);
  }
  // Outside the lock: finishing may run OnDone inline, which takes it.
  for (auto& weak : open) {
    if (auto stream = weak.lock())
      stream->FinishOnce(grpc::Status(grpc::StatusCode::UNAVAILABLE, "server stopping"));
  }
  impl_->stop_cv.notify_all();
  impl_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
  impl_->server->Wait();
  zov::TakeOver(impl_.get());  // every call's reactor is done with it
  impl_->server.reset();
  impl_->port = 0;
}

int RpcRouter::port() const {
  return impl_->port;
}

bool RpcRouter::SetRefusal(google::protobuf::Message& reply, int code, const std::string& text) {
  const auto* descriptor = reply.GetDescriptor();
  const auto* reflection = reply.GetReflection();
  const google::protobuf::FieldDescriptor* code_field = nullptr;
  for (const char* name : {"code", "error_code", "err_code"}) {
    code_field = descriptor->FindFieldByName(name);
    if (code_field != nullptr && code_field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_INT32)
      break;
    code_field = nullptr;
  }
  if (code_field == nullptr) return false;
  reflection->SetInt32(&reply, code_field, code);
  for (const char* name : {"message", "err_msg"}) {
    const auto* text_field = descriptor->FindFieldByName(name);
    if (text_field != nullptr &&
        text_field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING &&
        !text_field->is_repeated()) {
      reflection->SetString(&reply, text_field, text);
      break;
    }
  }
  return true;
}

}  // namespace sandbox

#include "fake_strategy_center.h"

#include <grpcpp/grpcpp.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "strategy_center.grpc.pb.h"

namespace quorvel::gateway::testing {

namespace {
using ServerStream = grpc::ServerReaderWriter<strategy_center::PushMessage, strategy_center::PushMessage>;
}

struct FakeStrategyCenter::Impl final : strategy_center::StrategyCenterService::Service {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<FakeStrategyCenter::Received> received;
  std::vector<strategy_center::ReportInvestorProcessExitedReq> reports;
  std::vector<std::string> keys;

  void NoteKey(const grpc::ServerContext& ctx) {
    auto it = ctx.client_metadata().find("x-api-key");
    keys.push_back(it == ctx.client_metadata().end() ? std::string()
                                                     : std::string(it->second.data(), it->second.size()));
  }
  int streams = 0;
  ServerStream* open_stream = nullptr;
  grpc::ServerContext* open_context = nullptr;
  std::mutex write_mutex;
  int32_t report_code = 0;
  std::chrono::milliseconds report_hold{0};
  bool stopping = false;
  std::optional<strategy_center::TradeInvestor> trade_investor;
  int refusals = 0;
  int queries = 0;

  std::unique_ptr<grpc::Server> server;
  int port = 0;

  grpc::Status PushStream(grpc::ServerContext* ctx, ServerStream* stream) override {
    int number;
    {
      std::lock_guard<std::mutex> lock(mutex);
      number = ++streams;
      open_stream = stream;
      open_context = ctx;
      changed.notify_all();
    }
    strategy_center::PushMessage msg;
    while (stream->Read(&msg)) {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back({number, msg});
      changed.notify_all();
    }
    std::lock_guard<std::mutex> write_lock(write_mutex);
    std::lock_guard<std::mutex> lock(mutex);
    if (open_stream == stream) {
      open_stream = nullptr;
      open_context = nullptr;
    }
    return grpc::Status::OK;
  }

  grpc::Status QueryTradeInvestor(grpc::ServerContext* ctx, const strategy_center::QueryTradeInvestorReq*,
                                  strategy_center::QueryTradeInvestorRsp* reply) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++queries;
    NoteKey(*ctx);
    if (!trade_investor) return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "no investor");
    if (refusals > 0) {
      --refusals;
      return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not authenticated yet");
    }
    *reply->mutable_trade_investor() = *trade_investor;
    return grpc::Status::OK;
  }

  grpc::Status ReportInvestorProcessExited(grpc::ServerContext* ctx,
                                           const strategy_center::ReportInvestorProcessExitedReq* request,
                                           strategy_center::ReportInvestorProcessExitedRsp* reply) override {
    std::unique_lock<std::mutex> lock(mutex);
    reports.push_back(*request);
    NoteKey(*ctx);
    changed.notify_all();
    // Held until the caller's deadline cancels the call (polled: no sleep past it).
    const auto until = std::chrono::steady_clock::now() + report_hold;
    while (std::chrono::steady_clock::now() < until && !ctx->IsCancelled() && !stopping) {
      changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    reply->set_code(report_code);
    if (report_code != 0) reply->set_message("refused");
    reply->set_status_updated(report_code == 0);
    return grpc::Status::OK;
  }
};

FakeStrategyCenter::FakeStrategyCenter() : impl_(std::make_unique<Impl>()) {
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &impl_->port);
  builder.RegisterService(impl_.get());
  impl_->server = builder.BuildAndStart();
}

FakeStrategyCenter::~FakeStrategyCenter() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->changed.notify_all();
  }
  impl_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
  impl_->server->Wait();
}

std::string FakeStrategyCenter::Address() const {
  return "127.0.0.1:" + std::to_string(impl_->port);
}

std::vector<FakeStrategyCenter::Received> FakeStrategyCenter::AllReceived() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

bool FakeStrategyCenter::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

bool FakeStrategyCenter::WaitForStreams(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->streams >= count; });
}

int FakeStrategyCenter::Streams() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->streams;
}

bool FakeStrategyCenter::Push(const strategy_center::PushMessage& message) {
  std::lock_guard<std::mutex> write_lock(impl_->write_mutex);
  ServerStream* stream;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    stream = impl_->open_stream;
  }
  return stream && stream->Write(message);
}

void FakeStrategyCenter::BreakStream() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->open_context) impl_->open_context->TryCancel();
}

std::vector<strategy_center::ReportInvestorProcessExitedReq> FakeStrategyCenter::Reports() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->reports;
}

std::vector<std::string> FakeStrategyCenter::CarriedKeys() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->keys;
}

void FakeStrategyCenter::SetReportReply(int32_t code, std::chrono::milliseconds hold) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->report_code = code;
  impl_->report_hold = hold;
}

void FakeStrategyCenter::SetTradeInvestor(const strategy_center::TradeInvestor& investor, int refusals) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->trade_investor = investor;
  impl_->refusals = refusals;
}

int FakeStrategyCenter::TradeInvestorQueries() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->queries;
}

}  // namespace quorvel::gateway::testing

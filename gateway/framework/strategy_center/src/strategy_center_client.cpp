#include "quorvel/gateway/strategy_center_client.h"

#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "quorvel/gateway/service_links.h"
#include "strategy_center.grpc.pb.h"

namespace quorvel::gateway {

namespace {

using Stub = strategy_center::StrategyCenterService::Stub;
using Stream = grpc::ClientReaderWriter<strategy_center::PushMessage, strategy_center::PushMessage>;
using Clock = std::chrono::steady_clock;

// Slice of the readiness wait, so Finish never waits long for the session.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// The investor's api key on a unary call: the centre takes a gateway's word
// from what each call carries, never from the connection it came on.
constexpr const char* kApiKeyMetadata = "x-api-key";

// Lines kept for a stream not yet open; a gateway that cannot log in says so
// a few times at most before it is stopped.
constexpr size_t kMaxPendingLogs = 16;

struct InvestorAuth {
  int32_t investor_id = 0;
  std::string api_key;
};

struct PendingLog {
  int level = 0;
  std::string text;
};

}  // namespace

struct CStrategyCenterClient::Impl {
  StrategyCenterTiming timing;

  // Lock order: write_mutex, then mutex. Nothing blocks while `mutex` is held.
  std::mutex write_mutex;  // one writer on the stream at a time
  mutable std::mutex mutex;
  std::condition_variable wake;  // ends back-off waits at Finish
  bool finishing = true;
  std::string program_name;
  StoppingAction stopping_action = StoppingAction::kNotifyAndKeepReading;
  std::shared_ptr<grpc::Channel> channel;
  std::shared_ptr<Stub> stub;
  std::shared_ptr<grpc::ClientContext> context;  // of the open stream
  std::shared_ptr<Stream> stream;
  std::optional<InvestorAuth> auth;
  std::deque<PendingLog> pending_logs;  // for the announced investor, not yet written
  std::thread session;

  std::atomic<int> stops{0};
  std::atomic<int> opened{0};

  // Puts the announced investor's key on a call about that investor.
  void AddKey(grpc::ClientContext& ctx, int32_t investor_id) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (auth && auth->investor_id == investor_id && !auth->api_key.empty())
      ctx.AddMetadata(kApiKeyMetadata, auth->api_key);
  }

  bool Finishing() const {
    std::lock_guard<std::mutex> lock(mutex);
    return finishing;
  }

  // Sleeps for the back-off delay unless Finish comes first; doubles it.
  bool Backoff(std::chrono::milliseconds& delay) {
    std::unique_lock<std::mutex> lock(mutex);
    const bool finished = wake.wait_for(lock, delay, [this] { return finishing; });
    delay = std::min(timing.reopen_max, delay * 2);
    return !finished;
  }

  bool WaitReady(const std::shared_ptr<grpc::Channel>& ch) {
    const auto deadline = Clock::now() + timing.ready_timeout;
    grpc_connectivity_state state = ch->GetState(true);
    while (state != GRPC_CHANNEL_READY) {
      if (Finishing() || Clock::now() >= deadline) return false;
      const auto slice = std::min<Clock::duration>(deadline - Clock::now(), kWaitSlice);
      ch->WaitForStateChange(state, std::chrono::system_clock::now() + slice);
      state = ch->GetState(true);
    }
    return true;
  }

  // Writes the investor announcement; the caller holds write_mutex.
  static void WriteAuth(Stream& s, const InvestorAuth& a) {
    strategy_center::PushMessage msg;
    msg.mutable_investor_auth()->set_investor_id(a.investor_id);
    msg.mutable_investor_auth()->set_apikey(a.api_key);
    if (s.Write(msg)) {
      spdlog::info("投资人验证推送成功");
    } else {
      spdlog::error("投资人验证推送失败");
    }
  }

  // Writes the kept log lines after the announcement; the caller holds
  // write_mutex. A line that fails to go stays for the next stream.
  void WritePendingLogs(Stream& s, int32_t investor_id) {
    while (true) {
      PendingLog line;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (pending_logs.empty()) return;
        line = pending_logs.front();
      }
      strategy_center::PushMessage msg;
      msg.mutable_investor_log()->set_investor_id(investor_id);
      auto* added = msg.mutable_investor_log()->add_logs();
      added->set_level(line.level);
      added->set_log(line.text);
      if (!s.Write(msg)) {
        spdlog::debug("投资人日志推送失败，连接后重发");
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!pending_logs.empty()) pending_logs.pop_front();
    }
  }

  // False when the session is to end (SP gateways after a STOPPING).
  bool Handle(const strategy_center::PushMessage& msg, const std::shared_ptr<std::condition_variable>& cv) {
    if (!msg.has_action_status()) return true;
    const int status = msg.action_status().status();
    spdlog::info("接收到: action_status通知 {}", status);
    if (status != strategy_center::STOPPING) return true;
    std::string name;
    StoppingAction action;
    {
      std::lock_guard<std::mutex> lock(mutex);
      name = program_name;
      action = stopping_action;
    }
    if (action == StoppingAction::kLogOnly) return true;
    spdlog::warn("[策略中心] PushStream 收到 STOPPING，通知 {} 退出", name);
    ++stops;
    if (cv) {
      cv->notify_all();
    } else {
      spdlog::error("[策略中心] STOPPING 但 shutdown_cv 未注册，主线程无法退出");
    }
    return action != StoppingAction::kNotifyAndEndStream;
  }

  void Session(std::string address, std::shared_ptr<grpc::Channel> ch,
               std::shared_ptr<std::condition_variable> cv) {
    auto delay = timing.reopen_initial;
    while (!Finishing()) {
      if (!WaitReady(ch)) {
        if (Finishing()) break;
        spdlog::error("策略管理中心 gRPC 连接失败或超时: {}", address);
        if (!Backoff(delay)) break;
        continue;
      }
      // The context outlives the stream made on it (declared first).
      auto ctx = std::make_shared<grpc::ClientContext>();
      std::shared_ptr<Stub> st;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (finishing) break;
        if (!stub) stub = strategy_center::StrategyCenterService::NewStub(ch);
        st = stub;
        context = ctx;
      }
      std::shared_ptr<Stream> s(st->PushStream(ctx.get()));
      if (!s) {
        spdlog::error("StrategyCenterClient::PushStream 失败");
        if (!Backoff(delay)) break;
        continue;
      }
      ++opened;
      {
        std::lock_guard<std::mutex> write_lock(write_mutex);
        std::optional<InvestorAuth> a;
        {
          std::lock_guard<std::mutex> lock(mutex);
          stream = s;
          a = auth;
        }
        // The announcement goes first on every stream.
        if (a) {
          WriteAuth(*s, *a);
          WritePendingLogs(*s, a->investor_id);
        }
      }
      spdlog::info("开始流推送等待。");
      strategy_center::PushMessage msg;
      bool keep_session = true;
      while (keep_session && s->Read(&msg)) {
        delay = timing.reopen_initial;  // a stream that delivers counts as healthy
        keep_session = Handle(msg, cv);
      }
      if (!keep_session) ctx->TryCancel();  // Finish below then returns at once
      spdlog::info("退出流推送等待。");
      {
        std::lock_guard<std::mutex> write_lock(write_mutex);
        std::lock_guard<std::mutex> lock(mutex);
        stream.reset();
        context.reset();
      }
      const grpc::Status status = s->Finish();
      if (!status.ok()) spdlog::debug("StrategyCenterClient stream Finish: {}", status.error_message());
      if (!keep_session || !Backoff(delay)) break;
    }
  }
};

std::shared_ptr<CStrategyCenterClient> CStrategyCenterClient::Instance() {
  static std::mutex instance_mutex;
  static std::shared_ptr<CStrategyCenterClient> instance;
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (!instance) instance = std::make_shared<CStrategyCenterClient>();
  return instance;
}

CStrategyCenterClient::CStrategyCenterClient(StrategyCenterTiming timing, std::string program_name)
    : impl_(std::make_unique<Impl>()) {
  impl_->timing = timing;
  impl_->program_name = std::move(program_name);
}

CStrategyCenterClient::~CStrategyCenterClient() {
  Finish();
}

void CStrategyCenterClient::Start(const std::string& address,
                                  std::shared_ptr<std::condition_variable> shutdown_cv) {
  Finish();
  spdlog::info("StrategyCenterClient::Start 开始: {}", address);
  auto ch = CreateServiceChannel(address);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->finishing = false;
    impl_->channel = ch;
  }
  impl_->session = std::thread(
      [impl = impl_.get(), address, ch, cv = std::move(shutdown_cv)] { impl->Session(address, ch, cv); });
}

void CStrategyCenterClient::PushInvestorAuth(int32_t investor_id, const std::string& api_key) {
  std::lock_guard<std::mutex> write_lock(impl_->write_mutex);
  std::shared_ptr<Stream> s;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->auth = InvestorAuth{investor_id, api_key};
    s = impl_->stream;
  }
  if (!s) {
    spdlog::info("PushInvestorAuth: stream 未就绪，连接后发送");
    return;
  }
  Impl::WriteAuth(*s, InvestorAuth{investor_id, api_key});
  impl_->WritePendingLogs(*s, investor_id);
}

void CStrategyCenterClient::PushInvestorLog(int level, const std::string& text) {
  std::lock_guard<std::mutex> write_lock(impl_->write_mutex);
  std::shared_ptr<Stream> s;
  int32_t investor_id = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->pending_logs.size() >= kMaxPendingLogs) impl_->pending_logs.pop_front();
    impl_->pending_logs.push_back(PendingLog{level, text});
    if (impl_->auth) investor_id = impl_->auth->investor_id;
    s = impl_->stream;
  }
  if (s && investor_id > 0) impl_->WritePendingLogs(*s, investor_id);
}

void CStrategyCenterClient::DropPendingLogs() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->pending_logs.clear();
}

void CStrategyCenterClient::ReportLoginFailure(const std::string& line) {
  spdlog::error("{}", line);
  Instance()->PushInvestorLog(3, line);
}

bool CStrategyCenterClient::ReportInvestorProcessExited(int32_t investor_id, uint32_t process_id,
                                                        const std::string& reporter_host,
                                                        const std::string& gateway,
                                                        const std::string& address) {
  if (investor_id < 1) return false;
  std::shared_ptr<Stub> stub;
  if (!address.empty()) {
    stub = strategy_center::StrategyCenterService::NewStub(CreateServiceChannel(address));
  } else {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    stub = impl_->stub;
  }
  if (!stub) {
    spdlog::warn("策略管理中心未连接，无法上报投资人进程退出: investor_id={}", investor_id);
    return false;
  }
  strategy_center::ReportInvestorProcessExitedReq request;
  request.set_investor_id(investor_id);
  request.set_process_id(process_id);
  request.set_reporter_host(reporter_host);
  request.set_gateway(gateway);
  strategy_center::ReportInvestorProcessExitedRsp reply;
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + impl_->timing.report_deadline);
  impl_->AddKey(ctx, investor_id);
  const grpc::Status status = stub->ReportInvestorProcessExited(&ctx, request, &reply);
  if (!status.ok()) {
    spdlog::error("上报投资人进程退出失败: investor_id={}, gateway={}, pid={}, grpc={}", investor_id, gateway,
                  process_id, status.error_message());
    return false;
  }
  if (reply.code() != 0) {
    spdlog::error("上报投资人进程退出被拒绝: investor_id={}, message={}", investor_id, reply.message());
    return false;
  }
  spdlog::info("已上报投资人进程退出: investor_id={}, gateway={}, pid={}, updated={}", investor_id, gateway,
               process_id, reply.status_updated());
  return true;
}

void CStrategyCenterClient::Report(int level, const std::string& text) {
  if (level >= 3) {
    spdlog::error("[投资人] {}", text);
  } else if (level == 2) {
    spdlog::warn("[投资人] {}", text);
  } else {
    spdlog::info("[投资人] {}", text);
  }
}

bool CStrategyCenterClient::QueryTradeInvestor(int32_t investor_id, TradeInvestorCredentials& out,
                                               std::chrono::milliseconds deadline, std::string* error) {
  const auto give_up = std::chrono::system_clock::now() + deadline;
  std::string last_error = "strategy centre not started";
  while (true) {
    std::shared_ptr<grpc::Channel> ch;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      if (impl_->finishing) break;
      ch = impl_->channel;
    }
    if (!ch) break;
    auto stub = strategy_center::StrategyCenterService::NewStub(ch);
    strategy_center::QueryTradeInvestorReq request;
    request.set_investor_id(investor_id);
    strategy_center::QueryTradeInvestorRsp reply;
    grpc::ClientContext ctx;
    ctx.set_deadline(give_up);
    impl_->AddKey(ctx, investor_id);
    const grpc::Status status = stub->QueryTradeInvestor(&ctx, request, &reply);
    if (status.ok()) {
      const auto& investor = reply.trade_investor();
      if (investor.trade_account().empty()) {
        spdlog::warn("QueryTradeInvestor 返回空交易账号: investor_id={} gateway={}", investor_id,
                     investor.gateway());
        last_error = "empty trade account";
        break;
      }
      out = {investor.broker_id(),     investor.app_id(),         investor.auth_code(),
             investor.trade_account(), investor.trade_password(), investor.gateway()};
      return true;
    }
    last_error = status.error_message();
    // Refused until the stream's announcement is through; anything else is final.
    const bool retry = status.error_code() == grpc::StatusCode::PERMISSION_DENIED ||
                       status.error_code() == grpc::StatusCode::UNAVAILABLE;
    if (!retry || std::chrono::system_clock::now() + std::chrono::milliseconds(100) >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  spdlog::error("QueryTradeInvestor gRPC 失败: investor_id={} error={}", investor_id, last_error);
  if (error) *error = last_error;
  return false;
}

void CStrategyCenterClient::Finish() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->finishing = true;
    // A blocked read returns at once.
    if (impl_->context) impl_->context->TryCancel();
  }
  impl_->wake.notify_all();
  try {
    if (impl_->session.joinable()) {
      if (impl_->session.get_id() == std::this_thread::get_id()) {
        impl_->session.detach();  // Finish from a handler on the session itself
      } else {
        impl_->session.join();
      }
    }
  } catch (const std::exception& e) {
    spdlog::warn("StrategyCenterClient stream Finish: {}", e.what());
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stream.reset();
  impl_->stub.reset();
  impl_->channel.reset();
  impl_->context.reset();
}

void CStrategyCenterClient::SetProgramName(std::string program_name) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->program_name = std::move(program_name);
}

void CStrategyCenterClient::SetStoppingAction(StoppingAction action) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stopping_action = action;
}

bool CStrategyCenterClient::IsStreamOpen() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->stream != nullptr;
}

int CStrategyCenterClient::StopNotifications() const {
  return impl_->stops.load();
}

int CStrategyCenterClient::StreamsOpened() const {
  return impl_->opened.load();
}

}  // namespace quorvel::gateway

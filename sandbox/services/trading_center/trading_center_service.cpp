/*
 * Serves strategy.StrategyService over gRPC by turning each call into an engine or state call and
 * its outcome into the reply. The constructor sets the guard that proves who is calling, registers
 * the handlers and opens the push stream; business refusals travel as a code and message in the
 * reply while the RPC status stays Ok. Start binds the port, hooks the engine's pushes and starts
 * the engine, and Stop undoes this. Frames run from the engine through OnEnginePush to the streams
 * entitled to the strategy. The service's own mu_ guards only the stream list.
 */
#include "sandbox/services/trading_center/trading_center_service.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>

#include "sandbox/core/session_guard.h"
#include "strategy.pb.h"

namespace sandbox {

TradingCenterService::TradingCenterService(std::shared_ptr<TradingEngine> engine, SandboxState* state,
                                           SandboxLog* log)
    : GrpcSandboxService("trading_center", "trading_center", "strategy.StrategyService"),
      engine_(std::move(engine)),
      state_(state),
      log_(log) {
  SenderProofs proofs;
  // A runner proves a strategy by its api key on every call (the request's
  // `apikey` or the "x-api-key" metadata); a StrategyAuth earlier on the same
  // connection proves nothing, as the port may be another program's by now.
  proofs.machine = [this](const CallInfo& call, const google::protobuf::Message& request,
                          const NamedObject& object) {
    return object.kind == OwnedKind::kStrategy && CallCarriesStrategyKey(*state_, call, request, object.id);
  };
  router_.SetOwnershipGuard(SessionOwnershipGuard(*state_, TradingCentreGuardTable(), std::move(proofs)));
  router_.Unary<strategy::CreateStrategyReq, strategy::CreateStrategyRsp>(
      "CreateStrategy", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (!state_->FindUser(req.user_id())) {
          rsp.set_code(1404);
          rsp.set_message("用户不存在");
          return RpcStatus::Ok();
        }
        StrategyRecord record;
        record.user_id = req.user_id();
        record.name = req.name();
        record.run_type = req.run_type();
        record.market_type = req.market_type();
        record.start_dt = req.start_dt();
        record.end_dt = req.end_dt();
        record.freq_type = std::to_string(req.freq_type());
        record.init_cash = req.init_cash();
        // The state hands back the stored record, and the reply takes the strategy id and api key
        // from it; the request has neither.
        record = state_->CreateStrategy(record);
        rsp.set_user_id(record.user_id);
        rsp.set_strategy_id(record.strategy_id);
        rsp.set_apikey(record.apikey);
        log_->Info("trading centre created strategy " + std::to_string(record.strategy_id) + " for user " +
                   std::to_string(record.user_id));
        return RpcStatus::Ok();
      });

  router_.Unary<strategy::StrategyAuthReq, strategy::StrategyAuthRsp>(
      "StrategyAuth", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (!engine_->Authorise(req.apikey(), &rsp)) {
          rsp.Clear();
          rsp.set_code(1401);
          rsp.set_message("策略认证失败");
        }
        return RpcStatus::Ok();
      });

  router_.Unary<strategy::CreateOrderReq, strategy::CreateOrderRsp>(
      "CreateOrder", [this](const auto& req, auto& rsp, const CallInfo&) {
        rsp = engine_->CreateOrder(req);
        return RpcStatus::Ok();
      });
  router_.Unary<strategy::CancelOrderReq, strategy::CancelOrderRsp>(
      "CancelOrder", [this](const auto& req, auto& rsp, const CallInfo& call) {
        if (req.strategy_id() == 0) {
          // A quick order is its investor's user's alone; another's reads as missing.
          auto investor = state_->FindInvestor(engine_->QuickOrderInvestor(req.order_id()));
          const int user_id = CallUser(*state_, call);
          // A caller with no user, an order without a known investor and another user's order all
          // get the same 1404, so the reply does not tell whether the id exists.
          if (user_id == 0 || !investor || investor->user_id != user_id) {
            rsp.set_strategy_id(0);
            rsp.set_order_id(req.order_id());
            rsp.set_code(1404);
            rsp.set_message("订单不存在");
            return RpcStatus::Ok();
          }
        }
        rsp = engine_->CancelOrder(req);
        return RpcStatus::Ok();
      });
  router_.Unary<strategy::SubmitQuickOrderReq, strategy::SubmitQuickOrderRsp>(
      "SubmitQuickOrder", [this](const auto& req, auto& rsp, const CallInfo&) {
        rsp = engine_->SubmitQuickOrder(req);
        return RpcStatus::Ok();
      });
  router_.Unary<strategy::GetQuickOrdersReq, strategy::GetQuickOrdersRsp>(
      "GetQuickOrders", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (!state_->FindInvestor(req.investor_id())) {
          rsp.set_code(1404);
          rsp.set_message("交易托管账号不存在");
          return RpcStatus::Ok();
        }
        rsp = engine_->QuickOrders(req.investor_id());
        return RpcStatus::Ok();
      });
  router_.Unary<strategy::QueryOpenHoldsReq, strategy::QueryOpenHoldsRsp>(
      "QueryOpenHolds", [this](const auto& req, auto& rsp, const CallInfo&) {
        rsp = engine_->OpenHolds(req);
        return RpcStatus::Ok();
      });
  router_.Unary<strategy::SyncAccountPositionReq, strategy::SyncAccountPositionRsp>(
      "SyncAccountPosition", [this](const auto& req, auto& rsp, const CallInfo&) {
        rsp = engine_->SyncAccountPosition(req);
        return RpcStatus::Ok();
      });
  router_.Unary<strategy::RequestInvestorSyncAccountReq, strategy::RequestInvestorSyncAccountRsp>(
      "RequestInvestorSyncAccount", [this](const auto& req, auto& rsp, const CallInfo&) {
        rsp = engine_->RequestInvestorSync(req);
        return RpcStatus::Ok();
      });

  // A stream hears the strategies its opening proves: by the key it carries,
  // or those of the user whose session token it carries, while that lives.
  StreamHandler push;
  push.on_open = [this](const std::shared_ptr<StreamPeer>& peer) {
    // A stream may open while OnEnginePush walks the list, hence the lock. The list holds weak
    // pointers, so being listed does not keep a peer alive.
    std::lock_guard lock(mu_);
    streams_.push_back(peer);
  };
  // Clients have nothing to tell the centre on this stream; what they send is dropped.
  push.on_message = [](const std::shared_ptr<StreamPeer>&, const std::string&) {};
  router_.AddStream("PushStream", std::move(push));
}

TradingCenterService::~TradingCenterService() {
  Stop();
}

// Binding comes first: if it fails, no sink is hooked and the engine is not started. A token of 0
// means no sink is registered, so a repeated Start does not hook a second one and send each frame
// twice.
zov::Result<int> TradingCenterService::Start(const std::string& host, int port) {
  auto bound = GrpcSandboxService::Start(host, port);
  if (!bound) return bound;
  if (sink_token_ == 0) {
    sink_token_ = engine_->AddPushSink(
        [this](int strategy_id, const std::string& frame) { OnEnginePush(strategy_id, frame); });
  }
  engine_->Start();
  return bound;
}

// The order matters. Stopping the engine first releases the RequestInvestorSyncAccount calls that
// wait for a gateway, before the server itself is stopped. Removing the sink then takes the
// engine's lock, after which no frame reaches this object. A second call, such as the
// destructor's, finds the token at 0 and skips the removal.
void TradingCenterService::Stop() {
  engine_->Stop();
  if (sink_token_ != 0) {
    engine_->RemovePushSink(sink_token_);
    sink_token_ = 0;
  }
  GrpcSandboxService::Stop();
  std::lock_guard lock(mu_);
  streams_.clear();
}

// Runs inside the engine's publishing with the engine's lock held, so it must not call an engine
// method that takes that lock.
void TradingCenterService::OnEnginePush(int strategy_id, const std::string& frame) {
  std::vector<std::shared_ptr<StreamPeer>> targets;
  {
    std::lock_guard lock(mu_);
    streams_.erase(
        std::remove_if(streams_.begin(), streams_.end(), [](const auto& weak) { return weak.expired(); }),
        streams_.end());
    for (const auto& weak : streams_) {
      if (auto peer = weak.lock()) targets.push_back(peer);
    }
  }
  auto strategy = state_->FindStrategy(strategy_id);
  // The right to hear is checked anew for each frame. With strategy 5001 owned by user 7, a stream
  // opened with 5001's key stays a target and so does one whose session is user 7's; a stream of
  // user 8, or of no user, is dropped from this frame but stays listed.
  std::erase_if(targets, [&](const std::shared_ptr<StreamPeer>& peer) {
    const CallInfo& opened = peer->info();
    if (StrategyKeyMatches(*state_, strategy_id, opened.api_key)) return false;
    const int user_id = CallUser(*state_, opened);
    return !strategy || user_id == 0 || strategy->user_id != user_id;
  });
  // Written after mu_ is released, so a slow stream does not keep new ones from being listed.
  for (auto& peer : targets) peer->Write(frame);
}

}  // namespace sandbox

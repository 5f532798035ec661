#include "quorvel/gateway/router_core/redis_bridge.h"

#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

#include "quorvel/gateway/router_core/trade_signal.h"

namespace quorvel::gateway::router_core {
namespace {

struct ReplyDeleter {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyDeleter>;

ReplyPtr Command(redisContext* context, const char* format, const std::string& a) {
  return ReplyPtr(static_cast<redisReply*>(redisCommand(context, format, a.data(), a.size())));
}

ReplyPtr Command(redisContext* context, const char* format, const std::string& a, const std::string& b) {
  return ReplyPtr(static_cast<redisReply*>(redisCommand(context, format, a.data(), a.size(), b.data(), b.size())));
}

std::string ReplyError(redisContext* context, const ReplyPtr& reply) {
  if (!reply) return context->errstr[0] ? context->errstr : "no reply";
  if (reply->type == REDIS_REPLY_ERROR) return std::string(reply->str, reply->len);
  return {};
}

}  // namespace

void CRedisBridge::ContextDeleter::operator()(redisContext* context) const { redisFree(context); }

CRedisBridge::CRedisBridge(std::shared_ptr<CStrategyCenter> core) : core_(std::move(core)) {}

CRedisBridge::~CRedisBridge() = default;

zov::Status CRedisBridge::Init(const std::string& host, int port, const std::string& password,
                               const std::string& channel_in, const std::string& channel_out,
                               const std::string& channel_snapshot) {
  spdlog::info("CRedisBridge::Init 开始: {}:{}, channel_in={}", host, port, channel_in);
  channel_in_ = channel_in;
  channel_out_ = channel_out;
  channel_snapshot_ = channel_snapshot;
  const timeval timeout{2, 0};
  std::unique_ptr<redisContext, ContextDeleter> context(redisConnectWithTimeout(host.c_str(), port, timeout));
  if (!context || context->err) {
    const std::string reason = context ? context->errstr : "out of memory";
    spdlog::error("CRedisBridge::Init 连接失败: {}", reason);
    return zov::Status::Fail(1, "Redis 连接失败: " + reason);
  }
  if (!password.empty()) {
    ReplyPtr reply(static_cast<redisReply*>(redisCommand(context.get(), "AUTH %b", password.data(), password.size())));
    const std::string error = ReplyError(context.get(), reply);
    if (!error.empty()) {
      spdlog::error("CRedisBridge::Init 认证失败: {}", error);
      return zov::Status::Fail(2, "Redis 认证失败: " + error);
    }
  }
  {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
  }
  spdlog::info("CRedisBridge::Init 完成");
  return {};
}

void CRedisBridge::Start() {
  if (running_.exchange(true)) {
    spdlog::info("CRedisBridge 已在运行，Start 跳过");
  }
}

void CRedisBridge::Stop() { running_ = false; }

void CRedisBridge::PublishOrder(const std::string& signal) {
  std::lock_guard lock(mutex_);
  if (!context_ || !running_) return;
  ReplyPtr reply = Command(context_.get(), "PUBLISH %b %b", channel_in_, signal);
  const std::string error = ReplyError(context_.get(), reply);
  if (!error.empty()) {
    spdlog::error("发布订单到Redis失败: {}", error);
    return;
  }
  spdlog::debug("已发布订单到Redis: {}", signal);
}

void CRedisBridge::SaveOrderTrackEntry(const stQmtOrder& order) {
  std::lock_guard lock(mutex_);
  if (!context_ || order.external_id < 1) return;
  const std::string key = MakeOrderTrackKey(channel_out_);
  auto fail = [&](const std::string& why) {
    spdlog::warn("SaveOrderTrackEntry failed: external_id={} err={}", order.external_id, why);
  };
  ReplyPtr got = Command(context_.get(), "GET %b", key);
  std::string error = ReplyError(context_.get(), got);
  if (!error.empty()) return fail(error);
  const std::string stored = got->type == REDIS_REPLY_STRING ? std::string(got->str, got->len) : std::string();
  auto merged = MergeOrderTrackEntry(stored, order);
  if (!merged.ok()) return fail(merged.message());  // the stored value stays as it was
  ReplyPtr set = Command(context_.get(), "SET %b %b", key, *merged);
  error = ReplyError(context_.get(), set);
  if (!error.empty()) return fail(error);
  ReplyPtr expire(static_cast<redisReply*>(redisCommand(context_.get(), "EXPIRE %b 86400", key.data(), key.size())));
  error = ReplyError(context_.get(), expire);
  if (!error.empty()) return fail(error);
  spdlog::info("SaveOrderTrackEntry: key={} external_id={} strategy_id={} order_id={}", key, order.external_id,
               order.strategy_id, order.order_id);
}

}  // namespace quorvel::gateway::router_core

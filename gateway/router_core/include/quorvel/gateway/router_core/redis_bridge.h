#pragma once
// CRedisBridge: the QMT gateway's Redis side of the order core. This part
// holds what the core calls: publishing trade signals on the order channel
// and keeping the order-track record; connection set-up is minimal (one
// command connection, hiredis).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "quorvel/gateway/router_core/qmt_order.h"
#include "zov/result.h"

struct redisContext;

namespace quorvel::gateway::router_core {

class CStrategyCenter;

class CRedisBridge {
 public:
  explicit CRedisBridge(std::shared_ptr<CStrategyCenter> core);
  ~CRedisBridge();
  CRedisBridge(const CRedisBridge&) = delete;
  CRedisBridge& operator=(const CRedisBridge&) = delete;

  // Connects the command client (2 s to connect) and authenticates when a password is set.
  zov::Status Init(const std::string& host, int port, const std::string& password, const std::string& channel_in,
                   const std::string& channel_out, const std::string& channel_snapshot);
  void Start();
  void Stop();
  bool running() const { return running_.load(); }

  // PUBLISH on "channel_in"; fire and forget, failures only logged.
  void PublishOrder(const std::string& signal);
  // Merges the order into "ruze:order_track:{account}" and renews its one-day expiry.
  void SaveOrderTrackEntry(const stQmtOrder& order);

  const std::string& channel_in() const { return channel_in_; }
  const std::string& channel_out() const { return channel_out_; }

 private:
  struct ContextDeleter {
    void operator()(redisContext* context) const;
  };

  // The core owns its bridge (SetRedisBridge); a strong pointer back would keep both alive.
  std::weak_ptr<CStrategyCenter> core_;
  std::mutex mutex_;  // one command at a time on the connection
  std::unique_ptr<redisContext, ContextDeleter> context_;
  std::atomic<bool> running_{false};
  std::string channel_in_;
  std::string channel_out_;
  std::string channel_snapshot_;
};

}  // namespace quorvel::gateway::router_core

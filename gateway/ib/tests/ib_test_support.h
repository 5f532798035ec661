/*
 * Lets a test look at what the gateway sent without a real router or IB behind it. Both recorders
 * append under a mutex, so calls may come from other threads. Messages() hands back a copy, while
 * placed and cancelled are open fields that a test must lock itself if orders can still arrive.
 */
#pragma once
// Shared pieces of the IB gateway's tests: a recording router, an order
// transport that takes everything, a waiting helper.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "investor.pb.h"
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"
#include "quorvel/gateway/ib/strategy_order_book.h"

namespace quorvel::gateway::ib::testing {

class RecordingRouter : public IIbRouterLink {
 public:
  void Send(const investor::PushMessage& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  std::vector<investor::PushMessage> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<investor::PushMessage> messages_;
};

class AcceptingTransport : public IIbOrderTransport {
 public:
  bool PlaceOrder(const stIBOrder& order) override {
    std::lock_guard lock(mutex_);
    placed.push_back(order);
    return true;
  }
  bool CancelOrder(int32_t order_id) override {
    std::lock_guard lock(mutex_);
    cancelled.push_back(order_id);
    return true;
  }
  std::mutex mutex_;
  std::vector<stIBOrder> placed;
  std::vector<int32_t> cancelled;
};

// Tests the condition before the clock, so it runs once even with a timeout of 0 and again after
// the last sleep.
inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace quorvel::gateway::ib::testing

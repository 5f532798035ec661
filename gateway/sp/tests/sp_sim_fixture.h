#pragma once
// The engine against the simulated SP library: finds the build's library,
// reaches its test controls through the engine's own handle, and captures
// everything the engine sends to the strategy router.

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "investor.pb.h"
#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/strategy_center.h"
#include "sp_sim_controls.h"

namespace quorvel::gateway::sp::testing {

inline std::string BinaryDir() {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  return dir ? dir : ".";
}
inline std::string FullLibraryFolder() {
  return BinaryDir() + "/bin";
}
inline std::string LiteLibraryFolder() {
  return BinaryDir() + "/spsim-lite";
}

class CaptureSender : public quorvel::gateway::sp::IOrderSender {
 public:
  void SendPush(const investor::PushMessage& message) override {
    std::lock_guard<std::mutex> lock(mu_);
    sent_.push_back(message);
    cv_.notify_all();
  }
  std::vector<investor::PushMessage> Sent() {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }
  // The bound is generous: the sanitizer build under a full parallel run is slow.
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    sent_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<investor::PushMessage> sent_;
};

// Resolves the simulator's controls from the library the engine loaded.
class SimControls {
 public:
  explicit SimControls(const std::string& folder) {
    handle_ = ::dlopen((folder + "/libspapidllm64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  ~SimControls() {
    if (handle_) ::dlclose(handle_);
  }
  bool ok() const { return handle_ != nullptr; }
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }
  std::string CallLog() const {
    auto fn = Get<SPSIM_CallLog_t>("SPSIM_CallLog");
    std::string text(static_cast<std::size_t>(fn(nullptr, 0)) + 1, '\0');
    fn(text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return text;
  }
  void WaitIdle() const { Get<SPSIM_WaitIdle_t>("SPSIM_WaitIdle")(5000); }
  void Force(const char* name, int code, int times = 0) const {
    Get<SPSIM_ForceReturn_t>("SPSIM_ForceReturn")(name, code, times);
  }
  void Silent(bool on) const { Get<SPSIM_SetSilentOrders_t>("SPSIM_SetSilentOrders")(on ? 1 : 0); }

 private:
  void* handle_ = nullptr;
};

inline quorvel::gateway::sp::T_AppConfig DemoConfig() {
  quorvel::gateway::sp::T_AppConfig config;
  config.investor_id = 77;
  config.credentials = {"", "APP1", "LICENCE-SECRET", "SPDEMO01", "PASSWORD-SECRET"};
  return config;
}

// Waits until `done` holds, at most 30 s (a bound for slow builds, not a pace).
inline bool WaitUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 3000; ++round) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Runs `fn` on the engine's worker and waits for it.
inline void OnWorker(const std::shared_ptr<quorvel::gateway::sp::CStrategyCenter>& engine,
                     std::function<void()> fn) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  engine->RunOnWorker([&] {
    fn();
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu);
  cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
}

}  // namespace quorvel::gateway::sp::testing

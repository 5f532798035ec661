#pragma once
// The operator's services as a process of their own, as they run for real:
// `quorvel-sandbox --state DIR --control` on the drill's host and ports. What
// the drill sees inside them (gateway logins, subscribers, the trading
// centre's orders and pushes) and the single services it restarts go through
// the program's stdin control, which only this process holds.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zov/os/process.h"
#include "zov/result.h"

namespace drill {

class ServicesProcess {
 public:
  struct Options {
    std::filesystem::path program;  // quorvel-sandbox
    std::string host;
    std::filesystem::path data_dir;
    std::filesystem::path state_dir;
    std::filesystem::path key_file;  // the operator's key, kept beside the state
    std::filesystem::path log;       // its stderr, every life appended
    int first_investor_id = 0;
    int64_t clock_ms = 0;  // the world's time at the first start; later lives go on from there
    std::map<std::string, int> ports;
  };
  // A push of the trading centre for a strategy the drill watches.
  using PushSink = std::function<void(int strategy_id, const std::string& frame)>;

  ServicesProcess(Options options, PushSink sink);
  ~ServicesProcess();
  ServicesProcess(const ServicesProcess&) = delete;
  ServicesProcess& operator=(const ServicesProcess&) = delete;

  // Starts the program and waits for its "ready"; started again while a port is still held
  // by the last life's sockets.
  zov::Status Start();
  // SIGKILL, as a crash: whatever the services held in memory is gone.
  void Kill();
  // SIGTERM, as the operator stops them.
  void Stop();
  bool running() const;

  // Where a service listens, as the program printed it.
  std::string Address(const std::string& name) const;
  // The answer to one command of the program's control (without its tag); nullopt when the
  // services are down or gave none within `limit`.
  std::optional<std::string> Ask(const std::string& command,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));
  // An answer "ok HEX ..." split into its items, decoded.
  static std::vector<std::string> Items(const std::string& answer);

 private:
  zov::Status StartOnce(bool& port_held);
  void ReadLines(int fd, std::string buffer);
  void Ended();

  Options options_;
  PushSink sink_;
  std::chrono::steady_clock::time_point first_start_;
  bool started_before_ = false;
  mutable std::mutex mu_;
  std::condition_variable answered_;
  std::optional<zov::os::Process> process_;
  bool up_ = false;
  uint64_t next_tag_ = 0;
  std::map<uint64_t, std::string> answers_;
  std::map<std::string, std::string> addresses_;
  std::thread reader_;
};

}  // namespace drill

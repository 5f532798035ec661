#pragma once
// RunSpDorvanBlocking: the whole service side of the SP gateway for one
// trade investor, on the calling thread. Connects the quote feed, the
// message centre, the trading centre and the strategy centre, obtains the SP
// credentials, starts the engine, waits for a stop (Ctrl+C, the host's stop
// request, INVESTOR_STOPPING, the stream's STOPPING) and tears down in order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvel::gateway::sp {

struct SpDorvanRunOptions {
  std::string config_path;
  int32_t argc = 0;
  char** argv = nullptr;
  void* host_window = nullptr;  // none in a console run: Ctrl+C stops it
  std::shared_ptr<std::condition_variable> shutdown_cv;
  int32_t investor_id = -1;  // -1: not given
  std::atomic<bool>* engine_ready = nullptr;
  std::atomic<bool>* stop_requested = nullptr;
};

// 0 after a normal stop; 1 when it could not start.
int32_t RunSpDorvanBlocking(SpDorvanRunOptions& options);
bool IsStopRequested(const SpDorvanRunOptions& options);
// The message centre pushed INVESTOR_STOPPING or the stream delivered STOPPING
// since the current (or, once it ended, the last) run began.
bool SpRemoteStopRequested();
void OnConsoleInterrupt(int signal);

// The console parser's outcome.
struct SpDorvanCommandLine {
  bool ok = true;
  bool exit_now = false;  // help or version was printed
  bool has_id = false;
  int32_t id = 0;
  std::string output;  // help text, version or error
};
SpDorvanCommandLine ParseSpDorvanCommandLine(int argc, char** argv);

// The console program's file: config/hk-futures-gateway.yml, else config/sp-dorvan.yml.
std::string FindSpDorvanConfig(const std::string& folder);

}  // namespace quorvel::gateway::sp

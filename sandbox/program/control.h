#pragma once
// `quorvel-sandbox --control`: a test's questions about the running services,
// one line each on stdin ("TAG COMMAND ..."), each answered with one line
// "= TAG ..." on stdout (a restart's answer when it is done, others' meanwhile). Only
// the process that started the sandbox holds that pipe, so nothing on the
// network reaches it; stdin's end stops the sandbox as SIGTERM would.
//
//   gateway INVESTOR          = CONNECTED SILENT LOGIN SUBSCRIBERS STREAMS
//   orders STRATEGY           = ok HEX ... (each order of the strategy, serialized)
//   logs INVESTOR             = ok HEX ... (the investor's log texts)
//   watch STRATEGY            = ok; then "push STRATEGY HEX" for each push of its orders
//   restart SERVICE MS        = ok | failed (the service stopped, MS later started on its port)
//   publish CHANNEL HEX       = ok (a frame on the message bus)

#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"

namespace sandbox {

// Made with std::make_shared: the reader thread and the push sinks keep it alive.
class StdinControl : public std::enable_shared_from_this<StdinControl> {
 public:
  StdinControl(Sandbox& world, const LiveServices& live, std::string host)
      : world_(world), live_(live), host_(std::move(host)) {}
  StdinControl(const StdinControl&) = delete;
  StdinControl& operator=(const StdinControl&) = delete;

  // Reads stdin on a thread of its own until its end.
  void Start();
  // No command is answered after this returns; the reader stays blocked on stdin and ends with the process.
  void Close();

  // Answers one tagged line (a restart on a thread of its own).
  void Handle(const std::string& line);

 private:
  std::string Answer(const std::string& command, std::istringstream& in);
  std::string Restart(const std::string& name, int down_ms);
  void Write(const std::string& line);

  Sandbox& world_;
  const LiveServices& live_;
  const std::string host_;
  std::mutex mu_;  // one command at a time, none after Close()
  bool closed_ = false;
  std::mutex out_mu_;  // answers and pushes, a whole line each
  std::set<int> watched_;
};

}  // namespace sandbox

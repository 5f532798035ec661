/*
 * Answers a test's questions about the running sandbox, one line in and one line out. A detached
 * thread reads stdin and hands each line to Handle, which answers under mu_ or, for a restart,
 * starts another thread so that the wait holds up nobody. Output goes through Write under its own
 * lock, because answers and order pushes come from different threads. Close sets a flag under mu_,
 * and commands look at it before they touch the services.
 */
#include "sandbox/program/control.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "sandbox/services/message_center/message_center_service.h"
#include "sandbox/services/strategy_center/strategy_center_service.h"
#include "sandbox/services/trading_center/trading_engine.h"
#include "zov/hex_text.h"

namespace sandbox {

void StdinControl::Start() {
  // The lambda's shared_ptr keeps the object alive while getline blocks. At end of input it
  // signals the whole process; main has SIGTERM blocked and takes it in sigwait, so the normal
  // stop runs.
  std::thread([self = shared_from_this()] {
    for (std::string line; std::getline(std::cin, line);) self->Handle(line);
    // The test that started the sandbox is gone: stop as on SIGTERM.
    ::kill(::getpid(), SIGTERM);
  }).detach();
}

void StdinControl::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
}

void StdinControl::Write(const std::string& line) {
  std::lock_guard lock(out_mu_);
  // endl flushes, because output to a pipe is buffered and the test waits for the line.
  std::cout << line << std::endl;
}

void StdinControl::Handle(const std::string& line) {
  std::istringstream in(line);
  // From "7 gateway 201" this takes "7" and "gateway"; Answer reads "201" from the same stream.
  std::string tag, command;
  in >> tag >> command;
  if (command == "restart") {
    std::string name;
    int down_ms = 0;
    in >> name >> down_ms;
    // Questions go on being answered while the service is down.
    std::thread([self = shared_from_this(), tag, name, down_ms] {
      const std::string answer = self->Restart(name, down_ms);
      if (!answer.empty()) self->Write("= " + tag + " " + answer);
    }).detach();
    return;
  }
  std::string answer;
  {
    // The lock ends before Write, so a slow reader of stdout cannot hold up Close.
    std::lock_guard lock(mu_);
    if (closed_) return;
    answer = Answer(command, in);
  }
  Write("= " + tag + " " + answer);
}

std::string StdinControl::Restart(const std::string& name, int down_ms) {
  SandboxService* service = nullptr;
  {
    // Only the lookup is locked; the wait and retries run without mu_.
    std::lock_guard lock(mu_);
    if (closed_) return {};
    for (auto* each : world_.Services()) {
      if (each->Name() == name) service = each;
    }
  }
  if (!service) return "failed no service " + name;
  // Read before Stop, so the service comes back where its clients expect it.
  const int port = service->Port();
  service->Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(down_ms, 0, 60000)));
  // The port may be held a moment by the closing sockets.
  for (int tries = 0; tries < 50; ++tries) {
    if (service->Start(host_, port).ok()) return "ok";
    // Fifty tries with 100 ms between them give the port about five seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "failed";
}

std::string StdinControl::Answer(const std::string& command, std::istringstream& in) {
  if (command == "gateway") {
    int investor = 0;
    in >> investor;
    std::ostringstream out;
    out << (live_.engine->GatewayConnected(investor) ? 1 : 0) << " "
        << (live_.engine->GatewaySilent(investor) ? 1 : 0) << " " << live_.engine->GatewayLogin(investor)
        << " " << live_.message_center->SubscriberCount("investorstatus." + std::to_string(investor)) << " "
        << world_.strategy_center().OpenInvestorStreams(investor);
    return out.str();
  }
  if (command == "orders" || command == "logs") {
    int id = 0;
    in >> id;
    std::string out = "ok";
    if (command == "orders") {
      world_.state().ReadRecords(id, [&](const StrategyRecords& records) {
        // Hex keeps raw bytes free of spaces and newlines that would break the line format.
        for (const auto& order : records.orders) out += " " + zov::HexOf(order.SerializeAsString());
      });
    } else {
      for (const auto& log : world_.state().InvestorLogs(id)) out += " " + zov::HexOf(log.log());
    }
    return out;
  }
  if (command == "watch") {
    int strategy = 0;
    in >> strategy;
    // A repeated watch adds no second sink, which would print each push twice.
    if (watched_.insert(strategy).second) {
      live_.engine->AddPushSink([self = shared_from_this(), strategy](int id, const std::string& frame) {
        if (id == strategy) self->Write("push " + std::to_string(id) + " " + zov::HexOf(frame));
      });
    }
    return "ok";
  }
  if (command == "publish") {
    std::string channel, hex;
    in >> channel >> hex;
    const auto frame = zov::BytesOfHex(hex);
    if (!frame) return "failed not hex";
    world_.bus().Publish(channel, *frame);
    return "ok";
  }
  return "failed unknown command";
}

}  // namespace sandbox

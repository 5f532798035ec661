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

namespace sandbox {
namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Nullopt when `text` is not hex.
std::optional<std::string> Unhex(const std::string& text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

}  // namespace

void StdinControl::Start() {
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
  std::cout << line << std::endl;
}

void StdinControl::Handle(const std::string& line) {
  std::istringstream in(line);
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
    std::lock_guard lock(mu_);
    if (closed_) return;
    answer = Answer(command, in);
  }
  Write("= " + tag + " " + answer);
}

std::string StdinControl::Restart(const std::string& name, int down_ms) {
  SandboxService* service = nullptr;
  {
    std::lock_guard lock(mu_);
    if (closed_) return {};
    for (auto* each : world_.Services()) {
      if (each->Name() == name) service = each;
    }
  }
  if (!service) return "failed no service " + name;
  const int port = service->Port();
  service->Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(down_ms, 0, 60000)));
  // The port may be held a moment by the closing sockets.
  for (int tries = 0; tries < 50; ++tries) {
    if (service->Start(host_, port).ok()) return "ok";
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
        for (const auto& order : records.orders) out += " " + Hex(order.SerializeAsString());
      });
    } else {
      for (const auto& log : world_.state().InvestorLogs(id)) out += " " + Hex(log.log());
    }
    return out;
  }
  if (command == "watch") {
    int strategy = 0;
    in >> strategy;
    if (watched_.insert(strategy).second) {
      live_.engine->AddPushSink([self = shared_from_this(), strategy](int id, const std::string& frame) {
        if (id == strategy) self->Write("push " + std::to_string(id) + " " + Hex(frame));
      });
    }
    return "ok";
  }
  if (command == "publish") {
    std::string channel, hex;
    in >> channel >> hex;
    const auto frame = Unhex(hex);
    if (!frame) return "failed not hex";
    world_.bus().Publish(channel, *frame);
    return "ok";
  }
  return "failed unknown command";
}

}  // namespace sandbox

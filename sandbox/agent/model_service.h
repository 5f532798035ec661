#pragma once
// The model service the sandbox's agent SDK stand-in talks to: one POST per
// agent step (model, system prompt, history, tools) answered with thinking
// and text pieces, tool calls and token counts, picked by simple rules on
// the latest user text. Loopback only; not in the catalogue.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/core/sandbox_service.h"

namespace sandbox {

struct ModelServiceOptions {
  std::string key = "sandbox-model-key";
  std::set<std::string> models = {"deepseek-v4-flash", "claude-sonnet-4-5", "sandbox-model"};
  // Scripted steps answered before the rules (see ModelService::Script).
  std::vector<nlohmann::json> script;
};

// The reply body of one scripted step: {"calls": [{"name", "input"}, ...]}
// asks for those tools, {"answer": text} ends the turn with that text; an
// optional "thinking" text comes first.
nlohmann::json ScriptedStep(const nlohmann::json& step, const nlohmann::json& request);

// One agent step: the reply body for a request body (no HTTP involved).
nlohmann::json ModelStep(const nlohmann::json& request);

struct ModelRequestRecord {
  std::string method;
  std::string path;
  std::string body;  // the key masked
  int status = 0;
};

class ModelService final : public SandboxService {
 public:
  explicit ModelService(ModelServiceOptions options = {});
  ~ModelService() override;

  std::string Name() const override { return "model_service"; }
  std::string CatalogKey() const override { return ""; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override;
  int Port() const override { return port_; }
  std::string Address(const std::string& host) const override {
    return "http://" + host + ":" + std::to_string(Port()) + "/anthropic";
  }

  std::vector<ModelRequestRecord> Requests() const;
  // While scripted steps remain, each agent step takes the next one instead
  // of the rules: a test decides exactly which tools the model calls.
  void Script(std::vector<nlohmann::json> steps);
  size_t ScriptLeft() const;

  struct HttpAnswer {
    int status = 200;
    std::string body;
  };
  // The answer to one request; the headers are lower-cased names.
  HttpAnswer Answer(const std::string& method, const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body);

 private:
  void AcceptLoop();
  void Serve(int fd);
  std::string Mask(std::string text) const;

  ModelServiceOptions options_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::vector<ModelRequestRecord> requests_;
  std::deque<nlohmann::json> script_;
};

// Port of the model service in a local run.
constexpr int kModelServicePort = 18120;

class Sandbox;
// Adds the model service to a sandbox (port options.ports["model_service"],
// else 18120); returns it for tests.
ModelService* AddModelService(Sandbox& world, ModelServiceOptions options = {});

}  // namespace sandbox

#pragma once
// The agent page's environment check and package installation: each on a
// worker thread of its own; the workers only fill what Drain hands to the
// UI thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/pyenv/agent_python.h"

namespace quorvel::agent {

using EnvironmentProbeFn = std::function<AgentEnvProbe()>;
using DependencyInstallFn = std::function<int(const InstallLineSink& sink, const std::atomic<bool>& stop)>;

class AgentEnvironmentJobs {
 public:
  enum class InstallStart { kStarted, kAlreadyRunning, kWorkerFailed };
  // What the workers reported since the last Drain.
  struct Reports {
    std::vector<std::string> install_lines;
    std::optional<int> install_exit_code;  // set once, when the installation ended
    std::optional<nlohmann::json> probe;   // the check's status, once it is ready
  };

  // Empty functions take ProbeAgentEnvironment and InstallAgentDependencies.
  AgentEnvironmentJobs(EnvironmentProbeFn probe, DependencyInstallFn install);
  ~AgentEnvironmentJobs();
  AgentEnvironmentJobs(const AgentEnvironmentJobs&) = delete;
  AgentEnvironmentJobs& operator=(const AgentEnvironmentJobs&) = delete;

  InstallStart StartInstall();
  void StartProbe();
  // A finished worker is joined here, before its report is handed over.
  Reports Drain();
  // Closing the window must not wait minutes for pip: ends the installer's group.
  void Stop();
  bool IsInstallRunning() const { return install_running_.load(); }
  bool IsProbeRunning() const { return probe_running_.load(); }

 private:
  EnvironmentProbeFn probe_;
  DependencyInstallFn install_;
  std::mutex mutex_;
  std::vector<std::string> install_log_;
  int install_exit_code_ = 0;
  nlohmann::json probe_result_;
  std::atomic<bool> install_running_{false};
  std::atomic<bool> install_finished_{false};
  std::atomic<bool> install_stop_{false};
  std::atomic<bool> probe_running_{false};
  std::atomic<bool> probe_ready_{false};
  std::thread install_thread_;
  std::thread probe_thread_;
};

}  // namespace quorvel::agent

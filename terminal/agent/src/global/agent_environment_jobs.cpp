/*
 * Runs the dependency install and the environment probe on one worker thread each and hands their
 * results to whoever calls Drain. Workers write lines, exit code and probe result under the mutex
 * and only then raise an atomic flag, which Drain consumes, so a result is reported once. Finished
 * threads are joined by Drain, by the next start or by Stop.
 */
#include "agent/global/agent_environment_jobs.h"

#include <spdlog/spdlog.h>

#include "agent/global/global_agent_manager.h"

namespace quorvel::agent {

using json = nlohmann::json;

AgentEnvironmentJobs::AgentEnvironmentJobs(EnvironmentProbeFn probe, DependencyInstallFn install)
    : probe_(probe ? std::move(probe) : EnvironmentProbeFn(ProbeAgentEnvironment)),
      install_(std::move(install)) {
  if (!install_)
    install_ = [](const InstallLineSink& sink, const std::atomic<bool>& stop) {
      return InstallAgentDependencies(sink, stop);
    };
}

AgentEnvironmentJobs::~AgentEnvironmentJobs() {
  Stop();
}

AgentEnvironmentJobs::InstallStart AgentEnvironmentJobs::StartInstall() {
  if (install_running_.load()) return InstallStart::kAlreadyRunning;
  // The last worker may have ended without being joined yet, and assigning to a joinable
  // std::thread terminates the program.
  if (install_thread_.joinable()) install_thread_.join();
  {
    std::lock_guard lock(mutex_);
    install_log_.clear();
    install_exit_code_ = 0;
  }
  install_finished_.store(false);
  install_stop_.store(false);
  install_running_.store(true);
  try {
    install_thread_ = std::thread([this] {
      const int code = install_(
          [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            install_log_.push_back(line);
          },
          install_stop_);
      {
        std::lock_guard lock(mutex_);
        install_exit_code_ = code;
      }
      // Raised after the exit code is stored and before the running flag drops, so Drain never
      // pairs the flag with an old code.
      install_finished_.store(true);
      install_running_.store(false);
    });
  } catch (const std::exception& e) {
    // A worker that never started must not leave the job marked as running.
    install_running_.store(false);
    spdlog::error("[GlobalAgent] install worker failed to start: {}", e.what());
    return InstallStart::kWorkerFailed;
  }
  return InstallStart::kStarted;
}

void AgentEnvironmentJobs::StartProbe() {
  if (probe_running_.load()) return;
  if (probe_thread_.joinable()) probe_thread_.join();
  probe_ready_.store(false);
  probe_running_.store(true);
  {
    std::lock_guard lock(mutex_);
    probe_result_ = nullptr;
  }
  try {
    probe_thread_ = std::thread([this] {
      json status = AgentPythonStatus::ToJson(probe_());
      {
        std::lock_guard lock(mutex_);
        probe_result_ = std::move(status);
      }
      probe_ready_.store(true);
      probe_running_.store(false);
    });
  } catch (const std::exception& e) {
    probe_running_.store(false);
    spdlog::error("[GlobalAgent] probe worker failed to start: {}", e.what());
  }
}

AgentEnvironmentJobs::Reports AgentEnvironmentJobs::Drain() {
  Reports reports;
  {
    std::lock_guard lock(mutex_);
    reports.install_lines.swap(install_log_);
    // The worker stores its code under this lock after its last line, so a reported exit code
    // comes with the rest of the log.
    if (install_finished_.exchange(false)) reports.install_exit_code = install_exit_code_;
    if (probe_ready_.exchange(false)) reports.probe = probe_result_;
  }
  if (reports.probe && probe_thread_.joinable()) probe_thread_.join();
  if (reports.install_exit_code && install_thread_.joinable()) install_thread_.join();
  return reports;
}

void AgentEnvironmentJobs::Stop() {
  // Only the install is given a stop flag; a running probe is waited for until it returns.
  install_stop_.store(true);
  if (install_thread_.joinable()) install_thread_.join();
  if (probe_thread_.joinable()) probe_thread_.join();
}

}  // namespace quorvel::agent

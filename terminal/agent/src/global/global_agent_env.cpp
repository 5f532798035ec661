// The environment check and the package installation of the agent page:
// each on a worker thread of its own, reported by DrainEnvEvents on the UI thread.
#include <spdlog/spdlog.h>

#include "agent/global/global_agent_manager.h"

namespace quorvel::agent {

using json = nlohmann::json;

json AgentPythonStatus::ToJson(const AgentEnvProbe& p) {
  return {{"python_found", p.python_found},
          {"sdk_ok", p.sdk_ok},
          {"anyio_ok", p.anyio_ok},
          {"runtime_ok", p.runtime_found},
          {"ready", p.ready},
          {"python_exe", p.python_path},
          {"python_version", p.python_version},
          {"sdk_version", p.sdk_version},
          {"anyio_version", p.anyio_version},
          {"runtime_path", p.runtime_path},
          {"requirements_path", p.requirements_path},
          {"message", p.message},
          {"missing", p.missing}};
}

void GlobalAgentManager::InstallAgentDeps() {
  if (install_running_.load()) {
    PushToPage({{"type", "python_env_log"}, {"line", "依赖安装正在进行中，请稍候…"}});
    return;
  }
  if (install_thread_.joinable()) install_thread_.join();
  {
    std::lock_guard lock(env_mutex_);
    install_log_.clear();
    install_exit_code_ = 0;
  }
  install_finished_.store(false);
  install_stop_.store(false);
  install_running_.store(true);
  PushToPage({{"type", "python_env_install"}, {"state", "started"}});
  PushToPage({{"type", "python_env_log"}, {"line", "开始安装 Agent 依赖…"}});
  DependencyInstallFn install = options_.install_dependencies;
  if (!install)
    install = [](const InstallLineSink& sink, const std::atomic<bool>& stop) {
      return InstallAgentDependencies(sink, stop);
    };
  try {
    install_thread_ = std::thread([this, install] {
      const int code = install(
          [this](const std::string& line) {
            std::lock_guard lock(env_mutex_);
            install_log_.push_back(line);
          },
          install_stop_);
      {
        std::lock_guard lock(env_mutex_);
        install_exit_code_ = code;
      }
      install_finished_.store(true);
      install_running_.store(false);
    });
  } catch (const std::exception& e) {
    // A worker that never started must not leave the job marked as running.
    install_running_.store(false);
    spdlog::error("[GlobalAgent] install worker failed to start: {}", e.what());
    PushToPage({{"type", "python_env_install"}, {"state", "failed"}, {"exit_code", -1}});
  }
}

void GlobalAgentManager::StartPythonProbe() {
  if (probe_running_.load()) return;
  if (probe_thread_.joinable()) probe_thread_.join();
  probe_ready_.store(false);
  probe_running_.store(true);
  {
    std::lock_guard lock(env_mutex_);
    probe_result_ = nullptr;
  }
  EnvironmentProbeFn probe =
      options_.probe_environment ? options_.probe_environment : EnvironmentProbeFn(ProbeAgentEnvironment);
  try {
    probe_thread_ = std::thread([this, probe] {
      json status = AgentPythonStatus::ToJson(probe());
      {
        std::lock_guard lock(env_mutex_);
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

void GlobalAgentManager::DrainEnvEvents() {
  std::vector<std::string> lines;
  std::optional<int> exit_code;
  std::optional<json> probe;
  {
    std::lock_guard lock(env_mutex_);
    lines.swap(install_log_);
    if (install_finished_.exchange(false)) exit_code = install_exit_code_;
    if (probe_ready_.exchange(false)) probe = probe_result_;
  }
  for (auto& line : lines) PushToPage({{"type", "python_env_log"}, {"line", std::move(line)}});
  if (probe) {
    if (probe_thread_.joinable()) probe_thread_.join();
    const json& result = *probe;
    if (api_settings_.python_exe.empty() && result.is_object() && result.value("python_found", false) &&
        result.contains("python_exe") && result["python_exe"].is_string() &&
        !result["python_exe"].get<std::string>().empty()) {
      api_settings_.python_exe = result["python_exe"].get<std::string>();
      ApplyPythonExeSetting(api_settings_.python_exe);
      SaveConfig();
      PushToPage({{"type", "config"}, {"config", BuildConfigJson()}});
    }
    PushToPage({{"type", "python_env"}, {"status", result}});
  }
  if (exit_code) {
    if (install_thread_.joinable()) install_thread_.join();
    PushToPage({{"type", "python_env_install"},
                {"state", *exit_code == 0 ? "done" : "failed"},
                {"exit_code", *exit_code}});
    StartPythonProbe();
  }
}

void GlobalAgentManager::StopEnvWorkers() {
  // Closing the window must not wait minutes for pip: end the installer's group.
  install_stop_.store(true);
  if (install_thread_.joinable()) install_thread_.join();
  if (probe_thread_.joinable()) probe_thread_.join();
}

}  // namespace quorvel::agent

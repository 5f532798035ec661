// The environment check and the package installation of the agent page,
// run by AgentEnvironmentJobs and reported by DrainEnvEvents on the UI thread.
#include "agent/global/global_agent_manager.h"

namespace quorvel::agent {

using json = nlohmann::json;

// Defines the status object the page receives; runtime_ok is filled from runtime_found and
// python_exe from python_path.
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
  // Tested before "started" is pushed, so a repeated request adds only a log line and does not
  // announce a second install.
  if (env_jobs_.IsInstallRunning()) {
    PushToPage({{"type", "python_env_log"}, {"line", "依赖安装正在进行中，请稍候…"}});
    return;
  }
  PushToPage({{"type", "python_env_install"}, {"state", "started"}});
  PushToPage({{"type", "python_env_log"}, {"line", "开始安装 Agent 依赖…"}});
  // Without a worker, Drain will never report an exit code, so the failure is announced here with
  // -1.
  if (env_jobs_.StartInstall() == AgentEnvironmentJobs::InstallStart::kWorkerFailed)
    PushToPage({{"type", "python_env_install"}, {"state", "failed"}, {"exit_code", -1}});
}

void GlobalAgentManager::StartPythonProbe() {
  env_jobs_.StartProbe();
}

void GlobalAgentManager::DrainEnvEvents() {
  AgentEnvironmentJobs::Reports reports = env_jobs_.Drain();
  // Lines go out before the exit code below, so the page has the full log when it is told "done"
  // or "failed".
  for (auto& line : reports.install_lines)
    PushToPage({{"type", "python_env_log"}, {"line", std::move(line)}});
  if (reports.probe) {
    const json& result = *reports.probe;
    // A found interpreter is adopted only while none is configured; a path chosen by the user is
    // never overwritten by the probe. The type checks come before get, which would throw on
    // another type.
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
  if (reports.install_exit_code) {
    const int exit_code = *reports.install_exit_code;
    PushToPage({{"type", "python_env_install"},
                {"state", exit_code == 0 ? "done" : "failed"},
                {"exit_code", exit_code}});
    // Runs after failed installs too, since some packages may have been installed; the new status
    // arrives through a later drain.
    StartPythonProbe();
  }
}

}  // namespace quorvel::agent

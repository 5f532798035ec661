#include "remote/workspace/workspace_console.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "zov/os/process.h"

namespace quorvel::remote {
namespace {

constexpr int kStopGraceMs = 500;

struct WorkspaceProcess {
  std::unique_ptr<zov::os::Process> process;
  std::string title;
};

std::mutex g_registry_mutex;
std::vector<WorkspaceProcess> g_registry;

bool OnPath(const std::string& program) {
  const char* path_env = std::getenv("PATH");
  const std::string path = path_env ? path_env : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool StartWorkspaceConsoleProcess(const std::vector<std::string>& argv, const WorkspacePath& folder,
                                  const std::string& title) {
  zov::os::SpawnOptions options;
  options.argv = argv;
  options.working_dir = folder.string();
  options.new_process_group = true;
  auto child = zov::os::Process::Spawn(options);
  if (!child) return false;
  std::lock_guard lock(g_registry_mutex);
  g_registry.push_back({std::make_unique<zov::os::Process>(std::move(*child)), title});
  return true;
}

bool LaunchWorkspaceTerminal(const WorkspacePath& folder) {
  if (folder.empty()) return false;
  std::string title = folder.filename().string();
  if (title.empty()) title = "strategy";
  for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
    if (!OnPath(terminal)) continue;
    if (StartWorkspaceConsoleProcess({terminal, "-T", title, "-e", kCodingAgentCommand}, folder, title))
      return true;
  }
  return false;
}

bool OpenStrategyWorkspaceTerminal(int32_t id, const std::string& name, std::string& error) {
  error.clear();
  if (id == 0) {
    error = "请先选择一条实盘交易策略";
    return false;
  }
  const WorkspacePath folder = MakeStrategyWorkspaceDirName(id, name);
  EnsureWorkspaceDirectory(folder);
  std::string ignored;
  CopyWorkspaceDocs(ignored);
  WriteWorkspaceAgentGuide(ignored);
  WriteStrategyAgentGuide(id, name, ignored);
  RemoveLegacyStrategyDocs(folder);
  if (!LaunchWorkspaceTerminal(MakeWorkspacePathAbsolute(folder))) {
    error = "无法启动终端，请确认已安装 x-terminal-emulator 或 xterm，且 claude 在 PATH 中";
    return false;
  }
  return true;
}

void ShutdownWorkspaceProcesses() {
  std::vector<WorkspaceProcess> taken;
  {
    std::lock_guard lock(g_registry_mutex);
    taken.swap(g_registry);
  }
  for (auto& entry : taken) {
    if (entry.process && entry.process->running()) entry.process->Stop(kStopGraceMs);
  }
}

size_t WorkspaceProcessCount() {
  std::lock_guard lock(g_registry_mutex);
  return g_registry.size();
}

}  // namespace quorvel::remote

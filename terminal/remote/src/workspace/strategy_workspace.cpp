#include "remote/workspace/strategy_workspace.h"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "remote/workspace/folder_window.h"
#include "zov/os/user_paths.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

std::mutex g_mutex;
std::string g_product = "Quorvel";

std::string Product() {
  std::lock_guard lock(g_mutex);
  return g_product;
}

void AppendError(std::string& error, const std::string& message) {
  if (!error.empty()) error += "\n";
  error += message;
}

std::optional<WorkspacePath> LocateWorkspaceDocSource(const std::string& name) {
  const WorkspacePath exe = GetModuleDirectory();
  if (exe.empty()) return std::nullopt;
  const WorkspacePath candidates[] = {exe / "docs" / name, exe.parent_path() / "docs" / name,
                                      exe.parent_path() / "Tavrino" / "docs" / name};
  for (const auto& candidate : candidates) {
    std::error_code ec;
    const bool exists = fs::exists(candidate, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      throw fs::filesystem_error("exists", candidate, ec);
    }
    if (exists) return fs::absolute(candidate);
  }
  return std::nullopt;
}

}  // namespace

WorkspacePath GetModuleDirectory() {
  return WorkspacePath(zov::os::ExecutableDir());
}

void SetWorkspaceProductName(const std::string& name) {
  std::lock_guard lock(g_mutex);
  g_product = name;
}

bool CopyWorkspaceDocs(std::string& error) {
  const WorkspacePath docs = GetStrategyWorkspaceRoot() / "docs";
  try {
    std::error_code ec;
    fs::create_directories(docs, ec);
    if (ec) throw fs::filesystem_error("create_directories", docs, ec);
    for (const char* name : {"SKILLS.md", "strategy-python-api.md", "strategy-python-api.html"}) {
      const WorkspacePath target = docs / name;
      const bool exists = fs::exists(target, ec);
      if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("exists", target, ec);
      if (exists) continue;
      const auto source = LocateWorkspaceDocSource(name);
      if (!source) continue;
      std::ifstream in(*source, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof())
        throw fs::filesystem_error("read", *source, std::make_error_code(std::errc::io_error));
      if (!strategy::WriteWorkspaceFile(target, bytes))
        throw fs::filesystem_error("write", target, std::error_code(errno, std::generic_category()));
    }
    std::error_code probe;
    if (!fs::exists(docs / "SKILLS.md", probe) && !fs::exists(docs / "strategy-python-api.html", probe)) {
      AppendError(error,
                  "未能复制 API 文档（请确认程序目录旁 docs/ 下存在 SKILLS.md 或 strategy-python-api.html）");
    }
    return true;
  } catch (const fs::filesystem_error& e) {
    AppendError(error, e.what());
    return false;
  }
}

bool WriteWorkspaceAgentGuide(std::string& error) {
  const WorkspacePath target = GetStrategyWorkspaceRoot() / "CLAUDE.md";
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    AppendError(error, fs::filesystem_error("exists", target, ec).what());
    return false;
  }
  if (fs::exists(status)) return true;
  fs::create_directories(target.parent_path(), ec);
  const std::string product = Product();
  const std::string text = fmt::format(
      "# {0} 策略工作区\n\n"
      "本目录下每个子文件夹对应一条实盘策略，主文件为 `strategy.py`。\n\n"
      "## 平台 API（共享文档，勿复制到子目录）\n\n"
      "编写或修改策略前请先阅读：\n\n"
      "@docs/SKILLS.md\n\n"
      "完整 API 参考：`docs/strategy-python-api.html`\n\n"
      "## 工作流\n\n"
      "1. {0} 实盘/回测/模拟/算法研究/智能选股 →「打开工作区」：导出 `strategy.py` 到对应子目录\n"
      "2. 在本目录用 Claude 编辑策略代码\n"
      "3. {0} →「从工作区更新」：同步回服务器\n\n"
      "## 硬性约束\n\n"
      "- 禁止 pandas、numpy、talib、requests 等外部库\n"
      "- 只使用平台内置 API 与 numpy 数组操作\n"
      "- 不要修改 `docs/` 下的共享文档\n",
      product);
  if (!WriteUtf8TextFile(target, text)) {
    AppendError(error, "无法写入 strategy_workspace/CLAUDE.md");
    return false;
  }
  return true;
}

bool WriteStrategyAgentGuide(int32_t id, const std::string& name, std::string& error) {
  if (id == 0) return false;
  try {
    const WorkspacePath folder = MakeStrategyWorkspaceDirName(id, name);
    EnsureWorkspaceDirectory(folder);
    const std::string text = fmt::format(
        "# 策略：{}\n\n- 策略 ID：{}\n- 编辑范围：本目录下的 `strategy.py`\n"
        "- 完成后在 {} 对应策略版面点击「从工作区更新」同步回服务器\n",
        name, id, Product());
    if (!WriteUtf8TextFile(folder / "CLAUDE.md", text)) {
      AppendError(error, "无法写入策略 CLAUDE.md");
      return false;
    }
    return true;
  } catch (const fs::filesystem_error& e) {
    AppendError(error, e.what());
    return false;
  }
}

void RemoveLegacyStrategyDocs(const WorkspacePath& folder) {
  const WorkspacePath absolute = MakeWorkspacePathAbsolute(folder);
  if (absolute.empty()) return;
  const WorkspacePath docs = absolute / "docs";
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(docs, ec))) return;
  // Renamed aside: whatever the user kept there is not lost.
  for (int number = 0; number < 1000; ++number) {
    const WorkspacePath aside = absolute / (number == 0 ? "docs.old" : fmt::format("docs.old.{}", number));
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(docs, aside, ec);
    return;
  }
}

void ExportStrategyWorkspace(int32_t id, const std::string& name, std::string* error) {
  if (id == 0) return;
  std::string collected;
  CopyWorkspaceDocs(collected);
  WriteWorkspaceAgentGuide(collected);
  WriteStrategyAgentGuide(id, name, collected);
  const WorkspacePath folder = MakeStrategyWorkspaceDirName(id, name);
  RemoveLegacyStrategyDocs(folder);
  if (error) *error = std::move(collected);
  OpenWorkspaceFolderWindow(folder);
}

bool WriteUtf8TextFile(const WorkspacePath& path, const std::string& text) {
  return strategy::WriteWorkspaceFile(path, text);
}

}  // namespace quorvel::remote

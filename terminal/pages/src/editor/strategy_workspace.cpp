/*
 * Keeps a strategy's code in a folder on disk so it can be edited outside the program, then read
 * back. The folder is derived from the strategy id and name under one root, which the constructor
 * fixes. Opening a terminal or showing the folder first creates it, then starts a program through
 * the injected launch function if there is one, or else as a detached process. Writing and reading
 * both go through strategy.py in a folder the caller passes in. Failures come back as a false or
 * empty result with a message for the user.
 */
#include "pages/editor/strategy_workspace.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "strategy/strategy_versions.h"
#include "strategy/workspace_move.h"
#include "zov/os/process.h"
#include "zov/os/user_paths.h"

namespace quorvel::pages {

namespace {

namespace fs = std::filesystem;

std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t index = 0; index < text.size(); ++index) {
    // A carriage return is dropped when a line feed follows it, so "a\r\nb" becomes "a\nb". A lone
    // one is kept, also at the very end of the text, where the length check stops the look-ahead.
    if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n') continue;
    out.push_back(text[index]);
  }
  return out;
}

}  // namespace

zov::Status SpawnDetached(const std::vector<std::string>& argv, const std::string& folder) {
  zov::os::SpawnOptions options;
  options.argv = argv;
  options.working_dir = folder;
  // The child's output goes nowhere and it is detached once started, so it can outlive this call.
  // The status tells whether the start worked, not how the program ended.
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto child = zov::os::Process::Spawn(options);
  if (!child) return child.error();
  child->Detach();
  return zov::Status::Ok();
}

// Code saved with Windows line ends equals the same code with plain line feeds; any other
// difference in bytes counts.
bool WorkspaceCodeEquals(std::string_view left, std::string_view right) {
  return WithoutCarriageReturns(left) == WithoutCarriageReturns(right);
}

std::string SafeWorkspaceFolderName(int32_t strategy_id, std::string_view strategy_name) {
  std::string name;
  for (size_t index = 0; index < strategy_name.size(); ++index) {
    // The unsigned cast matters for UTF-8 names: where char is signed, bytes from 0x80 up would be
    // negative, pass the test for control characters and turn into underscores. Id 7 with the name
    // "a/b:c" gives "7_a_b_c", and an empty name gives "strategy_7".
    const auto byte = static_cast<unsigned char>(strategy_name[index]);
    const bool unsafe = byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || byte == ':' ||
                        byte == '*' || byte == '?' || byte == '"' || byte == '<' || byte == '>' ||
                        byte == '|';
    name.push_back(unsafe ? '_' : static_cast<char>(byte));
  }
  // ".." anywhere could still climb once joined; dots never lead the name.
  for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at))
    name.replace(at, 2, "__");
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.front() = '_';
  return name.empty() ? fmt::format("strategy_{}", strategy_id) : fmt::format("{}_{}", strategy_id, name);
}

LocalStrategyWorkspace::LocalStrategyWorkspace(std::string root, zov::os::LaunchFunction launch)
    : root_(root.empty() ? strategy::GetStrategyWorkspaceRoot().string() : root), launch_(std::move(launch)) {
  // One workspace: the export, the code versions and the coding console share
  // its root; what an earlier version exported elsewhere moves in once.
  if (root.empty()) strategy::MoveOldWorkspaceFolders(strategy::OldEditorWorkspaceRoot(), root_);
}

std::string LocalStrategyWorkspace::MakeStrategyWorkspaceDirName(int32_t strategy_id,
                                                                 const std::string& strategy_name) {
  // The workspace's one folder-name rule.
  return (fs::path(root_) / strategy::MakeStrategyWorkspaceDirName(strategy_id, strategy_name).filename())
      .string();
}

std::optional<std::string> LocalStrategyWorkspace::ImportStrategyFromWorkspace(const std::string& folder,
                                                                               std::string& error) {
  const fs::path file = fs::path(folder) / "strategy.py";
  std::error_code ec;
  // The error_code overload makes a missing or unreachable path a plain "no" here, where the other
  // overload could throw.
  if (!fs::is_regular_file(file, ec)) {
    error = "工作区中未找到 strategy.py，请先使用「打开工作区」导出代码";
    return std::nullopt;
  }
  // Binary mode hands the line ends over exactly as they are on disk; WorkspaceCodeEquals is what
  // evens them out in a comparison.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    error = "无法读取 strategy.py";
    return std::nullopt;
  }
  return text.str();
}

bool LocalStrategyWorkspace::OpenStrategyWorkspaceTerminal(int32_t strategy_id,
                                                           const std::string& strategy_name,
                                                           std::string& error) {
  if (strategy_id == 0) {
    error = "请先选择一条实盘交易策略";
    return false;
  }
  const std::string folder = MakeStrategyWorkspaceDirName(strategy_id, strategy_name);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::vector<std::string> argv = {"x-terminal-emulator", "-e", "claude"};
  // The launch function receives the arguments alone, while SpawnDetached also makes the folder
  // the working directory, which is how the terminal comes to start inside the workspace.
  const zov::Status started = launch_ ? launch_(argv) : SpawnDetached(argv, folder);
  if (!started.ok()) {
    error = "无法启动终端，请确认已安装终端程序，且 claude 在 PATH 中";
    return false;
  }
  return true;
}

bool LocalStrategyWorkspace::ExportStrategyWorkspace(int32_t strategy_id, const std::string& strategy_name,
                                                     std::string* error) {
  const std::string folder = MakeStrategyWorkspaceDirName(strategy_id, strategy_name);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    if (error != nullptr) *error = fmt::format("无法创建工作区目录：{}", folder);
    return false;
  }
  // The folder must exist by now, as xdg-open needs something to open. The error pointer may be
  // null in this method, so each write to it is guarded.
  const std::vector<std::string> argv = {"xdg-open", folder};
  const zov::Status shown = launch_ ? launch_(argv) : SpawnDetached(argv, folder);
  if (!shown.ok() && error != nullptr) *error = fmt::format("无法打开工作区目录：{}", shown.message());
  return shown.ok();
}

bool LocalStrategyWorkspace::WorkspacePathExists(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

bool LocalStrategyWorkspace::WriteWorkspaceStrategyFile(const std::string& folder, const std::string& code,
                                                        std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A folder that could not be created shows up here as a failed open, so its error code is not
  // tested separately. Truncation drops the tail of a longer earlier version.
  std::ofstream out(fs::path(folder) / "strategy.py", std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "无法写入 strategy.py";
    return false;
  }
  out << code;
  // The stream buffers what it is given, so a full disk may surface only at the flush; without
  // this test such a write could be reported as done.
  if (!out.flush()) {
    error = "写入 strategy.py 失败";
    return false;
  }
  return true;
}

}  // namespace quorvel::pages

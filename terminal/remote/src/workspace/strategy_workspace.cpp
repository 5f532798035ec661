#include "remote/workspace/strategy_workspace.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/text_conversion.h"
#include "remote/workspace/folder_window.h"
#include "strategy/strategy_versions.h"
#include "zov/os/user_paths.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

std::mutex g_mutex;
WorkspacePath g_root_override;
std::string g_product = "Quorvel";

std::string Product() {
  std::lock_guard lock(g_mutex);
  return g_product;
}

void AppendError(std::string& error, const std::string& message) {
  if (!error.empty()) error += "\n";
  error += message;
}

// UTF-8 to code points; a byte sequence that is not valid UTF-8 maps byte for byte.
std::wstring DecodeUtf8OrBytes(const std::string& text) {
  std::wstring wide = quorvel::app::Utf8ToWide(text);
  if (quorvel::app::WideToUtf8(wide) == text) return wide;
  wide.clear();
  for (unsigned char byte : text) wide.push_back(static_cast<wchar_t>(byte));
  return wide;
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

// A descriptor of `path` (absolute, or relative to the root) opened one
// component at a time below the workspace root, never following a link, and
// refusing a file with more than one hard link: a link planted in the
// workspace cannot lead a write (or a read) out of it. -1 with errno.
int OpenBelowRoot(const WorkspacePath& path, bool write) {
  const WorkspacePath root = GetStrategyWorkspaceRoot().lexically_normal();
  const WorkspacePath full = MakeWorkspacePathAbsolute(path);
  const WorkspacePath relative = full.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") {
    errno = EXDEV;
    return -1;
  }
  if (write) {
    std::error_code ec;
    fs::create_directories(root, ec);
  }
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && write && ::mkdirat(dir, parts[i].c_str(), 0755) == 0)
      next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(dir);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    dir = next;
  }
  const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::openat(dir, parts.back().c_str(), flags, 0644);
  const int saved = errno;
  ::close(dir);
  if (fd < 0) {
    errno = saved;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool WriteBelowRoot(const WorkspacePath& path, const std::string& bytes) {
  const int fd = OpenBelowRoot(path, true);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, 0) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

std::optional<std::string> ReadBelowRoot(const WorkspacePath& path) {
  const int fd = OpenBelowRoot(path, false);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

WorkspacePath GetModuleDirectory() {
  return WorkspacePath(zov::os::ExecutableDir());
}

WorkspacePath GetStrategyWorkspaceRoot() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_root_override.empty()) return g_root_override;
  }
  // The one workspace root the versions, the pages and the main window use too.
  return strategy::GetStrategyWorkspaceRoot();
}

void SetStrategyWorkspaceRoot(const WorkspacePath& root) {
  std::lock_guard lock(g_mutex);
  g_root_override = root;
}

void SetWorkspaceProductName(const std::string& name) {
  std::lock_guard lock(g_mutex);
  g_product = name;
}

std::wstring SanitizeWorkspaceName(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out) {
    if (c <= 0x1F || c == L'"' || c == L'*' || c == L'/' || c == L':' || c == L'<' || c == L'>' ||
        c == L'?' || c == L'\\' || c == L'|') {
      c = L'_';
    }
  }
  while (!out.empty() && (out.back() == L' ' || out.back() == L'.')) out.pop_back();
  if (out.empty()) out = L"strategy";
  return out;
}

std::string StrategyWorkspaceFolderName(int32_t id, const std::string& utf8_name) {
  return std::to_string(id) + "_" +
         quorvel::app::WideToUtf8(SanitizeWorkspaceName(DecodeUtf8OrBytes(utf8_name)));
}

WorkspacePath MakeStrategyWorkspaceDirName(int32_t id, const std::string& utf8_name) {
  return GetStrategyWorkspaceRoot() / StrategyWorkspaceFolderName(id, utf8_name);
}

WorkspacePath MakeWorkspacePathAbsolute(const WorkspacePath& path) {
  if (path.empty()) return path;
  if (path.is_absolute()) return path.lexically_normal();
  return (GetStrategyWorkspaceRoot() / path).lexically_normal();
}

void EnsureWorkspaceDirectory(const WorkspacePath& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::create_directories(MakeWorkspacePathAbsolute(path), ec);
}

WorkspacePath MakeWorkspaceStrategyFilePath(const WorkspacePath& folder) {
  return folder / "strategy.py";
}

bool WorkspaceStrategyFileExists(const WorkspacePath& folder) {
  std::error_code ec;
  return fs::exists(MakeWorkspaceStrategyFilePath(folder), ec);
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
      if (!WriteBelowRoot(target, bytes))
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

bool WriteWorkspaceStrategyFile(const WorkspacePath& folder, const std::string& code, std::string& error) {
  if (!WriteBelowRoot(MakeWorkspaceStrategyFilePath(MakeWorkspacePathAbsolute(folder)), code)) {
    error = errno == ELOOP || errno == ENOTDIR || errno == EXDEV
                ? "无法写入 strategy.py：工作区中的链接不被跟随"
                : "无法写入 strategy.py";
    return false;
  }
  return true;
}

std::optional<std::string> ImportStrategyFromWorkspace(const WorkspacePath& folder, std::string& error) {
  const WorkspacePath file = MakeWorkspaceStrategyFilePath(folder);
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    error = fs::filesystem_error("exists", file, ec).what();
    return std::nullopt;
  }
  if (!exists) {
    error = "工作区中未找到 strategy.py，请先使用「打开工作区」导出代码";
    return std::nullopt;
  }
  std::optional<std::string> code = ReadBelowRoot(file);
  if (!code) error = "无法读取 strategy.py";
  return code;
}

std::string NormalizeLineEndings(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '\r') {
      out.push_back('\n');
      if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
    } else {
      out.push_back(text[index]);
    }
  }
  return out;
}

bool WorkspaceCodeEquals(const std::string& a, const std::string& b) {
  return NormalizeLineEndings(a) == NormalizeLineEndings(b);
}

bool WriteUtf8TextFile(const WorkspacePath& path, const std::string& text) {
  return WriteBelowRoot(path, text);
}

}  // namespace quorvel::remote

/*
 * Reads and writes strategy files through descriptors opened folder by folder below the workspace
 * root, and turns strategy names into folder names or into a complaint for the user.
 * ExportCodeToWorkspace ties this together through IStrategyWorkspace: it compares any existing
 * file with the new code, asks before replacing it, writes, then runs the workspace's own export
 * step. The reason for a failed open travels in errno from OpenBelowRoot up to
 * WriteWorkspaceStrategyFile, so no call that may change errno belongs between them.
 */
#include "strategy/strategy_workspace.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "zov/text_encoding.h"

namespace quorvel::strategy {

namespace fs = std::filesystem;

namespace {

// UTF-8 to code points; text that is not valid UTF-8 maps byte for byte.
std::wstring DecodeUtf8OrBytes(const std::string& text) {
  std::wstring wide = zov::Utf8ToWide(text);
  // Encoding the result again and comparing shows whether the input was valid UTF-8. If not, each
  // byte becomes one character, so a lone byte 0xB0 turns into U+00B0.
  if (zov::WideToUtf8(wide) == text) return wide;
  wide.clear();
  for (unsigned char byte : text) wide.push_back(static_cast<wchar_t>(byte));
  return wide;
}

// A descriptor of `path` (absolute, or relative to the root) opened one
// component at a time below the workspace root, never following a link, and
// refusing a file with more than one hard link: a link planted in the
// workspace cannot lead a write (or a read) out of it. -1 with errno.
int OpenBelowRoot(const fs::path& path, bool write) {
  const fs::path root = GetStrategyWorkspaceRoot().lexically_normal();
  const fs::path full = MakeWorkspacePathAbsolute(path);
  const fs::path relative = full.lexically_relative(root);
  // Both paths are normalised first, so ".." is folded before the test. With root /w, "a/../../x"
  // becomes /x, which is "../x" relative to the root and is refused. "." is the root itself and
  // names no file.
  if (relative.empty() || *relative.begin() == ".." || relative == ".") {
    errno = EXDEV;
    return -1;
  }
  if (write) {
    std::error_code ec;
    // The error is dropped because the open that follows fails and sets errno.
    fs::create_directories(root, ec);
  }
  // No O_NOFOLLOW here: the root itself may be a link, and the rule starts with the first
  // component below it.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  // Walks every part but the last: for "7_a/strategy.py" just "7_a" is opened here. Each step
  // starts from the descriptor already held, so renaming a parent meanwhile does not divert it.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A missing folder is created only for a write, then opened with the same flags, so a link put
    // in its place is still refused.
    if (next < 0 && errno == ENOENT && write && ::mkdirat(dir, parts[i].c_str(), 0755) == 0)
      next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may change errno, so the reason is kept aside first.
    const int saved = errno;
    ::close(dir);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    dir = next;
  }
  // O_NONBLOCK keeps the open from hanging on a pipe before the type check below. O_TRUNC is left
  // out so that a file refused by that check keeps its content; WriteBelowRoot truncates later.
  const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::openat(dir, parts.back().c_str(), flags, 0644);
  const int saved = errno;
  ::close(dir);
  if (fd < 0) {
    errno = saved;
    return -1;
  }
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the file examined is the one used. Each
  // refusal here is reported as ELOOP.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Back in blocking mode; the caller owns the descriptor and must close it.
  return fd;
}

// The plain-folder workspace: its export step just creates the folder and adds no text, and
// opening a terminal always ends in a message. The other steps ExportCodeToWorkspace needs come
// from the base class.
class FolderStrategyWorkspace final : public IStrategyWorkspace {
 public:
  void ExportStrategyWorkspace(int32_t strategy_id, const std::string& name,
                               std::string* /*error*/) override {
    if (strategy_id == 0) return;
    EnsureWorkspaceDirectory(MakeStrategyWorkspaceDirName(strategy_id, name));
  }
  bool OpenStrategyWorkspaceTerminal(int32_t strategy_id, const std::string& /*name*/,
                                     std::string& error) override {
    error = strategy_id == 0
                ? "请先选择一条实盘交易策略"
                : "无法启动终端，请确认已安装 x-terminal-emulator 或 xterm，且 claude 在 PATH 中";
    return false;
  }
};

}  // namespace

std::wstring SanitizeWorkspaceName(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out) {
    if (c <= 0x1F || std::wstring_view(L"\"*/:<>?\\|").find(c) != std::wstring_view::npos) c = L'_';
  }
  // Cut before trimming, since the cut can leave a space or dot at the new end.
  if (out.size() > kStrategyNameMaxChars) out.resize(kStrategyNameMaxChars);
  while (!out.empty() && (out.back() == L' ' || out.back() == L'.')) out.pop_back();
  if (out.empty()) out = L"strategy";
  return out;
}

std::string StrategyWorkspaceFolderName(int32_t strategy_id, const std::string& utf8_name) {
  return std::to_string(strategy_id) + "_" +
         zov::WideToUtf8(SanitizeWorkspaceName(DecodeUtf8OrBytes(utf8_name)));
}

// An empty result means the name is acceptable. Length is counted in decoded characters, so a
// Chinese character of three bytes counts once.
std::string StrategyNameProblem(const std::string& utf8_name) {
  if (utf8_name.empty()) return "策略名称不能为空";
  const std::wstring wide = DecodeUtf8OrBytes(utf8_name);
  if (wide.size() > kStrategyNameMaxChars)
    return "策略名称最多 " + std::to_string(kStrategyNameMaxChars) + " 个字符";
  for (wchar_t c : wide) {
    if (c <= 0x1F || c == 0x7F) return "策略名称不能含有换行或控制字符";
  }
  return {};
}

// Purely lexical: the disk is not consulted and links are not resolved. An empty path stays empty
// instead of turning into the root.
fs::path MakeWorkspacePathAbsolute(const fs::path& path) {
  if (path.empty()) return path;
  if (path.is_absolute()) return path.lexically_normal();
  return (GetStrategyWorkspaceRoot() / path).lexically_normal();
}

fs::path MakeWorkspaceStrategyFilePath(const fs::path& folder) {
  return folder / "strategy.py";
}

void EnsureWorkspaceDirectory(const fs::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::create_directories(MakeWorkspacePathAbsolute(path), ec);
}

bool WorkspaceStrategyFileExists(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(MakeWorkspaceStrategyFilePath(folder), ec);
}

namespace {

// kNotOpened means the file's content was not touched; after kNotWritten it may be empty or cut
// short.
enum class WriteOutcome { kWritten, kNotOpened, kNotWritten };

// errno tells why when not written.
WriteOutcome WriteBelowRoot(const fs::path& path, const std::string& bytes) {
  const int fd = OpenBelowRoot(path, true);
  if (fd < 0) return WriteOutcome::kNotOpened;
  bool ok = ::ftruncate(fd, 0) == 0;
  size_t done = 0;
  // write may take fewer bytes than asked: if 6 of 10 go out, the next round starts at offset 6
  // with 4 left. An interrupted call is repeated, and a result of 0 counts as failure, so the loop
  // cannot spin.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  int saved = errno;
  // close can report a delayed write error. It counts only when all went well so far, so the first
  // failure stays in errno.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  errno = saved;
  return ok ? WriteOutcome::kWritten : WriteOutcome::kNotWritten;
}

}  // namespace

bool WriteWorkspaceFile(const fs::path& path, const std::string& bytes) {
  return WriteBelowRoot(path, bytes) == WriteOutcome::kWritten;
}

// An empty file gives an empty string; nullopt means it could not be opened or read to the end.
std::optional<std::string> ReadWorkspaceFile(const fs::path& path) {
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

bool WriteWorkspaceStrategyFile(const fs::path& folder, const std::string& code, std::string& error) {
  switch (WriteBelowRoot(MakeWorkspaceStrategyFilePath(MakeWorkspacePathAbsolute(folder)), code)) {
    case WriteOutcome::kWritten:
      return true;
    case WriteOutcome::kNotOpened:
      // ELOOP comes from a link as the last part or a refused file, ENOTDIR from a link in place
      // of a folder, EXDEV from a path outside the root.
      error = errno == ELOOP || errno == ENOTDIR || errno == EXDEV
                  ? "无法写入 strategy.py：工作区中的链接不被跟随"
                  : "无法写入 strategy.py";
      return false;
    case WriteOutcome::kNotWritten:
      break;
  }
  error = "写入 strategy.py 失败";
  return false;
}

std::optional<std::string> ImportStrategyFromWorkspace(const fs::path& folder, std::string& error) {
  const fs::path file = MakeWorkspaceStrategyFilePath(folder);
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
  // Reading applies the link rules, so a strategy.py that is a link can pass the existence check
  // and still fail here.
  std::optional<std::string> code = ReadWorkspaceFile(file);
  if (!code) error = "无法读取 strategy.py";
  return code;
}

// Both "\r\n" and a lone "\r" become one "\n": "a\r\nb\rc" gives "a\nb\nc". The result is never
// longer than the input, so one reserve is enough.
std::string NormalizeLineEndings(std::string_view text) {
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

bool WorkspaceCodeEquals(std::string_view a, std::string_view b) {
  return NormalizeLineEndings(a) == NormalizeLineEndings(b);
}

// Returns the text to show, whether success or failure; nullopt means the code was already the
// same or the overwrite was not confirmed.
std::optional<std::string> ExportCodeToWorkspace(IStrategyWorkspace& workspace, int32_t strategy_id,
                                                 const std::string& name, const std::string& code,
                                                 const std::function<bool()>& confirm_overwrite) {
  const fs::path folder = workspace.MakeStrategyWorkspaceDirName(strategy_id, name);
  std::string error;
  if (workspace.WorkspaceStrategyFileExists(folder)) {
    const std::optional<std::string> existing = workspace.ImportStrategyFromWorkspace(folder, error);
    if (!existing) return error;
    // Equality is tested first, so nobody is asked about identical code. A missing callback counts
    // as a refusal, and the workspace's export step runs even though strategy.py stays as it is.
    if (WorkspaceCodeEquals(code, *existing) || !(confirm_overwrite && confirm_overwrite())) {
      workspace.ExportStrategyWorkspace(strategy_id, name, nullptr);
      return std::nullopt;
    }
  }
  if (!workspace.WriteWorkspaceStrategyFile(folder, code, error)) return error;
  std::string collected;
  workspace.ExportStrategyWorkspace(strategy_id, name, &collected);
  std::string text = fmt::format("策略【{}】已导出到工作区：\n{}", name, folder.string());
  if (!collected.empty()) text += "\n\n" + collected;
  return text;
}

std::unique_ptr<IStrategyWorkspace> MakeFolderStrategyWorkspace() {
  return std::make_unique<FolderStrategyWorkspace>();
}

}  // namespace quorvel::strategy

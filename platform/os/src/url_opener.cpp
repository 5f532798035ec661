#include <zov/ascii_text.h>
#include <zov/os/process.h>
#include <zov/os/url_opener.h>

namespace zov::os {
namespace {

Status LaunchDetached(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.argv = argv;
  options.stdout_mode = StdioMode::kNull;
  options.stderr_mode = StdioMode::kNull;
  auto child = Process::Spawn(options);
  if (!child) return child.error();
  child->Detach();
  return Status::Ok();
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
  size_t rest = 0;
  if (StartsWithIgnoreCase(url, "http://"))
    rest = 7;
  else if (StartsWithIgnoreCase(url, "https://"))
    rest = 8;
  else
    return false;
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
    return false;  // no host
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

UrlOpener::UrlOpener(LaunchFunction launcher)
    : launcher_(launcher ? std::move(launcher) : LaunchFunction(LaunchDetached)) {}

Status UrlOpener::Open(std::string_view url) const {
  if (!IsOpenableUrl(url)) {
    return Status::Fail(EINVAL, "only http and https addresses can be opened: " + std::string(url));
  }
  return launcher_({"xdg-open", std::string(url)});
}

LocalFileOpener::LocalFileOpener(LaunchFunction launcher)
    : launcher_(launcher ? std::move(launcher) : LaunchFunction(LaunchDetached)) {}

Status LocalFileOpener::Open(const std::filesystem::path& file) const {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(file, ec);
  if (ec || !std::filesystem::is_regular_file(canonical, ec)) {
    return Status::Fail(ENOENT, "no such file to open: " + file.string());
  }
  // Canonical paths are absolute, so the program never reads one as an option.
  return launcher_({"xdg-open", canonical.string()});
}

std::optional<std::filesystem::path> FirstExistingFile(const std::vector<std::filesystem::path>& candidates) {
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    std::filesystem::path canonical = std::filesystem::canonical(candidate, ec);
    if (!ec) return canonical;
  }
  return std::nullopt;
}

}  // namespace zov::os

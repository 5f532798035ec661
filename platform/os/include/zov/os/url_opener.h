#pragma once
// Opens web addresses in the user's browser and local files in their
// default program. Only http and https addresses and existing local files
// are handed on, as one argument of xdg-open, never through a shell.

#include <zov/result.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::os {

// Starts a program from an argument vector without waiting for it.
using LaunchFunction = std::function<Status(const std::vector<std::string>& argv)>;

// True for an absolute http:// or https:// address with a host and no
// white space or control characters.
bool IsOpenableUrl(std::string_view url);

class UrlOpener {
 public:
  // Without a launcher, xdg-open is started detached.
  explicit UrlOpener(LaunchFunction launcher = {});
  // Refuses anything but http/https with a message naming the address.
  Status Open(std::string_view url) const;

 private:
  LaunchFunction launcher_;
};

class LocalFileOpener {
 public:
  // Without a launcher, xdg-open is started detached.
  explicit LocalFileOpener(LaunchFunction launcher = {});
  // Opens an existing regular file by its canonical absolute path; refuses
  // anything else with a message naming the path.
  Status Open(const std::filesystem::path& file) const;

 private:
  LaunchFunction launcher_;
};

// The first existing file of `candidates`, canonical; nothing when none exists.
std::optional<std::filesystem::path> FirstExistingFile(const std::vector<std::filesystem::path>& candidates);

}  // namespace zov::os

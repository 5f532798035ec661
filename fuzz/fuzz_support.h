#pragma once
// What every fuzz target shares: quiet logs, the pinned time zone, and a
// private scratch folder for entry points that read files.

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fuzz {

// Called once from LLVMFuzzerInitialize: log lines cost time and say nothing here.
inline void QuietProcess() {
  spdlog::set_level(spdlog::level::off);
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the system's temporary folder, made once.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("quorvel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(
          std::filesystem::temp_directory_path() / ("quorvel-fuzz-" + std::to_string(getpid())), ec);
    });
    return p;
  }();
  return dir;
}

// The input as `parts` texts separated by NUL bytes; missing ones are empty,
// the last takes the rest.
inline std::vector<std::string> SplitAtNul(std::string_view text, size_t parts) {
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const size_t end = text.find('\0');
    if (end == std::string_view::npos) break;
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  out.emplace_back(text);
  out.resize(parts);
  return out;
}

inline std::filesystem::path WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::filesystem::path path = ScratchDir() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace quorvel::fuzz

#pragma once
// One fuzz input as several websocket frames: split at "\n--\n", so that a
// run carries state from frame to frame (a login, then pushes).

#include <google/protobuf/stubs/logging.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fuzz {

// Frames that do not parse make protobuf log; that says nothing here.
inline void QuietProtobuf() {
  google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
}

inline constexpr std::string_view kFrameSeparator = "\n--\n";

inline std::vector<std::string> SplitFrames(std::string_view input, size_t max_frames = 64) {
  std::vector<std::string> frames;
  while (frames.size() < max_frames) {
    const size_t end = input.find(kFrameSeparator);
    frames.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kFrameSeparator.size());
  }
  return frames;
}

}  // namespace quorvel::fuzz

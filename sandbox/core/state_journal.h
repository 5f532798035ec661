#pragma once
// An append-only file of frames, each written whole by one write: a services
// process killed at any moment leaves every frame it finished, and at most a
// cut last one, which the next open drops. A frame whose checksum fails, or a
// file that is not one, is refused: the caller says so and does not start.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// Builds one frame's payload: integers, doubles and byte strings in order.
class FrameWriter {
 public:
  FrameWriter& Int(int64_t value);
  FrameWriter& Double(double value);
  FrameWriter& Bytes(std::string_view value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Reads a payload back in the order written; every getter is false past its end.
class FrameReader {
 public:
  explicit FrameReader(std::string_view text) : text_(text) {}
  bool Int(int64_t& value);
  bool Int(int& value);
  bool Double(double& value);
  bool Bytes(std::string& value);
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

class StateJournal {
 public:
  using Replay = std::function<bool(std::string_view payload)>;
  ~StateJournal();
  StateJournal(const StateJournal&) = delete;
  StateJournal& operator=(const StateJournal&) = delete;

  // Reads `file` (none yet is an empty journal), handing each whole frame to `replay`; a
  // cut last frame is dropped. Null with `error` set when the file is damaged, `replay`
  // refuses a frame, or the file cannot be read.
  static std::unique_ptr<StateJournal> Open(const std::filesystem::path& file, const Replay& replay,
                                            std::string* error);
  // Replaces the file with these frames alone (a new file renamed over the old), then appends there.
  bool Rewrite(const std::vector<std::string>& payloads, std::string* error);
  // One frame at the end; false when it could not be written whole.
  bool Append(const std::string& payload);

 private:
  explicit StateJournal(std::filesystem::path file) : file_(std::move(file)) {}
  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace sandbox

#pragma once
// A fresh working folder for a window test, so that the window finds no
// configuration file beside it; the previous one is back and the folder gone
// with the object.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace quorvel::gateway::testing {

class EmptyWorkingFolder {
 public:
  explicit EmptyWorkingFolder(const std::string& prefix) : previous_(std::filesystem::current_path()) {
    dir_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~EmptyWorkingFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  EmptyWorkingFolder(const EmptyWorkingFolder&) = delete;
  EmptyWorkingFolder& operator=(const EmptyWorkingFolder&) = delete;
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace quorvel::gateway::testing

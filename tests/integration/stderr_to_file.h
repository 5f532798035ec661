#pragma once
// Standard error into a file for a while, for tests that read a gateway's
// log mirror from the descriptor the gateway inherits.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace quorvel::integration {

// Standard error goes to the file from construction to destruction.
class StderrToFile {
 public:
  explicit StderrToFile(const std::filesystem::path& path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace quorvel::integration

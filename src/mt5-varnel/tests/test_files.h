#pragma once
// A temporary folder per test and small file helpers.

#include <string>

namespace quorvel::gateway::mt5::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text, bool executable = false) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace quorvel::gateway::mt5::testing

/*
 * Gives a test its own scratch folder for the life of one object, with helpers that read and write
 * whole files as unchanged bytes.
 */
#pragma once
// A fresh folder under the system temp folder, removed with its contents.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TestDir {
 public:
  TestDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "netws-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer; canonical then resolves
    // symlinks in the temp path.
    path_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
  }
  ~TestDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

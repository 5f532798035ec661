/*
 * Replaces a file's text by filling a temporary file beside it and renaming that over the path, so
 * a reader meets the old text or the new, never half of one.
 */
#include "quorvel/gateway/frame_steps/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quorvel::gateway {

bool WritePrivateFileReplacing(const std::string& path, const std::string& text) {
  struct stat existing {};
  // Mode 0444, with no write bit for anyone, is refused: rename alone would replace such a file.
  if (::stat(path.c_str(), &existing) == 0 &&
      (!S_ISREG(existing.st_mode) || (existing.st_mode & 0222) == 0)) {
    return false;
  }
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool complete = written == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!complete || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace quorvel::gateway

/*
 * Moves frames over a stream socket, each a header in its memory layout followed by body_size
 * bytes, and splits a front address into host and port. Any failure is reported as false, after
 * which the stream may stand in the middle of a frame and can only be given up.
 */
#include "simctp/wire_frames.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::simctp_wire {
namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a SIGPIPE.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer has closed, also in the middle of a frame.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFrame(int fd, const Frame& frame) {
  std::string bytes(sizeof(FrameHeader) + frame.body.size(), '\0');
  FrameHeader header = frame.header;
  // Taken from the body itself, so a stale size in the caller's header does not reach the wire.
  header.body_size = static_cast<uint32_t>(frame.body.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, frame.body.data(), frame.body.size());
  return WriteAll(fd, bytes.data(), bytes.size());
}

bool ReadFrame(int fd, Frame* frame) {
  if (!ReadAll(fd, reinterpret_cast<char*>(&frame->header), sizeof(FrameHeader))) return false;
  // Checked before the resize, so a corrupt length cannot ask for a huge buffer.
  if (frame->header.body_size > kMaxBody) return false;
  frame->body.resize(frame->header.body_size);
  return ReadAll(fd, frame->body.data(), frame->body.size());
}

bool ParseFrontAddress(const std::string& address, std::string* host, int* port) {
  static const std::string kScheme = "tcp://";
  if (address.rfind(kScheme, 0) != 0) return false;
  std::string rest = address.substr(kScheme.size());
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  try {
    size_t used = 0;
    const int value = std::stoi(rest.substr(colon + 1), &used);
    if (used != rest.size() - colon - 1 || value <= 0 || value > 65535) return false;
    *port = value;
  } catch (...) {
    return false;
  }
  *host = rest.substr(0, colon);
  return true;
}

}  // namespace quorvel::simctp_wire

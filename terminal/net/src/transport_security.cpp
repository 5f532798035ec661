#include "net/transport_security.h"

#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <cctype>
#include <mutex>

namespace quorvel::net {
namespace {}  // namespace

std::string TlsFailureText(std::string_view status_message) {
  const std::string text = zov::AsciiLower(status_message);
  const bool name = text.find("peer name") != std::string::npos ||
                    text.find("hostname") != std::string::npos ||
                    text.find("subject alt") != std::string::npos;
  const bool certificate = name || text.find("certificate") != std::string::npos ||
                           text.find("ssl") != std::string::npos || text.find("tls") != std::string::npos ||
                           text.find("handshake") != std::string::npos;
  if (!certificate) return {};
  if (name) return std::string(kTlsWrongNameText);
  return std::string(kTlsUntrustedText);
}

}  // namespace quorvel::net

namespace quorvel::net::detail {

void LogTlsFailure(const std::string& text, const std::string& detail) {
  static std::mutex mutex;
  static std::string last;
  std::lock_guard lock(mutex);
  if (last == detail) return;
  last = detail;
  spdlog::error("{}：{}", text, detail);
}

}  // namespace quorvel::net::detail

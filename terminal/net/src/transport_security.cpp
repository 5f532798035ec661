/*
 * Sorts a connection's status message into plaintext server, wrong certificate name, untrusted
 * certificate or no TLS problem at all, and logs failures without repeating the last one.
 */
#include "net/transport_security.h"

#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <mutex>

namespace quorvel::net {
namespace {}  // namespace

std::string TlsFailureText(std::string_view status_message) {
  // The search below is case-sensitive, so its words must stay in lower case.
  const std::string text = zov::AsciiLower(status_message);
  // The order of the tests matters: "SSL handshake failed: connection reset" also contains "ssl"
  // and "handshake", but the connection words are tried first and give an empty result.
  const auto says = [&text](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&text](const char* word) { return text.find(word) != std::string::npos; });
  };
  // The server is not there or hung up: nothing to do with its certificate.
  if (says({"connection refused", "failed to connect to remote host", "socket closed", "connection reset",
            "end of file", "handshaker shutdown", "deadline exceeded"}))
    return {};
  // A server that answers in plaintext where TLS was asked for.
  if (says({"wrong_version_number", "wrong version number", "http_request", "packet_length_too_long"}))
    return std::string(kTlsPlaintextText);
  const bool name = text.find("peer name") != std::string::npos ||
                    text.find("hostname") != std::string::npos ||
                    text.find("subject alt") != std::string::npos;
  const bool certificate = name || text.find("certificate") != std::string::npos ||
                           text.find("ssl") != std::string::npos || text.find("tls") != std::string::npos ||
                           text.find("handshake") != std::string::npos;
  if (!certificate) return {};
  // Name problems usually mention the certificate too, so the narrower case is decided first.
  if (name) return std::string(kTlsWrongNameText);
  return std::string(kTlsUntrustedText);
}

}  // namespace quorvel::net

namespace quorvel::net::detail {

// Only consecutive repeats are dropped: details A, A, B, A give three lines. The mutex guards last
// across threads.
void LogTlsFailure(const std::string& text, const std::string& detail) {
  static std::mutex mutex;
  static std::string last;
  std::lock_guard lock(mutex);
  if (last == detail) return;
  last = detail;
  spdlog::error("{}：{}", text, detail);
}

}  // namespace quorvel::net::detail

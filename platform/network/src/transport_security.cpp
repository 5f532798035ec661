/*
 * Decides whether a connection to a given address is encrypted, and which root certificates it is
 * checked against. One process-wide state, guarded by a mutex, holds the settings from the
 * environment, the policy in force, the hosts declared as TLS, the remote hosts reached in
 * plaintext and the last roots read. Addresses are first reduced to a lower-case host, and the
 * lists are matched on that form. TLS is the default for a host that is neither loopback nor
 * listed as plaintext. The mutex is not recursive, so functions that call each other release it
 * first.
 */
#include "zov/network/transport_security.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace zov::network {
namespace {

// 4194304 bytes; a file of exactly this size is still accepted.
constexpr size_t kMaxCaFileBytes = 4 * 1024 * 1024;
constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
  // of throwing.
  return text.substr(0, prefix.size()) == prefix;
}

// Splits at commas, trims white space, lowers the case and drops empty entries: " A.example,,b "
// gives "a.example" and "b".
std::vector<std::string> SplitHosts(std::string_view text) {
  std::vector<std::string> hosts;
  size_t begin = 0;
  // `<=` allows a last pass over an empty tail; begin then becomes size + 1 and ends the loop.
  while (begin <= text.size()) {
    size_t end = text.find(',', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(begin, end - begin);
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front()))) word.remove_prefix(1);
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back()))) word.remove_suffix(1);
    if (!word.empty()) hosts.push_back(zov::AsciiLower(word));
    begin = end + 1;
  }
  return hosts;
}

struct State {
  std::mutex mutex;
  // What the environment variables gave, kept apart from `policy` so that each new policy can be
  // merged with it again.
  TransportSecurity environment;
  TransportSecurity policy;
  // Lower-case hosts already warned about, each held once.
  std::vector<std::string> plaintext_seen;
  std::vector<std::string> declared_tls;
  // The last roots read, by path, modification time and size.
  std::string roots_path;
  std::filesystem::file_time_type roots_stamp;
  std::uintmax_t roots_size = 0;
  std::string roots_pem;

  // Runs once, on the first GetState call; later changes to the environment variables are not
  // noticed.
  State() {
    if (const char* ca = std::getenv(kCaFileVariable)) environment.ca_file = ca;
    if (const char* remote = std::getenv(kRemoteHostsVariable)) environment.remote_hosts = SplitHosts(remote);
    policy = environment;
  }
};

State& GetState() {
  static State state;
  return state;
}

bool Contains(const std::vector<std::string>& hosts, const std::string& host) {
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// The scheme of "scheme://…" in lower case, or empty.
std::string SchemeOf(std::string_view address) {
  const size_t at = address.find("://");
  return at == std::string_view::npos ? std::string() : zov::AsciiLower(address.substr(0, at));
}

bool LoopbackAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
  if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // An IPv4 address mapped into IPv6 keeps its four bytes at the end, so byte 12 is the first of
    // them: 127 in ::ffff:127.0.0.1.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// Decided on the address, never on the text of a name: "127.0.0.9" and "::1"
// are loopback, "127.evil.example" is a name like any other. Only "localhost"
// is resolved (from the hosts file, never a lookup of an arbitrary name), and
// counts when every address it resolves to is loopback.
bool LooksLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  if (host != "localhost") return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  // found is not null here, so the loop checks at least one address; a single address outside
  // loopback makes the result false.
  bool loopback = true;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
    loopback = loopback && LoopbackAddress(a->ai_addr);
  freeaddrinfo(found);
  return loopback;
}

}  // namespace

// Replaces the whole policy rather than adding to it: plaintext hosts from an earlier call are
// gone unless passed again. The environment's CA file fills in only when none is given, while its
// remote hosts are kept under every policy.
void SetTransportSecurity(TransportSecurity security) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (security.ca_file.empty()) security.ca_file = state.environment.ca_file;
  for (auto& host : security.plaintext_hosts) host = zov::AsciiLower(host);
  for (auto& host : security.remote_hosts) host = zov::AsciiLower(host);
  for (const auto& host : state.environment.remote_hosts) {
    if (!Contains(security.remote_hosts, host)) security.remote_hosts.push_back(host);
  }
  state.policy = std::move(security);
}

TransportSecurity CurrentTransportSecurity() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Returns a copy made under the lock, so callers can read it while another thread sets a new
  // policy.
  return state.policy;
}

std::string HostOfAddress(std::string_view address) {
  if (const size_t at = address.find("://"); at != std::string_view::npos) address.remove_prefix(at + 3);
  address = address.substr(0, address.find('/'));
  if (StartsWith(address, "[")) {
    const size_t close = address.find(']');
    return zov::AsciiLower(
        address.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  const size_t colon = address.rfind(':');
  // One colon is a port; more without brackets is a bare IPv6 address.
  if (colon != std::string_view::npos && address.find(':') == colon) address = address.substr(0, colon);
  return zov::AsciiLower(address);
}

bool IsLoopbackHost(std::string_view host_text) {
  const std::string host = zov::AsciiLower(host_text);
  if (!LooksLoopback(host)) return false;
  // A host listed as remote is not treated as loopback even when its address is, so the rules for
  // remote hosts apply to it.
  return !Contains(CurrentTransportSecurity().remote_hosts, host);
}

// Accepts a full address or a bare host. The entry outlives policy changes, because
// SetTransportSecurity does not touch this list.
void DeclareTlsHost(std::string_view host_text) {
  const std::string host = HostOfAddress(host_text);
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (!host.empty() && !Contains(state.declared_tls, host)) state.declared_tls.push_back(host);
}

bool UsesTls(std::string_view address) {
  const std::string scheme = SchemeOf(address);
  if (scheme == "grpcs" || scheme == "wss" || scheme == "https") return true;
  const std::string host = HostOfAddress(address);
  {
    // The lock ends with this block because IsLoopbackHost and CurrentTransportSecurity take the
    // same mutex and would deadlock.
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (Contains(state.declared_tls, host)) return true;
  }
  if (host.empty() || IsLoopbackHost(host)) return false;
  return !Contains(CurrentTransportSecurity().plaintext_hosts, host);
}

std::string GrpcTarget(std::string_view address) {
  const std::string scheme = SchemeOf(address);
  // Only these two schemes are removed, with 3 more characters for "://"; any other prefix stays
  // in the target.
  if (scheme == "grpc" || scheme == "grpcs") address.remove_prefix(scheme.size() + 3);
  return std::string(address);
}

std::string WebSocketUrl(std::string_view url) {
  const std::string scheme = SchemeOf(url);
  std::string_view rest = url;
  if (!scheme.empty()) rest.remove_prefix(scheme.size() + 3);
  return (UsesTls(url) ? "wss://" : "ws://") + std::string(rest);
}

std::string TrustedRootsPem(std::string* error) {
  std::string path = CurrentTransportSecurity().ca_file;
  if (path.empty()) {
    // The system's store; gRPC's own roots only where the system has none.
    if (std::ifstream(kSystemCaBundle).good())
      path = kSystemCaBundle;
    else
      return {};
  }
  // Each channel asks; the file is read again only when it changed.
  std::error_code ec;
  // Taken before the file is read: if it changes in between, the cached stamp is the older one and
  // the next call reads again.
  const auto stamp = std::filesystem::last_write_time(path, ec);
  const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (!ec && state.roots_path == path && state.roots_stamp == stamp && state.roots_size == size)
      return state.roots_pem;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    // One byte above the limit, so an oversized file shows itself without being read to its end.
    text.resize(kMaxCaFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
  }
  std::string why;
  // A file shorter than the buffer sets both fail and eof, which is normal; failure without eof
  // means it could not be opened or read.
  if (!in && !in.eof())
    why = "无法读取";
  else if (text.size() > kMaxCaFileBytes)
    why = "超过 4 MiB";
  else if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    why = "不含证书";
  if (!why.empty()) {
    const std::string message = fmt::format("CA 文件 {} {}", path, why);
    spdlog::error("{}：加密连接将无法验证服务证书", message);
    if (error) *error = message;
    // Never fall back to the system's store: the user named the authority to trust.
    return "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
  }
  // Only accepted roots are cached, so a rejected file is read and reported again on the next
  // call.
  if (!ec) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.roots_path = path;
    state.roots_stamp = stamp;
    state.roots_size = size;
    state.roots_pem = text;
  }
  return text;
}

void NotePlaintextConnection(std::string_view address) {
  const std::string host = HostOfAddress(address);
  // Checked before locking, because IsLoopbackHost takes the mutex itself.
  if (host.empty() || IsLoopbackHost(host)) return;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // One warning per host, until ClearPlaintextConnections empties the list.
  if (Contains(state.plaintext_seen, host)) return;
  state.plaintext_seen.push_back(host);
  spdlog::warn("与 {} 的连接未加密（已在该服务器的设置中关闭 TLS）", host);
}

std::vector<std::string> PlaintextRemoteHosts() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.plaintext_seen;
}

void ClearPlaintextConnections() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.plaintext_seen.clear();
}

}  // namespace zov::network

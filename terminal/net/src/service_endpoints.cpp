/*
 * Turns one entry address into the addresses of all the services behind it. ResolveEndpoints first
 * builds a fixed-port set, then asks the gateway's catalogue and lays the strings it finds over
 * that set, so a failed lookup still returns a complete result. The merged values are then tidied
 * in order: schemes, internal hosts, a trading/data clash, TLS hosts. The result is only returned;
 * FollowLoginHost reads the shared object behind CurrentServiceEndpoints, which the caller has to
 * fill.
 */
#include "net/service_endpoints.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "net/transport_security.h"
#include "zov/network/http_fetcher.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr cuts the count to what is there, so a text shorter than the prefix compares unequal and
  // needs no length check.
  return text.substr(0, prefix.size()) == prefix;
}

// Four decimal numbers each at most 255, the whole text consumed.
bool ParseIpv4(std::string_view host, std::array<int, 4>& octets) {
  size_t pos = 0;
  for (int idx = 0; idx < 4; ++idx) {
    if (idx > 0) {
      if (pos >= host.size() || host[pos] != '.') return false;
      ++pos;
    }
    int value = 0;
    const char* begin = host.data() + pos;
    const char* end = host.data() + host.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number too large for int comes back as an error code, and a missing one, as in "10..1.2",
    // fails in the same test.
    if (ec != std::errc() || ptr == begin || value > 255) return false;
    // Octets are written as they are parsed, so after a false return the array may be half filled
    // and must not be used.
    octets[idx] = value;
    pos += static_cast<size_t>(ptr - begin);
  }
  // Left-over text such as a port or a fifth number makes the whole host invalid.
  return pos == host.size();
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string NormalizeServerAddress(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  text.remove_prefix(begin);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '/'))
    text.remove_suffix(1);
  for (std::string_view scheme : {"http://", "https://", "ws://", "wss://"}) {
    if (StartsWith(text, scheme)) {
      text.remove_prefix(scheme.size());
      break;
    }
  }
  // Runs after the scheme is gone; earlier, the first slash found would be the scheme's own.
  const size_t slash = text.find('/');
  if (slash != std::string_view::npos) text = text.substr(0, slash);
  return std::string(text);
}

// Cuts at the last colon, so "gw:8400" gives "gw" and a bracketed "[::1]:8400" keeps its inner
// colons. Blank input gives loopback, but ":8400" gives an empty host, which is why
// ResolveEndpoints tests for one.
std::string ExtractHostFromAddress(std::string_view text) {
  const std::string normalised = NormalizeServerAddress(text);
  if (normalised.empty()) return "127.0.0.1";
  const size_t colon = normalised.rfind(':');
  return colon == std::string::npos ? normalised : normalised.substr(0, colon);
}

// Expects a bare host without a port. An empty host counts as local, and names are not looked up:
// one that is neither listed here nor an IPv4 number counts as public.
bool IsLocalOrPrivateHost(std::string_view host) {
  if (host.empty() || host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]" ||
      host == "0.0.0.0") {
    return true;
  }
  std::array<int, 4> o{};
  if (!ParseIpv4(host, o)) return false;
  return o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168) ||
         (o[0] == 169 && o[1] == 254);
}

// A port typed in the address is dropped: "gw:18080" still gives "gw:8400" for the strategy
// center. Only the websocket and gateway entries carry a scheme; the others are plain host:port.
ServiceEndpoints MakeLegacyEndpoints(std::string_view address, int quote_port) {
  const std::string host = ExtractHostFromAddress(address);
  ServiceEndpoints e;
  e.strategy_center = fmt::format("{}:8400", host);
  e.data_center = fmt::format("{}:19000", host);
  e.trading_center = fmt::format("{}:8310", host);
  e.ticks_server = fmt::format("{}:8090", host);
  e.quote_ws = fmt::format("ws://{}:{}", host, quote_port);
  e.message_ws = fmt::format("ws://{}:8601/", host);
  e.api_gateway = fmt::format("http://{}:18080", host);
  e.discovered = false;
  return e;
}

ServiceEndpoints ResolveEndpoints(std::string_view address, int quote_port, long timeout_s,
                                  zov::network::IHttpFetcher& fetcher) {
  const ServiceEndpoints fallback = MakeLegacyEndpoints(address, quote_port);
  const std::string host = ExtractHostFromAddress(address);
  const std::string normalised = NormalizeServerAddress(address);
  // An address that already names port 18080 is used as typed; for any other, such as "gw:8400",
  // the gateway on the same host is asked.
  std::string entry =
      normalised.find(":18080") != std::string::npos ? "http://" + normalised : fallback.api_gateway;
  // A host that gets TLS is asked over https, with the same trusted roots as the services.
  zov::network::HttpGetOptions options{timeout_s * 1000};
  // Both forms are checked because the raw address still has the scheme that normalising strips.
  if (quorvel::net::UsesTls(address) || quorvel::net::UsesTls(entry)) {
    entry.replace(0, entry.find("://"), "https");
    options.ca_file = quorvel::net::CurrentTransportSecurity().ca_file;
  }
  const std::string url = entry + "/api/v1/service-catalog";

  const auto reply = fetcher.Get(url, options);
  if (!reply && reply.code() == zov::network::kHttpClientFailed) {
    spdlog::warn("服务发现: curl 初始化失败，使用固定端口");
    return fallback;
  }
  if (!reply || reply->empty()) {
    spdlog::warn("服务发现失败 ({}) {}，回退固定端口 host={}", url, reply ? "空响应" : reply.message(), host);
    return fallback;
  }

  // Starting from the fallback lets a catalogue that names only some services keep the fixed ports
  // for the rest.
  ServiceEndpoints result = fallback;
  try {
    const nlohmann::json root = nlohmann::json::parse(*reply, nullptr, true, false);
    // The tests must stay in this order: indexing a const object by a key it lacks is undefined in
    // this library.
    if (!root.is_object() || !root.contains("endpoints") || !root["endpoints"].is_object()) {
      spdlog::warn("服务发现响应无 endpoints，回退固定端口");
      return fallback;
    }
    const nlohmann::json& endpoints = root["endpoints"];
    const std::pair<const char*, std::string ServiceEndpoints::*> keys[] = {
        {"strategy_center", &ServiceEndpoints::strategy_center},
        {"data_center", &ServiceEndpoints::data_center},
        {"trading_center", &ServiceEndpoints::trading_center},
        {"strategy_router", &ServiceEndpoints::trading_center},  // after trading_center: it wins
        {"ticks_server", &ServiceEndpoints::ticks_server},
        {"quote_ws", &ServiceEndpoints::quote_ws},
        {"message_ws", &ServiceEndpoints::message_ws},
        {"api_gateway", &ServiceEndpoints::api_gateway},
    };
    for (const auto& [key, field] : keys) {
      auto it = endpoints.find(key);
      // Missing keys, non-strings and, below, empty strings leave the earlier value, so an empty
      // strategy_router does not wipe trading_center.
      if (it == endpoints.end() || !it->is_string()) continue;
      std::string value = it->get<std::string>();
      if (!value.empty()) result.*field = std::move(value);
    }
    if (auto tls = root.find("tls"); tls != root.end() && tls->is_boolean())
      result.tls_declared = tls->get<bool>();
  } catch (const nlohmann::json::exception& e) {
    spdlog::warn("服务发现 JSON 解析失败: {}，回退固定端口", e.what());
    // Drops whatever was merged so far, so callers never see a half-read catalogue.
    return fallback;
  }

  // A catalogue may list a bare host:port; the fixed-port values already have their scheme and
  // pass through unchanged.
  if (!StartsWith(result.quote_ws, "ws://") && !StartsWith(result.quote_ws, "wss://")) {
    result.quote_ws = "ws://" + result.quote_ws;
  }
  if (!StartsWith(result.message_ws, "ws://") && !StartsWith(result.message_ws, "wss://")) {
    result.message_ws = "ws://" + result.message_ws + "/";
  }

  // A catalogue listing internal addresses still works through a public entry host.
  if (!host.empty() && !IsLocalOrPrivateHost(host)) {
    for (std::string* field :
         {&result.strategy_center, &result.data_center, &result.trading_center, &result.ticks_server,
          &result.quote_ws, &result.message_ws, &result.api_gateway}) {
      if (field->empty()) continue;
      const std::string field_host = ExtractHostFromAddress(*field);
      if (!field_host.empty() && field_host != host && IsLocalOrPrivateHost(field_host)) {
        ReplaceFirst(*field, field_host, host);
      }
    }
  }

  // Compared after the host swap, on the final addresses. If both are "gw:19000", trading moves to
  // "gw:8310" and data stays.
  if (!result.trading_center.empty() && result.trading_center == result.data_center) {
    const std::string old = result.trading_center;
    const std::string tc_host = ExtractHostFromAddress(old);
    result.trading_center = fmt::format("{}:8310", tc_host);
    spdlog::error("服务发现: trading_center 与 data_center 同址 {}，已改用 {}:8310", old, tc_host);
  }

  // Also after the swap, so the hosts declared are the ones that will be called.
  if (result.tls_declared) {
    for (const std::string* field : {&result.strategy_center, &result.data_center, &result.trading_center,
                                     &result.ticks_server, &result.quote_ws, &result.message_ws}) {
      if (!field->empty()) quorvel::net::DeclareTlsHost(quorvel::net::HostOfAddress(*field));
    }
  }
  result.discovered = true;
  spdlog::info("服务发现成功: sc={} dc={} tc={} quote={} msg={} entry={}{}", result.strategy_center,
               result.data_center, result.trading_center, result.quote_ws, result.message_ws, host,
               result.tls_declared ? " (TLS)" : "");
  return result;
}

ServiceEndpoints ResolveEndpoints(std::string_view address, int quote_port, long timeout_s) {
  return ResolveEndpoints(address, quote_port, timeout_s, zov::network::CurlHttpFetcher());
}

// One object for the whole process, made on first use. Writes through the reference are what
// FollowLoginHost sees.
ServiceEndpoints& CurrentServiceEndpoints() {
  static ServiceEndpoints endpoints;
  return endpoints;
}

std::string quorvel::net::FollowLoginHost(std::string_view address) {
  constexpr std::string_view kLoopback = "127.0.0.1";
  std::string out(address);
  const std::string& entry = CurrentServiceEndpoints().data_center;
  if (entry.empty()) return out;
  const std::string host = ExtractHostFromAddress(entry);
  if (host == kLoopback) return out;
  const size_t at = out.find(kLoopback);
  // Only a host part: the whole text's start or right after "//", followed by a port, a path or the end.
  if (at == std::string::npos || (at != 0 && (at < 2 || out.compare(at - 2, 2, "//") != 0))) return out;
  const size_t after = at + kLoopback.size();
  if (after < out.size() && out[after] != ':' && out[after] != '/') return out;
  out.replace(at, kLoopback.size(), host);
  return out;
}

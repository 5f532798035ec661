#pragma once
// HTTP GET behind an interface: the one client of the service catalogue, the
// update feed and the address lookup. Hosts other than loopback are tested
// through injected fetchers, never by connecting.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zov/result.h"

namespace zov::network {

struct HttpGetOptions {
  long timeout_ms = 10'000;         // bounds the connection and the whole transfer
  long max_redirects = 0;           // redirects followed (http and https only)
  std::size_t max_body_bytes = 0;   // 0: no limit; a longer body is cut there
  bool refuse_longer_body = false;  // a body past max_body_bytes fails instead of being cut
  // Request header lines ("Name: value"). They may carry credentials, so with
  // them redirects are followed only within the first URL's origin; a
  // redirect elsewhere fails with its 3xx status.
  std::vector<std::string> headers;
  // PEM file of the authorities an https URL trusts instead of the system's store.
  std::string ca_file;
};

// "scheme://host:port" of an http or https URL, lower case, the default port
// filled in and any user part dropped; empty for anything else.
std::string UrlOrigin(const std::string& url);

// The error code when the HTTP client itself could not start.
inline constexpr int kHttpClientFailed = 2;

class IHttpFetcher {
 public:
  virtual ~IHttpFetcher() = default;
  // The body of a 2xx reply. Otherwise the error code is libcurl's result
  // with its text, or the HTTP status of an error reply ("HTTP status 404").
  virtual zov::Result<std::string> Get(const std::string& url, const HttpGetOptions& options) = 0;
};

// libcurl, one handle per call; safe from any thread.
std::unique_ptr<IHttpFetcher> MakeCurlHttpFetcher();
// The process-wide libcurl fetcher.
IHttpFetcher& CurlHttpFetcher();

}  // namespace zov::network

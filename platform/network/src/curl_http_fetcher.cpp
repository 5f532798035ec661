/*
 * Performs blocking GETs with libcurl, using one easy handle per Get for all its hops. Without
 * request headers libcurl follows redirects itself; with them Get loops by hand and compares each
 * target's UrlOrigin with that of the first URL. CollectBody fills a BodySink and may end the
 * transfer early, so Get must tell that deliberate stop from a real failure before it builds the
 * Result.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "zov/ascii_text.h"
#include "zov/network/http_fetcher.h"

namespace zov::network {
namespace {

// The public header gives this code as a plain number to stay free of curl includes; the build
// breaks if the two ever differ.
static_assert(kHttpClientFailed == CURLE_FAILED_INIT);

struct BodySink {
  std::string text;
  std::size_t limit = 0;  // 0: none
  bool cut = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  if (sink->limit == 0) {
    sink->text.append(data, bytes);
    return bytes;
  }
  // text never grows past limit, so this cannot wrap. With a limit of 10 and 8 bytes held, a chunk
  // of 5 adds 2 and is cut; a body of exactly 10 is not.
  const size_t room = sink->limit - sink->text.size();
  sink->text.append(data, std::min(room, bytes));
  if (bytes > room) {
    sink->cut = true;
    return 0;  // ends the transfer: the rest is not wanted
  }
  return bytes;
}

zov::Result<std::string> TooLong() {
  return zov::Result<std::string>::Fail(CURLE_FILESIZE_EXCEEDED, curl_easy_strerror(CURLE_FILESIZE_EXCEEDED));
}

class CurlFetcher final : public IHttpFetcher {
 public:
  CurlFetcher() {
    // curl_global_init is not thread-safe; run it once before the first handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  zov::Result<std::string> Get(const std::string& url, const HttpGetOptions& options) override {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return zov::Result<std::string>::Fail(CURLE_FAILED_INIT, "libcurl could not start");
    curl_slist* headers = nullptr;
    for (const std::string& line : options.headers) headers = curl_slist_append(headers, line.c_str());
    // With headers, redirects are followed here, one hop at a time, so none leaves the origin.
    const bool by_hand = headers != nullptr;
    const std::string origin = UrlOrigin(url);
    std::string current = url;
    BodySink sink;
    CURLcode code = CURLE_OK;
    long status = 0;
    for (long hop = 0;; ++hop) {
      // A fresh sink per hop keeps a redirect's own body out of the result and out of the limit.
      sink = BodySink{};
      sink.limit = options.max_body_bytes;
      // The reset drops the options of the previous hop, so all of them are set again below.
      curl_easy_reset(curl);
      curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.timeout_ms);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM on worker threads
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
      if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
      if (options.max_redirects > 0 && !by_hand) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      }
      code = curl_easy_perform(curl);
      status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      // With max_redirects 2, hops 0 and 1 may be followed and hop 2 ends the loop, which makes
      // three requests at most.
      if (!by_hand || code != CURLE_OK || status < 300 || status > 399 || hop >= options.max_redirects) break;
      char* location = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
      if (location == nullptr || UrlOrigin(location) != origin) break;  // fails with the 3xx below
      // Copied, because location points to memory owned by the handle.
      current = location;
    }
    curl_easy_cleanup(curl);
    // libcurl keeps a pointer to this list rather than a copy, so it is freed after the last
    // transfer.
    curl_slist_free_all(headers);
    // A short return from CollectBody surfaces as CURLE_WRITE_ERROR. Unless longer bodies are
    // refused, the cut text counts as a good body and still has to pass the status check.
    const bool cut_short = code == CURLE_WRITE_ERROR && sink.cut;
    if (cut_short && options.refuse_longer_body) return TooLong();
    if (code != CURLE_OK && !cut_short) return zov::Result<std::string>::Fail(code, curl_easy_strerror(code));
    if (status < 200 || status >= 300) {
      return zov::Result<std::string>::Fail(static_cast<int>(status),
                                            "HTTP status " + std::to_string(status));
    }
    return std::move(sink.text);
  }
};

}  // namespace

std::string UrlOrigin(const std::string& url) {
  std::string scheme;
  if (url.rfind("http://", 0) == 0)
    scheme = "http";
  else if (url.rfind("https://", 0) == 0)
    scheme = "https";
  else
    return {};
  const size_t start = scheme.size() + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = zov::AsciiLower(std::string_view(url).substr(start, end - start));
  // A user part ("user@host") never names the origin.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return {};
  const size_t colon = authority.rfind(':');
  // A colon followed by ']' is part of an IPv6 address: "[::1]" gets the default port,
  // "[::1]:8080" keeps its own.
  const bool has_port = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
  if (!has_port) authority += scheme == "https" ? ":443" : ":80";
  return scheme + "://" + authority;
}

std::unique_ptr<IHttpFetcher> MakeCurlHttpFetcher() {
  return std::make_unique<CurlFetcher>();
}

IHttpFetcher& CurlHttpFetcher() {
  static CurlFetcher fetcher;
  return fetcher;
}

}  // namespace zov::network

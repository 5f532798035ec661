#include <curl/curl.h>

#include <mutex>

#include "zov/network/http_fetcher.h"

namespace zov::network {
namespace {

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
  const size_t room = sink->limit - sink->text.size();
  sink->text.append(data, std::min(room, bytes));
  if (bytes > room) {
    sink->cut = true;
    return 0;  // ends the transfer: the rest is not wanted
  }
  return bytes;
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
    BodySink sink;
    sink.limit = options.max_body_bytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM on worker threads
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (options.max_redirects > 0) {
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    const bool cut_short = code == CURLE_WRITE_ERROR && sink.cut;
    if (code != CURLE_OK && !cut_short) return zov::Result<std::string>::Fail(code, curl_easy_strerror(code));
    if (status < 200 || status >= 300) {
      return zov::Result<std::string>::Fail(static_cast<int>(status),
                                            "HTTP status " + std::to_string(status));
    }
    return std::move(sink.text);
  }
};

}  // namespace

std::unique_ptr<IHttpFetcher> MakeCurlHttpFetcher() {
  return std::make_unique<CurlFetcher>();
}

IHttpFetcher& CurlHttpFetcher() {
  static CurlFetcher fetcher;
  return fetcher;
}

}  // namespace zov::network

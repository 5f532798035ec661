/*
 * Fetches one URL per call with libcurl. Each Get opens its own easy handle, gathers the body into
 * a local string through a write callback and turns the outcome into a Result, so calls share
 * nothing but libcurl's one-time global start.
 */
#include <curl/curl.h>

#include <mutex>

#include "zov/update/http_fetcher.h"

namespace zov::update {
namespace {

// libcurl aborts the transfer when the callback returns anything but the byte count it was given.
// The data has no terminating zero, hence the explicit length.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

class CurlHttpFetcher final : public IHttpFetcher {
 public:
  CurlHttpFetcher() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  zov::Result<std::string> Get(const std::string& url, long timeout_ms) override {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return zov::Result<std::string>::Fail(CURLE_FAILED_INIT, "libcurl could not start");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl's timeouts from using signals, which do not mix with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) return zov::Result<std::string>::Fail(code, curl_easy_strerror(code));
    // A 404 still counts as CURLE_OK, so the status is tested separately and becomes the error
    // code.
    if (status < 200 || status >= 300) {
      return zov::Result<std::string>::Fail(static_cast<int>(status), "HTTP status " + std::to_string(status));
    }
    return body;
  }
};

}  // namespace

std::unique_ptr<IHttpFetcher> MakeCurlHttpFetcher() { return std::make_unique<CurlHttpFetcher>(); }

}  // namespace zov::update

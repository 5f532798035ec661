/*
 * Fetches a URL with a blocking libcurl GET and returns body, status and error text in one
 * HttpReply; EntryPortFetcher swaps the port in the URL first and then uses the shared
 * CurlHttpFetcher. Each Get creates and frees its own handle.
 */
#include <curl/curl.h>

#include "net/http_fetcher.h"

namespace {

// libcurl may deliver a body in several pieces, hence the append; returning any other count would
// make it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// curl_global_init is not thread-safe; run it once before the first handle.
void EnsureCurlGlobal() {
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

}  // namespace

HttpReply CurlHttpFetcher::Get(const std::string& url, long timeout_s) {
  EnsureCurlGlobal();
  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.client_failed = true;
    reply.error = "curl init failed";
    return reply;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout_s);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_s);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM on worker threads
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  const CURLcode rc = curl_easy_perform(curl);
  // This says only that the exchange completed: a 404 or an unfollowed 302 still counts as
  // transferred, so callers must look at status too.
  reply.transferred = rc == CURLE_OK;
  if (!reply.transferred) reply.error = curl_easy_strerror(rc);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

CurlHttpFetcher& CurlHttpFetcher::Instance() {
  static CurlHttpFetcher fetcher;
  return fetcher;
}

HttpReply EntryPortFetcher::Get(const std::string& url, long timeout_s) {
  std::string rewritten = url;
  const auto at = rewritten.find(":18080/");
  if (at != std::string::npos && !port_.empty()) rewritten.replace(at + 1, 5, port_);
  return CurlHttpFetcher::Instance().Get(rewritten, timeout_s);
}

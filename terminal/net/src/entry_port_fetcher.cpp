/*
 * Fetches a URL over HTTP after changing the port in its first ":18080/" to port_; an empty port_
 * leaves the URL alone.
 */
#include "net/entry_port_fetcher.h"

zov::Result<std::string> quorvel::net::EntryPortFetcher::Get(const std::string& url,
                                                             const zov::network::HttpGetOptions& options) {
  std::string rewritten = url;
  const auto at = rewritten.find(":18080/");
  if (at != std::string::npos && !port_.empty()) rewritten.replace(at + 1, 5, port_);
  return zov::network::CurlHttpFetcher().Get(rewritten, options);
}

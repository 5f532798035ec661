#pragma once
// The catalogue of an entry given with its own port (a sandbox on free
// ports): discovery's requests to port 18080 go to that port instead.

#include <string>
#include <utility>

#include "zov/network/http_fetcher.h"

namespace quorvel::net {

class EntryPortFetcher final : public zov::network::IHttpFetcher {
 public:
  explicit EntryPortFetcher(std::string port) : port_(std::move(port)) {}
  zov::Result<std::string> Get(const std::string& url, const zov::network::HttpGetOptions& options) override;

 private:
  std::string port_;
};

}  // namespace quorvel::net

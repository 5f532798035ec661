#pragma once
// HTTP GET behind an interface, so that update checks are tested against
// loopback servers or injected replies.

#include <memory>
#include <string>

#include "zov/result.h"

namespace zov::update {

class IHttpFetcher {
 public:
  virtual ~IHttpFetcher() = default;
  // The body of a 2xx reply; otherwise the error code is libcurl's result
  // (or the HTTP status for an error reply) with a readable text.
  virtual zov::Result<std::string> Get(const std::string& url, long timeout_ms) = 0;
};

std::unique_ptr<IHttpFetcher> MakeCurlHttpFetcher();

}  // namespace zov::update

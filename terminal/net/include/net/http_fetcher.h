#pragma once
// HTTP GET behind an interface so that discovery of other hosts is tested
// without connecting anywhere.

#include <memory>
#include <string>

struct HttpReply {
  bool transferred = false;  // the transfer itself succeeded
  long status = 0;           // HTTP status code, 0 when none
  std::string body;
  std::string error;         // transfer error text when not transferred
  bool client_failed = false;  // the HTTP client could not be created
};

class IHttpFetcher {
 public:
  virtual ~IHttpFetcher() = default;
  // One GET without redirects; `timeout_s` bounds the connection and the whole transfer.
  virtual HttpReply Get(const std::string& url, long timeout_s) = 0;
};

// libcurl implementation, one handle per call.
class CurlHttpFetcher final : public IHttpFetcher {
 public:
  HttpReply Get(const std::string& url, long timeout_s) override;
  static CurlHttpFetcher& Instance();
};

// The catalogue of an entry given with its own port (a sandbox on free
// ports): discovery's requests to port 18080 go to that port instead.
class EntryPortFetcher final : public IHttpFetcher {
 public:
  explicit EntryPortFetcher(std::string port) : port_(std::move(port)) {}
  HttpReply Get(const std::string& url, long timeout_s) override;

 private:
  std::string port_;
};

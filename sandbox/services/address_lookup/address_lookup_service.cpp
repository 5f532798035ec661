/*
 * Answers plain HTTP lookups of a server name from a small table in memory, using the HTTP handler
 * of a WebSocketServer. Start fills in the two built-in names and then listens; requests go
 * through Answer, which takes the name from the query string and looks it up. SetAnswer may change
 * the table while the server runs, so both sides lock mu_.
 */
#include "sandbox/services/address_lookup/address_lookup_service.h"

#include <cctype>

namespace sandbox {
namespace {

// The decoded value of `key` in a query string ("" when absent).
std::string QueryValue(const std::string& query, const std::string& key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    // Without "=", eq is npos and the first test compares the whole pair, so the second test keeps
    // a bare "name" from counting as a value. The first match wins.
    if (pair.substr(0, eq) == key && eq != std::string::npos) {
      std::string out;
      const std::string raw = pair.substr(eq + 1);
      for (size_t idx = 0; idx < raw.size(); ++idx) {
        // Both hex digits must be present, so stoi cannot throw: "hk%5Foffice1" gives
        // "hk_office1", while a trailing "%4" is copied as it stands.
        if (raw[idx] == '%' && idx + 2 < raw.size() &&
            std::isxdigit(static_cast<unsigned char>(raw[idx + 1])) &&
            std::isxdigit(static_cast<unsigned char>(raw[idx + 2]))) {
          out += static_cast<char>(std::stoi(raw.substr(idx + 1, 2), nullptr, 16));
          idx += 2;
        } else {
          out += raw[idx] == '+' ? ' ' : raw[idx];
        }
      }
      return out;
    }
    // After the last pair end equals the query's size, so this step moves pos past it and ends the
    // loop.
    pos = end + 1;
  }
  return {};
}

}  // namespace

AddressLookupService::AddressLookupService()
    : server_(
          WebSocketServer::Handlers{{}, {}, {}, [this](const std::string& method, const std::string& target) {
                                      return Answer(method, target);
                                    }}) {}

AddressLookupService::~AddressLookupService() {
  server_.Stop();
}

zov::Result<int> AddressLookupService::Start(const std::string& host, int port) {
  {
    // The table is filled before the server listens, so the first request finds it. This also
    // overwrites earlier SetAnswer values for these two names; a test that wants its own sets them
    // after Start.
    std::lock_guard lock(mu_);
    answers_["master"] = host + "\n";
    answers_["hk_office1"] = host + "\n";
  }
  return server_.Start(host, port);
}

void AddressLookupService::SetAnswer(const std::string& name, const std::string& body) {
  std::lock_guard lock(mu_);
  if (body.empty()) {
    answers_.erase(name);
  } else {
    answers_[name] = body;
  }
}

HttpReply AddressLookupService::Answer(const std::string& method, const std::string& target) const {
  HttpReply reply;
  const size_t question = target.find('?');
  // When there is no "?", question is npos and the whole target is compared as the path.
  if (target.substr(0, question) != "/query_ip" || method != "GET") {
    reply.status = 404;
    reply.body = "not found";
    return reply;
  }
  reply.status = 200;
  const std::string name =
      question == std::string::npos ? std::string() : QueryValue(target.substr(question + 1), "name");
  std::lock_guard lock(mu_);
  // An unknown name still gets status 200, just with an empty body; 404 is kept for a wrong path
  // or method.
  if (auto it = answers_.find(name); it != answers_.end()) reply.body = it->second;
  return reply;
}

}  // namespace sandbox

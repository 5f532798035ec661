/*
 * Serves one generated XML document over HTTP and refuses everything else. A request reaches
 * Answer on the server's I/O thread, and Answer builds the body afresh through Appcast and
 * Version. The version and the host are shared with the callers' threads under mu_, while the path
 * stays as constructed and is read without it.
 */
#include "sandbox/services/update_feed/update_feed_service.h"

#include "sandbox/core/tls_identity.h"

namespace sandbox {
namespace {

// Text safe inside an XML attribute or element.
std::string XmlEscaped(const std::string& text) {
  // One pass over the input, so the ampersands it adds are not escaped again: "a&b<" becomes
  // "a&amp;b&lt;".
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// The three websocket handlers stay empty, which the server checks before calling.
UpdateFeedService::UpdateFeedService(UpdateFeedOptions options)
    : options_(std::move(options)),
      server_(
          WebSocketServer::Handlers{{}, {}, {}, [this](const std::string& method, const std::string& target) {
                                      return Answer(method, target);
                                    }}) {}

UpdateFeedService::~UpdateFeedService() {
  // Joins the I/O thread, so no Answer is running when the members go.
  server_.Stop();
}

zov::Result<int> UpdateFeedService::Start(const std::string& host, int port) {
  {
    // Stored before the server starts, since a request may arrive at once.
    std::lock_guard lock(mu_);
    host_ = host;
  }
  return server_.Start(host, port);
}

void UpdateFeedService::SetVersion(const std::string& version) {
  std::lock_guard lock(mu_);
  options_.version = version;
}

std::string UpdateFeedService::Version() const {
  std::lock_guard lock(mu_);
  return options_.version;
}

std::string UpdateFeedService::Appcast(const std::string& base) const {
  const std::string version = XmlEscaped(Version());
  const std::string file = base + "/download/quorvel/quorvel-" + version + ".tar.gz";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
         "  <channel>\n"
         "    <title>quorvel</title>\n"
         "    <language>zh-CN</language>\n"
         "    <item>\n"
         "      <title>quorvel " +
         version +
         "</title>\n"
         "      <enclosure url=\"" +
         XmlEscaped(file) + "\" sparkle:version=\"" + version +
         "\" length=\"0\" type=\"application/octet-stream\"/>\n"
         "      <sparkle:version>" +
         version +
         "</sparkle:version>\n"
         "    </item>\n"
         "  </channel>\n"
         "</rss>\n";
}

HttpReply UpdateFeedService::Answer(const std::string& method, const std::string& target) const {
  HttpReply reply;
  // Without a '?' find gives npos and the whole target is kept; "/a?b=1" gives "/a".
  const std::string path = target.substr(0, target.find('?'));
  if (path != options_.path) {
    reply.status = 404;
    reply.body = "not found";
    return reply;
  }
  if (method != "GET") {
    reply.status = 405;
    reply.body = "method not allowed";
    return reply;
  }
  std::string host;
  {
    // Copied in its own scope: Appcast locks mu_ again through Version, and the mutex is not
    // recursive.
    std::lock_guard lock(mu_);
    host = host_;
  }
  reply.status = 200;
  reply.content_type = "application/xml; charset=utf-8";
  reply.body = Appcast((ServingTls() ? "https://" : "http://") + host + ":" + std::to_string(Port()));
  return reply;
}

}  // namespace sandbox

/*
 * Serves a JSON list of service endpoints and owner-checked media over HTTP or TLS from one
 * background thread. Start binds the acceptor, arms the first accept and then launches the thread.
 * Each accepted socket becomes a Connection that stays alive through the shared pointers in its
 * handlers, reads one request, answers it and closes. Override and delay are copied when the
 * socket is accepted, while the endpoint list is built when the request is answered. mu_ guards
 * the override, the delay and the media map against callers on other threads. Stop joins the
 * thread before freeing what it uses.
 */
#include "sandbox/catalog/catalog_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "sandbox/core/tls_identity.h"

namespace sandbox {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr const char* kCatalogPath = "/api/v1/service-catalog";
constexpr const char* kMediaPrefix = "/api/v1/agent/media/";

using MediaLookup = std::function<std::optional<CatalogServer::AgentMedia>(const std::string& media_id)>;

// One connection's own copy of the override and delay, so a later change affects only connections
// accepted after it.
struct Answer {
  int status = 0;  // 0 = the real catalogue
  std::string body;
  int delay_ms = 0;
};

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One request per connection; a slow or silent client is dropped after 5 s.
// `Stream` is beast::tcp_stream, or TlsStream while the process serves TLS.
template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(Stream stream, std::function<std::string()> body, Answer answer, std::atomic<int>* requests,
             MediaLookup media)
      : stream_(std::move(stream)),
        timer_(stream_.get_executor()),
        body_(std::move(body)),
        answer_(std::move(answer)),
        requests_(requests),
        media_(std::move(media)) {}

  void Run() {
    // Set once and not renewed: handshake, read, any configured delay and the write all share
    // these five seconds.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (!ec) self->Read();
                              });
    } else {
      Read();
    }
  }

 private:
  void Read() {
    http::async_read(stream_, buffer_, request_,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  // Runs once, or twice when a delay is set: the first pass only starts the timer, the second
  // builds the reply.
  void OnRead(beast::error_code ec) {
    if (ec) return;
    if (answer_.delay_ms > 0) {
      timer_.expires_after(std::chrono::milliseconds(answer_.delay_ms));
      // Cleared before the wait so that the second pass goes on to the answer; otherwise it would
      // start the timer again without end.
      answer_.delay_ms = 0;
      timer_.async_wait([self = this->shared_from_this()](beast::error_code wait_ec) {
        if (!wait_ec) self->OnRead(wait_ec);
      });
      return;
    }
    response_.version(request_.version());
    response_.keep_alive(false);
    response_.set(http::field::server, "quorvel-sandbox");
    const std::string target(request_.target());
    // "/api/v1/service-catalog?x=1" is cut at the question mark. Without one, find returns npos
    // and substr keeps the whole target.
    const std::string path = target.substr(0, target.find('?'));
    // Only GET enters here, so another method on a media path falls to the next branch and gets
    // 404, not 405. Media replies ignore the override and are not counted, but the delay does
    // apply to them.
    if (path.rfind(kMediaPrefix, 0) == 0 && request_.method() == http::verb::get) {
      AnswerMedia(path.substr(std::string(kMediaPrefix).size()));
    } else if (path != kCatalogPath) {
      response_.result(http::status::not_found);
      response_.set(http::field::content_type, "application/json");
      response_.body() = R"({"error":"not found"})";
    } else if (request_.method() != http::verb::get && request_.method() != http::verb::head) {
      response_.result(http::status::method_not_allowed);
      response_.set(http::field::allow, "GET, HEAD");
      response_.set(http::field::content_type, "application/json");
      response_.body() = R"({"error":"method not allowed"})";
    } else if (answer_.status != 0) {
      // Counted before the write starts, so a test can see the request while its reply is still on
      // the way. The 404 and 405 branches don't count.
      requests_->fetch_add(1);
      response_.result(static_cast<http::status>(answer_.status));
      response_.set(http::field::content_type, "application/json; charset=utf-8");
      response_.body() = answer_.body;
    } else {
      requests_->fetch_add(1);
      response_.result(http::status::ok);
      response_.set(http::field::content_type, "application/json; charset=utf-8");
      // body_ builds the catalogue now, so services started since the last request show up. HEAD
      // leaves the body empty.
      if (request_.method() == http::verb::get) response_.body() = body_();
    }
    // Derives Content-Length from the body, so it has to come after every branch has set it.
    response_.prepare_payload();
    // The captured self keeps stream_ and response_ alive until the write is done. No new read is
    // started, so the connection object goes away after this handler.
    http::async_write(stream_, response_, [self = this->shared_from_this()](beast::error_code, size_t) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  // The owner's id and token, as the media service checks them; 404 for any mismatch.
  void AnswerMedia(const std::string& media_id) {
    const auto media = media_ ? media_(media_id) : std::nullopt;
    const bool allowed = media && std::string(request_["X-User-Id"]) == media->user_id &&
                         std::string(request_["X-Auth-Token"]) == media->token;
    if (!allowed) {
      // An unknown id and a wrong owner get the same reply, so the caller can't tell which it was.
      response_.result(http::status::not_found);
      response_.set(http::field::content_type, "application/json");
      response_.body() = R"({"error":"not found"})";
      return;
    }
    response_.result(http::status::ok);
    response_.set(http::field::content_type, media->mime);
    response_.body() = media->bytes;
  }

  // Must stay declared before timer_, which is constructed from this stream's executor.
  Stream stream_;
  asio::steady_timer timer_;
  std::function<std::string()> body_;
  Answer answer_;
  // Points into the CatalogServer, which has to outlive the connection; Stop sees to that.
  std::atomic<int>* requests_;
  MediaLookup media_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

struct CatalogServer::Impl {
  // Declared first so that it is destroyed last, after the acceptor that runs on it.
  asio::io_context io;
  std::shared_ptr<asio::ssl::context> tls;  // set while the process serves TLS
  std::unique_ptr<tcp::acceptor> acceptor;
  std::thread thread;
  int port = 0;

  void Accept(const std::function<std::string()>& body, const std::function<Answer()>& answer,
              std::atomic<int>* requests, const MediaLookup& media) {
    acceptor->async_accept([this, body, answer, requests, media](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed on stop
      if (tls) {
        std::make_shared<Connection<TlsStream>>(TlsStream(std::move(socket), *tls), body, answer(), requests,
                                                media)
            ->Run();
      } else {
        std::make_shared<Connection<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), body, answer(),
                                                        requests, media)
            ->Run();
      }
      // Arms the next accept. Run only starts asynchronous work, so a slow client doesn't hold up
      // the ones behind it.
      Accept(body, answer, requests, media);
    });
  }
};

CatalogServer::CatalogServer(EndpointSource endpoints) : endpoints_(std::move(endpoints)) {}

CatalogServer::~CatalogServer() {
  Stop();
}

std::string CatalogServer::CatalogJson() const {
  // Made an object explicitly, so an empty source gives {} and not null.
  nlohmann::json endpoints = nlohmann::json::object();
  for (const auto& [key, address] : endpoints_()) endpoints[key] = address;
  nlohmann::json root{{"endpoints", endpoints}};
  // The gRPC entries stay "host:port"; "tls" says they speak TLS (the websockets say it by "wss://").
  if (ServingTls()) root["tls"] = true;
  return root.dump();
}

zov::Result<int> CatalogServer::Start(const std::string& host, int port) {
  // A second Start changes nothing: it returns the port in use and ignores the new host and port.
  if (impl_) return impl_->port;
  // Built in a local and moved to impl_ only at the end, so a failed listen leaves the server
  // stopped and Start can be tried again.
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return zov::Result<int>::Fail(-1, "bad listen address \"" + host + "\": " + ec.message());
  impl->acceptor = std::make_unique<tcp::acceptor>(impl->io);
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  impl->acceptor->open(endpoint.protocol(), ec);
  // Each step runs only if the ones before it succeeded, so ec keeps the first error. Address
  // reuse must be set before bind to have an effect.
  if (!ec) impl->acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return zov::Result<int>::Fail(
        -1, "cannot listen on " + host + ":" + std::to_string(port) + " for the catalogue: " + ec.message());
  }
  // Read back from the socket because port 0 lets the system choose one.
  impl->port = impl->acceptor->local_endpoint().port();
  // Set up before the first accept is armed, since the accept handler looks at tls to choose the
  // stream type. The options leave TLS 1.2 and later.
  if (const TlsIdentity* identity = ServingTls()) {
    impl->tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    impl->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
    impl->tls->use_certificate_chain(asio::buffer(identity->cert_pem));
    impl->tls->use_private_key(asio::buffer(identity->key_pem), asio::ssl::context::pem);
  }
  // Has to come before io.run(), which returns at once when no work is pending. The lambdas
  // capture this, which holds because the destructor calls Stop.
  impl->Accept([this] { return CatalogJson(); },
               [this] {
                 Behaviour current = CurrentBehaviour();
                 return Answer{current.status, current.body, current.delay_ms};
               },
               &requests_, [this](const std::string& media_id) { return FindAgentMedia(media_id); });
  // The local is moved from below, so the thread takes the plain pointer; the Impl itself doesn't
  // move.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  impl_ = std::move(impl);
  return impl_->port;
}

void CatalogServer::Stop() {
  if (!impl_) return;
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor->close(ignored);
  });
  // run() may return before the posted close has been handled; the acceptor is then closed by the
  // reset below. Open connections are dropped, not finished. The join must come before the reset,
  // as the thread still uses io.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_.reset();
}

int CatalogServer::Port() const {
  return impl_ ? impl_->port : 0;
}

CatalogServer::Behaviour CatalogServer::CurrentBehaviour() const {
  std::lock_guard lock(mu_);
  return behaviour_;
}

// Leaves the delay as it is. Status 0 means the real catalogue, and the body is then ignored.
void CatalogServer::OverrideReply(int status, std::string body) {
  std::lock_guard lock(mu_);
  behaviour_.status = status;
  behaviour_.body = std::move(body);
}

void CatalogServer::SetDelayMs(int delay_ms) {
  std::lock_guard lock(mu_);
  behaviour_.delay_ms = delay_ms;
}

void CatalogServer::ClearFaults() {
  std::lock_guard lock(mu_);
  // Drops override and delay together; the request count and the stored media stay.
  behaviour_ = Behaviour{};
}

int CatalogServer::RequestCount() const {
  return requests_.load();
}

void CatalogServer::PutAgentMedia(const std::string& media_id, AgentMedia media) {
  std::lock_guard lock(mu_);
  media_[media_id] = std::move(media);
}

std::optional<CatalogServer::AgentMedia> CatalogServer::FindAgentMedia(const std::string& media_id) const {
  std::lock_guard lock(mu_);
  auto it = media_.find(media_id);
  if (it == media_.end()) return std::nullopt;
  // Returns a copy, so the caller can go on using it after the lock is released, even if the entry
  // is replaced.
  return it->second;
}

}  // namespace sandbox

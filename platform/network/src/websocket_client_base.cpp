#include "zov/network/websocket_client_base.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <mutex>
#include <vector>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include "zov/network/reconnect_backoff.h"

namespace zov::network {

namespace {
using PlainEndpoint = websocketpp::client<websocketpp::config::asio_client>;
using TlsEndpoint = websocketpp::client<websocketpp::config::asio_tls_client>;
using TimerPtr = PlainEndpoint::timer_ptr;
static_assert(std::is_same_v<TimerPtr, TlsEndpoint::timer_ptr>);
using MessagePtr = PlainEndpoint::message_ptr;
static_assert(std::is_same_v<MessagePtr, TlsEndpoint::message_ptr>);

bool StartsWithSecureScheme(const std::string& url) {
  return url.compare(0, 6, "wss://") == 0;
}

// The host of "wss://host:port/path" ("[v6]" without its brackets).
std::string UrlHost(const std::string& url) {
  std::string rest = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
  rest = rest.substr(0, rest.find('/'));
  if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.rfind(':'));
}

// What the owner's slots receive; set once by Connect.
struct Events {
  std::function<void(connection_hdl)> open, close, fail, pong;
  std::function<void(connection_hdl, const std::string&)> message;
};

// One endpoint kind (plain or TLS) behind one interface, so the client's logic is written once.
class EndpointOps {
 public:
  virtual ~EndpointOps() = default;
  virtual bool Init(Events events, std::string* error) = 0;
  // A new connection to `url` becomes the current one.
  virtual bool Open(const std::string& url, std::string* error) = 0;
  // The current connection is dropped (closed with `reason` when given).
  virtual void DropCurrent(const std::string* reason) = 0;
  virtual bool HasCurrent() const = 0;
  virtual bool IsCurrent(connection_hdl hdl) const = 0;
  virtual bool Send(const std::string& bytes) = 0;
  virtual bool Ping(const std::string& payload, std::string* error) = 0;
  virtual std::string FailureReason(connection_hdl hdl) = 0;
  virtual TimerPtr SetTimer(int64_t ms, std::function<void(const std::error_code&)> fn) = 0;
  virtual boost::asio::io_service& Io() = 0;
  virtual void Run() = 0;
  virtual void Stop() = 0;
};

template <typename Endpoint>
class EndpointOpsOf final : public EndpointOps {
 public:
  using ConnectionPtr = typename Endpoint::connection_ptr;
  static constexpr bool kSecure = std::is_same_v<Endpoint, TlsEndpoint>;

  explicit EndpointOpsOf(std::string roots_pem) : roots_pem_(std::move(roots_pem)) {}

  bool Init(Events events, std::string* error) override {
    endpoint_.clear_access_channels(websocketpp::log::alevel::all);
    endpoint_.clear_error_channels(websocketpp::log::elevel::all);
    websocketpp::lib::error_code ec;
    endpoint_.init_asio(ec);
    if (ec) {
      *error = ec.message();
      return false;
    }
    // The loop runs until Stop even while no connection exists.
    endpoint_.start_perpetual();
    events_ = std::move(events);
    endpoint_.set_open_handler([this](websocketpp::connection_hdl h) {
      if (IsCurrent(h)) events_.open(h);
    });
    endpoint_.set_close_handler([this](websocketpp::connection_hdl h) {
      if (IsCurrent(h)) events_.close(h);
    });
    endpoint_.set_fail_handler([this](websocketpp::connection_hdl h) {
      if (IsCurrent(h)) events_.fail(h);
    });
    endpoint_.set_message_handler([this](websocketpp::connection_hdl h, MessagePtr msg) {
      if (IsCurrent(h)) events_.message(h, msg->get_payload());
    });
    endpoint_.set_pong_handler([this](websocketpp::connection_hdl h, std::string) {
      if (IsCurrent(h)) events_.pong(h);
    });
    if constexpr (kSecure) {
      endpoint_.set_tls_init_handler([this](websocketpp::connection_hdl) { return MakeTlsContext(); });
    }
    return true;
  }

  bool Open(const std::string& url, std::string* error) override {
    if constexpr (kSecure) {
      // Read by the TLS context the connection makes as it is created.
      std::lock_guard<std::mutex> lock(tls_mutex_);
      tls_host_ = UrlHost(url);
      tls_error_.clear();
    }
    websocketpp::lib::error_code ec;
    ConnectionPtr con = endpoint_.get_connection(url, ec);
    if (ec) {
      SetCurrent(nullptr);
      *error = ec.message();
      return false;
    }
    SetCurrent(con);
    endpoint_.connect(con);
    return true;
  }

  void DropCurrent(const std::string* reason) override {
    ConnectionPtr old = Current();
    if (!old) return;
    SetCurrent(nullptr);  // its close event is ignored from here on
    if (!reason) return;
    websocketpp::lib::error_code ec;
    old->close(websocketpp::close::status::going_away, *reason, ec);
    if (ec) spdlog::warn("关闭旧连接失败：{}", ec.message());
  }

  bool HasCurrent() const override { return Current() != nullptr; }

  bool IsCurrent(connection_hdl hdl) const override {
    ConnectionPtr cur = Current();
    if (!cur) return false;
    std::weak_ptr<void> cur_weak = std::static_pointer_cast<void>(cur);
    std::owner_less<std::weak_ptr<void>> less;
    return !less(hdl, cur_weak) && !less(cur_weak, hdl);
  }

  bool Send(const std::string& bytes) override {
    ConnectionPtr con = Current();
    if (!con) return false;
    websocketpp::lib::error_code ec = con->send(bytes, websocketpp::frame::opcode::binary);
    return !ec;
  }

  bool Ping(const std::string& payload, std::string* error) override {
    ConnectionPtr con = Current();
    if (!con) {
      if (error) *error = "no connection";
      return false;
    }
    websocketpp::lib::error_code ec;
    con->ping(payload, ec);
    if (ec) {
      if (error) *error = ec.message();
      return false;
    }
    return true;
  }

  std::string FailureReason(connection_hdl hdl) override {
    if constexpr (kSecure) {
      std::lock_guard<std::mutex> lock(tls_mutex_);
      if (!tls_error_.empty()) return tls_error_;
    }
    websocketpp::lib::error_code ec;
    auto con = endpoint_.get_con_from_hdl(hdl, ec);
    if (ec || !con) return {};
    return con->get_ec().message();
  }

  TimerPtr SetTimer(int64_t ms, std::function<void(const std::error_code&)> fn) override {
    return endpoint_.set_timer(static_cast<long>(ms), std::move(fn));
  }
  boost::asio::io_service& Io() override { return endpoint_.get_io_service(); }
  void Run() override { endpoint_.run(); }
  void Stop() override {
    endpoint_.stop_perpetual();
    endpoint_.stop();
  }

 private:
  ConnectionPtr Current() const {
    std::lock_guard<std::mutex> lock(con_mutex_);
    return connection_;
  }
  void SetCurrent(ConnectionPtr con) {
    std::lock_guard<std::mutex> lock(con_mutex_);
    connection_ = std::move(con);
  }

  // The chain must lead to a trusted root and the certificate must name the URL's host.
  std::shared_ptr<boost::asio::ssl::context> MakeTlsContext() {
    namespace ssl = boost::asio::ssl;
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                     ec);
    if (roots_pem_.empty()) {
      ctx->set_default_verify_paths(ec);
    } else {
      ctx->add_certificate_authority(boost::asio::buffer(roots_pem_), ec);
    }
    if (ec) spdlog::error("无法载入受信任的证书：{}", ec.message());
    ctx->set_verify_mode(ssl::verify_peer, ec);
    std::string host;
    {
      std::lock_guard<std::mutex> lock(tls_mutex_);
      host = tls_host_;
    }
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx->native_handle());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is checked against the certificate's IP entries, a name against its DNS entries.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    ctx->set_verify_callback([this, host](bool preverified, ssl::verify_context& vc) {
      if (!preverified) {
        X509_STORE_CTX* store = vc.native_handle();
        const int code = X509_STORE_CTX_get_error(store);
        std::string why = X509_verify_cert_error_string(code);
        if (code == X509_V_ERR_HOSTNAME_MISMATCH || code == X509_V_ERR_IP_ADDRESS_MISMATCH)
          why = "certificate does not name " + host + " (" + why + ")";
        std::lock_guard<std::mutex> lock(tls_mutex_);
        tls_error_ = "TLS: " + why;
      }
      return preverified;
    });
    return ctx;
  }

  Endpoint endpoint_;
  Events events_;
  std::string roots_pem_;
  mutable std::mutex con_mutex_;  // guards `connection_`: Send runs on any thread
  ConnectionPtr connection_;
  std::mutex tls_mutex_;
  std::string tls_host_;   // of the connection being opened
  std::string tls_error_;  // why its certificate was refused
};

// Owns the I/O threads of clients stopped from their own handlers, which
// cannot join themselves: each is joined once it has ended (when the next one
// comes), the rest when the process exits, so none runs into the teardown.
class EndedIoThreads {
 public:
  static EndedIoThreads& Instance() {
    static EndedIoThreads threads;
    return threads;
  }

  void Adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> ended) {
    std::vector<std::thread> finished;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = held_.begin(); it != held_.end();) {
        if (it->ended->load()) {
          finished.push_back(std::move(it->thread));
          it = held_.erase(it);
        } else {
          ++it;
        }
      }
      held_.push_back({std::move(thread), std::move(ended)});
    }
    for (auto& t : finished) t.join();
  }

  ~EndedIoThreads() {
    for (auto& held : held_) held.thread.join();
  }

 private:
  struct Held {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;  // set as the thread's last step
  };
  std::mutex mutex_;
  std::vector<Held> held_;
};
}  // namespace

struct websocket_client::Impl {
  std::unique_ptr<EndpointOps> ops;  // made by the first Connect, plain or TLS by the URL
  std::string url;
  std::string roots_pem;
  int timer_interval_ms = 0;
  bool initialised = false;

  // Held while the I/O thread is created and stored: the thread passes it
  // before it runs, so it sees `io_thread` set (Stop may run on it).
  std::mutex thread_mutex;
  std::thread io_thread;
  std::shared_ptr<std::atomic<bool>> io_thread_ended;
  std::atomic<std::thread::id> io_thread_id{};

  // I/O thread only.
  ReconnectBackoff backoff;
  TimerPtr reconnect_timer;
};

websocket_client::websocket_client() : impl_(std::make_shared<Impl>()) {}

websocket_client::~websocket_client() {
  // Owners stop first; this only guards a forgotten Stop.
  Stop();
  if (impl_->io_thread.joinable()) {
    // Destroyed in one of the loop's own handlers (its last owner let go
    // there): a thread cannot join itself. The stopped loop returns once that
    // handler does; the thread holds the endpoint until then and is joined
    // later by its new owner.
    EndedIoThreads::Instance().Adopt(std::move(impl_->io_thread), impl_->io_thread_ended);
  }
}

bool websocket_client::Connect(const std::string& url, int timer_interval_ms) {
  impl_->url = url;
  impl_->timer_interval_ms = timer_interval_ms;
  if (url.empty()) {
    spdlog::error("连接地址URL错误。");
    return false;
  }
  if (!impl_->initialised) {
    if (StartsWithSecureScheme(url)) {
      impl_->ops = std::make_unique<EndpointOpsOf<TlsEndpoint>>(impl_->roots_pem);
    } else {
      impl_->ops = std::make_unique<EndpointOpsOf<PlainEndpoint>>(std::string());
    }
    Events events;
    events.open = [this](connection_hdl h) { OnOpen(h); };
    events.close = [this](connection_hdl h) { OnClose(h); };
    events.fail = [this](connection_hdl h) { OnFail(h); };
    events.pong = [this](connection_hdl h) { OnPong(h); };
    events.message = [this](connection_hdl h, const std::string& payload) { OnMessage(h, payload); };
    std::string error;
    if (!impl_->ops->Init(std::move(events), &error)) {
      impl_->ops.reset();
      spdlog::error("无法创建连接，{}", error);
      return false;
    }
    impl_->initialised = true;
  }
  if (timer_interval_ms > 0) {
    impl_->ops->SetTimer(timer_interval_ms, [this](const std::error_code& ec) { OnTimer(ec); });
  }
  return CreateConnection();
}

bool websocket_client::CreateConnection() {
  if (!impl_->ops) return false;
  std::string error;
  if (!impl_->ops->Open(impl_->url, &error)) {
    spdlog::error("无法创建连接，{}", error);
    return false;
  }
  return true;
}

void websocket_client::SetTrustedRoots(std::string pem) {
  impl_->roots_pem = std::move(pem);
}

void websocket_client::ReplaceConnection(const std::string& reason) {
  Post([this, reason] {
    if (impl_->reconnect_timer) {
      impl_->reconnect_timer->cancel();
      impl_->reconnect_timer.reset();
    }
    impl_->ops->DropCurrent(&reason);
    OnReconnectAttempt(CreateConnection());
  });
}

bool websocket_client::StartIoThread() {
  std::lock_guard<std::mutex> lock(impl_->thread_mutex);
  if (impl_->io_thread.joinable() || !impl_->initialised) return false;
  // The thread shares the endpoint it runs, so that a client destroyed in one
  // of its handlers leaves the loop intact until that handler returns.
  impl_->io_thread_ended = std::make_shared<std::atomic<bool>>(false);
  impl_->io_thread = std::thread([impl = impl_, ended = impl_->io_thread_ended]() mutable {
    { std::lock_guard<std::mutex> started(impl->thread_mutex); }
    impl->io_thread_id = std::this_thread::get_id();
    spdlog::info("启动websocket线程{}", impl->url);
    try {
      impl->ops->Run();
    } catch (const std::exception& e) {
      spdlog::error("websocket线程异常：{}", e.what());
    }
    impl.reset();
    spdlog::info("关闭websocket线程");
    ended->store(true);
  });
  return true;
}

bool websocket_client::SendBinary(const std::string& bytes) {
  return impl_->initialised && impl_->ops->Send(bytes);
}

void websocket_client::Stop() {
  if (impl_->initialised) impl_->ops->Stop();
  // From one of the loop's own handlers the thread cannot join itself: the
  // loop returns once that handler does, and the owner's Stop (or the
  // destructor) joins it.
  if (impl_->io_thread.joinable() && !InIoThread()) impl_->io_thread.join();
}

void websocket_client::Post(std::function<void()> fn) {
  if (!impl_->initialised) return;  // no loop before Connect
  boost::asio::post(impl_->ops->Io(), std::move(fn));
}

void websocket_client::SetReconnectBackoff(int64_t initial_ms, int64_t max_ms) {
  impl_->backoff = ReconnectBackoff(initial_ms, max_ms);
}

const std::string& websocket_client::url() const {
  return impl_->url;
}

bool websocket_client::InIoThread() const {
  return impl_->io_thread_id.load() == std::this_thread::get_id();
}

void websocket_client::OnTimer(std::error_code ec) {
  if (ec) return;  // cancelled at Stop
  if (impl_->timer_interval_ms > 0) {
    impl_->ops->SetTimer(impl_->timer_interval_ms, [this](const std::error_code& e) { OnTimer(e); });
  }
}

void websocket_client::OnOpen(connection_hdl) {}

void websocket_client::OnClose(connection_hdl) {
  ScheduleReconnect();
}

void websocket_client::OnFail(connection_hdl) {
  ScheduleReconnect();
}

void websocket_client::OnMessage(connection_hdl hdl, const std::string& payload) {
  spdlog::info("[{}] 接收到: {}", hdl.lock().get(), payload);
}

void websocket_client::OnPong(connection_hdl) {}

void websocket_client::OnReconnectAttempt(bool ok) {
  if (!ok) ScheduleReconnect();
}

void websocket_client::ScheduleReconnect() {
  if (!impl_->initialised || impl_->reconnect_timer) return;  // no loop yet; one attempt at a time
  const int64_t delay_ms = impl_->backoff.Next();
  impl_->reconnect_timer = impl_->ops->SetTimer(delay_ms, [this](const std::error_code& ec) {
    if (ec) return;  // cancelled by a replacement or Stop
    impl_->reconnect_timer.reset();
    OnReconnectAttempt(CreateConnection());
  });
}

void websocket_client::ResetReconnectBackoff() {
  Post([this] { impl_->backoff.Reset(); });
}

int64_t websocket_client::NextReconnectDelayMs() const {
  return impl_->backoff.Peek();
}

bool websocket_client::RetryingSinceBackoffReset() const {
  return !impl_->backoff.AtStart();
}

bool websocket_client::SendPing(const std::string& payload, std::string* error) {
  if (!impl_->initialised) {
    if (error) *error = "no connection";
    return false;
  }
  return impl_->ops->Ping(payload, error);
}

std::function<void()> websocket_client::RunAfter(int64_t delay_ms, std::function<void(bool)> fn) {
  if (!impl_->initialised) return [] {};  // no loop before Connect
  auto timer = impl_->ops->SetTimer(
      delay_ms, [fn = std::move(fn)](const std::error_code& ec) { fn(static_cast<bool>(ec)); });
  std::weak_ptr<boost::asio::steady_timer> weak = timer;
  return [weak] {
    if (auto t = weak.lock()) t->cancel();
  };
}

std::string websocket_client::FailureReason(connection_hdl hdl) const {
  return impl_->initialised ? impl_->ops->FailureReason(hdl) : std::string();
}

bool websocket_client::IsCurrent(connection_hdl hdl) const {
  return impl_->initialised && impl_->ops->IsCurrent(hdl);
}

}  // namespace zov::network

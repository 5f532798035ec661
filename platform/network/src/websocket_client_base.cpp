#include "zov/network/websocket_client_base.h"

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <mutex>
#include <vector>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include "zov/network/reconnect_backoff.h"

namespace zov::network {

namespace {
using Endpoint = websocketpp::client<websocketpp::config::asio_client>;
using ConnectionPtr = Endpoint::connection_ptr;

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
  Endpoint endpoint;
  std::string url;
  int timer_interval_ms = 0;
  bool initialised = false;

  mutable std::mutex con_mutex;  // guards `connection`: Send runs on any thread
  ConnectionPtr connection;

  // Held while the I/O thread is created and stored: the thread passes it
  // before it runs, so it sees `io_thread` set (Stop may run on it).
  std::mutex thread_mutex;
  std::thread io_thread;
  std::shared_ptr<std::atomic<bool>> io_thread_ended;
  std::atomic<std::thread::id> io_thread_id{};

  // I/O thread only.
  ReconnectBackoff backoff;
  Endpoint::timer_ptr reconnect_timer;

  ConnectionPtr Current() const {
    std::lock_guard<std::mutex> lock(con_mutex);
    return connection;
  }
  void SetCurrent(ConnectionPtr con) {
    std::lock_guard<std::mutex> lock(con_mutex);
    connection = std::move(con);
  }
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
    auto& ep = impl_->endpoint;
    ep.clear_access_channels(websocketpp::log::alevel::all);
    ep.clear_error_channels(websocketpp::log::elevel::all);
    websocketpp::lib::error_code ec;
    ep.init_asio(ec);
    if (ec) {
      spdlog::error("无法创建连接，{}", ec.message());
      return false;
    }
    // The loop runs until Stop even while no connection exists.
    ep.start_perpetual();
    ep.set_open_handler([this](websocketpp::connection_hdl h) {
      if (IsCurrent(h)) OnOpen(h);
    });
    ep.set_close_handler([this](websocketpp::connection_hdl h) {
      if (IsCurrent(h)) OnClose(h);
    });
    ep.set_fail_handler([this](websocketpp::connection_hdl h) {
      if (IsCurrent(h)) OnFail(h);
    });
    ep.set_message_handler([this](websocketpp::connection_hdl h, Endpoint::message_ptr msg) {
      if (IsCurrent(h)) OnMessage(h, msg->get_payload());
    });
    ep.set_pong_handler([this](websocketpp::connection_hdl h, std::string) {
      if (IsCurrent(h)) OnPong(h);
    });
    impl_->initialised = true;
  }
  if (timer_interval_ms > 0) {
    impl_->endpoint.set_timer(timer_interval_ms,
                              [this](const websocketpp::lib::error_code& ec) { OnTimer(ec); });
  }
  return CreateConnection();
}

bool websocket_client::CreateConnection() {
  websocketpp::lib::error_code ec;
  ConnectionPtr con = impl_->endpoint.get_connection(impl_->url, ec);
  if (ec) {
    impl_->SetCurrent(nullptr);
    spdlog::error("无法创建连接，{}", ec.message());
    return false;
  }
  impl_->SetCurrent(con);
  impl_->endpoint.connect(con);
  return true;
}

void websocket_client::ReplaceConnection(const std::string& reason) {
  Post([this, reason] {
    if (impl_->reconnect_timer) {
      impl_->reconnect_timer->cancel();
      impl_->reconnect_timer.reset();
    }
    if (ConnectionPtr old = impl_->Current()) {
      impl_->SetCurrent(nullptr);  // its close event is ignored from here on
      websocketpp::lib::error_code ec;
      old->close(websocketpp::close::status::going_away, reason, ec);
      if (ec) spdlog::warn("关闭旧连接失败：{}", ec.message());
    }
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
      impl->endpoint.run();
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
  ConnectionPtr con = impl_->Current();
  if (!con) return false;
  websocketpp::lib::error_code ec = con->send(bytes, websocketpp::frame::opcode::binary);
  return !ec;
}

void websocket_client::Stop() {
  if (impl_->initialised) {
    impl_->endpoint.stop_perpetual();
    impl_->endpoint.stop();
  }
  // From one of the loop's own handlers the thread cannot join itself: the
  // loop returns once that handler does, and the owner's Stop (or the
  // destructor) joins it.
  if (impl_->io_thread.joinable() && !InIoThread()) impl_->io_thread.join();
}

void websocket_client::Post(std::function<void()> fn) {
  if (!impl_->initialised) return;  // no loop before Connect
  boost::asio::post(impl_->endpoint.get_io_service(), std::move(fn));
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
    impl_->endpoint.set_timer(impl_->timer_interval_ms,
                              [this](const websocketpp::lib::error_code& e) { OnTimer(e); });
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
  if (impl_->reconnect_timer) return;  // one attempt at a time
  const int64_t delay_ms = impl_->backoff.Next();
  impl_->reconnect_timer =
      impl_->endpoint.set_timer(delay_ms, [this](const websocketpp::lib::error_code& ec) {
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
  ConnectionPtr con = impl_->Current();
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

std::function<void()> websocket_client::RunAfter(int64_t delay_ms, std::function<void(bool)> fn) {
  auto timer = impl_->endpoint.set_timer(
      delay_ms, [fn = std::move(fn)](const websocketpp::lib::error_code& ec) { fn(static_cast<bool>(ec)); });
  std::weak_ptr<boost::asio::steady_timer> weak = timer;
  return [weak] {
    if (auto t = weak.lock()) t->cancel();
  };
}

std::string websocket_client::FailureReason(connection_hdl hdl) const {
  websocketpp::lib::error_code ec;
  auto con = const_cast<Endpoint&>(impl_->endpoint).get_con_from_hdl(hdl, ec);
  if (ec || !con) return {};
  return con->get_ec().message();
}

bool websocket_client::IsCurrent(connection_hdl hdl) const {
  ConnectionPtr cur = impl_->Current();
  if (!cur) return false;
  std::weak_ptr<void> cur_weak = std::static_pointer_cast<void>(cur);
  std::owner_less<std::weak_ptr<void>> less;
  return !less(hdl, cur_weak) && !less(cur_weak, hdl);
}

}  // namespace zov::network

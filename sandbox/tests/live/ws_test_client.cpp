/*
 * Runs a WebSocket++ client on a thread of its own and hands what it receives to the test thread.
 * The library's handlers run on that I/O thread, change the flags and the frame queue under one
 * mutex, and signal one condition variable; the test-side calls wait on that variable with a
 * timeout. Connect starts the thread and the destructor stops and joins it, so the handlers' raw
 * pointer to the shared state stays valid as long as they can run.
 */
#include "ws_test_client.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace sandbox::testing {

using Client = websocketpp::client<websocketpp::config::asio_client>;

struct WsTestClient::Impl {
  Client client;
  std::thread thread;
  websocketpp::connection_hdl hdl;
  std::mutex mu;
  std::condition_variable changed;
  std::deque<std::string> frames;
  bool opened = false;
  bool closed = false;
  bool frozen = false;
};

WsTestClient::WsTestClient() : impl_(std::make_unique<Impl>()) {
  Impl* raw = impl_.get();
  raw->client.clear_access_channels(websocketpp::log::alevel::all);
  raw->client.clear_error_channels(websocketpp::log::elevel::all);
  raw->client.init_asio();
  raw->client.set_open_handler([raw](websocketpp::connection_hdl) {
    std::lock_guard lock(raw->mu);
    raw->opened = true;
    raw->changed.notify_all();
  });
  // A failed connection attempt and a closed connection end the same way, so Connect returns early
  // on a refusal instead of waiting out its timeout.
  auto ended = [raw](websocketpp::connection_hdl) {
    std::lock_guard lock(raw->mu);
    raw->closed = true;
    raw->changed.notify_all();
  };
  raw->client.set_close_handler(ended);
  raw->client.set_fail_handler(ended);
  raw->client.set_message_handler([raw](websocketpp::connection_hdl, Client::message_ptr message) {
    std::lock_guard lock(raw->mu);
    raw->frames.push_back(message->get_payload());
    raw->changed.notify_all();
  });
}

void WsTestClient::Freeze() {
  Impl* raw = impl_.get();
  {
    std::lock_guard lock(raw->mu);
    raw->frozen = true;
  }
  // The posted task blocks the one thread that runs the event loop. The wait releases the mutex,
  // so the test can still call open, Next and Thaw meanwhile.
  raw->client.get_io_service().post([raw] {
    std::unique_lock lock(raw->mu);
    raw->changed.wait(lock, [raw] { return !raw->frozen; });
  });
}

void WsTestClient::Thaw() {
  std::lock_guard lock(impl_->mu);
  impl_->frozen = false;
  impl_->changed.notify_all();
}

WsTestClient::~WsTestClient() {
  // Thawing must come first: a frozen task would never return to the event loop, and the join
  // below would hang.
  Thaw();
  Impl* raw = impl_.get();
  if (raw->thread.joinable()) {
    std::error_code ec;
    if (open()) raw->client.close(raw->hdl, websocketpp::close::status::normal, "", ec);
    raw->client.stop();
    raw->thread.join();
  }
}

bool WsTestClient::Connect(const std::string& url, std::chrono::milliseconds timeout) {
  Impl* raw = impl_.get();
  std::error_code ec;
  auto con = raw->client.get_connection(url, ec);
  if (ec) return false;
  // The handle is stored before the thread starts, so no handler or later Send can run ahead of
  // it.
  raw->hdl = con->get_handle();
  raw->client.connect(con);
  raw->thread = std::thread([raw] { raw->client.run(); });
  std::unique_lock lock(raw->mu);
  return raw->changed.wait_for(lock, timeout, [raw] { return raw->opened || raw->closed; }) && raw->opened &&
         !raw->closed;
}

bool WsTestClient::Send(const std::string& bytes) {
  std::error_code ec;
  impl_->client.send(impl_->hdl, bytes, websocketpp::frame::opcode::binary, ec);
  return !ec;
}

std::optional<std::string> WsTestClient::Next(std::chrono::milliseconds timeout) {
  Impl* raw = impl_.get();
  std::unique_lock lock(raw->mu);
  // Closing does not end this wait, and frames queued before a close can still be taken.
  if (!raw->changed.wait_for(lock, timeout, [raw] { return !raw->frames.empty(); })) return std::nullopt;
  std::string frame = std::move(raw->frames.front());
  raw->frames.pop_front();
  return frame;
}

std::vector<std::string> WsTestClient::Drain(std::chrono::milliseconds quiet) {
  std::vector<std::string> out;
  while (auto frame = Next(quiet)) out.push_back(std::move(*frame));
  return out;
}

std::vector<std::string> WsTestClient::Collect(size_t count, std::chrono::milliseconds quiet) {
  std::vector<std::string> out;
  while (out.size() < count) {
    auto frame = Next();
    // A timeout gives back the frames so far, so the caller sees a short list.
    if (!frame) return out;
    out.push_back(std::move(*frame));
  }
  for (auto& extra : Drain(quiet)) out.push_back(std::move(extra));
  return out;
}

bool WsTestClient::WaitClosed(std::chrono::milliseconds timeout) {
  Impl* raw = impl_.get();
  std::unique_lock lock(raw->mu);
  return raw->changed.wait_for(lock, timeout, [raw] { return raw->closed; });
}

bool WsTestClient::open() const {
  std::lock_guard lock(impl_->mu);
  return impl_->opened && !impl_->closed;
}

}  // namespace sandbox::testing

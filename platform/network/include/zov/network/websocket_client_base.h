#pragma once
// Base of the long-lived websocket clients (message centre, strategy router,
// quote feed): one ws:// or wss:// endpoint, its event loop on an I/O thread of
// its own, and one current connection to a configured URL. Derived classes
// react to events through the virtual slots; events of a connection that has
// since been replaced never reach them.
//
// No schema and no window code here: the terminal and the gateways both link it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace zov::network {

// Identifies one connection of the endpoint (a weak reference to it).
using connection_hdl = std::weak_ptr<void>;

class websocket_client {
 public:
  websocket_client();
  virtual ~websocket_client();
  websocket_client(const websocket_client&) = delete;
  websocket_client& operator=(const websocket_client&) = delete;

  // Stores the URL, prepares the endpoint and starts the first connection;
  // its events flow once the I/O thread runs. Call once, before the thread.
  // timer_interval_ms > 0 arms a periodic OnTimer.
  // A "wss://" URL speaks TLS: the server's chain must lead to a trusted root
  // and its certificate must name the URL's host (an address: an IP entry).
  bool Connect(const std::string& url, int timer_interval_ms);
  // The PEM roots a wss:// connection trusts instead of the system's store
  // (empty: the system's). Before Connect.
  void SetTrustedRoots(std::string pem);
  // A new connection to the stored URL replaces the current one (which is
  // dropped without a close handshake). On the I/O thread, or before it runs.
  bool CreateConnection();
  // Closes the current connection (code 1001 with the reason) and creates a
  // new one at once; the old connection's events are ignored from now on.
  // Runs on the I/O thread; safe to call from any thread.
  void ReplaceConnection(const std::string& reason);

  // Starts the I/O thread, which runs the event loop until Stop (once);
  // false when one is already held or before Connect.
  bool StartIoThread();

  // One binary message on the current connection. False when there is no
  // open connection or the send failed; the bytes are not queued.
  bool SendBinary(const std::string& bytes);
  // Stops the loop and joins the I/O thread. From one of the loop's own
  // handlers it only stops the loop, which returns once that handler does;
  // the owner's next Stop joins the thread. A client destroyed in one of its
  // handlers (its last owner letting go there) hands the thread to a
  // process-wide owner that joins it once ended.
  void Stop();

  // Runs fn on the I/O thread.
  void Post(std::function<void()> fn);
  // Reconnection delays: `initial_ms` doubling up to `max_ms` (0.5 s .. 30 s).
  void SetReconnectBackoff(int64_t initial_ms, int64_t max_ms);

  const std::string& url() const;
  bool InIoThread() const;

 protected:
  // Slots. The defaults: OnTimer re-arms itself; OnOpen nothing; OnClose and
  // OnFail schedule a reconnection after the back-off delay; OnMessage logs.
  virtual void OnTimer(std::error_code ec);
  virtual void OnOpen(connection_hdl hdl);
  virtual void OnClose(connection_hdl hdl);
  virtual void OnFail(connection_hdl hdl);
  virtual void OnMessage(connection_hdl hdl, const std::string& payload);
  // A pong on the current connection (the answer to SendPing); default nothing.
  virtual void OnPong(connection_hdl hdl);

  // Arms the back-off timer (once); its expiry creates a new connection and
  // re-arms on failure. I/O thread only.
  void ScheduleReconnect();
  // Back to the shortest delay; called after a good login.
  void ResetReconnectBackoff();
  // Delay the next ScheduleReconnect will wait.
  int64_t NextReconnectDelayMs() const;
  // True once a reconnection was scheduled since the back-off last started
  // over (a good login): a failure now repeats one already reported.
  bool RetryingSinceBackoffReset() const;
  // Sends a ping on the current connection; false on any error (text in `error`).
  bool SendPing(const std::string& payload, std::string* error);
  // One-shot timer on the loop; `fn(cancelled)`. Returns a cancel function.
  std::function<void()> RunAfter(int64_t delay_ms, std::function<void(bool cancelled)> fn);
  // The reason text of a failed connection, or empty.
  std::string FailureReason(connection_hdl hdl) const;
  // True when hdl is the current connection.
  bool IsCurrent(connection_hdl hdl) const;
  // Hook run after a connection was created by ScheduleReconnect's timer or
  // ReplaceConnection; `ok` false when it could not be created.
  virtual void OnReconnectAttempt(bool ok);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with the I/O thread
};

}  // namespace zov::network

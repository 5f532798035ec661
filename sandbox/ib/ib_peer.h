#pragma once
// A stand-in for IB Gateway / TWS on loopback. It records each connection and
// the bytes it receives, notices when the client closes, can close a
// connection itself, and answers the IB API messages of ib_api/ib_wire.h:
// it keeps the orders placed through it (in this process, across client
// connections, as IB does), fills market orders at once and limit orders when
// told, cancels, and answers contract look-ups and the open-order and
// execution queries of a login.

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zov/result.h"

namespace sandbox::ib {

// The sandbox service name and the port the IB gateway's settings default to.
inline constexpr const char* kIbPeerServiceName = "ib_peer";
inline constexpr int kIbPeerDefaultPort = 4001;

// One order as the fake IB Gateway holds it.
struct IbPeerOrder {
  int order_id = 0;
  std::string order_ref;
  std::string symbol;
  std::string action;
  double quantity = 0;
  std::string order_type;
  double limit_price = 0;
  std::string status;  // "Submitted", "Filled", "Cancelled"
  double filled = 0;
  double avg_price = 0;
  int executions = 0;
};

class IbPeer {
 public:
  IbPeer();
  ~IbPeer();
  IbPeer(const IbPeer&) = delete;
  IbPeer& operator=(const IbPeer&) = delete;

  // Port 0 picks a free one; `host` is a loopback address.
  zov::Status Start(int port = 0, const std::string& host = "127.0.0.1");
  void Stop();
  int port() const;

  std::size_t ConnectionCount() const;
  // Bytes received on connection `index` (0-based, in accept order).
  std::size_t BytesReceived(std::size_t index) const;
  std::size_t TotalBytesReceived() const;
  // True once the client closed connection `index` (end of stream or error).
  bool SawClose(std::size_t index) const;
  // Closes connection `index` from the peer's side.
  void CloseConnection(std::size_t index);
  // Waits up to `timeout_ms` for a condition the peer can see.
  bool WaitForConnections(std::size_t count, int timeout_ms) const;
  bool WaitForClose(std::size_t index, int timeout_ms) const;

  // The id of every message received, on every connection, in arrival order.
  std::vector<int> ReceivedMessageIds() const;
  // The orders it holds, in placement order.
  std::vector<IbPeerOrder> Orders() const;
  std::optional<IbPeerOrder> FindOrder(const std::string& order_ref) const;
  bool WaitForOrder(const std::string& order_ref, const std::string& status, int timeout_ms) const;
  // Fills `quantity` of the working order under `order_ref` at `price` (the client, when
  // connected, hears the status and the execution). False when no such order works.
  bool FillOrder(const std::string& order_ref, double quantity, double price);
  // While set, placements are dropped unanswered: an order lost on its way to IB.
  void SetDropPlacements(bool drop);
  // While cleared, the completed-order query goes unanswered.
  void SetCompletedOrdersAnswered(bool answered);
  // Price of a market order's fill (default 100).
  void SetMarketPrice(double price);
  // With a list, a look-up or a placement of any other symbol is refused as IB does (error 200);
  // empty: all.
  void SetKnownSymbols(std::set<std::string> symbols);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sandbox::ib

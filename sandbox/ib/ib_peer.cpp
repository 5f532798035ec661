/*
 * Plays the broker's side of an IB connection over TCP: it accepts clients, decodes their frames
 * and answers from an order book kept in memory. One I/O thread runs the accept and read loops and
 * handles the messages, while callers on other threads inspect the state, wait for changes or
 * trigger fills. A single mutex guards the connections, books and settings, and network events and
 * posted jobs wake the waiting callers. FillOrder and CloseConnection post their work to the I/O
 * thread, so both need a successful Start before they can take effect.
 */
#include "sandbox/ib/ib_peer.h"

#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ib_api/ib_wire.h"

namespace sandbox::ib {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
// Shared between the connection list and the pending read, whose handler writes into `buffer`.
// Entries stay in the list after closing, so an index keeps meaning the same client. `closed` is
// set when a read fails, whichever side ended the connection.
struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::size_t bytes = 0;
  bool closed = false;
  std::array<char, 4096> buffer{};
  ib_api::FrameReader reader;
};

// Up to ten significant digits and no trailing zeros: 100.0 becomes "100" and 0.25 becomes "0.25".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Missing or unreadable fields count as 0 here and in ToInt, and as empty text in Text, so a short
// message never reads past its end. Handle relies on this, for instance to refuse an order id of
// 0.
double ToDouble(const ib_api::Fields& f, std::size_t i) {
  return i < f.size() ? std::strtod(f[i].c_str(), nullptr) : 0;
}
int ToInt(const ib_api::Fields& f, std::size_t i) {
  return i < f.size() ? std::atoi(f[i].c_str()) : 0;
}
std::string Text(const ib_api::Fields& f, std::size_t i) {
  return i < f.size() ? f[i] : std::string();
}
// A stable contract id per symbol, as IB's conId is.
int64_t ContractId(const std::string& symbol) {
  // Reducing at each step keeps the product far inside 64 bits. "AB" gives 65 * 131 + 66 = 8581,
  // so the id is 274179. Two symbols may in principle share an id.
  int64_t id = 0;
  for (unsigned char c : symbol) id = (id * 131 + c) % 1000000007;
  return 265598 + id;
}

// A copy of the order's state at the moment of the fill, so it still reads the same after later
// fills. `cumulative` is the filled total including this execution.
struct Execution {
  int order_id = 0;
  std::string exec_id;
  std::string time;
  double shares = 0;
  double price = 0;
  double cumulative = 0;
  std::string order_ref;
  std::string symbol;
};

// Adds the contract fields that an open-order message must echo but that IbPeerOrder does not
// carry to callers.
struct HeldOrder {
  IbPeerOrder order;
  std::string sec_type, exchange, currency;
  // A partly filled order is still "Submitted", so it remains open to more fills and to
  // cancelling.
  bool Working() const { return order.status == "Submitted"; }
};
}  // namespace

// Holds what the I/O thread and the callers share. Unless noted otherwise, its handlers expect the
// mutex to be held already and do not lock it themselves; std::mutex is not recursive, so locking
// again would deadlock.
struct IbPeer::State {
  // Declared first so that it is destroyed last: the acceptor and the sockets must not outlive
  // their context.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // In order of acceptance and never shortened, since callers address clients by index.
  std::vector<std::shared_ptr<Connection>> connections;
  // The broker's books: they outlive every client connection.
  std::vector<HeldOrder> orders;
  std::vector<Execution> executions;
  // Sent in reply to a client's start message, and kept above every order id accepted so far.
  int next_valid_id = 1;
  int next_exec = 1;
  // While set, placements are recorded in `received` but get no answer and no entry in the books.
  bool drop_placements = false;
  bool answer_completed = true;
  // Empty means that every symbol is known.
  std::set<std::string> known_symbols;
  // Message ids from all clients in the order they were handled, including ids the switch ignores.
  std::vector<int> received;
  // The price market orders fill at and the centre of the band for limit prices. Zero or less
  // turns the band off.
  double market_price = 100;

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      // An error, such as the acceptor being closed, ends the loop because Accept is not called
      // again.
      if (error) return;
      auto connection = std::make_shared<Connection>(std::move(socket));
      {
        std::lock_guard lock(mutex);
        // Registered before the first read, so a client is in the list by the time one of its
        // messages is handled.
        connections.push_back(connection);
      }
      changed.notify_all();
      Read(connection);
      Accept();
    });
  }

  void Read(const std::shared_ptr<Connection>& connection) {
    // The handler holds the shared pointer, which keeps the buffer and socket alive while the read
    // is pending. Read is called again only after the handler has finished with the buffer, so one
    // read per client is in flight.
    connection->socket.async_read_some(asio::buffer(connection->buffer),
                                       [this, connection](boost::system::error_code error, std::size_t n) {
                                         {
                                           std::lock_guard lock(mutex);
                                           connection->bytes += n;
                                           if (error) connection->closed = true;
                                           connection->reader.Append(connection->buffer.data(), n);
                                           bool broken = false;
                                           // One read may bring several frames or part of one. The
                                           // loop handles the complete frames, and the reader
                                           // keeps the rest for the next read.
                                           while (auto fields = connection->reader.Next(&broken))
                                             Handle(*connection, *fields);
                                         }
                                         // Notifies after the lock is released, so a woken waiter
                                         // can take the mutex at once.
                                         changed.notify_all();
                                         if (!error) Read(connection);
                                       });
  }

  // Called with the mutex held, on the I/O thread.
  static void Send(Connection& connection, const ib_api::Fields& fields) {
    // A closed client is skipped, which lets Broadcast walk the whole list. The write is blocking,
    // so messages leave in the order of the calls, and write errors are dropped.
    if (connection.closed) return;
    boost::system::error_code ignored;
    asio::write(connection.socket, asio::buffer(ib_api::Encode(fields)), ignored);
  }
  void Broadcast(const ib_api::Fields& fields) {
    for (auto& connection : connections) Send(*connection, fields);
  }

  // Orders of any status are found, cancelled ones too. The pointer is valid until `orders` grows,
  // because the vector may then move its elements.
  HeldOrder* Find(int order_id) {
    for (auto& held : orders)
      if (held.order.order_id == order_id) return &held;
    return nullptr;
  }

  // Sends filled and remaining side by side: 10 ordered with 4 filled gives "4" and "6".
  static ib_api::Fields StatusOf(const IbPeerOrder& o) {
    return {std::to_string(ib_api::kOrderStatus), std::to_string(o.order_id), o.status, Number(o.filled),
            Number(o.quantity - o.filled),        Number(o.avg_price)};
  }
  static ib_api::Fields OpenOrderOf(const HeldOrder& h) {
    const IbPeerOrder& o = h.order;
    // Field order is the wire format. Completed orders reuse this list, replacing the message id
    // in front and adding the filled quantity at the end.
    return {std::to_string(ib_api::kOpenOrder),
            std::to_string(o.order_id),
            o.symbol,
            h.sec_type,
            h.exchange,
            h.currency,
            o.action,
            Number(o.quantity),
            o.order_type,
            Number(o.limit_price),
            o.order_ref,
            o.status};
  }
  static ib_api::Fields ExecOf(int request_id, const Execution& e) {
    return {std::to_string(ib_api::kExecDetails),
            std::to_string(request_id),
            std::to_string(e.order_id),
            e.exec_id,
            e.time,
            Number(e.shares),
            Number(e.price),
            Number(e.cumulative),
            e.order_ref,
            e.symbol};
  }

  // Books a fill and tells every connected client.
  void Fill(HeldOrder& held, double quantity, double price) {
    IbPeerOrder& o = held.order;
    // Needs the old average and filled total, so it comes before both are updated. With 4 filled
    // at 100 and 6 more at 110, cost is 1060 and the new average 106.
    const double cost = o.avg_price * o.filled + price * quantity;
    o.filled += quantity;
    o.avg_price = cost / o.filled;
    if (o.filled >= o.quantity) o.status = "Filled";
    ++o.executions;
    Execution e;
    e.order_id = o.order_id;
    // The counter covers all orders, so no two executions of one peer share an id.
    e.exec_id = "0000e0d5." + std::to_string(next_exec++) + ".01.01";
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d  %H:%M:%S", &tm);
    e.time = stamp;
    e.shares = quantity;
    e.price = price;
    e.cumulative = o.filled;
    e.order_ref = o.order_ref;
    e.symbol = o.symbol;
    executions.push_back(e);
    // Clients get the new status before the execution behind it. The -1 marks an execution sent
    // unasked; answers to a request carry that request's id.
    Broadcast(StatusOf(o));
    Broadcast(ExecOf(-1, e));
  }

  void Handle(Connection& connection, const ib_api::Fields& f) {
    if (f.empty()) return;
    // Recorded before anything is decided, so dropped and refused messages show up in
    // ReceivedMessageIds as well.
    received.push_back(std::atoi(f[0].c_str()));
    switch (received.back()) {
      case ib_api::kStartApi:
        Send(connection, {std::to_string(ib_api::kNextValidId), std::to_string(next_valid_id)});
        return;
      case ib_api::kPlaceOrder: {
        if (drop_placements) return;
        const int order_id = ToInt(f, 1);
        // Ids are used once: an order that was filled or cancelled stays in the books and still
        // blocks its id. A missing id reads as 0 and is refused here too.
        if (order_id <= 0 || Find(order_id)) {
          Send(connection,
               {std::to_string(ib_api::kErrMsg), std::to_string(order_id), "103", "Duplicate order id"});
          return;
        }
        if (!known_symbols.empty() && !known_symbols.count(Text(f, 2))) {
          Send(connection, {std::to_string(ib_api::kErrMsg), std::to_string(order_id), "200",
                            "No security definition has been found for the request"});
          return;
        }
        HeldOrder held;
        held.order.order_id = order_id;
        held.order.symbol = Text(f, 2);
        held.sec_type = Text(f, 3);
        held.exchange = Text(f, 4);
        held.currency = Text(f, 5);
        held.order.action = Text(f, 6);
        held.order.quantity = ToDouble(f, 7);
        held.order.order_type = Text(f, 8);
        held.order.limit_price = ToDouble(f, 9);
        held.order.order_ref = Text(f, 10);
        if (held.order.order_type == "LMT") {
          // IB's own answers to a limit no book takes: no price, or one far through the market.
          const double limit = held.order.limit_price;
          const bool buy = held.order.action == "BUY";
          // The finite check matters because strtod accepts "nan", and comparisons with NaN are
          // false, so it would pass both this test and the band below.
          if (!std::isfinite(limit) || limit <= 0) {
            Send(connection,
                 {std::to_string(ib_api::kErrMsg), std::to_string(order_id), "110",
                  "The price does not conform to the minimum price variation for this contract."});
            return;
          }
          // At a market price of 100, a buy above 150 or a sell below 50 is refused; exactly 150
          // or 50 is accepted.
          if (market_price > 0 && (buy ? limit > market_price * 1.5 : limit < market_price * 0.5)) {
            Send(connection, {std::to_string(ib_api::kErrMsg), std::to_string(order_id), "163",
                              "The following order \"ID:" + std::to_string(order_id) +
                                  "\" price exceeds the Percentage constraint of 50%."});
            return;
          }
        }
        held.order.status = "Submitted";
        // Order 7 moves the next id to 8; an id below the current value leaves it alone.
        next_valid_id = std::max(next_valid_id, order_id + 1);
        orders.push_back(held);
        // Refers to the stored copy, so that a market order's fill changes the books and not the
        // local `held`.
        HeldOrder& kept = orders.back();
        // The placing client hears of the order first; a market order fills only afterwards, so
        // its "Submitted" status precedes "Filled". These two messages go to that client alone,
        // whereas fills go to all.
        Send(connection, OpenOrderOf(kept));
        Send(connection, StatusOf(kept.order));
        if (kept.order.order_type == "MKT") Fill(kept, kept.order.quantity, market_price);
        return;
      }
      case ib_api::kCancelOrder: {
        const int order_id = ToInt(f, 1);
        HeldOrder* held = Find(order_id);
        // Filled and already cancelled orders get the same answer as an unknown id.
        if (!held || !held->Working()) {
          Send(connection,
               {std::to_string(ib_api::kErrMsg), std::to_string(order_id), "10147",
                "OrderId " + std::to_string(order_id) + " that needs to be cancelled is not found."});
          return;
        }
        held->order.status = "Cancelled";
        Broadcast(StatusOf(held->order));
        return;
      }
      case ib_api::kReqOpenOrders:
        // Covers working orders from all clients, so a client that reconnects also sees what it
        // placed earlier.
        for (const auto& held : orders) {
          if (!held.Working()) continue;
          Send(connection, OpenOrderOf(held));
          Send(connection, StatusOf(held.order));
        }
        Send(connection, {std::to_string(ib_api::kOpenOrderEnd)});
        return;
      case ib_api::kReqCompletedOrders:
        // Without the end message the client's request stays unanswered, which lets a caller
        // exercise that case.
        if (!answer_completed) return;
        // IB's completed orders: the day's orders it no longer works, cancelled ones included.
        for (const auto& held : orders) {
          if (held.Working()) continue;
          auto fields = OpenOrderOf(held);
          fields[0] = std::to_string(ib_api::kCompletedOrder);
          fields.push_back(Number(held.order.filled));
          Send(connection, fields);
        }
        Send(connection, {std::to_string(ib_api::kCompletedOrdersEnd)});
        return;
      // Echoes the contract fields of the request and adds the computed id; the end message tells
      // the client that no more matches follow.
      case ib_api::kReqContractData: {
        // A contract it does not list is answered as IB does: error 200 for the request.
        const std::string request_id = Text(f, 1);
        const std::string symbol = Text(f, 2);
        if (!known_symbols.empty() && !known_symbols.count(symbol)) {
          Send(connection, {std::to_string(ib_api::kErrMsg), request_id, "200",
                            "No security definition has been found for the request"});
          return;
        }
        Send(connection, {std::to_string(ib_api::kContractData), request_id, symbol, Text(f, 3), Text(f, 4),
                          Text(f, 5), std::to_string(ContractId(symbol))});
        Send(connection, {std::to_string(ib_api::kContractDataEnd), request_id});
        return;
      }
      case ib_api::kReqExecutions: {
        const int request_id = ToInt(f, 1);
        // Replays all fills since the peer was created, without applying a filter, tagged with the
        // request's id.
        for (const auto& e : executions) Send(connection, ExecOf(request_id, e));
        Send(connection, {std::to_string(ib_api::kExecDetailsEnd), std::to_string(request_id)});
        return;
      }
      default:
        return;
    }
  }

  // Runs `work` on the I/O thread with the mutex held and blocks until its result is there.
  // Calling it from the I/O thread, or with the mutex held, would wait forever, and so would
  // calling it when the context is not running.
  template <class Work>
  auto OnIo(Work work) {
    using Result = decltype(work());
    auto done = std::make_shared<std::promise<Result>>();
    auto result = done->get_future();
    asio::post(io, [this, done, work]() mutable {
      {
        std::lock_guard lock(mutex);
        done->set_value(work());
      }
      changed.notify_all();
    });
    return result.get();
  }

  // `pred` runs with the mutex held, so it reads state directly and must not lock. On timeout the
  // result is its last value, so a change that arrives just in time still counts.
  template <class Pred>
  bool WaitUntil(int timeout_ms, Pred pred) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
  }
};

IbPeer::IbPeer() : state_(std::make_unique<State>()) {}
// The thread must be joined before State goes away: destroying a joinable std::thread terminates
// the program.
IbPeer::~IbPeer() {
  Stop();
}

zov::Status IbPeer::Start(int port, const std::string& host) {
  try {
    tcp::endpoint endpoint(asio::ip::make_address(host), static_cast<unsigned short>(port));
    state_->acceptor.open(endpoint.protocol());
    // Allows binding again to a port whose earlier connections are still winding down, as after a
    // quick restart.
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    // Asking for port 0 lets the system choose a free one; reading it back gives port() the real
    // number.
    state_->port = state_->acceptor.local_endpoint().port();
  } catch (const std::exception& error) {
    return zov::Status::Fail(1, std::string("IB 模拟端无法监听: ") + error.what());
  }
  // The first accept is queued before the thread starts, because run() returns at once when there
  // is no work.
  state_->Accept();
  state_->thread = std::thread([this] { state_->io.run(); });
  return {};
}

void IbPeer::Stop() {
  // Does nothing if Start never succeeded or the peer is already stopped, so the destructor may
  // follow an explicit Stop.
  if (!state_->thread.joinable()) return;
  asio::post(state_->io, [this] {
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    std::lock_guard lock(state_->mutex);
    for (auto& connection : state_->connections) connection->socket.close(ignored);
  });
  state_->io.stop();
  state_->thread.join();
}

int IbPeer::port() const {
  return state_->port;
}

std::size_t IbPeer::ConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections.size();
}

// An index that no client has reached yet gives 0 instead of an error; SawClose answers false in
// the same case.
std::size_t IbPeer::BytesReceived(std::size_t index) const {
  std::lock_guard lock(state_->mutex);
  return index < state_->connections.size() ? state_->connections[index]->bytes : 0;
}

std::size_t IbPeer::TotalBytesReceived() const {
  std::lock_guard lock(state_->mutex);
  std::size_t total = 0;
  for (const auto& connection : state_->connections) total += connection->bytes;
  return total;
}

bool IbPeer::SawClose(std::size_t index) const {
  std::lock_guard lock(state_->mutex);
  return index < state_->connections.size() && state_->connections[index]->closed;
}

void IbPeer::CloseConnection(std::size_t index) {
  // Shared with the posted job, since the wait below may give up before the job has run.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // The socket is closed on the I/O thread, where its reads and writes happen, because an asio
  // socket must not be used from two threads at once. The pending read then fails and sets
  // `closed`, so WaitForClose is the way to see the effect.
  asio::post(state_->io, [this, index, done] {
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(state_->mutex);
      if (index < state_->connections.size()) connection = state_->connections[index];
    }
    if (connection) {
      boost::system::error_code ignored;
      connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
      connection->socket.close(ignored);
    }
    done->set_value();
  });
  // The limit lets the call return even if the I/O thread is not running.
  finished.wait_for(std::chrono::seconds(5));
}

bool IbPeer::WaitForConnections(std::size_t count, int timeout_ms) const {
  return state_->WaitUntil(timeout_ms, [&] { return state_->connections.size() >= count; });
}

bool IbPeer::WaitForClose(std::size_t index, int timeout_ms) const {
  return state_->WaitUntil(
      timeout_ms, [&] { return index < state_->connections.size() && state_->connections[index]->closed; });
}

std::vector<int> IbPeer::ReceivedMessageIds() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

// Returns copies, which stay as they were while the books move on.
std::vector<IbPeerOrder> IbPeer::Orders() const {
  std::lock_guard lock(state_->mutex);
  std::vector<IbPeerOrder> out;
  for (const auto& held : state_->orders) out.push_back(held.order);
  return out;
}

// The first order with this reference wins if several share it.
std::optional<IbPeerOrder> IbPeer::FindOrder(const std::string& order_ref) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& held : state_->orders)
    if (held.order.order_ref == order_ref) return held.order;
  return std::nullopt;
}

bool IbPeer::WaitForOrder(const std::string& order_ref, const std::string& status, int timeout_ms) const {
  // Checks the status at each wake-up, so a status that is quickly replaced, such as "Submitted"
  // on a market order, may go unseen.
  return state_->WaitUntil(timeout_ms, [&] {
    for (const auto& held : state_->orders)
      if (held.order.order_ref == order_ref && held.order.status == status) return true;
    return false;
  });
}

bool IbPeer::FillOrder(const std::string& order_ref, double quantity, double price) {
  // Without a running thread the posted job would never be carried out, and OnIo would block.
  if (!state_->thread.joinable()) return false;
  return state_->OnIo([this, order_ref, quantity, price] {
    for (auto& held : state_->orders) {
      if (held.order.order_ref != order_ref || !held.Working() || quantity <= 0) continue;
      // Capped at what is left: asking for 100 on an order of 10 with 4 filled books 6. Orders
      // that are no longer working are passed over, and false means that nothing was filled.
      state_->Fill(held, std::min(quantity, held.order.quantity - held.order.filled), price);
      return true;
    }
    return false;
  });
}

void IbPeer::SetCompletedOrdersAnswered(bool answered) {
  std::lock_guard lock(state_->mutex);
  state_->answer_completed = answered;
}

void IbPeer::SetDropPlacements(bool drop) {
  std::lock_guard lock(state_->mutex);
  state_->drop_placements = drop;
}

// Applies to placements and contract requests from now on; orders already in the books are not
// checked again. An empty set lifts the restriction.
void IbPeer::SetKnownSymbols(std::set<std::string> symbols) {
  std::lock_guard lock(state_->mutex);
  state_->known_symbols = std::move(symbols);
}

// Used by orders placed afterwards. Resting limit orders do not react to a new price; they fill
// through FillOrder.
void IbPeer::SetMarketPrice(double price) {
  std::lock_guard lock(state_->mutex);
  state_->market_price = price;
}

}  // namespace sandbox::ib

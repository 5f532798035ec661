#pragma once
// The IB API's socket framing and the subset of its messages this system
// exchanges: each message is a 4-byte big-endian length, then its fields, each
// a text ended by a NUL; the first field is the message id. The ids are the
// IB API's; the field lists are this system's subset (contract look-up, order placement and
// cancellation, the open-order, completed-order and execution queries a client sends at login,
// and the broker's answers).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ib_api {

// Client → IB.
inline constexpr int kPlaceOrder = 3;           // order id, symbol, sec type, exchange, currency, action,
                                                // quantity, order type, limit price, order ref
inline constexpr int kCancelOrder = 4;          // order id
inline constexpr int kReqOpenOrders = 5;        // -
inline constexpr int kReqExecutions = 7;        // request id
inline constexpr int kReqContractData = 9;      // request id, symbol, sec type, exchange, currency
inline constexpr int kStartApi = 71;            // client id
inline constexpr int kReqCompletedOrders = 99;  // api only ("1")

// IB → client.
inline constexpr int kOrderStatus = 3;       // order id, status, filled, remaining, avg fill price
inline constexpr int kErrMsg = 4;            // id, code, message
inline constexpr int kOpenOrder = 5;         // order id, symbol, sec type, exchange, currency, action,
                                             // quantity, order type, limit price, order ref, status
inline constexpr int kNextValidId = 9;       // order id
inline constexpr int kContractData = 10;     // request id, symbol, sec type, exchange, currency, contract id
inline constexpr int kExecDetails = 11;      // request id, order id, exec id, time, shares, price,
                                             // cumulative quantity, order ref, symbol
inline constexpr int kContractDataEnd = 52;  // request id
inline constexpr int kOpenOrderEnd = 53;     // -
inline constexpr int kExecDetailsEnd = 55;   // request id
inline constexpr int kCompletedOrder = 101;  // the open order's fields, then filled quantity
inline constexpr int kCompletedOrdersEnd = 102;  // -

using Fields = std::vector<std::string>;

inline std::string Encode(const Fields& fields) {
  std::string body;
  for (const auto& field : fields) {
    body += field;
    body.push_back('\0');
  }
  const auto n = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.push_back(static_cast<char>((n >> 24) & 0xff));
  frame.push_back(static_cast<char>((n >> 16) & 0xff));
  frame.push_back(static_cast<char>((n >> 8) & 0xff));
  frame.push_back(static_cast<char>(n & 0xff));
  return frame + body;
}

// Largest body accepted: a longer length is a broken stream, not a message.
inline constexpr uint32_t kMaxBody = 1u << 20;

// Collects bytes as they arrive and hands out whole messages.
class FrameReader {
 public:
  void Append(const char* data, std::size_t n) { buffer_.append(data, n); }
  // The next whole message; none while incomplete. `broken` is set for a length beyond kMaxBody.
  std::optional<Fields> Next(bool* broken = nullptr) {
    if (buffer_.size() < 4) return std::nullopt;
    const auto byte = [&](std::size_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(buffer_[i]));
    };
    const uint32_t n = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (n > kMaxBody) {
      if (broken) *broken = true;
      buffer_.clear();
      return std::nullopt;
    }
    if (buffer_.size() < 4 + n) return std::nullopt;
    Fields fields;
    std::string field;
    for (std::size_t i = 4; i < 4 + n; ++i) {
      if (buffer_[i] == '\0') {
        fields.push_back(std::move(field));
        field.clear();
      } else {
        field.push_back(buffer_[i]);
      }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    buffer_.erase(0, 4 + n);
    return fields;
  }

 private:
  std::string buffer_;
};

}  // namespace ib_api

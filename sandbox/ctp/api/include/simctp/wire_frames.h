#pragma once
// The loopback wire between the simulated API and the simulated front: one
// frame per request, answer or return. Both ends are built from the same
// records on the same machine, so records travel as their raw bytes.
//
//   frame := header, [CThostFtdcRspInfoField when kHasInfo], [record when kHasRecord]

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "ctp_api/trader_records.h"

namespace quorvel::simctp_wire {

enum class Msg : uint16_t {
  kHello = 1,  // front → api: flow limits, sent first on every connection
  kSubscribe,  // api → front: private and public resume modes
  kReqAuthenticate,
  kRspAuthenticate,
  kReqUserLogin,
  kRspUserLogin,
  kReqUserLogout,
  kRspUserLogout,
  kReqSettlementInfoConfirm,
  kRspSettlementInfoConfirm,
  kReqQryTradingAccount,
  kRspQryTradingAccount,
  kReqQryInvestorPositionDetail,
  kRspQryInvestorPositionDetail,
  kReqQryInstrument,
  kRspQryInstrument,
  kReqQryInstrumentCommissionRate,
  kRspQryInstrumentCommissionRate,
  kReqQryDepthMarketData,
  kRspQryDepthMarketData,
  kReqQryInvestor,
  kRspQryInvestor,
  kReqQryAccountregister,
  kRspQryAccountregister,
  kReqOrderInsert,
  kRspOrderInsert,
  kReqOrderAction,
  kRspOrderAction,
  kRtnOrder,
  kRtnTrade,
  kErrRtnOrderInsert,
  kErrRtnOrderAction,
  kRtnInstrumentStatus,
  kReqFromBankToFutureByFuture,
  kRspFromBankToFutureByFuture,
  kRtnFromBankToFutureByFuture,
  kReqFromFutureToBankByFuture,
  kRspFromFutureToBankByFuture,
  kRtnFromFutureToBankByFuture,
  kRspError,
  kReqQryOrder,
  kRspQryOrder,
  kReqQryTrade,
  kRspQryTrade,
};

inline constexpr uint8_t kIsLast = 1;
inline constexpr uint8_t kHasInfo = 2;
inline constexpr uint8_t kHasRecord = 4;

struct FrameHeader {
  uint32_t body_size = 0;
  uint16_t msg = 0;
  uint8_t flags = 0;
  uint8_t reserved = 0;
  int32_t request_id = 0;
};

struct Hello {
  int32_t queries_per_second = 1;  // 0 = no limit
  int32_t max_unanswered = 1;      // 0 = no limit
  int32_t inserts_per_second = 0;  // order inserts and actions; 0 = no limit
};

struct Subscribe {
  int32_t private_mode = THOST_TERT_RESTART;
  int32_t public_mode = THOST_TERT_RESUME;
};

inline constexpr uint32_t kMaxBody = 1u << 20;

// A frame in memory: header and body.
struct Frame {
  FrameHeader header;
  std::string body;

  Msg msg() const { return static_cast<Msg>(header.msg); }
  bool last() const { return header.flags & kIsLast; }
  const CThostFtdcRspInfoField* info() const {
    return (header.flags & kHasInfo) && body.size() >= sizeof(CThostFtdcRspInfoField)
               ? reinterpret_cast<const CThostFtdcRspInfoField*>(body.data())
               : nullptr;
  }
  // The record, or nullptr when absent or of the wrong size.
  template <typename T>
  const T* record() const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!(header.flags & kHasRecord)) return nullptr;
    const size_t at = (header.flags & kHasInfo) ? sizeof(CThostFtdcRspInfoField) : 0;
    return body.size() == at + sizeof(T) ? reinterpret_cast<const T*>(body.data() + at) : nullptr;
  }
};

template <typename T>
Frame MakeFrame(Msg msg, int request_id, const T* record, const CThostFtdcRspInfoField* info = nullptr,
                bool last = true) {
  static_assert(std::is_trivially_copyable_v<T>);
  Frame frame;
  frame.header.msg = static_cast<uint16_t>(msg);
  frame.header.request_id = request_id;
  frame.header.flags = last ? kIsLast : 0;
  if (info) {
    frame.header.flags |= kHasInfo;
    frame.body.append(reinterpret_cast<const char*>(info), sizeof(*info));
  }
  if (record) {
    frame.header.flags |= kHasRecord;
    frame.body.append(reinterpret_cast<const char*>(record), sizeof(T));
  }
  frame.header.body_size = static_cast<uint32_t>(frame.body.size());
  return frame;
}

// Blocking whole-frame I/O on a socket; false when the peer is gone.
bool WriteFrame(int fd, const Frame& frame);
bool ReadFrame(int fd, Frame* frame);

// Copies text into a fixed field, always terminated; false when it did not fit.
template <size_t N>
bool CopyField(char (&field)[N], const std::string& text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
  return text.size() <= N - 1;
}

// "tcp://host:port" → host and port; false for anything else.
bool ParseFrontAddress(const std::string& address, std::string* host, int* port);

}  // namespace quorvel::simctp_wire

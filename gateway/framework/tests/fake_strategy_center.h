#pragma once
// A strategy centre of the gateway revision on 127.0.0.1 (port 0): records
// what arrives on PushStream and the exit reports, pushes frames to the open
// stream, can break it, and can hold a report past the client's deadline.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strategy_center.pb.h"

namespace quorvel::gateway::testing {

class FakeStrategyCenter {
 public:
  FakeStrategyCenter();
  ~FakeStrategyCenter();

  std::string Address() const;

  // Every message received on any PushStream, with the stream's number (1, 2, ...).
  struct Received {
    int stream = 0;
    strategy_center::PushMessage message;
  };
  std::vector<Received> AllReceived() const;
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool WaitForStreams(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  int Streams() const;

  // Writes to the newest open stream; false when none is open.
  bool Push(const strategy_center::PushMessage& message);
  // Cancels the newest open stream from the server side.
  void BreakStream();

  std::vector<strategy_center::ReportInvestorProcessExitedReq> Reports() const;
  // The "x-api-key" each report and query carried, in arrival order ("" for none).
  std::vector<std::string> CarriedKeys() const;
  // QueryTradeInvestor answers `investor` after refusing (PERMISSION_DENIED)
  // the first `refusals` calls; without one it is unimplemented.
  void SetTradeInvestor(const strategy_center::TradeInvestor& investor, int refusals = 0);
  int TradeInvestorQueries() const;

  // Answer code of the next reports; hold > 0 keeps each report until the
  // caller gives up (or the hold ends).
  void SetReportReply(int32_t code, std::chrono::milliseconds hold = std::chrono::milliseconds(0));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::gateway::testing

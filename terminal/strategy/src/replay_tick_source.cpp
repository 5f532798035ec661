/*
 * Fetches one symbol's ticks for one day from the ticks server over gRPC and returns them as plain
 * records for replay. Each call builds a request, waits for the reply up to a deadline, converts
 * it, and refuses the day when too large a share of ticks was dropped. Both kinds of failure come
 * back as an error with a gRPC status code.
 */
#include "strategy/replay_tick_source.h"

#include <fmt/format.h>
#include <google/protobuf/arena.h>
#include <grpcpp/grpcpp.h>

#include <chrono>

#include "net/reference_data.h"
#include "net/ticks_history.h"
#include "net/ticks_server_stub.h"
#include "ticks.grpc.pb.h"

namespace quorvel::strategy {

using quorvel::net::CurrentReferenceData;

namespace {

constexpr std::chrono::seconds kDayTicksDeadline{20};
// The arena starts with a block of 65,536 bytes and grows its blocks up to 1,048,576.
constexpr size_t kReplyFirstBlock = size_t{64} << 10;
constexpr size_t kReplyLargestBlock = size_t{1} << 20;

class TicksServerTickSource final : public IReplayTickSource {
 public:
  explicit TicksServerTickSource(const std::string& address)
      : address_(address), stub_(quorvel::net::NewTicksServerStub(address)) {}

  zov::Result<std::vector<T_TickData>> DayTicks(const std::string& day, const std::string& symbol) override {
    ticks::TicksReq request;
    request.set_date(day);
    request.set_symbol(symbol);
    const auto data = CurrentReferenceData();
    // A symbol missing from the reference data is still requested, only without a market id.
    if (const stMarketSymbolData* entry = data->FindMarketSymbol(symbol)) {
      request.set_market_id(std::to_string(entry->market));
    }
    // A ClientContext serves a single call, so it cannot be kept as a member and reused.
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + kDayTicksDeadline);
    // A day's thousands of tick messages live in a few large blocks: no
    // allocation and no free of each one.
    google::protobuf::ArenaOptions options;
    options.start_block_size = kReplyFirstBlock;
    options.max_block_size = kReplyLargestBlock;
    google::protobuf::Arena arena(options);
    // The arena owns the reply and frees it on return, so it must not be deleted.
    auto* reply = google::protobuf::Arena::CreateMessage<ticks::TicksRsp>(&arena);
    const grpc::Status status = stub_->GetTicks(&context, request, reply);
    if (!status.ok()) return zov::Error{static_cast<int>(status.error_code()), status.error_message()};
    std::vector<T_TickData> out;
    quorvel::net::TickTally tally;
    quorvel::net::ReadTicksReply(*reply, symbol, day, out, &tally);
    // A day that lost more than a sliver to bad data would replay what never traded.
    if (tally.Dropped() > tally.received * quorvel::net::kMostDroppedShare) {
      return zov::Error{
          static_cast<int>(grpc::StatusCode::DATA_LOSS),
          fmt::format("行情服务器 {} 的 {} 条 Tick 中 {} 条数据无效（超过 {}%），不能回测", address_,
                      tally.received, tally.Dropped(), quorvel::net::kMostDroppedShare * 100)};
    }
    return out;
  }

 private:
  const std::string address_;
  std::unique_ptr<ticks::Ticks::StubInterface> stub_;
};

}  // namespace

std::unique_ptr<IReplayTickSource> MakeTicksServerTickSource(const std::string& address) {
  return std::make_unique<TicksServerTickSource>(address);
}

}  // namespace quorvel::strategy

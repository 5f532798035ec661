#pragma once
// A quote-feed depth push as a tick record and the bar builders take it: the
// figures they read, at most five levels a side. The feed's frames are read
// into it straight from their bytes, without a message, a copy of the
// symbol or any allocation; the reader takes only frames it reads exactly as
// the full protobuf parse does and leaves every other one to that parse.

#include <array>
#include <cstdint>
#include <string_view>

namespace datafeed {
class DepthMarketPush;
}

namespace quorvel::net {

inline constexpr int kQuoteLevels = 5;

struct DepthQuote {
  std::string_view symbol;  // into the frame or the message it was read from
  int64_t timestamp = 0;
  int32_t update_millisec = 0;
  double last_price = 0;
  int64_t volume = 0;
  double open_interest = 0;
  double pre_close = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double turnover = 0;
  double avg_price = 0;
  int64_t outer_volume = 0;
  int64_t inner_volume = 0;
  // Entries of each level list, capped at kQuoteLevels, and their values;
  // the values past each count are not the push's.
  int ask_prices = 0;
  int ask_volumes = 0;
  int bid_prices = 0;
  int bid_volumes = 0;
  std::array<double, kQuoteLevels> ask_price{};
  std::array<int64_t, kQuoteLevels> ask_volume{};
  std::array<double, kQuoteLevels> bid_price{};
  std::array<int64_t, kQuoteLevels> bid_volume{};
};

// The quote of a parsed push; its symbol points into `push`.
DepthQuote DepthQuoteOf(const datafeed::DepthMarketPush& push);

// Reads a `DF_ApiReply` frame carrying a depth push into `quote`, which may
// be reused from frame to frame (its symbol then points into `frame`). True only for a frame whose every byte
// it knows: `api` DEPTH_MARKET_PUSH and one `depth_market` of the schema's fields in their proto3 encodings,
// strings in ASCII. False for anything else (another reply, unknown or mistyped fields, unpacked level lists,
// a quote without its message, damaged bytes, text beyond ASCII): parse that frame in full.
bool ReadDepthQuoteFrame(std::string_view frame, DepthQuote& quote);

}  // namespace quorvel::net

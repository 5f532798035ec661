// The hand-written depth-frame reader against the full protobuf parse of the
// same bytes: a frame the reader takes must parse, as a depth push, into the
// very figures the reader gave. A frame it leaves goes to that parse anyway.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datafeed.pb.h"
#include "fuzz_support.h"
#include "net/depth_quote.h"

namespace {

using quorvel::net::DepthQuote;

template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;  // NaNs of one pattern are equal
}

template <typename Levels>
bool SameLevels(const Levels& a, const Levels& b, int count) {
  for (int level = 0; level < count; ++level) {
    if (!SameBits(a[level], b[level])) return false;
  }
  return true;
}

bool SameQuote(const DepthQuote& read, const DepthQuote& parsed) {
  return read.symbol == parsed.symbol && read.timestamp == parsed.timestamp &&
         read.update_millisec == parsed.update_millisec && SameBits(read.last_price, parsed.last_price) &&
         read.volume == parsed.volume && SameBits(read.open_interest, parsed.open_interest) &&
         SameBits(read.pre_close, parsed.pre_close) && SameBits(read.open, parsed.open) &&
         SameBits(read.high, parsed.high) && SameBits(read.low, parsed.low) &&
         SameBits(read.turnover, parsed.turnover) && SameBits(read.avg_price, parsed.avg_price) &&
         read.outer_volume == parsed.outer_volume && read.inner_volume == parsed.inner_volume &&
         read.ask_prices == parsed.ask_prices && read.ask_volumes == parsed.ask_volumes &&
         read.bid_prices == parsed.bid_prices && read.bid_volumes == parsed.bid_volumes &&
         SameLevels(read.ask_price, parsed.ask_price, read.ask_prices) &&
         SameLevels(read.ask_volume, parsed.ask_volume, read.ask_volumes) &&
         SameLevels(read.bid_price, parsed.bid_price, read.bid_prices) &&
         SameLevels(read.bid_volume, parsed.bid_volume, read.bid_volumes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  // A quote reused from the frame before, as the client reuses it.
  static DepthQuote reused;
  const bool read = quorvel::net::ReadDepthQuoteFrame(frame, reused);
  datafeed::DF_ApiReply reply;
  const bool parsed = reply.ParseFromString(frame);
  if (!read) return 0;
  // Taken by the reader: the parse must agree on every figure.
  if (!parsed || reply.api() != datafeed::DEPTH_MARKET_PUSH || !reply.has_depth_market()) std::abort();
  if (!SameQuote(reused, quorvel::net::DepthQuoteOf(reply.depth_market()))) std::abort();
  return 0;
}

#include "net/depth_quote.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "datafeed.pb.h"

namespace quorvel::net {
namespace {

static_assert(std::endian::native == std::endian::little, "fixed64 fields are read in place");

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2 };

// The frame's bytes, read front to back. Every read checks the end; each
// false answer leaves the frame to the full parse, so each accepts only
// what that parse reads the same way.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes)
      : pos_(reinterpret_cast<const uint8_t*>(bytes.data())), end_(pos_ + bytes.size()) {}

  bool AtEnd() const { return pos_ == end_; }

  // Up to ten bytes, the tenth holding bit 63 alone.
  bool Varint(uint64_t& value) {
    if (pos_ != end_ && *pos_ < 0x80) {
      value = *pos_++;
      return true;
    }
    uint64_t result = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ == end_) return false;
      const uint8_t byte = *pos_++;
      if (shift == 63 && byte > 1) return false;
      result |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if (byte < 0x80) {
        value = result;
        return true;
      }
    }
    return false;
  }

  // A tag of one or two bytes (every field of the schema fits in them).
  bool Tag(uint32_t& field, uint32_t& wire) {
    if (pos_ == end_) return false;
    uint32_t tag = *pos_++;
    if (tag >= 0x80) {
      if (pos_ == end_ || *pos_ >= 0x80) return false;
      tag = (tag & 0x7f) | (static_cast<uint32_t>(*pos_++) << 7);
    }
    field = tag >> 3;
    wire = tag & 7;
    return true;
  }

  // A length of at most five bytes and the bytes it covers.
  bool Bytes(std::string_view& bytes) {
    uint64_t size = 0;
    const uint8_t* const start = pos_;
    if (!Varint(size) || pos_ - start > 5 || size > static_cast<uint64_t>(end_ - pos_)) return false;
    bytes = std::string_view(reinterpret_cast<const char*>(pos_), size);
    pos_ += size;
    return true;
  }

  bool Double(double& value) {
    if (end_ - pos_ < 8) return false;
    std::memcpy(&value, pos_, 8);
    pos_ += 8;
    return true;
  }

 private:
  const uint8_t* pos_;
  const uint8_t* end_;
};

// Text beyond ASCII is the full parse's, which checks its UTF-8.
bool Ascii(WireReader& in, std::string_view& text) {
  if (!in.Bytes(text)) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A packed list appends to what came before; the first kQuoteLevels are kept.
bool PackedDoubles(WireReader& in, std::array<double, kQuoteLevels>& values, int& count) {
  std::string_view bytes;
  if (!in.Bytes(bytes) || bytes.size() % 8 != 0) return false;
  for (size_t offset = 0; offset < bytes.size() && count < kQuoteLevels; offset += 8)
    std::memcpy(&values[count++], bytes.data() + offset, 8);
  return true;
}

bool PackedVarints(WireReader& in, std::array<int64_t, kQuoteLevels>& values, int& count) {
  std::string_view bytes;
  if (!in.Bytes(bytes)) return false;
  WireReader list(bytes);
  while (!list.AtEnd()) {
    uint64_t value = 0;
    if (!list.Varint(value)) return false;
    if (count < kQuoteLevels) values[count++] = static_cast<int64_t>(value);
  }
  return true;
}

// The double field of a field number, or null.
double* DoubleField(DepthQuote& quote, uint32_t field, double& unread) {
  switch (field) {
    case 4: return &quote.open;
    case 5: return &quote.high;
    case 6: return &quote.low;
    case 7: return &quote.last_price;
    case 9: return &quote.turnover;
    case 10: return &quote.avg_price;
    case 11: return &quote.open_interest;
    case 12: return &quote.pre_close;
    case 22: return &unread;  // RiseSpeed
    default: return nullptr;
  }
}

// The varint fields, read as their 64 bits; int32 fields keep the low 32
// bits, as the parse does.
enum VarintSlot { kSource, kTimeStamp, kVolume, kUpdateMillisec, kOuterVolume, kInnerVolume, kVarintSlots };

int VarintSlotOf(uint32_t field) {
  switch (field) {
    case 1: return kSource;
    case 3: return kTimeStamp;
    case 8: return kVolume;
    case 19: return kUpdateMillisec;
    case 20: return kOuterVolume;
    case 21: return kInnerVolume;
    default: return -1;
  }
}

// A string, a level list or nothing of this reader's.
bool ReadOther(WireReader& in, uint32_t field, uint32_t wire, DepthQuote& quote) {
  if (wire != kLengthDelimited) return false;
  std::string_view unread;
  switch (field) {
    case 2: return Ascii(in, quote.symbol);  // the last one counts, as in the parse
    case 13: return PackedVarints(in, quote.ask_volume, quote.ask_volumes);
    case 14: return PackedDoubles(in, quote.ask_price, quote.ask_prices);
    case 15: return PackedDoubles(in, quote.bid_price, quote.bid_prices);
    case 16: return PackedVarints(in, quote.bid_volume, quote.bid_volumes);
    case 17:  // ActionDay
    case 18:  // UpdateTime
      return Ascii(in, unread);
    default: return false;
  }
}

// A DepthMarketPush's bytes; `quote` starts as a default one.
bool ReadQuote(std::string_view body, DepthQuote& quote) {
  WireReader in(body);
  uint64_t varints[kVarintSlots] = {};
  double unread = 0;
  while (!in.AtEnd()) {
    uint32_t field = 0;
    uint32_t wire = 0;
    if (!in.Tag(field, wire)) return false;
    if (double* value = DoubleField(quote, field, unread)) {
      if (wire != kFixed64 || !in.Double(*value)) return false;
    } else if (const int slot = VarintSlotOf(field); slot >= 0) {
      if (wire != kVarint || !in.Varint(varints[slot])) return false;
    } else if (!ReadOther(in, field, wire, quote)) {
      return false;
    }
  }
  quote.timestamp = static_cast<int64_t>(varints[kTimeStamp]);
  quote.update_millisec = static_cast<int32_t>(static_cast<uint32_t>(varints[kUpdateMillisec]));
  quote.volume = static_cast<int64_t>(varints[kVolume]);
  quote.outer_volume = static_cast<int64_t>(varints[kOuterVolume]);
  quote.inner_volume = static_cast<int64_t>(varints[kInnerVolume]);
  return true;
}

template <typename From, typename To>
int CopyLevels(const From& from, To& to) {
  const int count = std::min(from.size(), kQuoteLevels);
  for (int level = 0; level < count; ++level) to[level] = from.Get(level);
  return count;
}

}  // namespace

bool ReadDepthQuoteFrame(std::string_view frame, DepthQuote& quote) {
  WireReader in(frame);
  bool api_read = false;
  bool quote_read = false;
  while (!in.AtEnd()) {
    uint32_t field = 0;
    uint32_t wire = 0;
    if (!in.Tag(field, wire)) return false;
    if (field == 1 && wire == kVarint && !api_read) {
      uint64_t api = 0;
      if (!in.Varint(api) || api != datafeed::DEPTH_MARKET_PUSH) return false;
      api_read = true;
    } else if (field == 3 && wire == kLengthDelimited && !quote_read) {  // a second one merges: the parse's
      std::string_view body;
      quote = DepthQuote{};
      if (!in.Bytes(body) || !ReadQuote(body, quote)) return false;
      quote_read = true;
    } else {
      return false;
    }
  }
  return api_read && quote_read;
}

DepthQuote DepthQuoteOf(const datafeed::DepthMarketPush& push) {
  DepthQuote quote;
  quote.symbol = push.symbol();
  quote.timestamp = push.timestamp();
  quote.update_millisec = push.updatemillisec();
  quote.last_price = push.lastprice();
  quote.volume = push.volume();
  quote.open_interest = push.openinterest();
  quote.pre_close = push.precloseprice();
  quote.open = push.openprice();
  quote.high = push.highprice();
  quote.low = push.lowprice();
  quote.turnover = push.turnover();
  quote.avg_price = push.avgprice();
  quote.outer_volume = push.outervolume();
  quote.inner_volume = push.innervolume();
  quote.ask_prices = CopyLevels(push.askprice(), quote.ask_price);
  quote.ask_volumes = CopyLevels(push.askvolume(), quote.ask_volume);
  quote.bid_prices = CopyLevels(push.bidprice(), quote.bid_price);
  quote.bid_volumes = CopyLevels(push.bidvolume(), quote.bid_volume);
  return quote;
}

}  // namespace quorvel::net

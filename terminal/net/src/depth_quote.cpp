#include "net/depth_quote.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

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
  bool Tag(uint32_t& tag) {
    if (pos_ == end_) return false;
    tag = *pos_++;
    if (tag >= 0x80) {
      if (pos_ == end_ || *pos_ >= 0x80) return false;
      tag = (tag & 0x7f) | (static_cast<uint32_t>(*pos_++) << 7);
    }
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

constexpr uint32_t TagOf(uint32_t field, WireType wire) {
  return field << 3 | wire;
}

// A quote's varint fields as their 64 bits, until its end.
struct QuoteVarints {
  uint64_t source = 0;
  uint64_t timestamp = 0;
  uint64_t volume = 0;
  uint64_t millisec = 0;
  uint64_t outer = 0;
  uint64_t inner = 0;
};

// One field of a DepthMarketPush by its whole tag, so that a field in another
// wire type than the schema's (which the parse keeps as unknown) is not this
// reader's.
[[gnu::always_inline]] inline bool ReadField(WireReader& in, uint32_t tag, DepthQuote& quote,
                                             QuoteVarints& varints) {
  double unread = 0;
  std::string_view text;
  switch (tag) {
    case TagOf(1, kVarint):
      return in.Varint(varints.source);
    case TagOf(2, kLengthDelimited):
      return Ascii(in, quote.symbol);  // the last one counts
    case TagOf(3, kVarint):
      return in.Varint(varints.timestamp);
    case TagOf(4, kFixed64):
      return in.Double(quote.open);
    case TagOf(5, kFixed64):
      return in.Double(quote.high);
    case TagOf(6, kFixed64):
      return in.Double(quote.low);
    case TagOf(7, kFixed64):
      return in.Double(quote.last_price);
    case TagOf(8, kVarint):
      return in.Varint(varints.volume);
    case TagOf(9, kFixed64):
      return in.Double(quote.turnover);
    case TagOf(10, kFixed64):
      return in.Double(quote.avg_price);
    case TagOf(11, kFixed64):
      return in.Double(quote.open_interest);
    case TagOf(12, kFixed64):
      return in.Double(quote.pre_close);
    case TagOf(13, kLengthDelimited):
      return PackedVarints(in, quote.ask_volume, quote.ask_volumes);
    case TagOf(14, kLengthDelimited):
      return PackedDoubles(in, quote.ask_price, quote.ask_prices);
    case TagOf(15, kLengthDelimited):
      return PackedDoubles(in, quote.bid_price, quote.bid_prices);
    case TagOf(16, kLengthDelimited):
      return PackedVarints(in, quote.bid_volume, quote.bid_volumes);
    case TagOf(17, kLengthDelimited):
      return Ascii(in, text);  // ActionDay
    case TagOf(18, kLengthDelimited):
      return Ascii(in, text);  // UpdateTime
    case TagOf(19, kVarint):
      return in.Varint(varints.millisec);
    case TagOf(20, kVarint):
      return in.Varint(varints.outer);
    case TagOf(21, kVarint):
      return in.Varint(varints.inner);
    case TagOf(22, kFixed64):
      return in.Double(unread);  // RiseSpeed
    default:
      return false;
  }
}

// The tags in the schema's order, the order serializers write them in.
constexpr uint32_t kTagsInOrder[] = {
    TagOf(1, kVarint),           TagOf(2, kLengthDelimited),  TagOf(3, kVarint),
    TagOf(4, kFixed64),          TagOf(5, kFixed64),          TagOf(6, kFixed64),
    TagOf(7, kFixed64),          TagOf(8, kVarint),           TagOf(9, kFixed64),
    TagOf(10, kFixed64),         TagOf(11, kFixed64),         TagOf(12, kFixed64),
    TagOf(13, kLengthDelimited), TagOf(14, kLengthDelimited), TagOf(15, kLengthDelimited),
    TagOf(16, kLengthDelimited), TagOf(17, kLengthDelimited), TagOf(18, kLengthDelimited),
    TagOf(19, kVarint),          TagOf(20, kVarint),          TagOf(21, kVarint),
    TagOf(22, kFixed64)};

// The fields, one at a time, from the tag in `tag`; `more` tells whether one is there.
struct FieldCursor {
  WireReader in;
  uint32_t tag = 0;
  bool more = false;
  bool ok = true;

  explicit FieldCursor(std::string_view body) : in(body) { Next(); }
  void Next() {
    more = !in.AtEnd();
    if (more && !in.Tag(tag)) ok = false;
  }
};

// The fields in the schema's order, each with its tag known here: one
// predictable comparison a field, where a switch would jump through a table.
// The first field out of order ends the run; the rest take the switch.
template <size_t... kIdx>
void ReadInOrder(FieldCursor& at, DepthQuote& quote, QuoteVarints& varints, std::index_sequence<kIdx...>) {
  auto step = [&](uint32_t tag) {
    if (!at.ok || !at.more || at.tag != tag) return;
    if (!ReadField(at.in, tag, quote, varints)) {
      at.ok = false;
      return;
    }
    at.Next();
  };
  (step(kTagsInOrder[kIdx]), ...);
}

// All but the level entries, which the counts cover: a reused quote costs
// no 300-byte clear a frame.
void ClearFigures(DepthQuote& quote) {
  quote.symbol = {};
  quote.last_price = 0;
  quote.open_interest = 0;
  quote.pre_close = 0;
  quote.open = 0;
  quote.high = 0;
  quote.low = 0;
  quote.turnover = 0;
  quote.avg_price = 0;
  quote.ask_prices = 0;
  quote.ask_volumes = 0;
  quote.bid_prices = 0;
  quote.bid_volumes = 0;
}

// A DepthMarketPush's bytes into `quote`.
bool ReadQuote(std::string_view body, DepthQuote& quote) {
  ClearFigures(quote);
  FieldCursor at(body);
  QuoteVarints varints;
  ReadInOrder(at, quote, varints, std::make_index_sequence<std::size(kTagsInOrder)>());
  while (at.ok && at.more) {
    if (!ReadField(at.in, at.tag, quote, varints)) return false;
    at.Next();
  }
  if (!at.ok) return false;
  quote.timestamp = static_cast<int64_t>(varints.timestamp);
  quote.update_millisec =
      static_cast<int32_t>(static_cast<uint32_t>(varints.millisec));  // int32: the low bits
  quote.volume = static_cast<int64_t>(varints.volume);
  quote.outer_volume = static_cast<int64_t>(varints.outer);
  quote.inner_volume = static_cast<int64_t>(varints.inner);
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
    uint32_t tag = 0;
    if (!in.Tag(tag)) return false;
    if (tag == TagOf(1, kVarint) && !api_read) {
      uint64_t api = 0;
      if (!in.Varint(api) || api != datafeed::DEPTH_MARKET_PUSH) return false;
      api_read = true;
    } else if (tag == TagOf(3, kLengthDelimited) && !quote_read) {  // a second one merges: the parse's
      std::string_view body;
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

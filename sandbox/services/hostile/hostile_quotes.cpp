#include "sandbox/services/hostile/hostile_quotes.h"

#include <string>
#include <vector>

#include "sandbox/services/quote_feed/quote_feed_service.h"

namespace sandbox {
namespace {

// Frames a reply parser refuses, of sizes 1 to 64: a tag of the reserved
// wire type 7, a length past the frame's end, a varint without an end.
std::string JunkFrame(int64_t index) {
  const size_t size = 1 + static_cast<size_t>(index % 64);
  switch (index % 3) {
    case 0:
      return std::string(1, '\x0f') + std::string(size - 1, '\x01');
    case 1:
      return std::string(1, '\x12') + std::string(1, '\x7f') + std::string(size - 1, 'x');
    default:
      return std::string(size, '\xff');
  }
}

}  // namespace

void SpoilQuoteFeed(QuoteFeedService& feed, int64_t count) {
  feed.SetSubscribeSpoiler([count](const std::vector<std::string>&) {
    std::vector<std::string> frames;
    frames.reserve(static_cast<size_t>(count));
    for (int64_t idx = 0; idx < count; ++idx) frames.push_back(JunkFrame(idx));
    return frames;
  });
}

}  // namespace sandbox

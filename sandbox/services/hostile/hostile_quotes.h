#pragma once
// The hostile quote feed: the sandbox's own feed, reached through its
// service catalogue entry, that answers each subscription with `count`
// frames no client can read before its real answer. A test that waits for
// the real answer knows every junk frame was read before it.

#include <cstdint>

namespace sandbox {

class QuoteFeedService;

void SpoilQuoteFeed(QuoteFeedService& feed, int64_t count);

}  // namespace sandbox

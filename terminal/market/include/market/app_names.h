#pragma once
// The application shell's namespace (palette, settings keys, text
// conversion) as the market watch names it: one place to follow a rename.

namespace quorvel::app {}

namespace quorvel::market {
namespace app = ::quorvel::app;
}  // namespace quorvel::market

#pragma once
// Pixels the X server shows, read on a connection of our own (kept apart
// from the tests: Xlib's macros clash with other headers).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvel::chart::testing {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// How many pixels of each colour (0xRRGGBB) the screen shows inside rect.
std::map<uint32_t, int> CountScreenColours(const std::string& display_name, const ScreenRect& rect,
                                           const std::vector<uint32_t>& colours);

}  // namespace quorvel::chart::testing

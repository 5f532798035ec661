/*
 * Fetches the rectangle from the root window in one request and counts the pixels that match the
 * wanted colours. Every wanted colour gets an entry up front, so an empty rectangle, a display
 * that does not open or a failed grab all give zeros rather than missing keys.
 */
#include "screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvel::chart::testing {

std::map<uint32_t, int> CountScreenColours(const std::string& display_name, const ScreenRect& rect,
                                           const std::vector<uint32_t>& colours) {
  std::map<uint32_t, int> counts;
  // Keys and pixels are both cut to 24 bits, so a top byte in either cannot spoil a match.
  for (uint32_t colour : colours) counts[colour & 0xFFFFFF] = 0;
  if (rect.width <= 0 || rect.height <= 0) return counts;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return counts;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const auto found = counts.find(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        if (found != counts.end()) ++found->second;
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return counts;
}

}  // namespace quorvel::chart::testing

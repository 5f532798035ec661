/*
 * Reads a rectangle of the largest visible window off an X display and counts or compares its
 * pixels. Each capture opens and closes its own connection, so nothing is kept between calls.
 * Failure travels as an empty pixel list, which the waiting functions treat as "not ready yet".
 * WaitForRepaint polls captures until they settle, and WaitForStillPixels is the same loop without
 * a picture to differ from.
 */
#include "window_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <thread>

namespace quorvel::app::testing {

namespace {

// A window may close between the tree query and the read of its attributes;
// Xlib's default handler would end the whole test on that window's error.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

WindowCapture CaptureMainWindow(const std::string& display_name, int left, int top, int right, int bottom) {
  WindowCapture out;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return out;
  // The error handler is shared by the whole process, so the previous one is kept and restored
  // before returning.
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  XWindowAttributes best{};
  if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
        continue;
      // The largest area wins and a tie keeps the earlier window. With no viewable window the
      // zeroed size remains, and the bounds check below leaves the result empty.
      if (attributes.width * attributes.height > best.width * best.height) best = attributes;
    }
    if (children != nullptr) XFree(children);
  }
  // The right and bottom edges are exclusive, so they may equal the window's size. The image is
  // read from the root window, hence the window's position is added, and whatever covers the
  // window is captured with it.
  if (best.width >= right && best.height >= bottom) {
    XImage* image = XGetImage(display, root, best.x + left, best.y + top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image != nullptr) {
      out.width = right - left;
      out.height = bottom - top;
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(XGetPixel(image, x, y));
      }
      XDestroyImage(image);
    }
  }
  XSync(display, False);  // errors still on their way reach the handler above
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return out;
}

// For ten pixels, seven white, two black and one red, the background is 7 and the result 3. An
// empty capture gives 0.
size_t InkPixels(const WindowCapture& capture) {
  std::map<unsigned long, size_t> counts;
  for (unsigned long pixel : capture.pixels) ++counts[pixel];
  size_t background = 0;
  for (const auto& [pixel, count] : counts) background = std::max(background, count);
  return capture.pixels.size() - background;
}

size_t InkIn(const std::string& display, int left, int top, int right, int bottom) {
  return InkPixels(CaptureMainWindow(display, left, top, right, bottom));
}

size_t ChangedPixels(const WindowCapture& before, const WindowCapture& after) {
  if (before.pixels.size() != after.pixels.size()) return std::max(before.pixels.size(), after.pixels.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i) changed += after.pixels[i] != before.pixels[i] ? 1 : 0;
  return changed;
}

WindowCapture WaitForRepaint(const std::string& display, int left, int top, int right, int bottom,
                             const WindowCapture& before, size_t min_changed,
                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  WindowCapture last = CaptureMainWindow(display, left, top, right, bottom);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WindowCapture next = CaptureMainWindow(display, left, top, right, bottom);
    const bool still = !next.pixels.empty() && next.pixels == last.pixels;
    // Stillness alone is not enough: a picture that has not yet reacted to a click is still as
    // well, so the loop goes on until more than min_changed pixels differ from the earlier
    // capture.
    if (still && ChangedPixels(before, next) > min_changed) return next;
    last = std::move(next);
  }
  return {};
}

WindowCapture WaitForStillPixels(const std::string& display, int left, int top, int right, int bottom,
                                 std::chrono::milliseconds limit) {
  // Anything differs from an empty capture: only the stillness counts.
  return WaitForRepaint(display, left, top, right, bottom, WindowCapture{}, 0, limit);
}

}  // namespace quorvel::app::testing

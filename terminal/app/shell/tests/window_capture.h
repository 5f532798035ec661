#pragma once
// A rectangle of the terminal's main window on an X display, for tests that
// compare what the window shows at two moments.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::app::testing {

struct WindowCapture {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
};

// The rectangle [left, right) x [top, bottom) of the largest mapped top-level
// window; empty when the display or such a window is not there.
WindowCapture CaptureMainWindow(const std::string& display_name, int left, int top, int right, int bottom);

// Pixels of `capture` that differ from its commonest pixel (the background):
// what is written there.
size_t InkPixels(const WindowCapture& capture);

// What is written in the main window's rectangle [left, right) x [top, bottom).
size_t InkIn(const std::string& display, int left, int top, int right, int bottom);

// Pixels that differ between two captures of one rectangle; every pixel when
// their sizes differ.
size_t ChangedPixels(const WindowCapture& before, const WindowCapture& after);

// The rectangle once two captures 100 ms apart show the same pixels: the
// window has painted what the last click or load asked of it. Empty pixels
// when it kept changing, or was not there, until `limit`. What a test waits
// for where the program logs nothing: a page switch, a selected row.
WindowCapture WaitForStillPixels(const std::string& display, int left, int top, int right, int bottom,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

// The same once the rectangle also differs from `before` by more than
// `min_changed` pixels: a click's repaint, done.
WindowCapture WaitForRepaint(const std::string& display, int left, int top, int right, int bottom,
                             const WindowCapture& before, size_t min_changed,
                             std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace quorvel::app::testing

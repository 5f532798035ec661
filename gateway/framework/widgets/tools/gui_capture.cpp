/*
 * Runs the GUI loop for a limited time and reads back what the X server shows, so that tests can
 * count pixels of a colour. Captures see the screen, not the widget, so a window has to be shown
 * and painted, usually through RunGuiFor, before it is captured.
 */
#include "gui_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace quorvel::gateway {

void RunGuiFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Inside a modal loop that one is already active and keeps running.
  std::unique_ptr<wxGUIEventLoop> own;
  // Declared after the loop so that it is destroyed first and deactivates the loop before that is
  // deleted.
  std::unique_ptr<wxEventLoopActivator> activate;
  if (wxEventLoopBase::GetActive() == nullptr) {
    own = std::make_unique<wxGUIEventLoop>();
    activate = std::make_unique<wxEventLoopActivator>(own.get());
  }
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  // The body runs before the clock is checked, so even 0 ms gives one pass.
  do {
    loop->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // deferred deletions, update-UI events
  } while (std::chrono::steady_clock::now() < end);
}

wxImage CaptureWindow(wxWindow* window) {
  return CaptureScreenRect(window->GetScreenRect());
}

wxImage CaptureScreenRect(const wxRect& rect) {
  // The X server's own pixels, read on a connection of our own: GTK 3's
  // screen DC does not see what other top-level windows drew.
  wxImage image(std::max(rect.width, 1), std::max(rect.height, 1));
  Display* display = XOpenDisplay(nullptr);
  // Without a connection the caller gets a black image of the requested size.
  if (display == nullptr) return image;
  XImage* pixels = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, rect.width, rect.height,
                             AllPlanes, ZPixmap);
  if (pixels != nullptr) {
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long pixel = XGetPixel(pixels, x, y);
        // Takes the pixel as 0xRRGGBB: 0xE67E22 gives 230, 126, 34.
        image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      }
    }
    XDestroyImage(pixels);
  }
  XCloseDisplay(display);
  return image;
}

int CountPixels(const wxImage& image, const wxColour& colour, const wxRect& area) {
  const wxRect whole(0, 0, image.GetWidth(), image.GetHeight());
  const wxRect box = area.IsEmpty() ? whole : area.Intersect(whole);
  int count = 0;
  // GetBottom() is the last row inside the box, hence the + 1. An area outside the image
  // intersects to nothing and counts 0.
  for (int y = box.y; y < box.GetBottom() + 1; ++y) {
    for (int x = box.x; x < box.GetRight() + 1; ++x) {
      count += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
               image.GetBlue(x, y) == colour.Blue();
    }
  }
  return count;
}

}  // namespace quorvel::gateway

#pragma once
// The GUI loop and screen capture of the gateway window tests (any build of
// the widget set): no widget code here.

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

class wxWindow;

namespace quorvel::gateway {

// Lets the GUI loop run for `ms` milliseconds (paints, timers, queued events).
void RunGuiFor(int ms);
// What the screen shows inside the window's outer rectangle, or inside a
// rectangle in screen coordinates.
wxImage CaptureWindow(wxWindow* window);
wxImage CaptureScreenRect(const wxRect& rect);
// Pixels of exactly this colour in the area (the whole image when empty).
int CountPixels(const wxImage& image, const wxColour& colour, const wxRect& area = wxRect());

}  // namespace quorvel::gateway

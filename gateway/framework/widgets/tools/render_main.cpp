// gateway-widgets-render OUT.png: every gateway widget drawn in the dark
// palette (top) and the light palette (bottom). Needs a display (Xvfb will do).

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <vector>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "widget_gallery.h"

namespace {

using quorvel::gateway::GatewayDarkTheme;
using quorvel::gateway::GatewayPalette;

// The gallery and its menu and dialogs, side by side.
wxImage RenderPalette(GatewayPalette palette) {
  // Chosen before the gallery is built, because the widgets take their colours from the theme
  // while they are being created.
  GatewayDarkTheme::UsePalette(palette);
  quorvel::gateway::WidgetGallery gallery = quorvel::gateway::BuildWidgetGallery();
  quorvel::gateway::RunGuiFor(250);
  wxImage frame = quorvel::gateway::CaptureWindow(gallery.frame);
  wxImage extras = quorvel::gateway::CaptureMenuAndDialogs(gallery.frame, gallery.menu_title);
  // The feed was given the frame, the log control and the check box, so it goes before the frame
  // that owns them.
  gallery.feed.reset();
  gallery.frame->Destroy();
  // Lets the queued deletion of the frame finish before the next palette's gallery opens at the
  // same place on the screen.
  quorvel::gateway::RunGuiFor(30);
  // A frame of 1000x660 beside extras of 500x300 gives 1508x660; the space under the shorter one
  // keeps the background colour.
  wxImage sheet(frame.GetWidth() + 8 + extras.GetWidth(), std::max(frame.GetHeight(), extras.GetHeight()));
  const wxColour& back = GatewayDarkTheme::DeepBackground();
  sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), sheet.GetHeight()), back.Red(), back.Green(), back.Blue());
  sheet.Paste(frame, 0, 0);
  sheet.Paste(extras, frame.GetWidth() + 8, 0);
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gateway-widgets-render OUT.png\n");
    return 2;
  }
  const wxString out = wxString::FromUTF8(argv[1]);
  GatewayDarkTheme::EnableDarkAppMode();
  wxApp::SetInstance(new wxApp());
  // wx is told of the program name alone, so it does not try to read the output path as an option.
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "gateway-widgets-render: no display (set DISPLAY, e.g. run under xvfb-run)\n");
    return 1;
  }
  wxInitAllImageHandlers();
  int status = 0;
  {
    // A braced list is evaluated left to right, so dark is rendered first and lands on top. The
    // enclosing block frees the images before wxEntryCleanup().
    std::vector<wxImage> parts = {RenderPalette(GatewayPalette::kDark),
                                  RenderPalette(GatewayPalette::kLight)};
    int width = 0;
    int height = 0;
    for (const wxImage& part : parts) {
      width = std::max(width, part.GetWidth());
      // Stacked parts share the widest width and add their heights: two of 1508x660 need
      // 1508x1320.
      height += part.GetHeight();
    }
    wxImage sheet(width, height);
    int y = 0;
    for (const wxImage& part : parts) {
      sheet.Paste(part, 0, y);
      y += part.GetHeight();
    }
    if (!sheet.SaveFile(out, wxBITMAP_TYPE_PNG)) {
      std::fprintf(stderr, "gateway-widgets-render: cannot write %s\n", argv[1]);
      // Only recorded here, so that the toolkit is still shut down before the program exits.
      status = 1;
    } else {
      std::printf("%s: %dx%d, dark on top, light below\n", argv[1], width, height);
    }
  }
  wxEntryCleanup();
  return status;
}

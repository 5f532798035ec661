#pragma once
// Every gateway widget in one frame, filled with sample data: what the
// preview program draws and what the window tests probe.

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <memory>

#include "gui_capture.h"

class wxButton;
class wxCheckBox;
class wxDialog;
class wxFrame;
class wxWindow;

namespace quorvel::gateway {

class DarkLogPanel;
class GatewayComboBox;
class GatewayInputBox;
class GatewayLogFeed;
class GatewayMenuPopup;
class GatewayRadioBar;
class GatewayReportList;
class GatewaySideTabBook;
class GatewaySpinInput;
class GatewaySpinInputDouble;
class GatewayTabBook;

struct WidgetGallery {
  wxFrame* frame = nullptr;
  wxWindow* menu_strip = nullptr;
  wxButton* menu_title = nullptr;
  GatewaySpinInput* spin = nullptr;  // 0..100
  GatewaySpinInputDouble* price = nullptr;
  GatewayInputBox* input = nullptr;
  GatewayInputBox* password = nullptr;
  GatewayComboBox* combo = nullptr;
  GatewayRadioBar* radio = nullptr;
  GatewayTabBook* orders = nullptr;
  GatewayReportList* report = nullptr;  // first page of `orders`
  GatewaySideTabBook* settings = nullptr;
  GatewayTabBook* log_book = nullptr;
  wxCheckBox* auto_scroll = nullptr;
  DarkLogPanel* log = nullptr;
  std::unique_ptr<GatewayLogFeed> feed;

  WidgetGallery();
  ~WidgetGallery();
  WidgetGallery(WidgetGallery&&) noexcept;
};

// Builds and shows the frame at the screen's top-left corner, in the palette
// now in use; sample rows, cell colours and log lines included.
WidgetGallery BuildWidgetGallery();
// Opens the menu of the title button `anchor` (a menu of `owner`), then a
// confirmation and a message dialog, captured side by side into one image.
wxImage CaptureMenuAndDialogs(wxWindow* owner, wxWindow* anchor);

}  // namespace quorvel::gateway

#pragma once
// The gateways' one palette and the routines that apply it to wx windows.
// On GTK the native Win32 steps (per-control visual styles, 3-D edges, focus
// cues, title-bar attributes) have no counterpart and do nothing; the
// prefer-dark setting of GTK gives the dark title bars, scroll bars and
// drop-downs instead.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

class wxButton;
class wxComboBox;
class wxControl;
class wxDialog;
class wxGrid;
class wxListCtrl;
class wxPanel;
class wxTextCtrl;
class wxTopLevelWindow;
class wxWindow;

namespace quorvel::gateway {

class GatewayComboBox;
class GatewayInputBox;
class GatewaySpinInput;
class GatewaySpinInputDouble;

// The light palette exists only so the widget preview can show both looks.
enum class GatewayPalette { kDark, kLight };

class GatewayDarkTheme {
 public:
  GatewayDarkTheme() = delete;

  // Process-wide colours, built on first use (thread-safe), always opaque.
  static const wxColour& AccentColour();         // #E67E22
  static const wxColour& InfoColour();           // #1892D5
  static const wxColour& SelectionBackground();  // #26323E
  static const wxColour& PanelBackground();      // #242426
  static const wxColour& DeepBackground();       // #121212
  static const wxColour& WindowBackground();     // #1E1E1E
  static const wxColour& InputBackground();      // #2D2D30
  static const wxColour& BorderColour();         // #3A3A3E
  static const wxColour& RiseColour();           // #FD4847
  static const wxColour& RiseBackground();       // #482828
  static const wxColour& StrongRedColour();      // #D73030
  static const wxColour& StrongGreenColour();    // #008A48
  static const wxColour& FallColour();           // #36BA5A
  static const wxColour& FallBackground();       // #283A2E
  static const wxColour& FallColourAlt();        // #36BA5A
  static const wxColour& MutedTextColour();      // #8C8C91
  static const wxColour& SecondaryTextColour();  // #96969B
  static const wxColour& TextColour();           // #E6E6E6

  // Rewrites every colour above in place (references stay valid). Windows
  // styled before the switch keep their colours.
  static void UsePalette(GatewayPalette palette);
  static GatewayPalette CurrentPalette();

  // "微软雅黑", Swiss family, normal style, no underline.
  static wxFont UiFont(int points, bool bold = false);

  // First step of every gateway's start-up: GTK's prefer-dark setting. Before
  // GTK has a display it is remembered and set by the first styled window.
  static void EnableDarkAppMode();
  // True when GTK's prefer-dark setting is on.
  static bool IsDarkAppModeOn();

  // Native routines: on GTK only the prefer-dark step and the walk remain.
  static void ApplyDarkWindowFrame(wxWindow* window);
  static void ApplyToWindowTree(wxWindow* window);
  static void ApplyToTopLevelWindow(wxTopLevelWindow* window);
  static void ResetNativeTheme(wxButton* button);

  // Styling routines; each does nothing for a null window.
  static void ApplyToDialog(wxDialog* dialog);
  static void ApplyToPanel(wxPanel* panel, bool raised);
  static void ApplyToGroupPanel(wxWindow* panel);
  static void ApplyToStaticText(wxWindow* text);
  static void ApplyToButton(wxButton* button);
  static void ApplyToMenuStrip(wxWindow* strip);
  static void ApplyToCheckBox(wxWindow* check_box);
  static void ApplyToInputLike(wxControl* control);
  static void ApplyCustomColours(wxWindow* window, const wxColour& fg, const wxColour& bg);
  static void ApplyButtonColoursWithHover(wxButton* button, const wxColour& fg, const wxColour& bg,
                                          const wxColour& hover);
  static void ApplyToListCtrl(wxListCtrl* list);
  static void ApplyToGrid(wxGrid* grid);
  static void ApplyToInputControl(wxWindow* input);
  static void ApplyToComboBox(wxComboBox* combo);
  static void ApplyToScrollingControl(wxWindow* control);

  // The frame panel shows one pixel around the inner panel: orange while the
  // input has the focus. `inner` may be null.
  static void BindInputFocusBorder(wxPanel* frame, wxPanel* inner, wxWindow* input);

  // Names the gateway windows also use for the two routines above.
  static void ApplyToCheckControl(wxWindow* window) { ApplyToCheckBox(window); }
  static void ApplyColoursWithFocusBorder(wxButton* button, const wxColour& fg, const wxColour& bg,
                                          const wxColour& hover) {
    ApplyButtonColoursWithHover(button, fg, bg, hover);
  }
};

// Factories of the theme's inputs (the classes live in input_controls.h).
wxTextCtrl* CreateDarkTextCtrl(wxWindow* parent, long style, const wxSize& size);
GatewayComboBox* CreateGatewayComboBox(wxWindow* parent, long style, const wxSize& size);
GatewaySpinInput* CreateGatewaySpinInput(wxWindow* parent, int min, int max, int value);
GatewaySpinInputDouble* CreateGatewaySpinInputDouble(wxWindow* parent, double min, double max, double value,
                                                     double increment);
GatewayInputBox* CreateGatewayInputBox(wxWindow* parent, long style, const wxSize& size);

}  // namespace quorvel::gateway

#include "quorvel/gateway/widgets/dark_theme.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <array>
#include <atomic>
#include <mutex>

#include "quorvel/gateway/widgets/input_controls.h"

namespace quorvel::gateway {
namespace {

enum ColourSlot {
  kAccent,
  kInfo,
  kSelectionBg,
  kPanelBg,
  kDeepBg,
  kWindowBg,
  kInputBg,
  kBorder,
  kRise,
  kRiseBg,
  kStrongRed,
  kStrongGreen,
  kFall,
  kFallBg,
  kFallAlt,
  kMutedText,
  kSecondaryText,
  kText,
  kSlotCount
};

using PaletteValues = std::array<unsigned long, kSlotCount>;  // 0xRRGGBB

constexpr PaletteValues kDarkValues = {0xE67E22, 0x1892D5, 0x26323E, 0x242426, 0x121212, 0x1E1E1E,
                                       0x2D2D30, 0x3A3A3E, 0xFD4847, 0x482828, 0xD73030, 0x008A48,
                                       0x36BA5A, 0x283A2E, 0x36BA5A, 0x8C8C91, 0x96969B, 0xE6E6E6};
// Preview only: the same roles on white, the signal colours unchanged.
constexpr PaletteValues kLightValues = {0xE67E22, 0x1892D5, 0xCCE4F7, 0xFAFAFA, 0xEDEDED, 0xFFFFFF,
                                        0xF3F3F5, 0xC8C8CC, 0xFD4847, 0xFBE3E3, 0xD73030, 0x008A48,
                                        0x36BA5A, 0xE0F2E6, 0x36BA5A, 0x73737A, 0x5A5A5F, 0x1E1E1E};

wxColour FromRgb(unsigned long rgb) {
  return wxColour(static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>((rgb >> 8) & 0xFF),
                  static_cast<unsigned char>(rgb & 0xFF), wxALPHA_OPAQUE);
}

struct Palette {
  std::array<wxColour, kSlotCount> colours;
  GatewayPalette which = GatewayPalette::kDark;
  Palette() { Fill(kDarkValues); }
  void Fill(const PaletteValues& values) {
    for (int slot = 0; slot < kSlotCount; ++slot) colours[slot] = FromRgb(values[slot]);
  }
};

Palette& ThePalette() {
  static Palette palette;  // function-local: first use is thread-safe
  return palette;
}

const wxColour& Slot(ColourSlot slot) {
  return ThePalette().colours[slot];
}

// GTK's settings object, looked up by name once: wx already links GTK, and
// its headers are not needed for one call.
using GtkSettingsGetDefault = void* (*)();
GtkSettingsGetDefault LookUpGtkSettings() {
  static GtkSettingsGetDefault fn =
      reinterpret_cast<GtkSettingsGetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
  return fn;
}

std::atomic<bool> dark_mode_wanted{false};

// Sets prefer-dark once GTK has a display; false while it has none.
bool TrySetPreferDark() {
  auto fn = LookUpGtkSettings();
  if (fn == nullptr) return false;
  void* settings = fn();
  if (settings == nullptr) return false;
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  return true;
}

void ApplyPendingDarkMode() {
  if (dark_mode_wanted.load() && TrySetPreferDark()) dark_mode_wanted.store(false);
}

void SetColours(wxWindow* window, const wxColour& fg, const wxColour& bg) {
  window->SetBackgroundColour(bg);
  window->SetForegroundColour(fg);
}

// Focus accent of check boxes: the text turns orange while focused.
void ApplyOrangeFocusAccent(wxWindow* window) {
  window->Bind(wxEVT_SET_FOCUS, [window](wxFocusEvent& event) {
    window->SetForegroundColour(GatewayDarkTheme::AccentColour());
    window->Refresh();
    event.Skip();
  });
  window->Bind(wxEVT_KILL_FOCUS, [window](wxFocusEvent& event) {
    window->SetForegroundColour(GatewayDarkTheme::TextColour());
    window->Refresh();
    event.Skip();
  });
}

bool IsEnabledWithParents(const wxWindow* window) {
  return window->IsThisEnabled() && window->IsEnabled();
}

void BindButtonHover(wxButton* button, const wxColour& normal, const wxColour& hover) {
  button->Bind(wxEVT_ENTER_WINDOW, [button, hover](wxMouseEvent& event) {
    if (IsEnabledWithParents(button)) {
      button->SetBackgroundColour(hover);
      button->Refresh();
    }
    event.Skip();
  });
  button->Bind(wxEVT_LEAVE_WINDOW, [button, normal](wxMouseEvent& event) {
    button->SetBackgroundColour(normal);
    button->Refresh();
    event.Skip();
  });
}

}  // namespace

const wxColour& GatewayDarkTheme::AccentColour() {
  return Slot(kAccent);
}
const wxColour& GatewayDarkTheme::InfoColour() {
  return Slot(kInfo);
}
const wxColour& GatewayDarkTheme::SelectionBackground() {
  return Slot(kSelectionBg);
}
const wxColour& GatewayDarkTheme::PanelBackground() {
  return Slot(kPanelBg);
}
const wxColour& GatewayDarkTheme::DeepBackground() {
  return Slot(kDeepBg);
}
const wxColour& GatewayDarkTheme::WindowBackground() {
  return Slot(kWindowBg);
}
const wxColour& GatewayDarkTheme::InputBackground() {
  return Slot(kInputBg);
}
const wxColour& GatewayDarkTheme::BorderColour() {
  return Slot(kBorder);
}
const wxColour& GatewayDarkTheme::RiseColour() {
  return Slot(kRise);
}
const wxColour& GatewayDarkTheme::RiseBackground() {
  return Slot(kRiseBg);
}
const wxColour& GatewayDarkTheme::StrongRedColour() {
  return Slot(kStrongRed);
}
const wxColour& GatewayDarkTheme::StrongGreenColour() {
  return Slot(kStrongGreen);
}
const wxColour& GatewayDarkTheme::FallColour() {
  return Slot(kFall);
}
const wxColour& GatewayDarkTheme::FallBackground() {
  return Slot(kFallBg);
}
const wxColour& GatewayDarkTheme::FallColourAlt() {
  return Slot(kFallAlt);
}
const wxColour& GatewayDarkTheme::MutedTextColour() {
  return Slot(kMutedText);
}
const wxColour& GatewayDarkTheme::SecondaryTextColour() {
  return Slot(kSecondaryText);
}
const wxColour& GatewayDarkTheme::TextColour() {
  return Slot(kText);
}

void GatewayDarkTheme::UsePalette(GatewayPalette palette) {
  Palette& current = ThePalette();
  current.Fill(palette == GatewayPalette::kDark ? kDarkValues : kLightValues);
  current.which = palette;
}

GatewayPalette GatewayDarkTheme::CurrentPalette() {
  return ThePalette().which;
}

wxFont GatewayDarkTheme::UiFont(int points, bool bold) {
  return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false, wxString::FromUTF8("微软雅黑"));
}

void GatewayDarkTheme::EnableDarkAppMode() {
  if (!TrySetPreferDark()) dark_mode_wanted.store(true);
}

bool GatewayDarkTheme::IsDarkAppModeOn() {
  auto fn = LookUpGtkSettings();
  void* settings = fn != nullptr ? fn() : nullptr;
  if (settings == nullptr) return false;
  gboolean on = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &on, nullptr);
  return on != FALSE;
}

void GatewayDarkTheme::ApplyDarkWindowFrame(wxWindow* window) {
  if (window == nullptr) return;
  ApplyPendingDarkMode();  // GTK draws every title bar from the one setting
}

void GatewayDarkTheme::ApplyToWindowTree(wxWindow* window) {
  if (window == nullptr || window->GetHandle() == nullptr) return;
  ApplyDarkWindowFrame(window);
  // The only native part GTK lets us colour at wx level: stand-alone scroll bars.
  if (auto* bar = wxDynamicCast(window, wxScrollBar)) bar->SetBackgroundColour(WindowBackground());
  for (wxWindow* child : window->GetChildren()) ApplyToWindowTree(child);
}

void GatewayDarkTheme::ApplyToTopLevelWindow(wxTopLevelWindow* window) {
  if (window == nullptr) return;
  ApplyToWindowTree(window);
}

void GatewayDarkTheme::ResetNativeTheme(wxButton*) {}

void GatewayDarkTheme::ApplyToDialog(wxDialog* dialog) {
  if (dialog == nullptr) return;
  SetColours(dialog, TextColour(), DeepBackground());
  ApplyDarkWindowFrame(dialog);
}

void GatewayDarkTheme::ApplyToPanel(wxPanel* panel, bool raised) {
  if (panel == nullptr) return;
  SetColours(panel, TextColour(), raised ? WindowBackground() : DeepBackground());
}

void GatewayDarkTheme::ApplyToGroupPanel(wxWindow* panel) {
  if (panel == nullptr) return;
  SetColours(panel, TextColour(), WindowBackground());
  for (wxWindow* child : panel->GetChildren()) {
    if (wxDynamicCast(child, wxStaticText)) {
      child->SetForegroundColour(SecondaryTextColour());
    } else if (wxDynamicCast(child, wxStaticLine)) {
      child->SetForegroundColour(BorderColour());
    }
  }
}

void GatewayDarkTheme::ApplyToStaticText(wxWindow* text) {
  if (text != nullptr) text->SetForegroundColour(SecondaryTextColour());
}

void GatewayDarkTheme::ApplyToButton(wxButton* button) {
  if (button == nullptr) return;
  SetColours(button, TextColour(), WindowBackground());
  button->SetFont(UiFont(11));
  button->SetMinSize(wxSize(-1, 30));
}

void GatewayDarkTheme::ApplyToMenuStrip(wxWindow* strip) {
  if (strip == nullptr) return;
  SetColours(strip, TextColour(), WindowBackground());
  strip->SetMinSize(wxSize(-1, 30));
}

void GatewayDarkTheme::ApplyToCheckBox(wxWindow* check_box) {
  if (check_box == nullptr) return;
  check_box->SetForegroundColour(TextColour());
  ApplyOrangeFocusAccent(check_box);
}

void GatewayDarkTheme::ApplyToInputLike(wxControl* control) {
  if (control == nullptr) return;
  control->SetBackgroundColour(InputBackground());
  // A colour of the control's own (not black) is kept; the system default is replaced.
  const wxColour own = control->GetForegroundColour();
  const bool has_own = control->UseForegroundColour() && own.IsOk() && own != *wxBLACK;
  if (!has_own) control->SetForegroundColour(TextColour());
}

void GatewayDarkTheme::ApplyCustomColours(wxWindow* window, const wxColour& fg, const wxColour& bg) {
  if (window != nullptr) SetColours(window, fg, bg);
}

void GatewayDarkTheme::ApplyButtonColoursWithHover(wxButton* button, const wxColour& fg, const wxColour& bg,
                                                   const wxColour& hover) {
  if (button == nullptr) return;
  SetColours(button, fg, bg);
  BindButtonHover(button, bg, hover);
}

void GatewayDarkTheme::ApplyToListCtrl(wxListCtrl* list) {
  if (list != nullptr) SetColours(list, TextColour(), PanelBackground());
}

void GatewayDarkTheme::ApplyToGrid(wxGrid* grid) {
  if (grid == nullptr) return;
  SetColours(grid, TextColour(), WindowBackground());
  grid->SetLabelBackgroundColour(InputBackground());
  grid->SetLabelTextColour(TextColour());
  grid->SetGridLineColour(BorderColour());
  grid->SetDefaultCellBackgroundColour(WindowBackground());
  grid->SetDefaultCellTextColour(TextColour());
}

void GatewayDarkTheme::ApplyToInputControl(wxWindow* input) {
  if (input == nullptr) return;
  SetColours(input, TextColour(), InputBackground());
  ApplyDarkWindowFrame(input);
}

void GatewayDarkTheme::ApplyToComboBox(wxComboBox* combo) {
  if (combo == nullptr) return;
  SetColours(combo, TextColour(), InputBackground());
  ApplyDarkWindowFrame(combo);
}

void GatewayDarkTheme::ApplyToScrollingControl(wxWindow* control) {
  if (control != nullptr) control->SetForegroundColour(TextColour());
}

void GatewayDarkTheme::BindInputFocusBorder(wxPanel* frame, wxPanel* inner, wxWindow* input) {
  if (frame == nullptr || input == nullptr) return;
  frame->SetBackgroundColour(BorderColour());
  if (inner != nullptr) inner->SetBackgroundColour(InputBackground());
  auto paint = [frame, inner](const wxColour& frame_colour, const wxColour& inner_colour) {
    frame->SetBackgroundColour(frame_colour);
    if (inner != nullptr) {
      inner->SetBackgroundColour(inner_colour);
      inner->Refresh();
    }
    frame->Refresh();
  };
  input->Bind(wxEVT_SET_FOCUS, [paint](wxFocusEvent& event) {
    paint(AccentColour(), PanelBackground());
    event.Skip();
  });
  input->Bind(wxEVT_KILL_FOCUS, [paint](wxFocusEvent& event) {
    paint(BorderColour(), InputBackground());
    event.Skip();
  });
}

wxTextCtrl* CreateDarkTextCtrl(wxWindow* parent, long style, const wxSize& size) {
  auto* text =
      new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, size, style | wxBORDER_NONE);
  GatewayDarkTheme::ApplyToInputControl(text);
  return text;
}

GatewayComboBox* CreateGatewayComboBox(wxWindow* parent, long style, const wxSize& size) {
  return new GatewayComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, size, 0, nullptr, style);
}

GatewaySpinInput* CreateGatewaySpinInput(wxWindow* parent, int min, int max, int value) {
  return new GatewaySpinInput(parent, wxID_ANY, min, max, value, wxDefaultSize);
}

GatewaySpinInputDouble* CreateGatewaySpinInputDouble(wxWindow* parent, double min, double max, double value,
                                                     double increment) {
  auto* input = new GatewaySpinInputDouble(parent, wxID_ANY, min, max, value, increment, wxDefaultSize);
  input->SetDigits(2);
  return input;
}

GatewayInputBox* CreateGatewayInputBox(wxWindow* parent, long style, const wxSize& size) {
  return new GatewayInputBox(parent, wxID_ANY, style, size);
}

}  // namespace quorvel::gateway

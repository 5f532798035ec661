// The palette, GTK's prefer-dark setting and the focus and hover bindings.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

// Checks each colour of the dark palette against a fixed hex value, then switches palettes. It
// needs the dark palette on entry, and it is the only test here that changes it.
TEST(GatewayDarkTheme, PaletteValues) {
  QUORVEL_REQUIRE_GUI();
  struct Row {
    const char* name;
    // Bound to the accessor's result. The accessors hand out lasting objects, as the address taken
    // further down shows, so the rows copy no colour.
    const wxColour& colour;
    const char* hex;
  };
  const Row rows[] = {
      {"Accent", Theme::AccentColour(), "#E67E22"},
      {"Info", Theme::InfoColour(), "#1892D5"},
      {"SelectionBackground", Theme::SelectionBackground(), "#26323E"},
      {"PanelBackground", Theme::PanelBackground(), "#242426"},
      {"DeepBackground", Theme::DeepBackground(), "#121212"},
      {"WindowBackground", Theme::WindowBackground(), "#1E1E1E"},
      {"InputBackground", Theme::InputBackground(), "#2D2D30"},
      {"Border", Theme::BorderColour(), "#3A3A3E"},
      {"Rise", Theme::RiseColour(), "#FD4847"},
      {"RiseBackground", Theme::RiseBackground(), "#482828"},
      {"StrongRed", Theme::StrongRedColour(), "#D73030"},
      {"StrongGreen", Theme::StrongGreenColour(), "#008A48"},
      {"Fall", Theme::FallColour(), "#36BA5A"},
      {"FallBackground", Theme::FallBackground(), "#283A2E"},
      {"FallAlt", Theme::FallColourAlt(), "#36BA5A"},
      {"MutedText", Theme::MutedTextColour(), "#8C8C91"},
      {"SecondaryText", Theme::SecondaryTextColour(), "#96969B"},
      {"Text", Theme::TextColour(), "#E6E6E6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Upper() makes the comparison independent of the case of the hex digits. The HTML form
    // carries only red, green and blue, so opacity needs the check below.
    EXPECT_EQ(row.colour.GetAsString(wxC2S_HTML_SYNTAX).Upper(), row.hex);
    EXPECT_EQ(row.colour.Alpha(), wxALPHA_OPAQUE);
  }
  // The preview's light palette rewrites the same objects, and switching back restores them.
  const wxColour* text = &Theme::TextColour();
  Theme::UsePalette(GatewayPalette::kLight);
  EXPECT_NE(Theme::TextColour(), wxColour("#E6E6E6"));
  // The palette is shared by the whole process. Leaving it light would break the other tests here,
  // which expect dark values such as #3A3A3E for the border.
  Theme::UsePalette(GatewayPalette::kDark);
  // Equal addresses show that a switch writes into the existing object, so code that keeps a
  // reference sees the new colour.
  EXPECT_EQ(&Theme::TextColour(), text);
  EXPECT_EQ(Theme::TextColour(), wxColour("#E6E6E6"));
}

TEST(GatewayDarkTheme, DarkAppModeSetBeforeTheToolkitReachesGtk) {
  QUORVEL_REQUIRE_GUI();
  // The environment asked for it before GTK had a display; the first styled window set it.
  testing::TestFrame frame;
  Theme::ApplyToTopLevelWindow(frame.get());
  EXPECT_TRUE(Theme::IsDarkAppModeOn());
  // This call comes when GTK already has its display, the other side of the case named by the
  // test.
  Theme::EnableDarkAppMode();  // again: harmless
  EXPECT_TRUE(Theme::IsDarkAppModeOn());
}

// Black counts as no choice and becomes the theme's text colour #E6E6E6, while a blue of #1892D5
// comes through unchanged. The background is replaced in all three rows.
TEST(GatewayDarkTheme, InputLikeKeepsAColourOfItsOwnUnlessBlack) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  struct Row {
    const char* name;
    wxColour own;  // invalid: none set
    wxColour expected;
  };
  const Row rows[] = {
      {"no colour of its own", wxNullColour, wxColour("#E6E6E6")},
      {"black", *wxBLACK, wxColour("#E6E6E6")},
      {"own blue", wxColour("#1892D5"), wxColour("#1892D5")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* button = new wxButton(frame.get(), wxID_ANY, "x");
    // wxNullColour is not Ok, so the first row leaves the button exactly as the toolkit made it.
    if (row.own.IsOk()) button->SetForegroundColour(row.own);
    Theme::ApplyToInputLike(button);
    EXPECT_EQ(button->GetForegroundColour(), row.expected);
    EXPECT_EQ(button->GetBackgroundColour(), Theme::InputBackground());
  }
}

TEST(GatewayDarkTheme, FocusBorderFollowsTheInput) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* outer = new wxPanel(frame.get());
  auto* inner = new wxPanel(outer);
  auto* input = new wxTextCtrl(inner, wxID_ANY);
  // The border is the outer panel showing around the inner one. Binding paints the idle border at
  // once, so the next check needs no focus event.
  Theme::BindInputFocusBorder(outer, inner, input);
  EXPECT_EQ(outer->GetBackgroundColour(), wxColour("#3A3A3E"));
  // The event is handled before SendFocus returns, so the colours can be read straight away
  // without running the GUI loop.
  testing::SendFocus(input, true);
  EXPECT_EQ(outer->GetBackgroundColour(), wxColour("#E67E22"));
  EXPECT_EQ(inner->GetBackgroundColour(), wxColour("#242426"));
  // Losing focus must undo both panels: the outer goes from accent #E67E22 back to #3A3A3E, the
  // inner from #242426 to #2D2D30.
  testing::SendFocus(input, false);
  EXPECT_EQ(outer->GetBackgroundColour(), wxColour("#3A3A3E"));
  EXPECT_EQ(inner->GetBackgroundColour(), wxColour("#2D2D30"));
  Theme::BindInputFocusBorder(nullptr, inner, input);  // nothing, no crash
}

TEST(GatewayDarkTheme, HoverLeavesADisabledButtonAloneButLeavingRestores) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* button = new wxButton(frame.get(), wxID_ANY, "hover");
  const wxColour normal("#283A2E");
  const wxColour hover("#3A5A44");
  Theme::ApplyButtonColoursWithHover(button, Theme::FallColour(), normal, hover);
  // Hands the event straight to the button's handlers. The mouse need not move, and a disabled
  // button gets the event too, which the second half of the test relies on.
  auto send = [button](wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  };
  send(wxEVT_ENTER_WINDOW);
  EXPECT_EQ(button->GetBackgroundColour(), hover);
  send(wxEVT_LEAVE_WINDOW);
  EXPECT_EQ(button->GetBackgroundColour(), normal);
  button->Disable();
  send(wxEVT_ENTER_WINDOW);
  EXPECT_EQ(button->GetBackgroundColour(), normal);
  // The ignored enter left the background at its normal colour already. Red makes the last check
  // meaningful, since only a working leave handler can bring #283A2E back.
  button->SetBackgroundColour(*wxRED);
  send(wxEVT_LEAVE_WINDOW);
  EXPECT_EQ(button->GetBackgroundColour(), normal);
}

TEST(GatewayDarkTheme, GroupPanelColoursItsLabels) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* group = new wxPanel(frame.get());
  // Created before the group panel is styled, so the test covers children that exist at the time
  // of the call.
  auto* label = new wxStaticText(group, wxID_ANY, "label");
  Theme::ApplyToGroupPanel(group);
  EXPECT_EQ(group->GetBackgroundColour(), Theme::WindowBackground());
  EXPECT_EQ(label->GetForegroundColour(), Theme::SecondaryTextColour());
}

}  // namespace
}  // namespace quorvel::gateway

// The four inputs: bounds, steps, commits on Enter/focus loss/buttons, and
// the focus frame.
#include "quorvel/gateway/widgets/input_controls.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

// Replaces the whole text without Enter or focus loss, so the control is left holding an
// uncommitted entry.
void Type(wxTextCtrl* text, const wxString& value) {
  text->SetValue(value);
}  // sends wxEVT_TEXT

// ProcessEvent runs the handlers before it returns, so a test can check the committed text on the
// next line.
void PressEnter(wxTextCtrl* text) {
  wxCommandEvent event(wxEVT_TEXT_ENTER, text->GetId());
  event.SetEventObject(text);
  text->GetEventHandler()->ProcessEvent(event);
}

TEST(GatewaySpinInput, ClampsAndSteps) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  // The limits come before the starting value: 150 is cut to the maximum, 100.
  GatewaySpinInput* spin = CreateGatewaySpinInput(frame.get(), 0, 100, 150);
  wxTextCtrl* text = spin->GetTextCtrl();
  EXPECT_EQ(text->GetValue(), "100");
  testing::Click(spin->GetUpButton());
  EXPECT_EQ(text->GetValue(), "100");
  testing::Click(spin->GetDownButton());
  EXPECT_EQ(text->GetValue(), "99");
  EXPECT_EQ(spin->GetValue(), 99);
  spin->SetValue(-4);
  EXPECT_EQ(text->GetValue(), "0");
}

// All rows share one control, but each replaces the whole text first, so none depends on the value
// left by the row before. Text without a number must end at the minimum, 5. The up button commits
// before it steps: 41 is taken, then raised to 42.
TEST(GatewaySpinInput, CommitsOnEnterFocusLossAndButtonsNotPerKeystroke) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  GatewaySpinInput* spin = CreateGatewaySpinInput(frame.get(), 5, 500, 20);
  wxTextCtrl* text = spin->GetTextCtrl();
  struct Row {
    const char* name;
    const char* typed;
    int how;  // 0 Enter, 1 focus loss, 2 ▲
    const char* shown;
  };
  const Row rows[] = {
      {"cleared, Enter", "", 0, "5"},
      {"lone minus, focus loss", "-", 1, "5"},
      {"over the top, Enter", "900", 0, "500"},
      {"typed then up", "41", 2, "42"},
      {"spaces around, Enter", " 77 ", 0, "77"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Type(text, row.typed);
    EXPECT_EQ(text->GetValue(), row.typed) << "no commit while typing";
    if (row.how == 0) PressEnter(text);
    if (row.how == 1) testing::SendFocus(text, false);
    if (row.how == 2) testing::Click(spin->GetUpButton());
    EXPECT_EQ(text->GetValue(), row.shown);
  }
  // Nothing commits the 1000, so GetValue has to parse and clamp the pending text itself.
  Type(text, "1000");
  EXPECT_EQ(spin->GetValue(), 500) << "reads what a commit would show";
}

// The order matters in the second row: 11 is cut to 10.05, which is no multiple of 0.1 and would
// be lost if rounding came last. In the fourth, 3521.13 / 0.2 is 17605.65, so 17606 steps give
// 3521.20. In the first, the double nearest 1.005 lies slightly below it, so rounding its exact
// value would show 1.00.
TEST(GatewaySpinInputDouble, RoundsToTheStepThenClamps) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  struct Row {
    const char* name;
    double min, max, step;
    double value;
    const char* shown;
  };
  const Row rows[] = {
      {"half a hundredth rounds up", 0, 100, 0.01, 1.005, "1.01"},
      {"clamped after rounding", 0, 10.05, 0.1, 11, "10.05"},
      {"below the minimum", 1, 10, 0.5, -3, "1.00"},
      {"tick of a futures price", 0, 1e8, 0.2, 3521.13, "3521.20"},
      {"negative half rounds away from zero", -10, 10, 0.1, -0.25, "-0.30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Limits and step are fixed at creation, so each row gets its own control; the 0 is the
    // starting value, before the step.
    GatewaySpinInputDouble* spin = CreateGatewaySpinInputDouble(frame.get(), row.min, row.max, 0, row.step);
    spin->SetValue(row.value);
    EXPECT_EQ(spin->GetTextCtrl()->GetValue(), row.shown);
  }
}

TEST(GatewaySpinInputDouble, DigitsIncrementAndButtons) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  GatewaySpinInputDouble* spin = CreateGatewaySpinInputDouble(frame.get(), 0, 1e8, 12.5, 0.5);
  EXPECT_EQ(spin->GetTextCtrl()->GetValue(), "12.50");
  // A negative count of decimals is taken as 0.
  spin->SetDigits(-3);
  EXPECT_EQ(spin->GetDigits(), 0);
  // Formatting that rounds halves to even would show 12 here.
  EXPECT_EQ(spin->GetTextCtrl()->GetValue(), "13");  // 12.5 written without decimals
  spin->SetDigits(2);
  // A step of 0 is refused and the earlier 0.5 stays.
  spin->SetIncrement(0);
  EXPECT_DOUBLE_EQ(spin->GetIncrement(), 0.5);
  // Set again so that the click starts from a known value after the change of decimals: 12.5 + 0.5
  // = 13.00.
  spin->SetValue(12.5);
  testing::Click(spin->GetUpButton());
  EXPECT_EQ(spin->GetTextCtrl()->GetValue(), "13.00");
  Type(spin->GetTextCtrl(), "abc");
  PressEnter(spin->GetTextCtrl());
  EXPECT_EQ(spin->GetTextCtrl()->GetValue(), "0.00");
}

// The frame is the outer control's background colour, while focus goes to the input inside it.
// Each pair therefore names the window to look at and the window to send focus to.
TEST(GatewayInputs, FocusTurnsTheFrameOrange) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  GatewaySpinInput* spin = CreateGatewaySpinInput(frame.get(), 0, 10, 1);
  GatewaySpinInputDouble* price = CreateGatewaySpinInputDouble(frame.get(), 0, 10, 1, 0.1);
  GatewayInputBox* box = CreateGatewayInputBox(frame.get(), 0, wxSize(120, 28));
  GatewayComboBox* combo = CreateGatewayComboBox(frame.get(), 0, wxSize(120, 28));
  const std::pair<wxWindow*, wxWindow*> controls[] = {{spin, spin->GetTextCtrl()},
                                                      {price, price->GetTextCtrl()},
                                                      {box, box->GetTextCtrl()},
                                                      {combo, combo->GetComboCtrl()}};
  for (const auto& [control, input] : controls) {
    EXPECT_EQ(control->GetBackgroundColour(), GatewayDarkTheme::BorderColour());
    testing::SendFocus(input, true);
    EXPECT_EQ(control->GetBackgroundColour(), GatewayDarkTheme::AccentColour());
    testing::SendFocus(input, false);
    EXPECT_EQ(control->GetBackgroundColour(), GatewayDarkTheme::BorderColour());
  }
  // The size passed at creation must also hold as the minimum, or a sizer could shrink the box.
  EXPECT_EQ(box->GetMinSize(), wxSize(120, 28));
}

TEST(GatewayInputBox, ValueAndPasswordStyle) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  GatewayInputBox* plain = CreateGatewayInputBox(frame.get(), 0, wxDefaultSize);
  GatewayInputBox* secret = CreateGatewayInputBox(frame.get(), wxTE_PASSWORD, wxDefaultSize);
  // FromUTF8 decodes the literal's bytes the same way in every locale, unlike the plain conversion
  // from a char string.
  plain->SetValue(wxString::FromUTF8("策略路由"));
  EXPECT_EQ(plain->GetValue(), wxString::FromUTF8("策略路由"));
  EXPECT_TRUE(secret->GetTextCtrl()->HasFlag(wxTE_PASSWORD));
  EXPECT_FALSE(plain->GetTextCtrl()->HasFlag(wxTE_PASSWORD));
  // This is the wxWidgets default name for a text control, so the inner control must keep it.
  EXPECT_EQ(plain->GetTextCtrl()->GetName(), "text");
}

TEST(GatewayComboBox, ForwardsAndClears) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  GatewayComboBox* editable = CreateGatewayComboBox(frame.get(), 0, wxDefaultSize);
  EXPECT_EQ(editable->GetCount(), 0u);
  EXPECT_EQ(editable->Insert("a", 0), 0);
  // With one item the highest valid position is 1, which appends; 5 is refused and adds nothing.
  EXPECT_EQ(editable->Insert("b", 5), -1) << "beyond the count";
  EXPECT_EQ(editable->Insert("b", 1), 1);
  editable->SetSelection(1);
  EXPECT_EQ(editable->GetValue(), "b");
  // The typed text matches no item, so Clear has to empty the text field as well as the list.
  editable->SetValue("typed");
  editable->Clear();
  EXPECT_EQ(editable->GetCount(), 0u);
  EXPECT_EQ(editable->GetValue(), "");

  GatewayComboBox* sorted = CreateGatewayComboBox(frame.get(), wxCB_SORT, wxDefaultSize);
  EXPECT_EQ(sorted->Insert("x", 0), -1) << "no inserting into a sorted combo";

  // Clears a combo whose text cannot be typed over, while an item is selected.
  GatewayComboBox* fixed = CreateGatewayComboBox(frame.get(), wxCB_READONLY, wxDefaultSize);
  fixed->Append("1");
  fixed->SetSelection(0);
  fixed->Clear();
  EXPECT_EQ(fixed->GetCount(), 0u);
  EXPECT_EQ(fixed->GetComboCtrl()->GetName(), "comboBox");
}

}  // namespace
}  // namespace quorvel::gateway

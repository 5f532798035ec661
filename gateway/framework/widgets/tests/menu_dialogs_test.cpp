// The drop-down menu and the two modal dialogs.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

std::vector<wxButton*> ItemButtons(wxWindow* popup) {
  std::vector<wxButton*> buttons;
  for (wxWindow* child : popup->GetChildren()) {
    if (auto* button = wxDynamicCast(child, wxButton)) buttons.push_back(button);
  }
  return buttons;
}

TEST(GatewayMenuPopup, NothingWithoutParentAnchorOrItems) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  int calls = 0;
  const std::vector<GatewayMenuItem> items = {{1, "a", false}};
  EXPECT_EQ(GatewayMenuPopup::ShowBelow(nullptr, frame.get(), items, [&](int) { ++calls; }), nullptr);
  EXPECT_EQ(GatewayMenuPopup::ShowBelow(frame.get(), nullptr, items, [&](int) { ++calls; }), nullptr);
  EXPECT_EQ(GatewayMenuPopup::ShowBelow(frame.get(), frame.get(), {}, [&](int) { ++calls; }), nullptr);
  EXPECT_EQ(calls, 0);
}

TEST(GatewayMenuPopup, PickingCallsBackThenTheMenuGoes) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* anchor = new wxButton(frame.get(), wxID_ANY, "menu", wxPoint(40, 20), wxSize(80, 30));
  std::vector<int> picked;
  bool shown_during_callback = false;
  wxWeakRef<GatewayMenuPopup> popup = GatewayMenuPopup::ShowBelow(
      frame.get(), anchor, {{11, "one", false}, {0, "", true}, {12, "two", false}}, [&](int id) {
        picked.push_back(id);
        shown_during_callback = popup && popup->IsShown();
      });
  ASSERT_TRUE(popup);
  RunGuiFor(60);
  const wxPoint corner = anchor->ClientToScreen(wxPoint(0, anchor->GetSize().y));
  // The toolkit's placement may overlap the anchor by a pixel.
  EXPECT_NEAR(popup->GetScreenPosition().x, corner.x, 1);
  EXPECT_NEAR(popup->GetScreenPosition().y, corner.y, 1);
  EXPECT_GE(popup->GetSize().x, 220);
  std::vector<wxButton*> buttons = ItemButtons(popup);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[1]->GetId(), 12);
  testing::Click(buttons[1]);
  EXPECT_EQ(picked, std::vector<int>{12});
  EXPECT_TRUE(shown_during_callback);
  RunGuiFor(30);
  EXPECT_FALSE(popup) << "destroyed once dismissed";
}

TEST(GatewayMenuPopup, SeparatorsOnlyOpenAndCanOnlyBeDismissed) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  int calls = 0;
  wxWeakRef<GatewayMenuPopup> popup = GatewayMenuPopup::ShowBelow(
      frame.get(), frame.get(), {{1, "", true}, {2, "", true}}, [&](int) { ++calls; });
  ASSERT_TRUE(popup);
  EXPECT_TRUE(ItemButtons(popup).empty());
  // Two 1-pixel lines, 4 pixels above and below each.
  int lines = 0;
  for (wxSizerItem* row : popup->GetSizer()->GetChildren()) {
    if (!row->IsSizer()) continue;
    EXPECT_EQ(row->GetBorder(), 4);
    wxWindow* line = row->GetSizer()->GetItem(1)->GetWindow();
    EXPECT_EQ(line->GetSize().y, 1);
    ++lines;
  }
  EXPECT_EQ(lines, 2);
  popup->Dismiss();  // as a click elsewhere does
  RunGuiFor(30);
  EXPECT_FALSE(popup);
  EXPECT_EQ(calls, 0);
}

TEST(GatewayMenuStrip, TitleOpensTheItemsOfTheMomentAndForwardsThePick) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* strip = new GatewayMenuStrip(frame.get());
  bool connected = false;
  std::vector<int> commands;
  wxButton* title = strip->AddMenu(
      wxString::FromUTF8("系统(&S)"),
      [&] {
        return std::vector<GatewayMenuItem>{
            {connected ? 21 : 20, connected ? "disconnect" : "connect", false}};
      },
      frame.get(), [&](int id) { commands.push_back(id); });
  EXPECT_EQ(strip->GetMinSize().y, 30);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    wxWindowList before = frame->GetChildren();
    testing::Click(title);
    GatewayMenuPopup* popup = nullptr;
    for (wxWindow* child : frame->GetChildren()) {
      if (before.Find(child) == nullptr) popup = dynamic_cast<GatewayMenuPopup*>(child);
    }
    ASSERT_NE(popup, nullptr);
    std::vector<wxButton*> buttons = ItemButtons(popup);
    ASSERT_EQ(buttons.size(), 1u);
    testing::Click(buttons[0]);
    RunGuiFor(20);
    connected = true;
  }
  EXPECT_EQ(commands, (std::vector<int>{20, 21}));
}

TEST(GatewayConfirmDialog, AnswersYesOnlyForYes) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  struct Row {
    const char* name;
    std::function<void(wxDialog*)> answer;
    bool expected;
  };
  auto key = [](int code) {
    return [code](wxDialog* dialog) {
      wxKeyEvent event(wxEVT_CHAR_HOOK);
      event.m_keyCode = code;
      event.SetEventObject(dialog);
      dialog->GetEventHandler()->ProcessEvent(event);
    };
  };
  const Row rows[] = {
      {"yes", [](wxDialog* d) { testing::Click(d->FindWindow(wxID_YES)); }, true},
      {"no", [](wxDialog* d) { testing::Click(d->FindWindow(wxID_NO)); }, false},
      {"escape", key(WXK_ESCAPE), false},
      {"title-bar close", [](wxDialog* d) { d->Close(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto answer = testing::WhenModal(row.answer);
    EXPECT_EQ(GatewayConfirmDialog::Ask(frame.get(), wxString::FromUTF8("关闭确认"),
                                        wxString::FromUTF8("确定要关闭期货交易网关吗?")),
              row.expected);
  }
}

TEST(GatewayConfirmDialog, ShortTextGetsTheMinimumLongTextGrows) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  GatewayConfirmDialog small(frame.get(), "t", "ok?");
  EXPECT_GE(small.GetSize().x, 440);
  EXPECT_GE(small.GetSize().y, 168);
  EXPECT_EQ(small.GetBackgroundColour(), GatewayDarkTheme::DeepBackground());
  wxString long_text;
  for (int i = 0; i < 40; ++i) long_text += wxString::FromUTF8("全部平仓将撤销所有挂单。");
  GatewayConfirmDialog big(frame.get(), "t", long_text);
  EXPECT_GT(big.GetSize().y, small.GetSize().y);
  EXPECT_LT(big.GetSize().x, 440 + 200) << "wrapped, not one long line";
}

TEST(GatewayMessageDialog, EnterEscapeAndOkAllClose) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  for (int code : {int{WXK_RETURN}, int{WXK_ESCAPE}, 0}) {
    SCOPED_TRACE(code);
    bool closed_by_test = false;
    const auto answer = testing::WhenModal([&](wxDialog* dialog) {
      closed_by_test = true;
      EXPECT_GE(dialog->GetSize().x, 480);
      EXPECT_GE(dialog->GetSize().y, 200);
      if (code == 0) {
        testing::Click(dialog->FindWindow(wxID_OK));
        return;
      }
      wxKeyEvent event(wxEVT_CHAR_HOOK);
      event.m_keyCode = code;
      dialog->GetEventHandler()->ProcessEvent(event);
    });
    GatewayMessageDialog::ShowModalMessage(frame.get(), wxString::FromUTF8("关于"), "ctp-varnel");
    EXPECT_TRUE(closed_by_test);
  }
}

TEST(GatewayMenuPopup, CallbackOpeningAModalDialogShowsItFirst) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  bool dialog_shown = false;
  bool popup_alive_during_dialog = false;
  wxWeakRef<GatewayMenuPopup> popup;
  popup = GatewayMenuPopup::ShowBelow(frame.get(), frame.get(), {{5, "about", false}}, [&](int) {
    const auto answer = testing::WhenModal([&](wxDialog* dialog) {
      dialog_shown = dialog->IsShown();
      popup_alive_during_dialog = static_cast<bool>(popup);  // the dialog's loop must not free it
      testing::Click(dialog->FindWindow(wxID_OK));
    });
    GatewayMessageDialog::ShowModalMessage(frame.get(), "about", "text");
  });
  ASSERT_TRUE(popup);
  testing::Click(ItemButtons(popup)[0]);
  EXPECT_TRUE(dialog_shown);
  EXPECT_TRUE(popup_alive_during_dialog);
  RunGuiFor(30);
  EXPECT_FALSE(popup);
}

}  // namespace
}  // namespace quorvel::gateway

// Tab books and the radio bar.
#include "quorvel/gateway/widgets/tab_books.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

template <typename Book>
void ExpectSelectedTab(Book* book, size_t selected, const wxColour& idle_indicator) {
  for (size_t tab = 0; tab < book->GetPageCount(); ++tab) {
    SCOPED_TRACE(tab);
    const bool on = tab == selected;
    EXPECT_EQ(book->GetTabButton(tab)->GetForegroundColour(),
              on ? Theme::AccentColour() : Theme::SecondaryTextColour());
    EXPECT_EQ(book->GetTabIndicator(tab)->GetBackgroundColour(), on ? Theme::AccentColour() : idle_indicator);
    EXPECT_EQ(book->GetTabButton(tab)->GetFont().GetWeight(), on ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  }
}

TEST(GatewayTabBook, SelectionStylesAndClicks) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* book = new GatewayTabBook(frame.get(), wxID_ANY);
  EXPECT_FALSE(book->AddPage(nullptr, "none", true));
  for (int page = 0; page < 3; ++page) {
    // Made on the book itself, as the CTP window does; moved into the page area.
    ASSERT_TRUE(book->AddPage(new wxPanel(book), wxString::Format("p%d", page), page == 1));
  }
  EXPECT_EQ(book->GetPageArea()->GetPage(0)->GetParent(), book->GetPageArea());
  EXPECT_EQ(book->GetPageArea()->GetSelection(), 1);
  ExpectSelectedTab(book, 1, Theme::BorderColour());
  EXPECT_EQ(book->GetTabButton(2)->GetId(), 7002);

  int changed = 0;
  book->GetPageArea()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [&](wxBookCtrlEvent& event) {
    ++changed;
    event.Skip();
  });
  testing::Click(book->GetTabButton(2));
  EXPECT_EQ(book->GetPageArea()->GetSelection(), 2);
  EXPECT_EQ(changed, 1);
  ExpectSelectedTab(book, 2, Theme::BorderColour());
  book->SetSelection(9);  // out of range: nothing
  EXPECT_EQ(book->GetPageArea()->GetSelection(), 2);

  // A vetoed change leaves the tabs on the page really shown.
  book->GetPageArea()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [](wxBookCtrlEvent& event) { event.Veto(); });
  testing::Click(book->GetTabButton(0));
  EXPECT_EQ(book->GetPageArea()->GetSelection(), 2);
  ExpectSelectedTab(book, 2, Theme::BorderColour());
}

TEST(GatewayTabBook, FirstPageUnselectedIsShownButItsTabIsNot) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* book = new GatewayTabBook(frame.get(), wxID_ANY);
  book->AddPage(new wxPanel(book), "log", false);
  EXPECT_EQ(book->GetPageArea()->GetSelection(), 0);
  EXPECT_EQ(book->GetTabButton(0)->GetForegroundColour(), Theme::SecondaryTextColour());
}

TEST(GatewayTabBook, CornerWindowSitsAtTheStripsRightEnd) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame(wxSize(700, 300));
  auto* book = new GatewayTabBook(frame.get(), wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(book, 1, wxEXPAND);
  frame->SetSizer(sizer);
  book->AddPage(new wxPanel(book), "log", true);
  auto* first = new wxCheckBox(book, wxID_ANY, "first");
  auto* second = new wxCheckBox(frame.get(), wxID_ANY, wxString::FromUTF8("自动滚动底部"));
  book->SetCornerWindow(first);
  book->SetCornerWindow(second);
  book->SetCornerWindow(nullptr);  // nothing
  frame->Layout();
  RunGuiFor(30);
  wxPanel* strip = book->GetStrip();
  EXPECT_EQ(second->GetParent(), strip);
  EXPECT_EQ(first->GetParent(), strip) << "replaced, not destroyed";
  EXPECT_EQ(strip->GetSizer()->GetItem(first), nullptr);
  EXPECT_EQ(second->GetRect().GetRight(), strip->GetClientSize().x - 1 - 8);
  int spacers = 0;
  for (wxSizerItem* item : strip->GetSizer()->GetChildren()) spacers += item->IsSpacer() ? 1 : 0;
  EXPECT_EQ(spacers, 1);
  const int strip_mid = strip->GetClientSize().y / 2;
  EXPECT_NEAR(second->GetRect().y + second->GetRect().height / 2, strip_mid, 1);
}

TEST(GatewaySideTabBook, TabsDownTheLeft) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* book = new GatewaySideTabBook(frame.get());
  for (int page = 0; page < 3; ++page) {
    book->AddPage(new wxPanel(book->GetPageHost()), wxString::Format("g%d", page), page == 1);
  }
  EXPECT_EQ(book->GetPageHost()->GetSelection(), 1);
  ExpectSelectedTab(book, 1, Theme::WindowBackground());
  EXPECT_EQ(book->GetTabButton(0)->GetId(), 8000);
  testing::Click(book->GetTabButton(2));
  EXPECT_EQ(book->GetPageHost()->GetSelection(), 2);
  ExpectSelectedTab(book, 2, Theme::WindowBackground());
  EXPECT_LT(book->GetTabButton(0)->GetPosition().y, book->GetTabButton(1)->GetPosition().y);
}

TEST(GatewayRadioBar, FirstOptionCurrentAndOneEventPerClick) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* holder = new wxPanel(frame.get());
  auto* bar = new GatewayRadioBar(holder, wxID_ANY);
  EXPECT_EQ(bar->GetSelection(), wxID_NONE);
  bar->AddOption(101, wxString::FromUTF8("最新价"), false);
  bar->AddOption(102, wxString::FromUTF8("对手价"), false);
  bar->AddOption(103, wxString::FromUTF8("限价"), false);
  EXPECT_EQ(bar->GetSelection(), 101);
  std::vector<int> seen;
  frame->Bind(wxEVT_RADIOBUTTON, [&](wxCommandEvent& event) {
    seen.push_back(event.GetId());
    EXPECT_EQ(event.GetEventObject(), bar);
  });
  testing::Click(bar->GetOptionButton(103));
  testing::Click(bar->GetOptionButton(103));
  testing::Click(bar->GetOptionButton(102));
  EXPECT_EQ(seen, (std::vector<int>{103, 103, 102}));
  EXPECT_EQ(bar->GetSelection(), 102);
  EXPECT_EQ(bar->GetOptionButton(102)->GetForegroundColour(), Theme::AccentColour());
  EXPECT_EQ(bar->GetOptionButton(102)->GetBackgroundColour(), Theme::InputBackground());
  EXPECT_EQ(bar->GetOptionButton(101)->GetForegroundColour(), Theme::SecondaryTextColour());
  bar->AddOption(104, wxString::FromUTF8("市价"), true);
  EXPECT_EQ(bar->GetSelection(), 104);
}

}  // namespace
}  // namespace quorvel::gateway

// The cut-text check over labels, list headers and grid cells, with a text
// measurer of 10 pixels a character so the cases do not depend on fonts;
// and the fixes it drives: grid columns widening, list headers fitting or
// scrolling with the rows.
#include "text_fit.h"

#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui_capture.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

int TenPerChar(const wxFont&, const std::string& text) {
  return 10 * static_cast<int>(wxString::FromUTF8(text).length());
}

TEST(TextFit, FindsEachKindOfCutText) {
  QUORVEL_REQUIRE_GUI();
  struct Case {
    const char* name;
    int room;  // pixels the control gives
    const char* text;
    bool cut;
  };
  // Labels need 10 a char; list headers 8 more, grid cells 4 more.
  const Case cases[] = {{"fits exactly", 50, "abcde", false},
                        {"one pixel short", 49, "abcde", true},
                        {"wide characters count once", 40, "总资产值", false},
                        {"empty never cut", 0, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestFrame frame(wxSize(600, 400));
    auto* label = new wxStaticText(frame.get(), wxID_ANY, wxString::FromUTF8(c.text), wxPoint(0, 0),
                                   wxSize(c.room, 20), wxST_NO_AUTORESIZE);
    auto* list = new wxListCtrl(frame.get(), wxID_ANY, wxPoint(0, 40), wxSize(300, 100), wxLC_REPORT);
    list->InsertColumn(0, wxString::FromUTF8(c.text), wxLIST_FORMAT_LEFT, c.room + 8);
    auto* grid = new wxGrid(frame.get(), wxID_ANY, wxPoint(0, 160), wxSize(300, 100));
    grid->CreateGrid(1, 1);
    grid->SetColSize(0, c.room + 4);
    grid->SetCellValue(0, 0, wxString::FromUTF8(c.text));
    RunGuiFor(30);
    ASSERT_EQ(label->GetClientSize().x, c.room);
    const auto cuts = FindCutTexts(frame.get(), TenPerChar);
    EXPECT_EQ(cuts.size(), c.cut ? 3u : 0u) << Describe(cuts);
    label->Hide();  // a hidden label is not looked at
    EXPECT_EQ(FindCutTexts(frame.get(), TenPerChar).size(), c.cut ? 2u : 0u);
  }
}

// A control whose own box holds its text shows only what its parents let
// through: a panel narrower than the label, or a list wider than its panel
// (its scroll bar is cut off with it), cuts what lies past the panel's edge.
TEST(TextFit, ControlsClippedByTheirParentAreCut) {
  QUORVEL_REQUIRE_GUI();
  struct Case {
    const char* name;
    int panel;  // the parent panel's width
    size_t cuts;
  };
  // A 100-pixel label holding "abcdefgh" (80), a list of one 100-pixel
  // column, a grid of one 100-pixel column; each 100 wide at x 0.
  const Case cases[] = {{"room for all", 120, 0}, {"the panel cuts all three", 60, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestFrame frame(wxSize(600, 400));
    auto* panel = new wxPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(c.panel, 380));
    new wxPanel(frame.get(), wxID_ANY, wxPoint(300, 0), wxSize(100, 100));  // a frame sizes a lone child
    new wxStaticText(panel, wxID_ANY, "abcdefgh", wxPoint(0, 0), wxSize(100, 20), wxST_NO_AUTORESIZE);
    auto* list = new wxListCtrl(panel, wxID_ANY, wxPoint(0, 40), wxSize(100, 100), wxLC_REPORT);
    list->InsertColumn(0, "abcdefgh", wxLIST_FORMAT_LEFT, 96);
    auto* grid = new wxGrid(panel, wxID_ANY, wxPoint(0, 160), wxSize(100, 100));
    grid->CreateGrid(1, 1);
    grid->SetRowLabelSize(0);
    grid->SetColLabelSize(0);
    grid->SetColSize(0, 96);
    grid->SetCellValue(0, 0, "abcdefgh");
    RunGuiFor(30);
    const auto cuts = FindCutTexts(frame.get(), TenPerChar);
    EXPECT_EQ(cuts.size(), c.cuts) << Describe(cuts);
  }
}

TEST(TextFit, GridColumnsWidenToTheirValuesAndNeverNarrow) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame(wxSize(900, 300));
  auto* grid = new wxGrid(frame.get(), wxID_ANY);
  grid->CreateGrid(2, 2);
  grid->SetColSize(0, 40);
  grid->SetColSize(1, 300);
  grid->SetCellValue(1, 0, "-9876543.21");
  grid->SetCellValue(1, 1, "1");
  WidenGridColumnsToText(grid);
  RunGuiFor(30);
  EXPECT_GT(grid->GetColSize(0), 40);
  EXPECT_EQ(grid->GetColSize(1), 300);
  EXPECT_TRUE(FindCutTexts(frame.get()).empty()) << Describe(FindCutTexts(frame.get()));
}

TEST(TextFit, FittingListsShrinkAndFixedListsScrollTheirHeaders) {
  QUORVEL_REQUIRE_GUI();
  const std::vector<GatewayReportColumn> columns = {
      {"订单ID", 200}, {"合约", 200}, {"方向", 200}, {"客户单号", 95}};
  for (const bool fit : {true, false}) {
    SCOPED_TRACE(fit ? "fitting" : "fixed");
    testing::TestFrame frame(wxSize(500, 300));
    auto* report = new GatewayReportList(frame.get(), wxID_ANY, wxLC_REPORT | wxBORDER_NONE, columns);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(report, 1, wxEXPAND);
    frame->SetSizer(sizer);
    report->SetFitColumnsToRoom(fit);
    frame->Layout();
    RunGuiFor(50);
    const auto cuts = FindCutTexts(frame.get());
    EXPECT_TRUE(cuts.empty()) << Describe(cuts);
    GatewayReportListCtrl* list = report->GetListCtrl();
    if (fit) {
      EXPECT_LT(list->GetColumnWidth(0), 200);
      continue;
    }
    for (size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(list->GetColumnWidth(c), columns[c].width);
    // The headers past the right edge come into sight with the rows.
    list->InsertItem(0, "1");
    RunGuiFor(80);
    list->Scroll(10, 0);  // in scroll units
    RunGuiFor(80);
    const int offset = list->CalcUnscrolledPosition(wxPoint(0, 0)).x;
    ASSERT_GT(offset, 0);
    EXPECT_EQ(report->header_cells()[1]->GetScreenPosition().x,
              list->GetScreenPosition().x + list->GetColumnWidth(0) - offset);
  }
}

}  // namespace
}  // namespace quorvel::gateway

// The report list: per-cell colours on screen, colours moving with rows,
// clearing, and the header following the columns.
#include "quorvel/gateway/widgets/report_list.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

// A report list filling a shown frame.
struct ReportFixture {
  testing::TestFrame frame{wxSize(640, 480)};
  GatewayReportList* report = nullptr;
  GatewayReportListCtrl* list = nullptr;

  explicit ReportFixture(const std::vector<GatewayReportColumn>& columns) {
    report = new GatewayReportList(frame.get(), wxID_ANY, wxLC_REPORT | wxBORDER_NONE, columns);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(report, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    list = report->GetListCtrl();
  }
  void AddRows(int count, int columns) {
    for (int row = 0; row < count; ++row) {
      const long at = list->InsertItem(list->GetItemCount(), wxString::Format("r%d", row));
      for (int col = 1; col < columns; ++col) list->SetItem(at, col, wxString::Format("%d.%d", row, col));
    }
  }
  // How many pixels of the cell show exactly this colour on screen.
  int PixelsOf(int row, int column, const wxColour& colour) {
    RunGuiFor(80);
    wxRect cell;
    list->GetItemRect(row, cell);
    for (int col = 0; col < column; ++col) cell.x += list->GetColumnWidth(col);
    cell.width = list->GetColumnWidth(column);
    return CountPixels(CaptureScreenRect(wxRect(list->ClientToScreen(cell.GetPosition()), cell.GetSize())),
                       colour);
  }
};

const std::vector<GatewayReportColumn> kColumns = {
    {wxString::FromUTF8("合约"), 90}, {wxString::FromUTF8("价格"), 90}, {wxString::FromUTF8("盈亏"), 120}};

TEST(GatewayReportList, CellColourBySignOnScreen) {
  QUORVEL_REQUIRE_GUI();
  ReportFixture fx(kColumns);
  fx.AddRows(3, 3);
  struct Row {
    const char* name;
    double value;
    wxColour shown;
  };
  const Row rows[] = {{"positive", 5.0, wxColour("#D73030")},
                      {"zero within epsilon", 0.0, wxColour("#E6E6E6")},
                      {"negative", -0.5, wxColour("#008A48")},
                      {"tiny positive within epsilon", 5e-7, wxColour("#E6E6E6")}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fx.list->SetItem(1, 2, wxString::Format("%.2f", row.value * 100));
    fx.list->SetCellColourBySign(1, 2, row.value, 1e-6);
    EXPECT_GT(fx.PixelsOf(1, 2, row.shown), 3);
    EXPECT_EQ(fx.list->GetCellColour(1, 2).IsOk(), row.shown != wxColour("#E6E6E6"));
  }
  // Other cells keep the normal text colour.
  EXPECT_EQ(fx.PixelsOf(1, 1, wxColour("#D73030")), 0);
  EXPECT_GT(fx.PixelsOf(1, 1, wxColour("#E6E6E6")), 3);
}

TEST(GatewayReportList, ColoursMoveWithInsertedAndDeletedRows) {
  QUORVEL_REQUIRE_GUI();
  ReportFixture fx(kColumns);
  fx.list->Freeze();
  fx.AddRows(2000, 3);
  for (int row = 0; row < 2000; ++row) fx.list->SetCellColourBySign(row, 2, row % 3 - 1, 1e-6);
  fx.list->Thaw();
  fx.list->InsertItem(0, "new");
  ASSERT_EQ(fx.list->GetItemCount(), 2001);
  EXPECT_FALSE(fx.list->GetCellColour(0, 2).IsOk());
  for (int row = 0; row < 2000; ++row) {
    const wxColour expected = ColourBySign(row % 3 - 1, 1e-6);
    ASSERT_EQ(fx.list->GetCellColour(row + 1, 2), expected) << "old row " << row;
    ASSERT_EQ(fx.list->GetItemText(row + 1, 0), wxString::Format("r%d", row));
  }
  EXPECT_GT(fx.PixelsOf(1, 2, Theme::StrongGreenColour()), 3) << "old row 0 (-1) shown one row lower";
  fx.list->DeleteItem(0);
  fx.list->DeleteItem(0);
  EXPECT_FALSE(fx.list->GetCellColour(0, 2).IsOk()) << "old row 1 (0)";
  EXPECT_EQ(fx.list->GetCellColour(1, 2), Theme::StrongRedColour()) << "old row 2 (+1)";
}

// A feed rewriting the same values must not repaint: idle windows stay idle.
TEST(GatewayReportList, UnchangedCellsDoNotRepaint) {
  QUORVEL_REQUIRE_GUI();
  ReportFixture fx(kColumns);
  fx.AddRows(3, 3);
  fx.list->SetCellColour(1, 2, Theme::StrongRedColour());
  wxWindow* rows = fx.list->GetChildren().GetLast()->GetData();
  int paints = 0;
  rows->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  struct Row {
    const char* name;
    void (*change)(GatewayReportListCtrl*);
    bool repaints;
  };
  const Row cases[] = {
      {"same text", [](GatewayReportListCtrl* l) { l->SetItem(1, 1, "1.1"); }, false},
      {"same colour", [](GatewayReportListCtrl* l) { l->SetCellColour(1, 2, Theme::StrongRedColour()); },
       false},
      {"no colour where there is none",
       [](GatewayReportListCtrl* l) { l->SetCellColour(2, 1, wxNullColour); }, false},
      {"empty text past the row's cells", [](GatewayReportListCtrl* l) { l->SetItem(0, 5, ""); }, false},
      {"new text", [](GatewayReportListCtrl* l) { l->SetItem(1, 1, "9.9"); }, true},
      {"new colour", [](GatewayReportListCtrl* l) { l->SetCellColour(1, 2, Theme::StrongGreenColour()); },
       true},
      {"colour removed", [](GatewayReportListCtrl* l) { l->SetCellColour(1, 2, wxNullColour); }, true},
  };
  RunGuiFor(150);
  for (const Row& row : cases) {
    SCOPED_TRACE(row.name);
    paints = 0;
    row.change(fx.list);
    RunGuiFor(120);
    EXPECT_EQ(paints > 0, row.repaints) << paints << " paints";
  }
  EXPECT_EQ(fx.list->GetItemText(1, 1), "9.9");
  EXPECT_FALSE(fx.list->GetCellColour(1, 2).IsOk());
  EXPECT_GT(fx.PixelsOf(1, 1, wxColour("#E6E6E6")), 3) << "the new text is shown";
}

TEST(GatewayReportList, ClearingRowsForgetsColoursAndData) {
  QUORVEL_REQUIRE_GUI();
  ReportFixture fx(kColumns);
  fx.AddRows(5, 3);
  int payload = 7;
  fx.list->SetItemPtrData(2, reinterpret_cast<wxUIntPtr>(&payload));
  EXPECT_EQ(fx.list->GetItemData(2), reinterpret_cast<wxUIntPtr>(&payload));
  SetReportCellColour(fx.list, 2, 1, *wxBLUE);
  EXPECT_EQ(fx.list->GetCellColour(2, 1), *wxBLUE);
  SetReportCellColour(fx.list, 2, 1, wxNullColour);
  EXPECT_FALSE(fx.list->GetCellColour(2, 1).IsOk());
  SetReportCellColour(fx.list, 2, 1, *wxBLUE);
  fx.list->ClearCellColours();
  EXPECT_EQ(fx.list->GetItemCount(), 5) << "rows stay";
  EXPECT_FALSE(fx.list->GetCellColour(2, 1).IsOk());
  SetReportCellColour(fx.list, 3, 0, *wxRED);
  ClearReportRows(fx.list);
  EXPECT_EQ(fx.list->GetItemCount(), 0);
  fx.AddRows(5, 3);
  EXPECT_FALSE(fx.list->GetCellColour(3, 0).IsOk());
  SetReportCellColour(nullptr, 0, 0, *wxRED);  // nothing
  ClearReportRows(nullptr);

  // Any other list: no colours, but its rows go.
  auto* plain = new wxListCtrl(fx.frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
  plain->InsertColumn(0, "a");
  plain->InsertItem(0, "x");
  SetReportCellColour(plain, 0, 0, *wxRED);
  ClearReportRows(plain);
  EXPECT_EQ(plain->GetItemCount(), 0);
}

TEST(GatewayReportList, HeaderFollowsTheColumns) {
  QUORVEL_REQUIRE_GUI();
  ReportFixture fx(kColumns);
  RunGuiFor(50);
  const auto& cells = fx.report->header_cells();
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0]->GetLabel(), wxString::FromUTF8("合约"));
  EXPECT_EQ(fx.report->header_panel()->GetSize().y, 28);
  EXPECT_EQ(cells[0]->GetSize().x, 90);
  EXPECT_EQ(cells[2]->GetRect().GetRight(), fx.report->header_panel()->GetClientSize().x - 1)
      << "last stretches";
  fx.list->SetColumnWidth(0, 150);
  fx.report->SyncHeaderWidths();
  EXPECT_EQ(cells[0]->GetSize().x, 150);
  EXPECT_EQ(cells[1]->GetPosition().x, 150);
  fx.frame->SetSize(wxSize(500, 400));
  RunGuiFor(50);
  EXPECT_EQ(cells[1]->GetSize().x, 90);
  EXPECT_EQ(cells[2]->GetRect().GetRight(), fx.report->header_panel()->GetClientSize().x - 1);
}

TEST(GatewayReportList, ColumnsGivenLaterBuildTheHeaderThen) {
  QUORVEL_REQUIRE_GUI();
  ReportFixture fx({});
  EXPECT_TRUE(fx.report->header_cells().empty());
  EXPECT_EQ(fx.list->GetColumnCount(), 0);
  fx.report->SetColumns({});
  EXPECT_EQ(fx.list->GetColumnCount(), 0);
  fx.report->SetColumns(kColumns);
  EXPECT_EQ(fx.list->GetColumnCount(), 3);
  EXPECT_EQ(fx.report->header_cells().size(), 3u);
}

TEST(GatewayReportList, GridCellBySign) {
  QUORVEL_REQUIRE_GUI();
  testing::TestFrame frame;
  auto* grid = new wxGrid(frame.get(), wxID_ANY);
  grid->CreateGrid(2, 2);
  Theme::ApplyToGrid(grid);
  SetGridCellColourBySign(grid, 0, 0, 3.0, 1e-6);
  SetGridCellColourBySign(grid, 0, 1, -3.0, 1e-6);
  SetGridCellColourBySign(grid, 1, 0, 0.0, 1e-6);
  EXPECT_EQ(grid->GetCellTextColour(0, 0), Theme::StrongRedColour());
  EXPECT_EQ(grid->GetCellTextColour(0, 1), Theme::StrongGreenColour());
  EXPECT_EQ(grid->GetCellTextColour(1, 0), Theme::TextColour());
  SetGridCellColourBySign(nullptr, 0, 0, 1, 1e-6);
}

}  // namespace
}  // namespace quorvel::gateway

// The date picker: parsing, the month grid, stepping and the wrappers.

#include <filesystem>

#include "chrome_test_support.h"
#include "mainframe/chrome/date_picker_dialog.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// The manual clock's wall time: 2023-11-14 22:13:20 UTC, 2023-11-15 in Shanghai.
const CalendarDate kToday(2023, 11, 15);

// Each refused row breaks one rule: another separator, a day or month that does not exist,
// letters, no text, no zero padding, or a year below 1400, the lowest the picker shows. Blanks,
// tabs and line ends around a valid date are ignored.
TEST(DateText, ParsesTheTwoFormsOnly) {
  struct Row {
    const char* text;
    std::optional<CalendarDate> date;
  };
  const Row rows[] = {
      {"2024-03-05", CalendarDate(2024, 3, 5)},
      {" 2024-03-05 ", CalendarDate(2024, 3, 5)},
      {"\t20240305\r\n", CalendarDate(2024, 3, 5)},
      {"2024/03/05", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"abcd-ef-gh", std::nullopt},
      {"", std::nullopt},
      {"2024-3-5", std::nullopt},
      {"1399-12-31", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Comparing the optionals catches both mistakes, a bad text accepted and a good one refused.
    EXPECT_EQ(ParseDateText(row.text), row.date);
  }
  EXPECT_EQ(FormatIsoDate(CalendarDate(2024, 3, 5)), "2024-03-05");
}

class DatePickerTest : public ChromeTest {
 protected:
  // Opens the picker on `text`; `act` runs from its modal loop.
  std::optional<std::string> Pick(const std::string& text,
                                  const std::function<void(CDatePickerDialog&)>& act) {
    // The handler is still installed after the pick ends, so `done` makes `act` a one-time step.
    // It is set before `act` runs, so an idle call made from inside `act` does not start it again.
    // The lambda is mutable because it owns that flag.
    host_.SetIdleHandler([&, done = false]() mutable {
      if (done) return;
      for (HWND hwnd : host_.VisibleWindows()) {
        // The cast picks out the date picker, so other windows on the host are left alone.
        if (auto* d = dynamic_cast<CDatePickerDialog*>(CWindowWnd::FromHandle(hwnd))) {
          done = true;
          act(*d);
        }
      }
    });
    return PickDate(nullptr, "选择开始日期", text);
  }
  // Cells count row by row, seven to a row: day_2_3 is k = 2 * 7 + 3 = 17.
  static std::string Cell(CDatePickerDialog& d, int k) { return d.dayCells[k]->GetText(); }
  static std::string Title(CDatePickerDialog& d) {
    return d.GetPaintManager().FindControl("calendar_title")->GetText();
  }
};

// Text that does not parse opens the picker on today, just as an empty field does. The result
// comes back in the dashed form whatever form went in.
TEST_F(DatePickerTest, OpensOnTheFieldsDateOrToday) {
  struct Row {
    const char* text;
    int year;
    int month;
    const char* result;
  };
  const Row rows[] = {
      {"2024-03-05", 2024, 3, "2024-03-05"}, {" 2024-03-05 ", 2024, 3, "2024-03-05"},
      {"20240305", 2024, 3, "2024-03-05"},   {"2024/03/05", 2023, 11, "2023-11-15"},
      {"", 2023, 11, "2023-11-15"},
  };
  // The rows that fall back to today rest on this date. 22:13 UTC plus eight hours is already the
  // next day, so a UTC today would give the 14th.
  ASSERT_EQ(LocalToday(), kToday);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    int year = 0;
    int month = 0;
    auto picked = Pick(row.text, [&](CDatePickerDialog& d) {
      year = d.viewYear;
      month = d.viewMonth;
      // Enter confirms without a click on any day, so the result shows which date was selected at
      // opening.
      host_.KeyDown(d.GetHWND(), VK_RETURN);
    });
    EXPECT_EQ(year, row.year);
    EXPECT_EQ(month, row.month);
    EXPECT_EQ(picked, std::optional<std::string>(row.result));
  }
}

TEST_F(DatePickerTest, GridStartsOnTheWeekdayOfTheFirst) {
  struct Row {
    const char* name;
    const char* text;
    int first_filled;  // index of the cell showing 1
    int last_day;
  };
  const Row rows[] = {
      {"September 2024 starts on Sunday", "2024-09-10", 0, 30},
      {"February 2025 starts on Saturday", "2025-02-10", 6, 28},
      {"February 2024 has 29 days", "2024-02-10", 4, 29},
      {"March 2024 (Friday, 31 days) needs row six", "2024-03-10", 5, 31},
  };
  // The last day sits at first_filled + last_day - 1. For March 2024 that is 5 + 31 - 1 = 35, the
  // first cell of row six, and cell 36 must be blank again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pick(row.text, [&](CDatePickerDialog& d) {
      ASSERT_EQ(d.dayCells.size(), 42u);
      for (int k = 0; k < row.first_filled; ++k) {
        EXPECT_EQ(Cell(d, k), "");
        EXPECT_FALSE(d.dayCells[k]->IsEnabled());
      }
      EXPECT_EQ(Cell(d, row.first_filled), "1");
      EXPECT_EQ(Cell(d, row.first_filled + row.last_day - 1), std::to_string(row.last_day));
      EXPECT_EQ(Cell(d, row.first_filled + row.last_day), "");
      // The modal loop has to be ended from inside, or Pick would not return.
      host_.KeyDown(d.GetHWND(), VK_ESCAPE);
    });
  }
}

// The first part steps over a year's end: December 2024 plus a month is January 2025, and a year
// back is January 2024. The second part checks that stepping stops at December 9999 and at January
// 1400.
TEST_F(DatePickerTest, StepsClicksAndTheEndsOfTheRange) {
  auto picked = Pick("2024-12-05", [&](CDatePickerDialog& d) {
    ClickControl(d.GetPaintManager(), "btn.next_month");
    EXPECT_EQ(Title(d), "2025年1月");
    ClickControl(d.GetPaintManager(), "btn.prev_year");
    EXPECT_EQ(Title(d), "2024年1月");
    ClickControl(d.GetPaintManager(), "day_2_3");  // January 2024 starts on Monday: the 17th
    EXPECT_EQ(d.GetPaintManager().FindControl("selected_date_label")->GetText(), "已选：2024-01-17");
    ASSERT_TRUE(RenderToPng(d.GetHWND(), PngPath("date_picker")).ok());
    ClickControl(d.GetPaintManager(), "btn.ok");
  });
  EXPECT_EQ(picked, std::optional<std::string>("2024-01-17"));

  Pick("9999-12-05", [&](CDatePickerDialog& d) {
    d.ShiftMonth(1);
    d.ShiftYear(1);
    EXPECT_EQ(Title(d), "9999年12月");
    // The view is set directly to reach the lower end without thousands of steps, so the check
    // below reads the fields and not the title.
    d.viewYear = 1400;
    d.viewMonth = 1;
    d.ShiftMonth(-1);
    d.ShiftYear(-1);
    EXPECT_EQ(d.viewYear, 1400);
    EXPECT_EQ(d.viewMonth, 1);
    ClickControl(d.GetPaintManager(), "btn.today");
    EXPECT_EQ(Title(d), "2023年11月");
    ClickControl(d.GetPaintManager(), "btn.cancel");
  });
}

// Cancelling must leave the caller's text as it was.
TEST_F(DatePickerTest, FillsTheFieldOnlyWhenConfirmed) {
  CDatePickerDialog owner_dialog("owner");
  ASSERT_NE(owner_dialog.Create(nullptr, "owner", WS_POPUP, 0), nullptr);
  CControlUI* field = owner_dialog.GetPaintManager().FindControl("selected_date_label");
  field->SetText("2024-03-05");
  host_.SetIdleHandler([&] {
    for (HWND hwnd : host_.VisibleWindows()) {
      auto* d = dynamic_cast<CDatePickerDialog*>(CWindowWnd::FromHandle(hwnd));
      // The owner is a date picker too, so it has to be skipped by address, or the handler would
      // press cancel on the window that holds the field.
      if (d != nullptr && d != &owner_dialog) ClickControl(d->GetPaintManager(), "btn.cancel");
    }
  });
  PickDateIntoControl(owner_dialog.GetHWND(), owner_dialog.GetPaintManager(), "selected_date_label",
                      "选择结束日期");
  EXPECT_EQ(field->GetText(), "2024-03-05");
  // A name that matches no control must be harmless. If a picker did open here, the idle handler
  // would cancel it.
  PickDateIntoControl(owner_dialog.GetHWND(), owner_dialog.GetPaintManager(), "no.such.field",
                      "选择结束日期");
  owner_dialog.DestroyWindow();
}

}  // namespace
}  // namespace quorvel::mainframe

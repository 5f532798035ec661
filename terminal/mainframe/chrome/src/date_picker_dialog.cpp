/*
 * Lets the user pick a day from a month grid and returns it as yyyy-mm-dd text. PickDate seeds the
 * selection and the viewed month before RunModal, because InitWindow fills the grid from those
 * fields. The view (viewYear, viewMonth) moves apart from selectedDate: paging changes the view
 * alone, clicking a day sets the selection, and btn.today sets both. These changes end in
 * RefreshCalendar, which rewrites the whole grid.
 */
#include "mainframe/chrome/date_picker_dialog.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <cstdlib>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "zov/time_text.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// Six weeks are needed: a 31-day month that starts on Saturday fills 6 + 31 = 37 cells, more than
// five rows hold.
constexpr int kRows = 6;
constexpr int kColumns = 7;
constexpr int kFirstYear = 1400;  // the date library's range
constexpr int kLastYear = 9999;

}  // namespace

std::optional<CalendarDate> ParseDateText(std::string_view text) {
  const std::string trimmed(zov::Trim(text, zov::kBlanksAndLineEnds));
  try {
    // Accepts 2024-03-05 or 20240305, with blanks around it; the length and dash checks turn away
    // other shapes before the library parses them. Empty text gives nothing.
    if (trimmed.size() == 10 && trimmed[4] == '-' && trimmed[7] == '-') {
      return boost::gregorian::from_simple_string(trimmed);
    }
    if (trimmed.size() == 8) return boost::gregorian::from_undelimited_string(trimmed);
  } catch (const std::exception&) {
    // A month or day out of range, a day the month lacks, a part that is no number.
  }
  return std::nullopt;
}

std::string FormatIsoDate(const CalendarDate& date) {
  return boost::gregorian::to_iso_extended_string(date);
}

CalendarDate LocalToday() {
  std::tm local{};
  zov::ExchangeCalendar(CurrentHost().Clock().WallMs() / 1000, local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  return CalendarDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

CDatePickerDialog::CDatePickerDialog(std::string title_text)
    : title(std::move(title_text)), selectedDate(LocalToday()) {}

void CDatePickerDialog::InitWindow() {
  SetControlText("picker_title", title);
  // The cells must exist before RefreshCalendar fills them, and that runs after ApplyDialogColors
  // so that the cells' own colours are set last.
  RebuildCalendarDays();
  ApplyDialogColors("picker_title");
  RefreshCalendar();
}

void CDatePickerDialog::RebuildCalendarDays() {
  auto* days = dynamic_cast<CContainerUI*>(paint_manager_.FindControl("calendar_days"));
  if (days == nullptr) return;
  days->RemoveAll();
  // dayCells holds plain pointers to controls added to the container, so the list is emptied
  // together with it.
  dayCells.clear();
  dayCells.reserve(kRows * kColumns);
  for (int row = 0; row < kRows; ++row) {
    auto* line = new CHorizontalLayoutUI();
    line->SetFixedHeight(30);
    for (int column = 0; column < kColumns; ++column) {
      auto* cell = new CButtonUI();
      cell->SetFixedWidth(44);
      cell->SetFixedHeight(30);
      cell->SetAttribute("borderround", "3,3");
      cell->SetAttribute("bordersize", "1");
      cell->SetAttribute("font", "1");
      // OnClick recognises a day by the day_ prefix; the date itself comes from the cell's text,
      // not from the row and column.
      cell->SetName(fmt::format("day_{}_{}", row, column));
      line->Add(cell);
      dayCells.push_back(cell);
    }
    days->Add(line);
  }
}

void CDatePickerDialog::RefreshCalendar() {
  SetControlText("calendar_title", quorvel::app::TrFormat("{}年{}月", viewYear, viewMonth));
  SetControlText("selected_date_label", quorvel::app::TrFormat("已选：{}", FormatIsoDate(selectedDate)));
  const CalendarDate first(viewYear, viewMonth, 1);
  const int weekday = first.day_of_week().as_number();  // Sunday 0
  const int days = first.end_of_month().day();
  const CalendarDate today = LocalToday();
  for (size_t k = 0; k < dayCells.size(); ++k) {
    // Cells run row by row from Sunday. When the 1st is a Wednesday (3), cell 0 gives -2 and cell
    // 3 gives 1; numbers outside 1 to days become blank, disabled cells.
    const int day = static_cast<int>(k) + 1 - weekday;
    CButtonUI* cell = dayCells[k];
    if (day >= 1 && day <= days) {
      const CalendarDate date(viewYear, viewMonth, day);
      cell->SetText(std::to_string(day));
      StyleCalendarDayCell(cell, true, date == today, hasSelection && date == selectedDate);
    } else {
      cell->SetText("");
      StyleCalendarDayCell(cell, false, false, false);
    }
  }
}

void CDatePickerDialog::StyleCalendarDayCell(CButtonUI* cell, bool enabled, bool is_today, bool is_selected) {
  const auto& p = quorvel::app::CurrentThemePalette();
  const bool light = IsLightTheme();
  const uint32_t accent = DialogAccent();
  uint32_t background = light ? 0xFFFFFFFF : p.toolbarBackground;
  uint32_t text = light ? p.text : 0xFFDDDDDD;
  uint32_t border = light ? p.dialogBorder : 0xFF495364;
  cell->SetEnabled(enabled);
  // The order sets the priority: disabled, then selected, then today, so today's cell looks
  // selected once it is chosen. A disabled cell's border takes its background colour and so
  // disappears.
  if (!enabled) {
    background = light ? p.panelBackground : p.dialogBackground;
    text = light ? 0xFFC5CAD3 : 0xFF666666;
    border = background;
  } else if (is_selected) {
    background = light ? p.selectedBackground : 0xFF354560;
    text = light ? p.accent : 0xFFFFFFFF;
    border = accent;
  } else if (is_today) {
    text = light ? accent : 0xFFB8D4FF;
    border = accent;
  }
  cell->SetBkColor(background);
  cell->SetTextColor(text);
  cell->SetAttribute("disabledtextcolor", ArgbText(text));
  cell->SetBorderColor(border);
}

void CDatePickerDialog::ShiftMonth(int delta) {
  const CalendarDate first(viewYear, viewMonth, 1);
  // Months are counted from year 0 to test the range before the new date is built, since the
  // library throws outside it. January 2024 with -1 gives 24287, and 24287 / 12 = 2023.
  const int months = viewYear * 12 + (viewMonth - 1) + delta;
  if (months / 12 < kFirstYear || months / 12 > kLastYear) return;
  const CalendarDate shifted = first + boost::gregorian::months(delta);
  viewYear = shifted.year();
  viewMonth = shifted.month();
  RefreshCalendar();
}

void CDatePickerDialog::ShiftYear(int delta) {
  if (viewYear + delta < kFirstYear || viewYear + delta > kLastYear) return;
  viewYear += delta;
  RefreshCalendar();
}

void CDatePickerDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (CloseByButton(name)) return;
  if (name == "btn.today") {
    selectedDate = LocalToday();
    hasSelection = true;
    viewYear = selectedDate.year();
    viewMonth = selectedDate.month();
    RefreshCalendar();
  } else if (name == "btn.prev_month" || name == "btn.next_month") {
    ShiftMonth(name == "btn.prev_month" ? -1 : 1);
  } else if (name == "btn.prev_year" || name == "btn.next_year") {
    ShiftYear(name == "btn.prev_year" ? -1 : 1);
  } else if (name.rfind("day_", 0) == 0 && msg.pSender->IsEnabled()) {
    // A blank cell reads as 0 and is ignored. A positive number was written by RefreshCalendar for
    // the viewed month, so the date below exists.
    const int day = std::atoi(msg.pSender->GetText().c_str());
    if (day > 0) {
      selectedDate = CalendarDate(viewYear, viewMonth, day);
      hasSelection = true;
      RefreshCalendar();
    }
  }
}

bool CDatePickerDialog::OnDialogKey(UINT virtual_key) {
  Close(virtual_key == VK_RETURN ? kDialogConfirmed : kDialogCancelled);
  return true;
}

std::optional<std::string> PickDate(HWND owner, const std::string& title, const std::string& current_text) {
  CDatePickerDialog dialog(title);
  // Text that is no date starts the picker at today.
  dialog.selectedDate = ParseDateText(current_text).value_or(LocalToday());
  dialog.viewYear = dialog.selectedDate.year();
  dialog.viewMonth = dialog.selectedDate.month();
  dialog.hasSelection = true;
  if (dialog.RunModal(owner, title) != kDialogConfirmed) return std::nullopt;
  return FormatIsoDate(dialog.selectedDate);
}

void PickDateIntoControl(HWND owner, CPaintManagerUI& manager, const char* control_name,
                         const std::string& title) {
  CControlUI* field = manager.FindControl(control_name);
  if (field == nullptr) return;
  // Cancelling leaves the field as it was; a confirmed date is written with dashes even if the
  // field held the eight-digit form.
  if (auto date = PickDate(owner, title, field->GetText())) field->SetText(*date);
}

}  // namespace quorvel::mainframe

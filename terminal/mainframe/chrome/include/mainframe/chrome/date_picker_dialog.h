#pragma once
// The date picker: a small modal month calendar (6 x 7 day buttons, Sunday
// first) that fills a date field with YYYY-MM-DD. Days are Gregorian days
// without time; "today" is the local date of the host's clock.

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/chrome/small_modal_dialog.h"

namespace zov::uikit {
class CButtonUI;
}

namespace quorvel::mainframe {

using CalendarDate = boost::gregorian::date;

// "YYYY-MM-DD" or "YYYYMMDD", blanks around allowed; nothing for any other
// form or a day the calendar lacks.
std::optional<CalendarDate> ParseDateText(std::string_view text);
std::string FormatIsoDate(const CalendarDate& date);
// The local date of the current host's clock.
CalendarDate LocalToday();

class CDatePickerDialog final : public CSmallModalDialog {
 public:
  explicit CDatePickerDialog(std::string title);

  const char* GetWindowClassName() const override { return "SelDatePickerDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  std::string title;
  int viewYear = 2000;
  int viewMonth = 1;
  CalendarDate selectedDate;
  bool hasSelection = true;
  std::vector<zov::uikit::CButtonUI*> dayCells;  // the layout tree owns them

  // The shown month moved by `delta` months; a step past 1400..9999 is ignored.
  void ShiftMonth(int delta);
  void ShiftYear(int delta);

 protected:
  std::string GetSkinFile() override { return "date_picker_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  void RebuildCalendarDays();
  void RefreshCalendar();
  void StyleCalendarDayCell(zov::uikit::CButtonUI* cell, bool enabled, bool is_today, bool is_selected);
};

// Opens the picker on the date of `current_text` (today when it is none);
// the chosen date as YYYY-MM-DD when confirmed.
std::optional<std::string> PickDate(zov::uikit::HWND owner, const std::string& title,
                                    const std::string& current_text);
// The same for a control's text, written back when a date was chosen.
void PickDateIntoControl(zov::uikit::HWND owner, zov::uikit::CPaintManagerUI& manager,
                         const char* control_name, const std::string& title);

}  // namespace quorvel::mainframe

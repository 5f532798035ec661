#pragma once
// The strategy log console (layout class "LogWindow"): parses appended text
// into coloured lines, keeps at most 50,000, wraps them to the pane, paints
// only the rows in view in a fixed-pitch font, selects with the mouse and
// copies the selection. Lives inside a scrolling container whose bars it drives.

#include <string>
#include <vector>

#include "pages/logs/log_line_parser.h"
#include "pages/logs/strategy_log_view.h"
#include "zov/canvas/font_spec.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/layout_check.h"

namespace zov::uikit {
class CContainerUI;
}

namespace quorvel::pages {

inline constexpr size_t kMaxLogLines = 50'000;
inline constexpr int kLogLineHeight = 20;
inline constexpr int kLogTimeColumnX = 4;
inline constexpr int kLogTagColumnX = 164;
inline constexpr int kLogMessageColumnX = 216;
// Room between the time, level and message columns when their measured text
// pushes them past the columns above.
inline constexpr int kLogColumnGap = 4;
inline constexpr int kLogNoWrapMinWidth = 1200;
inline constexpr int kLogWheelStep = 60;

class CConPTYLogView final : public zov::uikit::CControlUI,
                             public IStrategyLogView,
                             public zov::uikit::IHeldLinesUI {
 public:
  CConPTYLogView();
  ~CConPTYLogView() override;

  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void DoEvent(zov::uikit::TEventUI& event) override;
  void DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) override;

  // ---- IStrategyLogView
  void SetLines(const std::vector<std::shared_ptr<stStrategyLog>>& entries) override;
  void Clear() override;
  void FlushPendingText() override;
  void AppendLine(std::string_view text) override;
  zov::uikit::CScrollBarUI* GetVerticalScrollBar() override;
  zov::uikit::CScrollBarUI* GetHorizontalScrollBar() override;
  int GetLineCount() const override;
  void SetShowTimeLevel(bool on) override;
  bool GetShowTimeLevel() const override { return show_time_level_; }
  void SetSystemOnly(bool on) override;
  bool GetSystemOnly() const override { return system_only_; }

  // ---- IHeldLinesUI: the lines the filter lets through, drawn or not
  // (text appended and not yet flushed is one).
  int HeldLineCount() const override;

  void SetWrap(bool on);
  bool GetWrap() const { return wrap_; }
  // The container around the control scrolled.
  void OnScroll();

  // ---- read by tests and the toolbar
  const std::vector<LogLine>& lines() const { return lines_; }
  int VisibleRowCount() const;
  // The text of visible row `index` as shown (prefix, then segments).
  std::string RowText(int index) const;
  // The selection as copied ("\r\n" between rows); empty without one.
  std::string SelectedText() const;
  int vertical_offset() const { return vertical_offset_; }
  int horizontal_offset() const { return horizontal_offset_; }
  int ContentHeight() const;
  // Pixel offset from the control's left edge where visible row `index`'s
  // message starts.
  int MessageX(int index) const;
  // Where the level and message columns start: the fixed columns unless the
  // widest time or level text (as measured) needs more room.
  int TagColumnX() const { return tag_x_; }
  int MessageColumnX() const { return message_x_; }

 private:
  struct Row {
    int line = 0;
    bool first = true;
    std::vector<LogSegment> segments;
  };
  struct Cell {
    int row = -1;
    int column = 0;
  };

  void TrimToLimit();
  void RebuildVisible();
  void RebuildRows(int width);
  void WrapLine(int line_index, int width);
  void Layout(bool rewrap);
  void ScrollToEnd();
  void ClearSelection();
  zov::uikit::CContainerUI* ParentContainer() const;
  int PrefixWidth() const;
  // Visible row `index` → (line, row or null) after the filter.
  bool ResolveRow(int index, int& line, const Row*& row) const;
  bool RowShowsPrefix(int line, const Row* row) const;
  int RowMessageX(const Row* row) const;
  Cell HitTest(int x, int y) const;
  int ColumnToX(int row_index, int column) const;
  void CopySelection() const;
  uint32_t DefaultForeground() const;
  float MeasureRun(const zov::canvas::FontSpec& font, std::string_view text);
  void MeasureColumns(size_t first_new_line);

  std::vector<LogLine> lines_;
  std::vector<Row> rows_;
  std::vector<int> visible_;
  int wrap_width_ = 0;
  std::string pending_;
  int vertical_offset_ = 0;
  int horizontal_offset_ = 0;
  bool wrap_ = true;
  bool show_time_level_ = true;
  bool system_only_ = false;
  Cell anchor_;
  Cell caret_;
  bool selecting_ = false;
  struct PitchCell {
    const void* measurer = nullptr;  // the measurer the advance came from
    float advance = 0;
  };
  PitchCell normal_cell_;
  PitchCell bold_cell_;
  zov::canvas::FontSpec font_;
  zov::canvas::FontSpec bold_font_;
  const void* columns_measurer_ = nullptr;
  float widest_time_ = 0;
  float widest_tag_ = 0;
  int tag_x_ = kLogTagColumnX;
  int message_x_ = kLogMessageColumnX;
};

}  // namespace quorvel::pages

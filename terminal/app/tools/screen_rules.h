#pragma once
// The checks of what a person sees on a laid-out screen, beyond the control
// tree's own layout check: the text the screen actually drew (each run's ink,
// clip, colour and what it landed on) read against the controls it lies in.
// A finding names its rule, the control and what is wrong; the suite keeps a
// list of today's known findings by rule, screen and control.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zov/canvas/text_observer.h"
#include "zov/uikit/layout_check.h"
#include "zov/uikit/ui_types.h"

namespace quorvel::app::tools {

// Rule names, as the findings and the list of known findings spell them.
inline constexpr const char* kRuleOverlap = "overlap";
inline constexpr const char* kRuleOutsideParent = "outside-parent";
inline constexpr const char* kRuleClippedText = "clipped-text";
inline constexpr const char* kRuleCannotShow = "cannot-show";
inline constexpr const char* kRuleTextTouching = "text-touching";
inline constexpr const char* kRuleCutText = "cut-text";
inline constexpr const char* kRuleOverOtherPanel = "over-other-panel";
inline constexpr const char* kRuleUntranslated = "untranslated";
inline constexpr const char* kRuleElided = "elided";
inline constexpr const char* kRuleLowContrast = "low-contrast";
inline constexpr const char* kRuleHeldNotDrawn = "held-not-drawn";
inline constexpr const char* kRuleNoHeaders = "no-headers";
inline constexpr const char* kRuleTextOverText = "text-over-text";
inline constexpr const char* kRuleTextOverBars = "text-over-bars";
inline constexpr const char* kRuleNarrowWrap = "narrow-wrap";
inline constexpr const char* kRuleFewBars = "few-bars";
inline constexpr const char* kRuleFailedLoad = "failed-load";
inline constexpr const char* kRuleDrawnTwice = "drawn-twice";

struct ScreenFinding {
  std::string rule;
  std::string control;  // the control's path
  std::string what;     // for people
};

struct SeenOptions {
  bool english = false;
  // Texts that are data (names of stocks, contracts, strategies...): CJK in
  // them is not an untranslated label.
  std::set<std::string> data_names;
  // The code editors (by the start of their names) and the lines one must
  // show at the editor's line height.
  std::string editor_prefix = "pyeditor.";
  int editor_min_lines = 15;
  int editor_line_height = 18;
  // A list's row height when it has no rows to measure.
  int list_row_height = 20;
  // A line of a text box or log, for the room it needs to show one.
  int text_line_height = 18;
  // Charts (by control name, or path for unnamed ones) that show a symbol, and the bars (candles,
  // wicks, volume) one must draw: fewer is one forming candle or an empty grid.
  std::map<std::string, std::string> charts_with_symbol;
  int min_chart_bars = 10;
  // The screen's loads failed (the services are away): it must say so in
  // view, with a sentence that starts with one of `failure_sentences`, and
  // show no zero as a figure.
  bool load_failed = false;
  std::vector<std::string> failure_sentences = {"数据加载失败", "Data load failed"};
  // What a load that could not reach its server says: with the loads through, a stale failure.
  std::vector<std::string> unreachable_sentences = {"无法连接服务器", "Cannot connect to server"};
  // Controls (by a part of their path) whose figures are not the failed
  // loads': the quote feed's panels, tick lists, charts and the status bar's
  // indices, the strategy lists read at login.
  std::vector<std::string> load_exempt = {"marketinfomation.", "list_tick_prices.", "klinechartsview.",
                                          "main.statusbar/", ".strategy/"};
};

// A line or box drawn.
struct DrawnMark {
  zov::canvas::MarkRun mark;
};

// Every run (and line and box) drawn while it lives (on this thread).
class TextRunRecorder final : public zov::canvas::TextRunObserver {
 public:
  TextRunRecorder();
  ~TextRunRecorder() override;
  TextRunRecorder(const TextRunRecorder&) = delete;
  TextRunRecorder& operator=(const TextRunRecorder&) = delete;
  void OnTextRun(const zov::canvas::TextRun& run) override { runs_.push_back(run); }
  void OnMark(const zov::canvas::MarkRun& mark) override { marks_.push_back({mark}); }
  const std::vector<zov::canvas::TextRun>& runs() const { return runs_; }
  const std::vector<DrawnMark>& marks() const { return marks_; }

 private:
  zov::canvas::TextRunObserver* previous_;
  std::vector<zov::canvas::TextRun> runs_;
  std::vector<DrawnMark> marks_;
};

// The layout check's problems and the seen checks of `runs` and `marks`
// (drawn in a window of `window` size) against `controls`.
std::vector<ScreenFinding> CheckWhatIsSeen(const std::vector<zov::uikit::ControlRecord>& controls,
                                           const std::vector<zov::canvas::TextRun>& runs,
                                           const zov::uikit::RECT& window, const SeenOptions& options,
                                           const std::vector<DrawnMark>& marks = {});

// The first finding of each rule and control (a list's hundred cut cells,
// a toolbar drawn over five buttons, are one fault each).
std::vector<ScreenFinding> OnePerControl(std::vector<ScreenFinding> findings);

// One line a finding: "rule<TAB>control<TAB>what".
std::string FormatFindings(const std::vector<ScreenFinding>& findings);

// Whether the text has a CJK character (ideographs, kana, CJK punctuation
// and full-width forms).
bool HasCjk(std::string_view utf8);

}  // namespace quorvel::app::tools

/*
 * Lets the user preview indicator formulas and edit the overlays, sub-indicators, line type and
 * formula parameters of the host's active K-line chart. InitWindow copies the chart's state into
 * named controls, OnClick routes clicks by control name to the preview and editing helpers, and
 * Apply reads the controls back into the chart before asking host_ to sync. Ticking boxes or
 * editing cells leaves the chart alone until Apply runs. Static tables tie control names to chart
 * bits and parameter fields, so loading and saving walk the same rows. With no active chart,
 * InitWindow stops after wiring the double-click handlers and Apply returns true without doing
 * anything.
 */
#include "chart/indicator_manager_dialog.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "chart/kline_charts.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/combo_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_events.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::chart {

using zov::uikit::CControlUI;
using zov::uikit::COptionUI;

namespace {

// Pairs a tick box with a bit in the chart's m_mainOverlays.
struct NamedBit {
  // Doubles as the suffix of the control name: "SAR" is looked up as "indmgr.main.SAR", so a
  // rename here must be matched in the layout.
  const char* name;
  uint32_t bit;
};
constexpr NamedBit kMainBoxes[] = {{"EMA", kOverlayEma},      {"MA", kOverlayMa},
                                   {"MA2", kOverlayMa2},      {"LK", kOverlayLk},
                                   {"SAR", kOverlaySar},      {"GMMA", kOverlayGmma},
                                   {"BOLL", kOverlayBoll},    {"Turtle", kOverlayTurtle},
                                   {"WAVE", kOverlayWave},    {"TRENDCH", kOverlayTrendChannel},
                                   {"OSCBOX", kOverlayOscBox}};
// Like NamedBit, but for m_subIndicators and controls under "indmgr.sub.", with the long title
// that the property pane shows.
struct SubBox {
  const char* name;
  uint32_t code;
  const char* fullName;
};
// Order matters here: Apply walks this table and keeps the first five ticked entries, so earlier
// rows win when more are ticked.
constexpr SubBox kSubBoxes[] = {{"VOL", kSubVol, "成交量"},          {"MACD", kSubMacd, "平滑异同移动平均线"},
                                {"RSI", kSubRsi, "相对强弱指标"},    {"KDJ", kSubKdj, "随机指标"},
                                {"OBV", kSubObv, "能量潮"},          {"HMM", kSubHmm, "隐马尔可夫行情状态"},
                                {"ATR", kSubAtr, "真实波幅"},        {"ADX", kSubAdx, "平均趋向指标"},
                                {"CCI", kSubCci, "顺势指标"},        {"TCNT", kSubTcnt, "成交笔数"},
                                {"Delta", kSubDelta, "订单流Delta"}, {"SKDJ", kSubSkdj, "慢速随机指标"},
                                {"WR", kSubWr, "威廉指标"}};

// One editable parameter. The member pointer lets FillParamGrid read and
// ReadFormulaParamsFromDialog write the same field without a switch per parameter.
struct GridRow {
  const char* name;
  int32_t IndicatorFormulaParams::*field;
  // Mind the order, upper bound first: {200, 1, 12} accepts 1 to 200 and uses 12 when the cell is
  // blank.
  int maximum, minimum, fallback;
};
// Index r corresponds to the controls "indmgr.p{r+1}.*". The loops over this table use a literal
// 6, so adding a row means changing them, the row search in Apply and the layout together.
constexpr GridRow kGrid[6] = {{"SHORT_LEN", &IndicatorFormulaParams::shortLen, 200, 1, 12},
                              {"LONG_LEN", &IndicatorFormulaParams::longLen, 500, 1, 26},
                              {"MID_LEN", &IndicatorFormulaParams::midLen, 100, 1, 9},
                              {"RSI_N", &IndicatorFormulaParams::rsiN, 100, 1, 14},
                              {"KDJ_N", &IndicatorFormulaParams::kdjN, 100, 1, 9},
                              {"KDJ_M1", &IndicatorFormulaParams::kdjM1, 30, 1, 3}};

// Appended to the descriptions taken from kPreviews; the generic text for other indicators carries
// its own wording instead.
constexpr const char* kNote = "\r\n\r\n本窗口展示为内置实现摘要，实际绘图以当前 K 线引擎计算为准。";

// Fixed texts for one preview page, matched by name in ShowIndicatorPreview.
struct Preview {
  const char* name;
  const char* code;
  const char* desc;
  const char* coord;
};
// These strings are display text and are not evaluated. Numbers inside them, such as SHORT_LEN :=
// 12, stay the same whatever the parameter grid holds. An indicator without an entry here gets a
// generated placeholder page.
const Preview kPreviews[] = {
    {"MACD",
     "// MACD — 系统内置（只读预览）\r\nSHORT_LEN := 12;\r\nLONG_LEN := 26;\r\nMID_LEN := 9;\r\nDIFF := "
     "EMA(CLOSE, "
     "SHORT_LEN) - EMA(CLOSE, LONG_LEN);\r\nDEA := EMA(DIFF, MID_LEN);\r\nMACD := (DIFF - DEA) * "
     "2;\r\nPLOT(DIFF, "
     "\"DIFF\", COLOR_CYAN);\r\nPLOT(DEA, \"DEA\", COLOR_ORANGE);\r\nSTICKLINE(MACD, \"MACD\", "
     "COLOR_MAGENTA);\r\n",
     "MACD（Moving Average Convergence "
     "Divergence）利用短期与长期指数均线的差值及其平滑，刻画趋势动能与多空力量对比。"
     "DIFF 与 DEA 的金叉/死叉常作为交易参考；柱状 MACD 反映两者距离的变化速度。",
     ""},
    {"RSI",
     "// RSI — 系统内置（只读预览）\r\nN := 14;\r\nLC := REF(CLOSE, 1);\r\nUP := MAX(CLOSE - LC, 0);\r\nDOWN "
     ":= "
     "MAX(LC - CLOSE, 0);\r\nRSI := SMA(UP, N, 1) / (SMA(UP, N, 1) + SMA(DOWN, N, 1)) * 100;\r\nPLOT(RSI, "
     "\"RSI\", "
     "COLOR_PURPLE);\r\nHLIMIT(80); LLIMIT(20);\r\n",
     "RSI（相对强弱指标）衡量一段时间内上涨与下跌力度之比，常用于判断超买/超卖。典型参数周期为 "
     "14，阈值常参考 20 与 80。",
     "80, 50, 20"},
    {"KDJ",
     "// KDJ — 系统内置（只读预览）\r\nN := 9;\r\nM1 := 3;\r\nM2 := 3;\r\nRSV := (CLOSE - LLV(LOW, N)) / "
     "MAX(HHV(HIGH, N) - LLV(LOW, N), 1e-6) * 100;\r\nK := SMA(RSV, M1, 1);\r\nD := SMA(K, M2, 1);\r\nJ := 3 "
     "* K - 2 * "
     "D;\r\nPLOT(K, \"K\", COLOR_WHITE);\r\nPLOT(D, \"D\", COLOR_ORANGE);\r\nPLOT(J, \"J\", "
     "COLOR_MAGENTA);\r\n",
     "KDJ（随机指标）通过 RSV 与 K、D、J 三线反映价格在区间内的相对位置，常用于判断超买超卖与短线拐点。参数 "
     "N/M1/M2 "
     "可在右侧参数表中调整。",
     "80, 50, 20"},
    {"VOL", "// VOL — 系统内置（只读预览）\r\nSTICKLINE(VOL >= 0, VOL, \"成交量\", COLOR_CYAN);\r\n",
     "成交量 VOL 反映市场参与度，常与价量配合观察。", ""},
};

// Maps the tail of an "indmgr.fn." button name to the text to insert. The match is exact and
// case-sensitive, and an unknown key gives nullptr, which OnClick takes as nothing to insert. The
// returned pointer refers to a string literal, so it stays valid.
const char* SnippetOf(std::string_view key) {
  static const std::pair<const char*, const char*> kSnippets[] = {{"EMA", "EMA(CLOSE, 12)"},
                                                                  {"MA", "MA(CLOSE, 5)"},
                                                                  {"REF", "REF(CLOSE, 1)"},
                                                                  {"MAX", "MAX(CLOSE, OPEN)"},
                                                                  {"MIN", "MIN(CLOSE, OPEN)"},
                                                                  {"CLOSE", "CLOSE"},
                                                                  {"OPEN", "OPEN"},
                                                                  {"HIGH", "HIGH"},
                                                                  {"LOW", "LOW"},
                                                                  {"VOL", "VOL"}};
  for (const auto& [k, snippet] : kSnippets) {
    if (key == k) return snippet;
  }
  return nullptr;
}

// A whole integer with optional blanks and sign; false for anything else.
bool ReadWholeInt(const std::string& text, int* out) {
  const std::string t(zov::Trim(text, zov::kBlanks));
  if (t.empty()) return false;
  // Receives how many characters stol consumed. For "12.5" it stops at 2 while the text has 4,
  // which is how trailing characters are detected.
  size_t used = 0;
  try {
    const long value = std::stol(t, &used);
    // long may be wider than int, so the range is checked before narrowing. *out is written only
    // after both tests pass, so a failed read leaves the caller's value as it was.
    if (used != t.size() || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int>(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Returns false if the window cannot be created, and also if it exists but has no root control,
// since everything else here works through named controls.
bool CIndicatorManagerDialog::CreateDialog() {
  if (Create(nullptr, "指标公式编译", zov::uikit::WS_POPUP, zov::uikit::WS_EX_WINDOWEDGE, 0, 0, 0, 0) ==
      nullptr) {
    return false;
  }
  CenterWindow();
  return GetPaintManager().GetRoot() != nullptr;
}

// Callers must check for null. They also cast the result to a concrete control class without a
// runtime check, so each name has to belong to a control of the expected type in the layout.
CControlUI* CIndicatorManagerDialog::Find(std::string_view name) {
  return GetPaintManager().FindControl(name);
}

// A name that is not found is skipped silently, so a layout may leave out a text field without
// breaking the rest of a page.
void CIndicatorManagerDialog::SetText(std::string_view name, std::string_view text) {
  if (auto* c = Find(name)) c->SetText(text);
}

void CIndicatorManagerDialog::Info(const std::string& caption, const std::string& text) {
  zov::uikit::UiMessageBox(GetHWND(), text, caption, zov::uikit::MB_ICONINFORMATION);
}

// Searches the sub-indicators only; any other name, including a main overlay such as "EMA", gets
// the generic title.
std::string CIndicatorManagerDialog::IndicatorFullName(std::string_view name) {
  for (const auto& box : kSubBoxes) {
    if (name == box.name) return box.fullName;
  }
  return "副图技术指标";
}

void CIndicatorManagerDialog::InitWindow() {
  quorvel::app::ApplyDialogThemeColors(GetPaintManager());
  // The handlers are attached before the chart is looked up, so double-clicking still opens a
  // preview when there is no active chart.
  for (const auto& box : kSubBoxes) {
    CControlUI* control = Find(std::string("indmgr.sub.") + box.name);
    if (control == nullptr) continue;
    const std::string name = box.name;
    // The name is captured by value because the handler runs long after this loop iteration has
    // ended. The chart is fetched again at each double-click, as the active one may have changed
    // since the dialog opened.
    control->OnEvent = [this, name](zov::uikit::TEventUI& event) {
      if (event.Type != zov::uikit::UIEVENT_DBLCLICK) return true;
      ShowIndicatorPreview(name);
      // Refilling the grid puts the chart's current parameters back, which discards edits not yet
      // applied.
      if (host_ != nullptr && host_->GetActiveKLineChart() != nullptr)
        FillParamGrid(*host_->GetActiveKLineChart());
      return false;
    };
  }
  CKLineCharts* chart = host_ != nullptr ? host_->GetActiveKLineChart() : nullptr;
  if (chart == nullptr) return;
  // The two line types are separate bits of m_kLineType: 2 for the normal option and 1 for the DK
  // option. Apply passes the same numbers to SetKLineType.
  if (auto* o = static_cast<COptionUI*>(Find("indmgr.ktype.normal")))
    o->Selected((chart->m_kLineType & 2) != 0, false);
  if (auto* o = static_cast<COptionUI*>(Find("indmgr.ktype.DK")))
    o->Selected((chart->m_kLineType & 1) != 0, false);
  for (const auto& box : kMainBoxes) {
    if (auto* o = static_cast<COptionUI*>(Find(std::string("indmgr.main.") + box.name)))
      o->Selected((chart->m_mainOverlays & box.bit) != 0, false);
  }
  for (const auto& box : kSubBoxes) {
    if (auto* o = static_cast<COptionUI*>(Find(std::string("indmgr.sub.") + box.name)))
      o->Selected((chart->m_subIndicators & box.code) != 0, false);
  }
  const uint32_t sub = chart->m_subIndicators;
  // The first match in this chain wins, not the order in which indicators were switched on. With
  // VOL and RSI both active the dialog opens on RSI; with none of the four it opens on MACD.
  ShowIndicatorPreview((sub & kSubMacd)  ? "MACD"
                       : (sub & kSubRsi) ? "RSI"
                       : (sub & kSubKdj) ? "KDJ"
                       : (sub & kSubVol) ? "VOL"
                                         : "MACD");
  FillParamGrid(*chart);
  ShowLibraryPane(true);
}

// Keeps the two tabs and their panes in opposite states, so one call sets all four controls
// whichever pane was showing before.
void CIndicatorManagerDialog::ShowLibraryPane(bool library) {
  if (auto* o = static_cast<COptionUI*>(Find("indmgr.lib.tab.ind"))) o->Selected(library, false);
  if (auto* o = static_cast<COptionUI*>(Find("indmgr.lib.tab.fun"))) o->Selected(!library, false);
  if (auto* c = Find("indmgr.pane.lib")) c->SetVisible(library);
  if (auto* c = Find("indmgr.pane.fun")) c->SetVisible(!library);
}

// Highlights the tab for an indicator. A name without its own tab borrows the "more" tab, which
// then carries that name as its caption.
void CIndicatorManagerDialog::SelectPreviewTab(const std::string& name) {
  // The caption is reset first because an earlier call may have left an indicator name on it.
  // After "OBV" and then "RSI", the tab reads 其它 again.
  quorvel::app::SetI18nText(Find("indmgr.tab.more"), "其它");
  bool matched = false;
  for (const auto& [tab, tab_name] :
       std::array<std::pair<const char*, const char*>, 4>{{{"indmgr.tab.macd", "MACD"},
                                                           {"indmgr.tab.rsi", "RSI"},
                                                           {"indmgr.tab.kdj", "KDJ"},
                                                           {"indmgr.tab.vol", "VOL"}}}) {
    const bool on = name == tab_name;
    matched = matched || on;
    if (auto* o = static_cast<COptionUI*>(Find(tab))) o->Selected(on, false);
  }
  auto* more = static_cast<COptionUI*>(Find("indmgr.tab.more"));
  if (more == nullptr) return;
  if (!matched) {
    more->Selected(true, false);
    // For "OBV" the tab becomes selected and is titled OBV. OnClick later reads this caption back
    // to decide which page to open. An empty name keeps the generic caption.
    if (!name.empty()) more->SetText(name);
  } else {
    more->Selected(false, false);
  }
}

// Fills the property, code and description fields for one indicator, in three tiers: the "OTHER"
// help page, a fixed page from kPreviews, or a generated placeholder. The parameter grid is not
// touched; callers that want it reloaded call FillParamGrid afterwards. The argument is taken by
// value so that an empty name can be replaced with MACD.
void CIndicatorManagerDialog::ShowIndicatorPreview(std::string name) {
  if (name.empty()) name = "MACD";
  if (auto* combo = static_cast<zov::uikit::CComboUI*>(Find("indmgr.prop.obj")))
    combo->SelectItem(1, false, true);
  // Handled apart from SelectPreviewTab, which would find no matching tab and put the literal word
  // OTHER on the "more" tab.
  if (name == "OTHER") {
    for (const char* tab : {"indmgr.tab.macd", "indmgr.tab.rsi", "indmgr.tab.kdj", "indmgr.tab.vol"}) {
      if (auto* o = static_cast<COptionUI*>(Find(tab))) o->Selected(false, false);
    }
    if (auto* o = static_cast<COptionUI*>(Find("indmgr.tab.more"))) o->Selected(true, false);
    quorvel::app::SetI18nText(Find("indmgr.tab.more"), "其它");
    // This dash marks the help page: the restore branch in OnClick reads the field back and turns
    // the dash into "OTHER" again. Change both places together.
    SetText("indmgr.prop.abbr", "—");
    quorvel::app::SetI18nText(Find("indmgr.prop.fullname"), "请选择副图指标");
    SetText("indmgr.prop.coord", "");
    SetText("indmgr.code",
            "// 其它副图指标\r\n请双击左侧「副图指标」区域中的标签（如 KDJ、VOL、OBV "
            "等），\r\n在此处打开对应指标的内置公式说明与参数表。\r\n");
    SetText("indmgr.formula.desc",
            "左侧副图指标支持勾选显示；双击标签可快速切换到该指标的公式与参数编辑区。\r\n");
    return;
  }
  SelectPreviewTab(name);
  SetText("indmgr.prop.abbr", name);
  SetText("indmgr.prop.fullname", IndicatorFullName(name));
  // Returning on a match keeps the placeholder texts below from overwriting the fixed page.
  for (const auto& p : kPreviews) {
    if (name != p.name) continue;
    SetText("indmgr.prop.coord", p.coord);
    SetText("indmgr.code", p.code);
    SetText("indmgr.formula.desc", std::string(p.desc) + kNote);
    return;
  }
  SetText("indmgr.prop.coord", "");
  SetText("indmgr.code", fmt::format("// {} — 系统内置（只读预览）\r\n（公式由当前 K "
                                     "线引擎内置实现；此处为占位说明，便于统一参数入口。）\r\n",
                                     name));
  SetText("indmgr.formula.desc",
          fmt::format("{}（{}）为副图内置指标。右侧参数表中 MACD/RSI/KDJ "
                      "等与引擎共用的项会随图表当前配置同步；其余细节以 K 线引擎为准。\r\n",
                      name, IndicatorFullName(name)));
}

// Rows count from 1, as in the control names, so row 1 fills "indmgr.p1.name" and its neighbours.
void CIndicatorManagerDialog::FillParamRow(int row, const std::string& name, int value, int maximum,
                                           int minimum) {
  SetText(fmt::format("indmgr.p{}.name", row), name);
  SetText(fmt::format("indmgr.p{}.def", row), std::to_string(value));
  SetText(fmt::format("indmgr.p{}.max", row), std::to_string(maximum));
  SetText(fmt::format("indmgr.p{}.min", row), std::to_string(minimum));
}

void CIndicatorManagerDialog::FillParamGrid(const CKLineCharts& chart) {
  const auto& p = chart.m_formulaParams;
  for (int r = 0; r < 6; ++r)
    FillParamRow(r + 1, kGrid[r].name, p.*kGrid[r].field, kGrid[r].maximum, kGrid[r].minimum);
  // KDJ_M2 has no grid row, so it travels as the first line of the free-text box, followed by one
  // NAME=value line per custom parameter. ReadFormulaParamsFromDialog parses this same format.
  std::string custom = "KDJ_M2=" + std::to_string(p.kdjM2) + "\r\n";
  for (size_t i = 0; i < p.customParams.size(); ++i) {
    if (i > 0) custom += "\r\n";
    // The value is written with six decimals, so 2.5 appears as 2.500000.
    custom += fmt::format("{}={:f}", p.customParams[i].name, p.customParams[i].value);
  }
  SetText("indmgr.mai.custom", custom);
}

// Builds a complete parameter set from the grid and the free-text box. *out is assigned only on
// success, so a refused cell leaves it unchanged and puts the row's table name in *bad_param when
// that pointer is given. Grid errors stop the read, while malformed lines in the text box are just
// skipped.
bool CIndicatorManagerDialog::ReadFormulaParamsFromDialog(IndicatorFormulaParams* out,
                                                          std::string* bad_param) {
  IndicatorFormulaParams p;
  for (int r = 0; r < 6; ++r) {
    const auto& row = kGrid[r];
    CControlUI* cell = Find(fmt::format("indmgr.p{}.def", r + 1));
    // A missing or blank cell keeps this fallback. After the delete-row button has cleared row 6,
    // KDJ_M1 therefore reads as 3.
    int value = row.fallback;
    if (cell != nullptr && !cell->GetText().empty()) {
      // A cell that is no whole number, or lies outside its range, is refused rather than applied.
      if (!ReadWholeInt(cell->GetText(), &value) || value < row.minimum || value > row.maximum) {
        if (bad_param != nullptr) *bad_param = row.name;
        return false;
      }
    }
    p.*row.field = value;
  }
  int kdj_m2 = 3;
  if (CControlUI* custom = Find("indmgr.mai.custom")) {
    std::string line;
    const std::string& text = custom->GetText();
    // Parses one NAME=value line. Blank lines, lines without '=' and lines that start with '=' are
    // ignored. Names are upper-cased, so "kdj_m2=5" sets kdj_m2 to 5, while any other name becomes
    // a custom parameter.
    auto take = [&](const std::string& raw) {
      const std::string t(zov::Trim(raw, zov::kBlanks));
      const size_t eq = t.find('=');
      if (t.empty() || eq == std::string::npos || eq == 0) return;
      std::string name = t.substr(0, eq);
      for (char& ch : name) {
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
      }
      const std::string value_text(zov::Trim(t.substr(eq + 1), zov::kBlanks));
      double value = 0;
      try {
        value = std::stod(value_text);
      } catch (const std::exception&) {
        // An unreadable value drops this one line; the others are still read.
        return;
      }
      if (name == "KDJ_M2") {
        // The fraction is cut off, so 4.7 gives 4. If the name occurs more than once, the last
        // line wins.
        kdj_m2 = static_cast<int>(value);
      } else {
        p.customParams.push_back({name, value});
      }
    };
    // Either character ends a line, so "\r\n" yields an extra empty line, which take ignores.
    for (char ch : text) {
      if (ch == '\r' || ch == '\n') {
        take(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    // The last line usually has no line break after it and would be lost without this call.
    take(line);
  }
  // Values below 1 fall back to 3, the same number used when the box has no KDJ_M2 line.
  p.kdjM2 = kdj_m2 < 1 ? 3 : kdj_m2;
  *out = p;
  return true;
}

// Adds text at the end of the code box, on a line of its own: "A" followed by a snippet becomes
// "A\r\nMA(CLOSE, 5)". No line break is added after the snippet; the next call supplies it.
void CIndicatorManagerDialog::AppendFormulaSnippet(std::string_view text) {
  CControlUI* code = Find("indmgr.code");
  if (code == nullptr) return;
  std::string value = code->GetText();
  if (!value.empty() && value.back() != '\n') value += "\r\n";
  value += text;
  code->SetText(value);
}

// Writes the dialog's settings to the active chart. A false return means a parameter was refused,
// and OnClick then keeps the dialog open for correction.
bool CIndicatorManagerDialog::Apply() {
  CKLineCharts* chart = host_ != nullptr ? host_->GetActiveKLineChart() : nullptr;
  if (chart == nullptr) return true;
  IndicatorFormulaParams params;
  std::string bad;
  // Parameters are checked before the first change to the chart, so a refused value leaves the
  // line type, overlays and sub-indicators as they were.
  if (!ReadFormulaParamsFromDialog(&params, &bad)) {
    // Finds the refused row again to quote its limits: "MID_LEN" stops at index 2 and reports 1 to
    // 100. The search ends at index 5 at the latest, which keeps it inside the table.
    int row = 0;
    while (row < 5 && bad != kGrid[row].name) ++row;
    Info("参数设置",
         fmt::format("参数 {} 须为 {} 到 {} 之间的整数。", bad, kGrid[row].minimum, kGrid[row].maximum));
    return false;
  }
  auto* normal = static_cast<COptionUI*>(Find("indmgr.ktype.normal"));
  const int type = normal != nullptr && normal->IsSelected() ? 2 : 1;
  // Comparing bit 1 is enough to tell the two types apart. If the chart holds 1 and normal is
  // selected, type is 2, the bits differ and the type is set; if they agree, the call is skipped.
  if ((type & 1) != (chart->m_kLineType & 1)) chart->SetKLineType(type);
  for (const auto& box : kMainBoxes) {
    auto* o = static_cast<COptionUI*>(Find(std::string("indmgr.main.") + box.name));
    const bool ticked = o != nullptr && o->IsSelected();
    // The chart offers a toggle rather than a setter, so it is called only where box and chart
    // disagree. Toggling an overlay that already matches would flip it to the wrong state.
    if (ticked != ((chart->m_mainOverlays & box.bit) != 0)) chart->ToggleMainIndicator(box.bit);
  }
  // Collected from the controls before the chart is changed, and limited to five codes. With VOL,
  // MACD, RSI, KDJ, OBV and HMM ticked, HMM is left out.
  std::vector<uint32_t> codes;
  for (const auto& box : kSubBoxes) {
    auto* o = static_cast<COptionUI*>(Find(std::string("indmgr.sub.") + box.name));
    if (o != nullptr && o->IsSelected() && codes.size() < 5) codes.push_back(box.code);
  }
  // Unlike the overlays, sub-indicators are not compared one by one: kSubNone is sent first, then
  // each chosen code in table order.
  chart->ToggleSubIndicator(kSubNone);
  for (uint32_t code : codes) chart->ToggleSubIndicator(code);
  chart->SetIndicatorFormulaParams(params);
  // The chart is fully updated by now, so the host works from its final state. host_ needs no
  // check here, because a non-null chart could only have come from it.
  host_->SyncIndicatorStateAcrossCharts(chart);
  host_->SyncIndicatorButtons(chart);
  host_->OnIndicatorSettingsChanged();
  return true;
}

void CIndicatorManagerDialog::OnClick(zov::uikit::TNotifyUI& msg) {
  // A missing sender gives an empty name, which matches none of the branches below. Those branches
  // may therefore use msg.pSender without a check.
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  // Reloads the grid from the chart after a tab switch, replacing cell edits that were not
  // applied.
  auto refill = [&] {
    if (host_ != nullptr && host_->GetActiveKLineChart() != nullptr)
      FillParamGrid(*host_->GetActiveKLineChart());
  };
  if (name == "indmgr.lib.tab.ind" || name == "indmgr.lib.tab.fun") {
    ShowLibraryPane(name == "indmgr.lib.tab.ind");
    return;
  }
  if (name == "indmgr.lib.searchbtn") {
    CControlUI* search = Find("indmgr.lib.search");
    Info("指标库", search == nullptr || search->GetText().empty()
                       ? "请输入要搜索的关键词。"
                       : "搜索过滤与列表联动将在后续版本完善；当前请直接在列表中点击「+」添加。");
    return;
  }
  for (const auto& [tab, preview] :
       std::array<std::pair<const char*, const char*>, 4>{{{"indmgr.tab.macd", "MACD"},
                                                           {"indmgr.tab.rsi", "RSI"},
                                                           {"indmgr.tab.kdj", "KDJ"},
                                                           {"indmgr.tab.vol", "VOL"}}}) {
    if (name == tab) {
      ShowIndicatorPreview(preview);
      refill();
      return;
    }
  }
  if (name == "indmgr.tab.more") {
    const std::string text = msg.pSender->GetText();
    // The caption may hold the source text or its translation, depending on the interface
    // language, so both are compared. Any other caption is an indicator name left there by
    // SelectPreviewTab.
    if (text == "其它" || text == quorvel::app::Tr("其它")) {
      ShowIndicatorPreview("OTHER");
    } else if (!text.empty()) {
      ShowIndicatorPreview(text);
    }
    refill();
    return;
  }
  if (name == "indmgr.btn.insertfn") {
    std::vector<ChartMenuItem> items = {
        {1, "EMA(CLOSE, 12)"}, {2, "MA(CLOSE, 5)"}, {3, "REF(CLOSE, 1)"}, {4, "MAX(CLOSE, OPEN)"}};
    const int id = ShowChartMenu(nullptr, items, zov::uikit::CurrentHost().GetCursorPos());
    // Ids must stay equal to position plus one, since id 3 picks items[2]. The range test keeps
    // any other result from indexing the list.
    if (id >= 1 && id <= 4) AppendFormulaSnippet(items[id - 1].text);
    return;
  }
  if (name == "indmgr.btn.restoredefault") {
    CControlUI* abbr = Find("indmgr.prop.abbr");
    std::string text = abbr != nullptr ? abbr->GetText() : std::string();
    // Rebuilds the page named in the abbreviation field, which discards edits and inserted
    // snippets in the code box. The parameter cells keep their contents.
    ShowIndicatorPreview(text.empty() ? "MACD" : text == "—" ? "OTHER" : text);
    return;
  }
  if (name == "indmgr.btn.test") {
    Info("测试指标",
         "当前版本：内置指标已在 K "
         "线图中实时计算。\r\n「测试指标」将用于公式校验与预览，完整编译执行链路开发中。");
    return;
  }
  if (name == "indmgr.tab.add") {
    Info("新建", "新建自编指标（多 Tab）与公式编译正在接入中。");
    return;
  }
  if (name == "indmgr.param.addrow") {
    Info("参数设置", "动态增删参数行将在自编指标版本中提供。");
    return;
  }
  if (name == "indmgr.param.delrow") {
    // Blanks the texts of the last row; its table entry remains, so the parameter is still read
    // through its fallback.
    for (const char* cell : {"name", "def", "max", "min"}) SetText(fmt::format("indmgr.p6.{}", cell), "");
    return;
  }
  if (name.rfind("indmgr.libadd.", 0) == 0) {
    // 14 is the length of "indmgr.libadd.", so the key is whatever follows it. Change the prefix
    // and the number together.
    const std::string key = name.substr(14);
    // MA and BOLL are main-chart overlays; any other key is looked up among the sub-indicators.
    // The box is only ticked, and the chart follows at Apply.
    const std::string box = (key == "MA" || key == "BOLL") ? "indmgr.main." + key : "indmgr.sub." + key;
    if (auto* o = static_cast<COptionUI*>(Find(box))) o->Selected(true, false);
    return;
  }
  if (name.rfind("indmgr.fn.", 0) == 0) {
    // 10 is the length of "indmgr.fn.". Keys without a snippet do nothing.
    if (const char* snippet = SnippetOf(std::string_view(name).substr(10))) AppendFormulaSnippet(snippet);
    return;
  }
  if (name == "indmgr.btn.apply" || name == "indmgr.btn.ok") {
    // Both buttons close the dialog with 1 once Apply succeeds, while cancelling closes it with 2,
    // so whoever reads the result can tell the two apart.
    if (Apply()) Close(1);
    return;
  }
  if (name == "indmgr.btn.cancel" || name == "indmgr.closebtn") {
    Close(2);
    return;
  }
  // Clicks that matched no branch go on to the base class; the branches above return first, so it
  // does not see the clicks they handle.
  WindowImplBase::OnClick(msg);
}

}  // namespace quorvel::chart

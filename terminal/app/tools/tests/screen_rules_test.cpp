// The checks of what a person sees, on small windows with one planted fault
// each: every fault is found by its rule, and a clean window has none.

#include "screen_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pages/logs/conpty_log_view.h"
#include "zov/canvas/canvas.h"
#include "zov/clock.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/testing/test_window.h"

namespace quorvel::app::tools {
namespace {

using namespace zov::uikit;

// Text drawn by a control of its own, without the label's measuring: a
// chart's axis label, say, in a box narrower than the text.
class DrawnTextUI final : public CControlUI {
 public:
  std::string_view GetClass() const override { return "DrawnTextUI"; }
  void PaintText(zov::canvas::Canvas& canvas) override {
    const RECT& rc = GetPos();
    canvas.DrawTextInRect(GetText(), {float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)},
                          zov::canvas::FontSpec(), 0xFFFFFFFF, zov::canvas::kTextSingleLine);
  }
};

// A chart's pane of its own: upright bars, then labels drawn at the given
// gaps (stacked labels that run into each other when the gap is small), and
// the same label again `twice` pixels lower when set.
class DrawnPaneUI final : public CControlUI {
 public:
  std::string_view GetClass() const override { return "DrawnChartPaneUI"; }
  void SetAttribute(std::string_view name, std::string_view value) override {
    if (name == "bars") {
      bars_ = std::stoi(std::string(value));
    } else if (name == "gap") {
      gap_ = std::stoi(std::string(value));
    } else if (name == "barcolor") {
      bar_colour_ = 0xFF000000u | std::stoul(std::string(value.substr(1)), nullptr, 16);
    } else if (name == "twice") {
      twice_ = std::stoi(std::string(value));
    } else if (name == "labels") {
      labels_ = value == "true";
    } else if (name == "beside") {
      beside_ = std::stoi(std::string(value));
    } else if (name == "outlined") {
      outlined_ = value == "true";
    } else {
      CControlUI::SetAttribute(name, value);
    }
  }
  void PaintText(zov::canvas::Canvas& canvas) override {
    const RECT& rc = GetPos();
    const float left = float(rc.left), top = float(rc.top);
    for (int i = 0; i < bars_; ++i) {
      const float x = left + 4 + 6.0f * float(i);
      // A filled candle: its outline first, then its body over it.
      if (outlined_)
        canvas.DrawRect({x + 0.5f, top + 0.5f, x + 3.5f, float(rc.bottom) - 0.5f},
                        zov::canvas::Paint::Stroke(bar_colour_, 1, false));
      canvas.DrawRect({x, top, x + 4, float(rc.bottom)}, zov::canvas::Paint::Fill(bar_colour_, false));
    }
    if (!labels_) return;
    const zov::canvas::FontSpec font("Microsoft YaHei", 11);
    for (int i = 0; i < 3; ++i)
      canvas.DrawText(std::to_string(1000 * (3 - i)), left + 2, top + 14 + float(gap_ * i), font, 0xFFFFFFFF);
    if (twice_ > 0) canvas.DrawText("10.87", left + 60, top + 14 + float(twice_), font, 0xFFFFFFFF);
    if (twice_ >= 0) canvas.DrawText("10.87", left + 60, top + 14, font, 0xFFFFFFFF);
    if (beside_ > 0) canvas.DrawText("10.87", left + 60 + float(beside_), top + 16, font, 0xFFFFFFFF);
  }

 private:
  int bars_ = 0;
  int gap_ = 20;
  int twice_ = -1;
  bool labels_ = true;
  int beside_ = 0;
  bool outlined_ = false;
  uint32_t bar_colour_ = 0xFF2E7D4F;
};

// A white-skin chart pane of its own, painted as the chart paints: a dashed
// anti-aliased day line through a bar's centre and the bar's 1 px wick along
// it under a hollow body ("wick"), or a pane frame with the first 1.5 px
// histogram bar standing on its left edge ("frame").
class ThinMarksUI final : public CControlUI {
 public:
  std::string_view GetClass() const override { return "ThinMarksChartUI"; }
  void SetAttribute(std::string_view name, std::string_view value) override {
    if (name == "marks") {
      marks_ = std::string(value);
    } else if (name == "barcolor") {
      bar_colour_ = 0xFF000000u | std::stoul(std::string(value.substr(1)), nullptr, 16);
    } else {
      CControlUI::SetAttribute(name, value);
    }
  }
  void PaintText(zov::canvas::Canvas& canvas) override {
    using zov::canvas::Paint;
    const RECT& rc = GetPos();
    const float left = float(rc.left + 20), top = float(rc.top + 10), bottom = float(rc.bottom - 10);
    const Paint bar = Paint::Stroke(bar_colour_, 1, false).SetCap(zov::canvas::StrokeCap::kSquare);
    if (marks_ == "wick") {
      Paint day = Paint::Stroke(0xFFC4C9D0, 1, true);
      day.SetDash({3, 4});
      canvas.DrawLine(left + 2, top, left + 2, bottom, day);
      // The lower wick over one dash (rows 7 to 9 of the line), then the body above it.
      canvas.DrawLine(left + 2.5f, top + 7, left + 2.5f, top + 9, bar);
      canvas.DrawRect({left, top, left + 4, top + 7}, bar);
    } else if (marks_ == "frame") {
      canvas.DrawRect({left, top, left + 80, bottom}, Paint::Stroke(0xFFE4D8C8, 1, false));
      canvas.DrawLine(left, top + 20, left, top + 40, Paint::Stroke(bar_colour_, 1.5f, false));
    }
  }

 private:
  std::string marks_;
  uint32_t bar_colour_ = 0xFF1FA045;
};

// A log of its own model: it holds "lines" lines and draws them only when
// told to (the console whose lines were written and never painted).
class HeldLinesUI final : public CControlUI, public IHeldLinesUI {
 public:
  std::string_view GetClass() const override { return "HeldLinesUI"; }
  void* GetInterface(std::string_view name) override {
    if (name == kHeldLinesInterface) return static_cast<IHeldLinesUI*>(this);
    return CControlUI::GetInterface(name);
  }
  int HeldLineCount() const override { return lines_; }
  void SetAttribute(std::string_view name, std::string_view value) override {
    if (name == "lines") {
      lines_ = std::stoi(std::string(value));
    } else if (name == "draws") {
      draws_ = value == "true";
    } else if (name == "column") {
      column_ = std::stoi(std::string(value));
    } else {
      CControlUI::SetAttribute(name, value);
    }
  }
  void PaintText(zov::canvas::Canvas& canvas) override {
    if (!draws_) return;
    const RECT& rc = GetPos();
    for (int i = 0; i < lines_; ++i) {
      const float top = float(rc.top + 20 * i);
      // With a column: the message wrapped a word a row from there.
      const char* text = column_ > 0 ? "开仓" : "09:30:00 INFO 开仓";
      canvas.DrawTextInRect(text, {float(rc.left + column_), top, float(rc.right), top + 20},
                            zov::canvas::FontSpec(), 0xFFFFFFFF, zov::canvas::kTextSingleLine);
    }
  }

 private:
  int lines_ = 0;
  bool draws_ = false;
  int column_ = 0;
};

struct Case {
  const char* name;
  std::string body;  // inside a black 400x300 window
  std::set<std::string> rules;
  bool english = false;
  // Lines written to the strategy log "log", flushed to its rows or not.
  const char* log_text = nullptr;
  bool log_flushed = true;
  // Charts (by name) that show a symbol.
  std::map<std::string, std::string> charts;
  bool load_failed = false;
};

std::string Layout(const std::string& body) {
  return std::string(R"(<Window size="400,300"><VerticalLayout name="root" bkcolor="#FF000000">)") + body +
         "</VerticalLayout></Window>";
}

void ExpectEachCaseFindsItsRules(const std::vector<Case>& cases) {
  zov::ManualClock clock;
  HeadlessHost host(clock);
  SetCurrentHost(&host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zov::uikit::testing::TestWindow window;
    window.create_control = [](std::string_view class_name) -> CControlUI* {
      if (class_name == "HeldLines") return new HeldLinesUI;
      if (class_name == "LogWindow") return new quorvel::pages::CConPTYLogView;
      if (class_name == "DrawnPane") return new DrawnPaneUI;
      if (class_name == "ThinMarks") return new ThinMarksUI;
      return class_name == "DrawnText" ? new DrawnTextUI : nullptr;
    };
    ASSERT_TRUE(window.Open(Layout(c.body)));
    if (c.log_text != nullptr) {
      auto* log = dynamic_cast<quorvel::pages::CConPTYLogView*>(window.pm.FindControl("log"));
      ASSERT_NE(log, nullptr);
      log->AppendLine(c.log_text);
      if (c.log_flushed) log->FlushPendingText();
    }
    const std::vector<ControlRecord> controls = DumpControls(window.pm);
    std::vector<zov::canvas::TextRun> runs;
    std::vector<DrawnMark> marks;
    {
      TextRunRecorder recorder;
      window.pm.RenderFull();
      runs = recorder.runs();
      marks = recorder.marks();
    }
    SeenOptions options;
    options.english = c.english;
    options.data_names = {"中国银行", "医药", "医药创新"};
    options.charts_with_symbol = c.charts;
    options.load_failed = c.load_failed;
    const std::vector<ScreenFinding> findings =
        CheckWhatIsSeen(controls, runs, RECT{0, 0, 400, 300}, options, marks);
    std::set<std::string> rules;
    for (const ScreenFinding& f : findings) rules.insert(f.rule);
    EXPECT_EQ(rules, c.rules) << FormatFindings(findings) << FormatControlDump(controls);
    window.DestroyWindow();
  }
  SetCurrentHost(nullptr);
}

TEST(ScreenRules, EachPlantedFaultIsFoundByItsRuleAndACleanWindowHasNone) {
  ExpectEachCaseFindsItsRules({
      {"clean",
       R"(<HorizontalLayout height="24"><Label name="a" text="收益" width="60" textcolor="#FFFFFFFF"/>
            <Label name="b" text="Return" width="80" textcolor="#FFFFFFFF"/></HorizontalLayout>
          <Label name="name" text="中国银行" height="24" textcolor="#FFFFFFFF"/>
          <List name="report" height="60" bkcolor="#FF1E1E23"/>)",
       {}},
      {"a report section opened to less than one row of its cells",
       R"(<HorizontalLayout name="report" height="4"><Label name="cell" text="策略收益" width="80" textcolor="#FFFFFFFF"/></HorizontalLayout>)",
       {kRuleCannotShow}},
      {"a report list opened to a strip",
       R"(<VerticalLayout name="metrics" height="6"><List name="report" bkcolor="#FF1E1E23"/></VerticalLayout>)",
       {kRuleCannotShow}},
      {"an editor with room for fewer than 15 lines",
       R"(<Control name="pyeditor.test" height="120" bkcolor="#FF202020"/>)",
       {kRuleCannotShow}},
      {"a value flush against the next label",
       R"(<HorizontalLayout height="24"><Label name="value" text="1703.50" width="60" align="right" textcolor="#FFFFFFFF"/>
            <Label name="caption" text="均价" width="40" textcolor="#FFFFFFFF"/></HorizontalLayout>)",
       {kRuleTextTouching}},
      {"drawn text cut without an ellipsis",
       R"(<DrawnText name="axis" text="1292900" width="30" height="20"/>)",
       {kRuleCutText}},
      {"a panel's control drawn over another panel's",
       R"(<HorizontalLayout height="60">
            <VerticalLayout name="list" width="150"><Label name="stock" text="工商银行" height="20" textcolor="#FFFFFFFF"/></VerticalLayout>
            <VerticalLayout name="quote" float="true" pos="100,0,250,60"><Label name="panel" text="卖五" height="20" bkcolor="#FF303030" textcolor="#FFFFFFFF"/></VerticalLayout>
          </HorizontalLayout>)",
       {kRuleOverOtherPanel}},
      {"Chinese left in English",
       R"(<Label name="tab" text="回测" height="24" textcolor="#FFFFFFFF"/>)",
       {kRuleUntranslated},
       true},
      {"names in English are data",
       R"(<Label name="stock" text="中国银行" height="24" textcolor="#FFFFFFFF"/>
          <Label name="plate" text="医药创新" height="24" textcolor="#FFFFFFFF"/>)",
       {},
       true},
      {"a label cut to an ellipsis in English",
       R"(<Label name="title" text="Backtest overview" width="60" height="24" endellipsis="true" textcolor="#FFFFFFFF"/>)",
       {kRuleElided},
       true},
      {"a caption cut at the edge of a list that cannot scroll to it, in English",
       R"(<List name="orders" width="200" height="100" bkcolor="#FF1E1E23"><ListHeader height="24">
            <ListHeaderItem text="Order no." width="120" textcolor="#FFFFFFFF"/>
            <ListHeaderItem text="Fill price and time" width="120" textcolor="#FFFFFFFF"/></ListHeader></List>)",
       {kRuleElided},
       true},
      {"a caption at the edge of a list that scrolls sideways to it, in English",
       R"(<List name="orders" width="200" height="100" bkcolor="#FF1E1E23" hscrollbar="true"><ListHeader height="24">
            <ListHeaderItem text="Order no." width="120" textcolor="#FFFFFFFF"/>
            <ListHeaderItem text="Fill price and time" width="120" textcolor="#FFFFFFFF"/></ListHeader></List>)",
       {},
       true},
      {"a caption too long for its own column of a list that scrolls sideways, in English",
       R"(<List name="orders" width="300" height="100" bkcolor="#FF1E1E23" hscrollbar="true"><ListHeader height="24">
            <ListHeaderItem text="Floating profit and loss" width="60" textcolor="#FFFFFFFF"/>
            <ListHeaderItem text="Fill price" width="120" textcolor="#FFFFFFFF"/></ListHeader></List>)",
       {kRuleElided},
       true},
      {"a code cut to an ellipsis in a list row, in Chinese",
       R"(<List name="pool" height="100" bkcolor="#FF1E1E23"><ListHBoxElement height="24">
            <Label name="code" text="sh600519" width="30" endellipsis="true" textcolor="#FFFFFFFF"/>
            <Label name="name" text="中国银行" width="100" textcolor="#FFFFFFFF"/></ListHBoxElement></List>)",
       {kRuleElided}},
      {"a turnover cut to an ellipsis in a list row, in English",
       R"(<List name="pool" height="100" bkcolor="#FF1E1E23"><ListHBoxElement height="24">
            <Label name="amount" text="1156万" width="24" endellipsis="true" textcolor="#FFFFFFFF"/>
            <Label name="name" text="中国银行" width="100" textcolor="#FFFFFFFF"/></ListHBoxElement></List>)",
       {kRuleElided},
       true},
      {"grey on grey",
       R"(<Label name="dim" text="K线" height="24" textcolor="#FF777777" bkcolor="#FF5A5A5A"/>)",
       {kRuleLowContrast}},
  });
}

TEST(ScreenRules, LabelsDrawnOverLabelsOrOverBarsAreFound) {
  ExpectEachCaseFindsItsRules({
      {"axis labels a line apart, a price drawn once, no bars",
       R"(<DrawnPane name="pane" gap="20" twice="0" height="100" bkcolor="#FF101010"/>)",
       {}},
      {"axis labels stacked closer than a line",
       R"(<DrawnPane name="pane" gap="5" height="100" bkcolor="#FF101010"/>)",
       {kRuleTextOverText}},
      {"a price drawn twice, three pixels apart",
       R"(<DrawnPane name="pane" gap="20" twice="3" height="100" bkcolor="#FF101010"/>)",
       {kRuleTextOverText}},
      {"a price drawn again just beside itself",
       R"(<DrawnPane name="pane" gap="20" twice="0" beside="45" height="100" bkcolor="#FF101010"/>)",
       {kRuleDrawnTwice}},
      {"a price drawn again across the pane",
       R"(<DrawnPane name="pane" gap="20" twice="0" beside="250" height="100" bkcolor="#FF101010"/>)",
       {}},
      {"a pane's labels over its bars",
       R"(<DrawnPane name="pane" gap="20" bars="8" height="100" bkcolor="#FF101010"/>)",
       {kRuleTextOverBars}},
      {"filled candles over their own outlines",
       R"(<DrawnPane name="pane" labels="false" bars="8" outlined="true" height="100" bkcolor="#FF101010"/>)",
       {}},
      {"outlined bars the colour of the ground they stand on",
       R"(<DrawnPane name="pane" labels="false" bars="8" outlined="true" barcolor="#202020" height="100" bkcolor="#FF101010"/>)",
       {kRuleLowContrast}},
      {"bars the colour of the ground they stand on",
       R"(<DrawnPane name="pane" gap="20" bars="8" barcolor="#202020" height="100" bkcolor="#FF101010"/>
          <DrawnPane name="labels" height="40" bkcolor="#FF101010"/>)",
       {kRuleLowContrast, kRuleTextOverBars}},
  });
}

// A 1 px mark hides the 1 px line it lies along: it is seen against the
// ground beside it, not against the line's colour under it.
TEST(ScreenRules, ThinChartMarksAreJudgedByTheGroundBesideThem) {
  ExpectEachCaseFindsItsRules({
      {"a green wick along a dashed day line",
       R"(<ThinMarks name="pane" marks="wick" height="80" bkcolor="#FFFBF8F3"/>)",
       {}},
      {"a red wick along a dashed day line",
       R"(<ThinMarks name="pane" marks="wick" barcolor="#F04340" height="80" bkcolor="#FFFBF8F3"/>)",
       {}},
      {"a pale wick along a dashed day line",
       R"(<ThinMarks name="pane" marks="wick" barcolor="#D8D4CC" height="80" bkcolor="#FFFBF8F3"/>)",
       {kRuleLowContrast}},
      {"a histogram bar on the pane's frame",
       R"(<ThinMarks name="pane" marks="frame" height="80" bkcolor="#FFFBF8F3"/>)",
       {}},
      {"a pale histogram bar on the pane's frame",
       R"(<ThinMarks name="pane" marks="frame" barcolor="#E8E0D4" height="80" bkcolor="#FFFBF8F3"/>)",
       {kRuleLowContrast}},
  });
}

// With the services away a page says so in view and shows "--" where its
// figures are: a zero is no figure then, and a sentence folded away says nothing.
TEST(ScreenRules, AFailedLoadIsSaidInViewAndShowsNoZeros) {
  const std::string said =
      R"(<Label name="banner" text="数据加载失败：无法连接服务器，正在重试" width="380" height="24" textcolor="#FFFFFFFF"/>)";
  const std::string folded = R"(<VerticalLayout name="fold" visible="false">)" + said + "</VerticalLayout>";
  auto figure = [](const char* text) {
    return std::string(R"(<Label name="cash" text=")") + text +
           R"(" width="100" height="24" textcolor="#FFFFFFFF"/>)";
  };
  ExpectEachCaseFindsItsRules({
      {"said, and dashes for the figures", said + figure("--"), {}, false, nullptr, true, {}, true},
      {"said, over zeros", said + figure("0.00"), {kRuleFailedLoad}, false, nullptr, true, {}, true},
      {"said, over a zero percentage",
       said + figure("0.00%"),
       {kRuleFailedLoad},
       false,
       nullptr,
       true,
       {},
       true},
      {"said only in a folded section",
       folded + figure("--"),
       {kRuleFailedLoad},
       false,
       nullptr,
       true,
       {},
       true},
      {"not said at all", figure("--"), {kRuleFailedLoad}, false, nullptr, true, {}, true},
      {"zeros of a load that went through", figure("0.00"), {}},
      {"a server still unreachable once the loads go through",
       R"(<Label name="status" text="Cannot connect to server 127.0.0.1:8500" width="380" height="24" textcolor="#FFFFFFFF"/>)",
       {kRuleFailedLoad}},
      {"a figure that starts with zero", said + figure("0.05"), {}, false, nullptr, true, {}, true},
      {"a quote panel's zero (the feed's, not the load's)",
       said + R"(<VerticalLayout name="marketinfomation.livetrading">)" + figure("0") + "</VerticalLayout>",
       {},
       false,
       nullptr,
       true,
       {},
       true},
  });
}

// A chart that shows a symbol holds its bars: one forming candle or an empty
// grid is no chart; a chart without a symbol may be empty.
TEST(ScreenRules, AChartShowingASymbolWithHardlyABarIsFound) {
  const char* const chart =
      R"(<DrawnPane name="chart" labels="false" bars="{}" height="100" bkcolor="#FF101010"/>)";
  auto pane = [&](int bars) {
    std::string body = chart;
    body.replace(body.find("{}"), 2, std::to_string(bars));
    return body;
  };
  const std::map<std::string, std::string> shows = {{"chart", "sh600519"}};
  ExpectEachCaseFindsItsRules({
      {"forty bars of the symbol", pane(40), {}, false, nullptr, true, shows},
      {"one forming candle", pane(1), {kRuleFewBars}, false, nullptr, true, shows},
      {"an empty grid", pane(0), {kRuleFewBars}, false, nullptr, true, shows},
      {"no symbol, no bars", pane(0), {}},
  });
  // A page's chart has no name: its path names it.
  const std::string unnamed = R"(<DrawnPane labels="false" bars="0" height="100" bkcolor="#FF101010"/>)";
  const std::map<std::string, std::string> by_path = {{"root/DrawnChartPaneUI", "sh600519"}};
  ExpectEachCaseFindsItsRules({
      {"an unnamed chart's empty grid", unnamed, {kRuleFewBars}, false, nullptr, true, by_path},
  });
}

TEST(ScreenRules, HeldLinesNotDrawnAndListsWithoutHeadersAreFound) {
  // A trade list's header and one row of two cells.
  const std::string header =
      R"(<ListHeader height="24"><ListHeaderItem text="代码" width="100" textcolor="#FFFFFFFF"/>
           <ListHeaderItem text="价格" width="100" textcolor="#FFFFFFFF"/></ListHeader>)";
  const std::string row =
      R"(<ListHBoxElement height="24"><Label name="code" text="600000" width="100" textcolor="#FFFFFFFF"/>
           <Label name="price" text="10.50" width="100" textcolor="#FFFFFFFF"/></ListHBoxElement>)";
  ExpectEachCaseFindsItsRules({
      {"a log holding lines that draws none",
       R"(<HeldLines name="log" lines="3" height="100" bkcolor="#FF070707"/>)",
       {kRuleHeldNotDrawn}},
      {"a log drawing its lines, and one too low to show a line",
       R"(<HeldLines name="log" lines="3" draws="true" height="100" bkcolor="#FF070707"/>
          <HeldLines name="strip" lines="3" height="6" bkcolor="#FF070707"/>)",
       {}},
      {"a log wrapping its lines a word a row, far into its width",
       R"(<HeldLines name="log" lines="5" draws="true" column="300" height="100" bkcolor="#FF070707"/>)",
       {kRuleNarrowWrap}},
      {"the strategy log with written lines",
       R"(<VerticalLayout name="scroll" height="120" vscrollbar="true"><LogWindow name="log"/></VerticalLayout>)",
       {},
       false,
       "2024-01-02 09:30:00 [info] 开仓 600000\n2024-01-02 09:31:00 [info] 平仓 600000"},
      {"the strategy log with lines written but never drawn",
       R"(<VerticalLayout name="scroll" height="120" vscrollbar="true"><LogWindow name="log"/></VerticalLayout>)",
       {kRuleHeldNotDrawn},
       false,
       "2024-01-02 09:30:00 [info] 开仓 600000",
       false},
      {"a list whose rows draw nothing",
       R"(<List name="orders" height="100" bkcolor="#FF1E1E23">)" + header +
           R"(<ListHBoxElement height="24"><HeldLines name="code" text="600000" width="100"/>
            <HeldLines name="price" text="10.50" width="100"/></ListHBoxElement></List>)",
       {kRuleHeldNotDrawn}},
      {"a list of rows under its header's captions, and a one-column list without one",
       R"(<List name="orders" height="100" bkcolor="#FF1E1E23">)" + header + row +
           R"(</List>
          <List name="names" height="60" bkcolor="#FF1E1E23"><ListHBoxElement height="24">
            <Label name="name" text="中国银行" width="100" textcolor="#FFFFFFFF"/></ListHBoxElement></List>)",
       {}},
      {"rows of two columns in a list laid out with no header (a pool, a tick list)",
       R"(<List name="ticks" height="100" bkcolor="#FF1E1E23">)" + row + "</List>",
       {}},
      {"a list of two columns under a header without captions",
       R"(<List name="orders" height="100" bkcolor="#FF1E1E23"><ListHeader height="24">
            <ListHeaderItem width="100"/><ListHeaderItem width="100"/></ListHeader>)" +
           row + "</List>",
       {kRuleNoHeaders}},
      {"captions given whose header items are hidden, over rows of two columns",
       R"(<List name="orders" height="100" bkcolor="#FF1E1E23"><ListHeader height="24">
            <ListHeaderItem text="代码" width="100" visible="false"/>
            <ListHeaderItem text="价格" width="100" visible="false"/></ListHeader>)" +
           row + "</List>",
       {kRuleNoHeaders}},
      {"a captioned header hidden over rows of two columns",
       R"(<List name="orders" height="100" bkcolor="#FF1E1E23"><ListHeader height="24" visible="false">
            <ListHeaderItem text="代码" width="100"/><ListHeaderItem text="价格" width="100"/></ListHeader>)" +
           row + "</List>",
       {kRuleNoHeaders}},
      {"captions beside their values under a hidden header of none",
       R"(<List name="metrics" height="100" bkcolor="#FF1E1E23"><ListHeader height="24" visible="false"/>
            <ListHBoxElement height="24"><Label name="caption" text="收益率" width="100" textcolor="#FFFFFFFF"/>
            <Label name="value" text="12.5%" width="100" textcolor="#FFFFFFFF"/></ListHBoxElement></List>)",
       {}},
  });
}

TEST(ScreenRules, RunsReportWhereTheirInkLiesAndWhatTheyLandOn) {
  zov::canvas::Surface surface(100, 40);
  zov::canvas::Canvas canvas(surface);
  canvas.DrawRect({0, 0, 100, 40}, zov::canvas::Paint::Fill(0xFF102030, false));
  TextRunRecorder recorder;
  canvas.Translate(10, 5);
  canvas.DrawTextInRect("Ab", {0, 0, 80, 30}, zov::canvas::FontSpec(), 0xFFFFFFFF,
                        zov::canvas::kTextSingleLine);
  ASSERT_EQ(recorder.runs().size(), 1u);
  const zov::canvas::TextRun& run = recorder.runs()[0];
  EXPECT_EQ(run.text, "Ab");
  EXPECT_GE(run.ink.left, 10);
  EXPECT_GE(run.ink.top, 5);
  EXPECT_LE(run.ink.right, 90);
  EXPECT_FALSE(run.ink.IsEmpty());
  EXPECT_EQ(run.behind, 0xFF102030u);
  EXPECT_EQ(run.color, 0xFFFFFFFFu);
  EXPECT_FALSE(run.elided);

  // A line drawn along a line: what it covers is that line, what it is seen
  // against the ground around both.
  canvas.DrawLine(20.5f, 5, 20.5f, 30, zov::canvas::Paint::Stroke(0xFF808080, 1, false));
  canvas.DrawLine(20.5f, 5, 20.5f, 30, zov::canvas::Paint::Stroke(0xFFFF0000, 1, false));
  ASSERT_EQ(recorder.marks().size(), 2u);
  const zov::canvas::MarkRun& mark = recorder.marks()[1].mark;
  EXPECT_EQ(mark.box.left, 30);
  EXPECT_EQ(mark.behind, 0xFF808080u);
  EXPECT_EQ(mark.around, 0xFF102030u);
}

TEST(ScreenRules, CjkIsToldFromLatinText) {
  EXPECT_TRUE(HasCjk("回测"));
  EXPECT_TRUE(HasCjk("初始资金:"));
  EXPECT_TRUE(HasCjk("（"));
  EXPECT_FALSE(HasCjk("Backtest overview…"));
  EXPECT_FALSE(HasCjk("1703.50 ● ▲"));
}

}  // namespace
}  // namespace quorvel::app::tools

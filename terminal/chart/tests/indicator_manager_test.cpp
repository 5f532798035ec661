// The indicator manager over a fake main window, in the headless kit host.

#include <gtest/gtest.h>

#include "chart/indicator_manager_dialog.h"
#include "chart/kline_charts.h"
#include "chart_test_support.h"
#include "zov/clock.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"

namespace quorvel::chart::testing {
namespace {

using zov::uikit::COptionUI;

// Hands the dialog one chart and counts the calls it makes back, so that tests can tell one
// notification from none or from two.
class FakeMainWindow : public IIndicatorManagerHost {
 public:
  CKLineCharts* GetActiveKLineChart() override { return chart; }
  void SyncIndicatorStateAcrossCharts(CKLineCharts*) override { ++syncs; }
  void SyncIndicatorButtons(CKLineCharts*) override { ++buttons; }
  void OnIndicatorSettingsChanged() override { ++saves; }
  CKLineCharts* chart = nullptr;
  int syncs = 0, buttons = 0, saves = 0;
};

// Holds a chart with 120 bars behind the fake main window. Tests set the chart up first and then
// call Open, because the dialog takes its starting state from the chart.
class IndicatorManagerTest : public ::testing::Test {
 protected:
  IndicatorManagerTest() : host_(clock_) {
    auto skin = zov::uikit::OpenSkinFolder(QUORVEL_SKIN_DIR);
    EXPECT_TRUE(skin.ok());
    // The skin and host are in place before a test opens a dialog, which is built from that skin.
    zov::uikit::SetProcessSkin(*skin);
    zov::uikit::SetCurrentHost(&host_);
    zov::uikit::SetMessageBoxService(&dialogs_);
    chart_.UpdateKLineData("rb2505", WalkBars(120));
    main_.chart = &chart_;
  }
  ~IndicatorManagerTest() override {
    // The services point at members of this fixture, so they are unset before those members are
    // destroyed.
    zov::uikit::SetMessageBoxService(nullptr);
    zov::uikit::SetCurrentHost(nullptr);
    zov::uikit::SetProcessSkin(nullptr);
  }
  // The caller owns the dialog. If creation fails, the test goes on after recording the build
  // error.
  std::unique_ptr<CIndicatorManagerDialog> Open() {
    auto dialog = std::make_unique<CIndicatorManagerDialog>(&main_);
    EXPECT_TRUE(dialog->CreateDialog()) << dialog->GetBuildError();
    return dialog;
  }
  static std::string Text(CIndicatorManagerDialog& d, const char* name) {
    auto* c = d.GetPaintManager().FindControl(name);
    // A control that is not there turns into a text that matches no expectation, so the test fails
    // with a readable message instead of a null access.
    return c ? c->GetText() : "<missing>";
  }
  static COptionUI* Box(CIndicatorManagerDialog& d, const std::string& name) {
    // The cast is unchecked: the name must belong to an existing option control.
    return static_cast<COptionUI*>(d.GetPaintManager().FindControl(name));
  }
  // Pumps after the click so that work queued by it is done when the helper returns. The assertion
  // ends just this helper, not the calling test.
  void Click(CIndicatorManagerDialog& d, const char* name) {
    ASSERT_TRUE(zov::uikit::ClickControl(d.GetPaintManager(), name)) << name;
    host_.Pump();
  }

  zov::ManualClock clock_;
  zov::uikit::HeadlessHost host_;
  zov::uikit::ScriptedDialogs dialogs_;
  CKLineCharts chart_;
  FakeMainWindow main_;
};

// With RSI and KDJ both on, the dialog opens on RSI: its tab is selected, its box is ticked, and
// the first parameter row shows SHORT_LEN with the value 12.
TEST_F(IndicatorManagerTest, OpensOnTheChartsStateAndPreviewsRsi) {
  chart_.ToggleSubIndicator(kSubRsi);
  chart_.ToggleSubIndicator(kSubKdj);
  auto dialog = Open();
  EXPECT_EQ(Text(*dialog, "indmgr.prop.abbr"), "RSI");
  EXPECT_TRUE(Box(*dialog, "indmgr.tab.rsi")->IsSelected());
  EXPECT_TRUE(Box(*dialog, "indmgr.sub.RSI")->IsSelected());
  EXPECT_FALSE(Box(*dialog, "indmgr.sub.MACD")->IsSelected());
  // Only the start of the box is compared, as further lines may follow KDJ_M2=3.
  EXPECT_EQ(Text(*dialog, "indmgr.mai.custom").rfind("KDJ_M2=3", 0), 0u);
  EXPECT_EQ(Text(*dialog, "indmgr.p1.name"), "SHORT_LEN");
  EXPECT_EQ(Text(*dialog, "indmgr.p1.def"), "12");
  dialog->DestroyWindow();
}

TEST_F(IndicatorManagerTest, DoubleClickOnASubIndicatorPreviewsIt) {
  auto dialog = Open();
  ASSERT_TRUE(zov::uikit::DoubleClickControl(dialog->GetPaintManager(), "indmgr.sub.OBV"));
  host_.Pump();
  // OBV is shown through the "more" tab, which becomes selected and takes the indicator's name as
  // its caption.
  EXPECT_TRUE(Box(*dialog, "indmgr.tab.more")->IsSelected());
  EXPECT_EQ(Text(*dialog, "indmgr.tab.more"), "OBV");
  EXPECT_EQ(Text(*dialog, "indmgr.prop.fullname"), "能量潮");
  EXPECT_NE(Text(*dialog, "indmgr.code").find("// OBV — 系统内置"), std::string::npos);
  EXPECT_EQ(Text(*dialog, "indmgr.prop.coord"), "");

  // A known text makes the insertion easy to check: the function button adds its name on a new
  // line, with CR LF between.
  dialog->GetPaintManager().FindControl("indmgr.code")->SetText("CLOSE");
  Click(*dialog, "indmgr.fn.HIGH");
  EXPECT_EQ(Text(*dialog, "indmgr.code"), "CLOSE\r\nHIGH");
  dialog->DestroyWindow();
}

// KDJ_M2 goes into its own field and other names become custom parameters. A value of 5 is taken,
// 0 is refused and leaves 3, and 2.9 is cut to 2, not rounded.
TEST_F(IndicatorManagerTest, CustomLinesBecomeParameters) {
  auto dialog = Open();
  struct Case {
    const char* text;
    int kdjM2;
  };
  for (const Case& c :
       {Case{"KDJ_M2=5\r\nalpha=1.5\r\nbeta = 2", 5}, Case{"KDJ_M2=0", 3}, Case{"KDJ_M2=2.9", 2}}) {
    dialog->GetPaintManager().FindControl("indmgr.mai.custom")->SetText(c.text);
    IndicatorFormulaParams params;
    ASSERT_TRUE(dialog->ReadFormulaParamsFromDialog(&params));
    EXPECT_EQ(params.kdjM2, c.kdjM2) << c.text;
    // Only the first case has custom lines: KDJ_M2 is not among them, so two remain of the three.
    if (c.kdjM2 == 5) {
      ASSERT_EQ(params.customParams.size(), 2u);
      EXPECT_EQ(params.customParams[0].name, "ALPHA");
      EXPECT_EQ(params.customParams[0].value, 1.5);
      // The name is the text before '=', in upper case and with its blank kept, so "beta = 2"
      // gives "BETA ". The prelude then leaves that parameter out, while ALPHA gets its
      // assignment.
      EXPECT_EQ(params.customParams[1].name, "BETA ");
      const std::string prelude = BuildMaiParamPrelude(params);
      EXPECT_NE(prelude.find("ALPHA:="), std::string::npos);
      EXPECT_EQ(prelude.find("BETA"), std::string::npos);
    }
  }
  dialog->DestroyWindow();
}

TEST_F(IndicatorManagerTest, ApplyTakesTheFirstFiveTickedPanesInTableOrder) {
  auto dialog = Open();
  // Six boxes are ticked in the reverse of table order. The result has to come out as VOL, MACD,
  // RSI, KDJ, OBV, which shows that the order of ticking does not count and that HMM, the sixth,
  // is dropped.
  for (const char* name : {"HMM", "OBV", "KDJ", "RSI", "MACD", "VOL"})
    Box(*dialog, std::string("indmgr.sub.") + name)->Selected(true);
  Box(*dialog, "indmgr.main.BOLL")->Selected(true);
  Click(*dialog, "indmgr.btn.ok");
  EXPECT_EQ(chart_.m_subPaneList, (std::vector<int>{kSubVol, kSubMacd, kSubRsi, kSubKdj, kSubObv}));
  EXPECT_TRUE(chart_.m_mainOverlays & kOverlayBoll);
  // One click on OK makes each of the three callbacks run exactly once, however many settings
  // changed.
  EXPECT_EQ(main_.syncs, 1);
  EXPECT_EQ(main_.buttons, 1);
  EXPECT_EQ(main_.saves, 1);
}

TEST_F(IndicatorManagerTest, CancelChangesNothing) {
  chart_.ToggleSubIndicator(kSubMacd);
  // The state is copied before the dialog opens; a sub-pane tick, an overlay tick and a parameter
  // are then edited, and none of the three may reach the chart.
  const auto panes = chart_.m_subPaneList;
  const auto overlays = chart_.m_mainOverlays;
  auto dialog = Open();
  Box(*dialog, "indmgr.sub.MACD")->Selected(false);
  Box(*dialog, "indmgr.main.SAR")->Selected(true);
  dialog->GetPaintManager().FindControl("indmgr.p1.def")->SetText("5");
  Click(*dialog, "indmgr.btn.cancel");
  EXPECT_EQ(chart_.m_subPaneList, panes);
  EXPECT_EQ(chart_.m_mainOverlays, overlays);
  EXPECT_EQ(chart_.m_formulaParams.shortLen, 12);
  EXPECT_EQ(main_.saves, 0);
}

TEST_F(IndicatorManagerTest, AGridCellOutsideItsRangeIsRefused) {
  // One text that is no number, one value too low, one too high and one that is not whole.
  const char* bad_values[] = {"abc", "0", "201", "12.5"};
  for (const char* bad : bad_values) {
    // A new dialog for each value keeps the text and the tick of the last round out of this one.
    auto dialog = Open();
    dialog->GetPaintManager().FindControl("indmgr.p1.def")->SetText(bad);
    // The SAR tick is valid by itself. That it is not applied either shows that one bad cell holds
    // back the whole dialog.
    Box(*dialog, "indmgr.main.SAR")->Selected(true);
    Click(*dialog, "indmgr.btn.ok");
    ASSERT_FALSE(dialogs_.message_boxes().empty());
    // The message has to name the parameter, so that the user can find the cell.
    EXPECT_NE(dialogs_.message_boxes().back().text.find("SHORT_LEN"), std::string::npos) << bad;
    EXPECT_FALSE(chart_.m_mainOverlays & kOverlaySar) << "nothing applied for " << bad;
    EXPECT_TRUE(zov::uikit::IsWindow(dialog->GetHWND())) << "the dialog stays open";
    // A refused OK does not close the window, so the test does it.
    dialog->DestroyWindow();
  }
}

}  // namespace
}  // namespace quorvel::chart::testing

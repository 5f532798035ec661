// The settings dialog over a settings store in a temporary folder, with the
// Python search replaced, and the headless pictures of every dialog.

#include "app/shell/settings_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/create_strategy_dialogs.h"
#include "app/shell/trade_escrow_dialog.h"
#include "app/theme_palette.h"
#include "chart/chart_params.h"
#include "dialog_test_support.h"
#include "net/login_settings.h"
#include "strategy/python_probe.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::app::testing {

using quorvel::net::DefaultServerHost;

namespace {

using namespace zov::uikit;
using zov::settings::CLocalDataProcessor;

// Gives each test a headless host, an empty settings store, the real skin, scripted message and
// file dialogs and a fake Python search. Nearly all of these are installed process-wide, so SetUp
// and TearDown have to stay in step: what one sets, the other must undo.
class SettingsDialogTest : public ::testing::Test, protected HeadlessTestHost, public DialogDriver {
 public:
  // HeadlessTestHost stands before DialogDriver in the base list, so host_ is already constructed
  // when it is handed on here. Swapping the bases would pass on an unconstructed object.
  SettingsDialogTest() : DialogDriver(host_) {}

 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    // The folder carries the test's name, so tests run in parallel do not share a store. Removing
    // it first clears what an earlier run left, as several tests rely on keys that have never been
    // written.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(zov::settings::CLocalDataProcessor::Instance()->Open((folder_ / "wt.dat").string()));
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    SetProcessSkin(*skin);
    SetCurrentHost(&host_);
    SetMessageBoxService(&dialogs_);
    SetFileDialogService(&dialogs_);
    auto& languages = CUiLanguageManager::Instance();
    // The catalogs are loaded with the skin just opened, so this has to follow the skin check.
    // Starting from zh-CN fixes the language that the Chinese texts below are compared with.
    languages.LoadCatalogs("", skin->get());
    languages.SetLanguageByCode("zh-CN");
    // The first hook stands in for running an interpreter: it records each path and accepts just
    // /opt/py/bin/python3, as version 3.11.2. The second stands in for the search and returns
    // found_ as it is at the time of the call, so a test may set it after the dialog is built.
    SetSettingsPythonHooks({[this](const std::string& path) {
                              probes_.push_back(path);
                              strategy::PythonProbeResult r;
                              r.ok = path == "/opt/py/bin/python3";
                              r.executable = path;
                              r.version = r.ok ? "3.11.2" : "";
                              r.message = r.ok ? "" : "none";
                              return r;
                            },
                            [this] { return found_; }});
  }
  // The hooks capture this fixture and the services point to its members, so they are detached
  // before it is destroyed. A test that leaves a dialog window open would have it outlive the host
  // set here.
  void TearDown() override {
    SetSettingsPythonHooks({});
    CUiLanguageManager::Instance().SetLanguageByCode("zh-CN");
    SetFileDialogService(nullptr);
    SetMessageBoxService(nullptr);
    host_.SetIdleHandler(nullptr);
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
    zov::settings::CLocalDataProcessor::Instance()->Close();
  }
  // Tests take an empty answer to mean that the key was never written.
  std::string Stored(int key) { return zov::settings::CLocalDataProcessor::Instance()->GetValue(key); }

  std::filesystem::path folder_;
  ScriptedDialogs dialogs_;
  std::vector<std::string> probes_;
  // What the fake search finds; empty stands for no Python on the machine.
  std::string found_;
};

// Whole numbers are held within 1 to 9999 and read from the front, so "12abc" gives 12. Text with
// no leading number gives no value. 123456 still fits an int and is lowered to 9999, whereas
// 99999999999 does not fit and is refused.
TEST(SettingsFieldRules, WholeNumbersAndMultipliers) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } whole[] = {{"0", 1},           {"-5", 1},
               {"123456", 9999},   {"12abc", 12},
               {" 7", 7},          {"abc", std::nullopt},
               {"", std::nullopt}, {"99999999999", std::nullopt}};
  for (const auto& c : whole) EXPECT_EQ(ReadSettingsWholeNumber(c.text), c.value) << c.text;
  // Multipliers are held within 0.1 and 10. "nan" needs its own case because it compares false
  // with both limits, so limiting alone would not stop it.
  EXPECT_EQ(ReadSettingsMultiplier("0.05"), 0.1);
  EXPECT_EQ(ReadSettingsMultiplier("25"), 10.0);
  EXPECT_EQ(ReadSettingsMultiplier("2.5x"), 2.5);
  EXPECT_EQ(ReadSettingsMultiplier("abc"), std::nullopt);
  EXPECT_EQ(ReadSettingsMultiplier("nan"), std::nullopt);
}

// Nothing has been stored, so every value seen here is the dialog's own default. A changed default
// has to be changed here as well.
TEST_F(SettingsDialogTest, AnEmptyStoreShowsTheDefaults) {
  CSettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog()) << dialog.GetBuildError();
  EXPECT_TRUE(dialog.IsChecked("settings.clock.titlebar"));
  EXPECT_TRUE(dialog.IsChecked("settings.layout.large"));
  EXPECT_TRUE(dialog.IsChecked("settings.order_markers"));
  EXPECT_FALSE(dialog.IsChecked("settings.openclose_link"));
  EXPECT_FALSE(dialog.IsChecked("settings.lt.universe_auto_sort"));
  EXPECT_TRUE(dialog.IsChecked("settings.quote.cn"));
  EXPECT_TRUE(dialog.IsChecked("settings.lang.zhcn"));
  const char* ma[] = {"5", "10", "20", "60"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Text(dialog, ("settings.ma" + std::to_string(i + 1) + ".period").c_str()), ma[i]);
  EXPECT_EQ(Text(dialog, "settings.ema6.period"), "240");
  EXPECT_EQ(Text(dialog, "settings.boll.period"), "20");
  EXPECT_EQ(Text(dialog, "settings.boll.mult"), "2.0");
  EXPECT_EQ(Text(dialog, "settings.sub.macd.short"), "12");
  EXPECT_EQ(Text(dialog, "settings.sub.macd.long"), "26");
  EXPECT_EQ(Text(dialog, "settings.sub.macd.signal"), "9");
  EXPECT_EQ(Text(dialog, "settings.sub.hmm.window"), "250");
  // Both servers take the login's default host and differ in the port alone.
  EXPECT_EQ(Text(dialog, "settings.ticks_server"), DefaultServerHost() + ":8090");
  EXPECT_EQ(Text(dialog, "settings.datacenter_server"), DefaultServerHost() + ":19000");
  // No path is stored and the search finds none, so the report says that Python is not configured.
  EXPECT_NE(Text(dialog, "settings.python.report").find("未配置"), std::string::npos);
  // Navigation selects the page; dragging only by the top 44 pixels.
  Click(dialog, "settings.nav.python");
  auto* tabs = static_cast<CTabLayoutUI*>(dialog.GetPaintManager().FindControl("settings.tabs"));
  // The index counts from 0, so the Python page is the sixth tab.
  EXPECT_EQ(tabs->GetCurSel(), 5);
  // Rows count from 0: 43 is the last of the 44 that drag the window and 44 the first that does
  // not.
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(300, 43)), HTCAPTION);
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(300, 44)), HTCLIENT);
  dialog.DestroyWindow();
}

TEST_F(SettingsDialogTest, ConfirmWritesEveryKeyWithItsRemarkAndTheReadingRules) {
  // An unusable value is planted under the moving-average key before the dialog opens. The fourth
  // line, which is never typed into, must still end at its default of 60.
  zov::settings::CLocalDataProcessor::Instance()->SetValue(35, "stale", "chart_ma_params");
  CSettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog());
  Click(dialog, "settings.nav.general");
  Click(dialog, "settings.clock.handicap");
  Click(dialog, "settings.layout.small");
  Click(dialog, "settings.order_markers");
  Click(dialog, "settings.nav.quote");
  Click(dialog, "settings.quote.overseas");
  Click(dialog, "settings.nav.mainind");
  // These inputs go through the rules tested above: 0 becomes 1, 123456 becomes 9999 and 12abc
  // becomes 12. A field with no readable number, such as "abc" for the Bollinger period or the
  // emptied MACD field, keeps its former value, 20 and 12 here.
  Type(dialog, "settings.ma1.period", "0");
  Type(dialog, "settings.ma2.period", "123456");
  Type(dialog, "settings.ma3.period", "12abc");
  Type(dialog, "settings.boll.period", "abc");
  Type(dialog, "settings.boll.mult", "0.05");
  Type(dialog, "settings.sub.macd.short", "");
  Type(dialog, "settings.sub.rsi.period", "21");
  Type(dialog, "settings.python_exe", "");
  Type(dialog, "settings.ticks_server", "");
  Type(dialog, "settings.datacenter_server", "10.1.2.3:19000");
  // Set only after the dialog was built and the path field emptied, so the folder expected under
  // key 29 has to come from a search made on confirming.
  found_ = "/opt/py/bin/python3";
  // RunClicking gives 1 for the OK button; the cancel button and Escape give 2 in the tests below.
  ASSERT_EQ(RunClicking(dialog, "settings.btn.ok"), 1u);
  EXPECT_EQ(Stored(15), "1");
  EXPECT_EQ(Stored(40), "1");
  EXPECT_EQ(Stored(16), "0");
  EXPECT_EQ(Stored(26), "0");
  EXPECT_EQ(Stored(39), "0");
  EXPECT_EQ(Stored(38), "1");
  auto ma = chart::LoadChartMaParams();
  EXPECT_EQ(ma.maLines[0].period, 1);
  EXPECT_EQ(ma.maLines[1].period, 9999);
  EXPECT_EQ(ma.maLines[2].period, 12);
  EXPECT_EQ(ma.maLines[3].period, 60);
  EXPECT_EQ(ma.bollPeriod, 20);
  EXPECT_DOUBLE_EQ(ma.bollWidth, 0.1);
  auto sub = chart::LoadChartSubIndicatorParams();
  EXPECT_EQ(sub.macdShort, 12);
  EXPECT_EQ(sub.rsiPeriod, 21);
  // The emptied path is stored as empty, so the choice stays automatic, while the folder of the
  // Python that was found goes to key 29 without the file name.
  EXPECT_EQ(Stored(28), "");
  EXPECT_EQ(Stored(29), "/opt/py/bin");
  // Confirming stores the language even though it was not touched, unlike the brand without
  // languages further down.
  EXPECT_EQ(Stored(41), "zh-CN");
  // An emptied server field falls back to the default address instead of being stored as empty.
  EXPECT_EQ(Stored(32), DefaultServerHost() + ":8090");
  EXPECT_EQ(Stored(33), "10.1.2.3:19000");
}

// A second dialog stays open as a bystander. Its button has to change as soon as English is
// clicked, before anything is confirmed, and change back on cancel, with nothing written under key
// 41.
TEST_F(SettingsDialogTest, EnglishTranslatesOpenWindowsAtOnceAndCancelRestores) {
  auto& languages = CUiLanguageManager::Instance();
  // Installed before either dialog is created, so that both windows come into being with the hook
  // in place.
  languages.InstallWindowHook();
  CCreateBacktestDialog other;
  ASSERT_TRUE(other.CreateDialog("新建"));
  EXPECT_EQ(Text(other, "btn.create"), "创建");
  CSettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog());
  Click(dialog, "settings.lang.en");
  EXPECT_EQ(languages.GetLanguageCode(), "en-US");
  EXPECT_EQ(Text(other, "btn.create"), "Create");
  EXPECT_EQ(Text(dialog, "settings.btn.ok"), "OK");
  ASSERT_EQ(RunClicking(dialog, "settings.btn.cancel"), 2u);
  EXPECT_EQ(languages.GetLanguageCode(), "zh-CN");
  EXPECT_EQ(Text(other, "btn.create"), "创建");
  EXPECT_EQ(Stored(41), "");
  other.DestroyWindow();
}

TEST_F(SettingsDialogTest, EscapeIsTheCancelButtonAndRestores) {
  auto& languages = CUiLanguageManager::Instance();
  CSettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog());
  Click(dialog, "settings.lang.en");
  ASSERT_EQ(languages.GetLanguageCode(), "en-US");
  // The same result as the cancel button, and the language preview is undone in the same way.
  ASSERT_EQ(RunPressing(dialog, VK_ESCAPE), 2u);
  EXPECT_EQ(languages.GetLanguageCode(), "zh-CN");
  EXPECT_EQ(Stored(41), "");
}

TEST_F(SettingsDialogTest, PythonButtonsProbeBrowseAndWarnWhenNothingIsFound) {
  CSettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog());
  Click(dialog, "settings.nav.python");
  // found_ is still empty, so the search fails and exactly one box is shown, which must name the
  // Python version the program is linked with.
  Click(dialog, "settings.python.autodetect");
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "Python 环境");
  EXPECT_NE(dialogs_.message_boxes()[0].text.find(strategy::LinkedPythonVersion()), std::string::npos);
  // The answer is queued before the click, since the scripted file dialog replies within it and no
  // user is there to choose.
  dialogs_.QueueFileAnswer("/opt/py/bin/python3");
  Click(dialog, "settings.python.browse");
  EXPECT_EQ(Text(dialog, "settings.python_exe"), "/opt/py/bin/python3");
  // The version appears without a click on the probe button, so browsing probes the chosen file by
  // itself.
  EXPECT_NE(Text(dialog, "settings.python.report").find("3.11.2"), std::string::npos);
  Type(dialog, "settings.python_exe", "/nowhere/python");
  Click(dialog, "settings.python.probe");
  // Just the latest probe is compared, because browsing has already added one to the list.
  EXPECT_EQ(probes_.back(), "/nowhere/python");
  dialog.DestroyWindow();
}

TEST_F(SettingsDialogTest, TheBrandWithoutLanguagesOffersNoChoiceAndLeavesKey41) {
  // The brand is set before the dialog is built. It is process-wide and TearDown does not reset
  // it, so the test puts it back itself.
  SetCurrentBrand(TavrinoBrand());
  CSettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog());
  EXPECT_FALSE(dialog.GetPaintManager().FindControl("settings.lang.en")->IsVisible());
  ASSERT_EQ(RunClicking(dialog, "settings.btn.ok"), 1u);
  SetCurrentBrand(QuorvelBrand());
  EXPECT_EQ(Stored(41), "");
  // Key 15 was written, so the confirm did save; key 41 alone was left out on purpose of the
  // brand.
  EXPECT_EQ(Stored(15), "0");
}

// Every dialog and popup in the three skins and two languages.
TEST_F(SettingsDialogTest, DialogsAndPopupsRenderInEverySkinAndLanguage) {
  const std::string out = ::testing::TempDir();
  auto& languages = CUiLanguageManager::Instance();
  // Three palettes by two languages draw each dialog six times. The settings dialog in palette 1
  // and English, for example, goes to settings_1_en-US.png.
  for (int theme : {0, 1, 2}) {
    quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
    for (const char* code : {"zh-CN", "en-US"}) {
      languages.SetLanguageByCode(code);
      const std::string suffix = "_" + std::to_string(theme) + "_" + code + ".png";
      // Translates the open windows before drawing, so the picture shows the current language. A
      // failed assertion inside leaves just this lambda, and the test goes on with the next
      // dialog. The size limit is a rough sign that something was drawn, not a comparison of
      // pictures.
      auto render = [&](WindowImplBase& window, const std::string& name) {
        languages.ApplyToAllWindows();
        const std::string path = out + name + suffix;
        ASSERT_TRUE(RenderToPng(window.GetHWND(), path).ok()) << name;
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
      };
      {
        CSettingsDialog settings;
        ASSERT_TRUE(settings.CreateDialog());
        auto* ok = settings.GetPaintManager().FindControl("settings.btn.ok");
        EXPECT_EQ(ok->GetBkColor(), ConfirmButtonColor(quorvel::app::CurrentThemePalette().accent));
        render(settings, "settings");
        settings.DestroyWindow();
      }
      CCreateResearchDialog research;
      ASSERT_TRUE(research.CreateDialog("新建"));
      render(research, "create_research");
      research.DestroyWindow();
      CCreateLiveTradingDialog live;
      ASSERT_TRUE(live.CreateDialog("新建"));
      EXPECT_EQ(Text(live, "start_dt"), "2024-03-01");
      Type(live, "name", "动量一号");
      render(live, "create_live");
      Click(live, "btn.investor");
      // The popup is found through the keyboard focus, which it takes on opening. The cast skips
      // the picture when the focused window is not of the kit's dialog class.
      if (auto* popup = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(host_.FocusWindow()))) {
        render(*popup, "investor_popup");
      }
      live.DestroyWindow();
      CCreateTradeescrowDialog escrow;
      ASSERT_TRUE(escrow.CreateDialog("创建交易托管"));
      {
        const auto& palette = quorvel::app::CurrentThemePalette();
        // Input fields are white on a light palette and take the toolbar colour on a dark one, so
        // the expected value is worked out anew for each theme.
        const uint32_t input =
            quorvel::app::IsLightColor(palette.contentBackground) ? 0xFFFFFFFF : palette.toolbarBackground;
        auto* account = static_cast<CLabelUI*>(escrow.GetPaintManager().FindControl("trade_account"));
        EXPECT_EQ(account->GetBkColor(), input);
        EXPECT_NE(account->GetTextColor(), input) << "typed text must not vanish into the background";
        EXPECT_EQ(escrow.GetPaintManager().FindControl("btn.create")->GetBkColor(),
                  ConfirmButtonColor(palette.accent));
      }
      render(escrow, "escrow");
      for (const char* button : {"trade_gateway", "remotelocal"}) {
        Click(escrow, button);
        if (auto* popup = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(host_.FocusWindow()))) {
          render(*popup, button);
        }
      }
      escrow.DestroyWindow();
      // Lets the host work off messages left by the closed dialogs before the next language or
      // palette is set.
      host_.Pump();
    }
  }
  // The palette outlives the test and TearDown restores just the language, so the first theme is
  // selected again here.
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

}  // namespace
}  // namespace quorvel::app::testing

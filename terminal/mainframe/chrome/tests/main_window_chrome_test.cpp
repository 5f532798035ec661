// The main window's chrome: styled in each skin, the skin change, and the
// status bar bound through the window's hooks.

#include <filesystem>
#include <map>

#include "app/setting_keys.h"
#include "chrome_test_support.h"
#include "mainframe/chrome/chrome_styler.h"
#include "mainframe/chrome/status_indicators.h"
#include "mainframe/chrome/status_pills.h"
#include "mainframe/main_frame.h"
#include "test_stores.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// The frame, the indicators and the styler need each other. The frame's hooks call the other two,
// which are built on the frame's paint manager. The hooks capture `this` and look the pointers up
// when they run, which allows the frame to be made first.
class MainWindowChromeTest : public ChromeTest {
 protected:
  // Anything the window reads while it opens, such as `message_` or a stored setting, must be set
  // before this call. The indicators and the styler must exist before CreateMainWindow, since the
  // frame's hooks go through them.
  CMainFrame& Open() {
    MainFrameOptions options;
    options.settings = &settings_;
    options.clock = &clock_;
    options.chrome.style_chrome = [this] { styler_->StyleChrome(); };
    options.chrome.bind_status_bar = [this] { indicators_->BindStatusBar(); };
    options.chrome.refresh_connection_indicators = [this] { indicators_->RefreshConnectionIndicators(); };
    frame_ = std::make_unique<CMainFrame>(std::move(options));
    IndicatorSources sources;
    sources.message_centre = [this] { return message_; };
    indicators_ = std::make_unique<StatusIndicators>(frame_->paint_manager(), std::move(sources));
    ChromeStylerHooks hooks;
    hooks.read_setting = [this](int key) { return settings_.ReadValue(key); };
    hooks.write_setting = [this](int key, const std::string& value, const std::string& remark) {
      settings_.SetValue(key, value, remark);
    };
    hooks.restyle_pages = [this](int skin) { restyled_.push_back(skin); };
    styler_ = std::make_unique<ChromeStyler>(frame_->paint_manager(), indicators_.get(), std::move(hooks));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // reference.
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel量化交易终端")) << frame_->GetBuildError();
    return *frame_;
  }
  void TearDown() override {
    // Left to the destructor, the members would go in reverse order, the styler and the indicators
    // before the frame. Resetting the frame first keeps both alive for hooks it may still call.
    frame_.reset();
    host_.Pump();
    ChromeTest::TearDown();
  }
  CControlUI* Find(const char* name) { return frame_->paint_manager().FindControl(name); }

  quorvel::app::testing::MemorySettingsStore settings_;
  std::optional<ConnectionSample> message_;
  std::vector<int> restyled_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<StatusIndicators> indicators_;
  std::unique_ptr<ChromeStyler> styler_;
};

TEST_F(MainWindowChromeTest, ChromeInEachSkin) {
  message_ = ConnectionSample{3, 10, "ws://127.0.0.1:9080/"};
  CMainFrame& frame = Open();
  ASSERT_NE(dynamic_cast<CQuoteConnPanelUI*>(Find("statusbar.quoteconn")), nullptr);
  ASSERT_NE(dynamic_cast<CMobileAgentPanelUI*>(Find("statusbar.mobileagent")), nullptr);
  // Only the message centre was given a source, so its pill shows connected and the quote pill
  // shows disconnected.
  EXPECT_EQ(Find("label.msgconn.text")->GetText(), "已连接");
  EXPECT_EQ(Find("label.quoteconn.text")->GetText(), "已断开");
  for (int skin : {0, 1, 2}) {
    SCOPED_TRACE(skin);
    styler_->ApplySkin(skin);
    const auto& p = quorvel::app::CurrentThemePalette();
    EXPECT_EQ(Find("main.titlebar")->GetBkColor(), p.windowBackground);
    EXPECT_EQ(Find("main.statusbar")->GetBkColor(), p.statusBarBackground);
    EXPECT_EQ(settings_.values[quorvel::app::kSettingSkinStyle], std::to_string(skin));
    // State 2 is the connected colour set and state 0 the disconnected one. Both are asked for
    // after ApplySkin, so they are compared under the skin just applied.
    EXPECT_EQ(static_cast<CLabelUI*>(Find("label.msgconn.dot"))->GetTextColor(),
              GetConnectionStateColors(2).text);
    EXPECT_EQ(Find("statusbar.mobileagent")->GetBkColor(), GetConnectionStateColors(0).background);
    const std::string path = PngPath("main_chrome_skin" + std::to_string(skin));
    ASSERT_TRUE(RenderToPng(frame.GetHWND(), path).ok());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
  // The exact list also proves that opening the window does not restyle the pages: there is one
  // entry for each ApplySkin and no more.
  EXPECT_EQ(restyled_, (std::vector<int>{0, 1, 2}));
}

// With the colour setting at "1", rise and fall trade places, so the expected values are crossed
// against an untouched white palette.
TEST_F(MainWindowChromeTest, SkinChangeHonoursTheColourConvention) {
  settings_.values[quorvel::app::kSettingQuoteColorStyle] = "1";
  Open();
  quorvel::app::ThemePalette white;
  quorvel::app::InitWhiteThemePalette(white);
  styler_->ApplySkin(2);
  EXPECT_EQ(quorvel::app::CurrentThemePalette().riseText, white.fallText);
  EXPECT_EQ(quorvel::app::CurrentThemePalette().fallText, white.riseText);
  // An index outside the skins falls back to 0, and the value stored is the corrected "0", not
  // "7".
  styler_->ApplySkin(7);
  EXPECT_EQ(settings_.values[quorvel::app::kSettingSkinStyle], "0");
  EXPECT_EQ(quorvel::app::CurrentThemeIndex(), 0);
}

}  // namespace
}  // namespace quorvel::mainframe

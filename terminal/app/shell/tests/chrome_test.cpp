// Dialog chrome, the dark menu and the language tree walk on the headless host.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/dialog_kit/dark_popup_menu.h"
#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/combo_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/rich_edit_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app::testing {
namespace {

using namespace zov::uikit;

// A window built from whatever string it is given: the tests pass either layout markup itself or
// the name of a layout file in the installed skin.
class LayoutWindow final : public WindowImplBase {
 public:
  explicit LayoutWindow(std::string xml) : xml_(std::move(xml)) {}
  const char* GetWindowClassName() const override { return "LayoutWindow"; }
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return xml_; }
  CControlUI* Find(const char* name) { return paint_manager_.FindControl(name); }

 private:
  std::string xml_;
};

// Skin, host, language and palette are process-wide. SetUp puts them in a known state, and
// TearDown sets them back so that a test ending in English or in another palette does not affect
// the next one.
class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    SetProcessSkin(*skin);
    SetCurrentHost(&host_);
    CUiLanguageManager::Instance().LoadCatalogs("", skin->get());
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
  }
  void TearDown() override {
    CUiLanguageManager::Instance().SetLanguageByCode("zh-CN");
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
    // An idle handler may capture a test's local variables by reference, so it must not outlive
    // the test.
    host_.SetIdleHandler(nullptr);
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
  }
  zov::ManualClock clock_;
  HeadlessHost host_{clock_};
};

TEST_F(ChromeTest, SeparatorsOnlyMenuReturnsZeroAndShowsNothing) {
  LayoutWindow owner(R"(<Window size="200,100"><VerticalLayout/></Window>)");
  ASSERT_NE(owner.Create(nullptr, "owner", WS_POPUP | WS_VISIBLE, 0), nullptr);
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_SEPARATOR, 0);
  AppendMenu(menu, MF_SEPARATOR, 0);
  bool shown = false;
  // Would run while a menu waits for input, so it notices a menu window even if it closes again
  // before ShowDarkPopupMenu returns.
  host_.SetIdleHandler([&] { shown = shown || OpenPopupMenuWindow() != nullptr; });
  EXPECT_EQ(ShowDarkPopupMenu(menu, 10, 10, owner.GetHWND()), 0u);
  EXPECT_FALSE(shown);
  // A null menu and a null owner window give the same 0 as a menu with nothing to choose.
  EXPECT_EQ(ShowDarkPopupMenu(nullptr, 10, 10, owner.GetHWND()), 0u);
  EXPECT_EQ(ShowDarkPopupMenu(menu, 10, 10, nullptr), 0u);
  DestroyMenu(menu);
  owner.DestroyWindow();
}

TEST_F(ChromeTest, DarkMenuStyleFollowsThePalette) {
  // Palettes 0 and 1 share one opacity and palette 2 is nearly opaque. The colours are compared
  // with the palette itself, so a changed palette needs no change here.
  struct Row {
    int theme;
    uint8_t opacity;
  } rows[] = {{0, 210}, {1, 210}, {2, 248}};
  for (const Row& row : rows) {
    quorvel::app::SelectThemePalette(row.theme, quorvel::app::CurrentThemePalette());
    // Fetched after the selection, since the style has to match the palette now in force.
    const auto& palette = quorvel::app::CurrentThemePalette();
    PopupMenuStyle style = DarkPopupMenuStyle();
    EXPECT_EQ(style.opacity, row.opacity) << row.theme;
    EXPECT_EQ(style.background, palette.dialogBackground);
    EXPECT_EQ(style.border, palette.dialogBorder);
    EXPECT_EQ(style.hover_mark, palette.accent);
    EXPECT_FALSE(style.draw_string_items);
  }
}

TEST_F(ChromeTest, CaptionButtonImagesBySizeAndSkin) {
  // The picture follows the button's size and the palette: width 30 takes the 32x32 one, width 20
  // the 24x24 one, 46 by 40 the 44x44 one, and no size at all the 46x28 one. Palettes 0 and 1 use
  // the dark set and 2 the light set, while the hot picture is the same for both.
  struct Row {
    const char* attrs;
    int theme;
    const char* normal;
    const char* hot;
  } rows[] = {
      {R"(width="30")", 0, "file='caption_close_dark_32x32.png'", "file='caption_close_hot_32x32.png'"},
      {R"()", 0, "file='caption_close_dark_46x28.png'", "file='caption_close_hot_46x28.png'"},
      {R"(width="20")", 2, "file='caption_close_light_24x24.png'", "file='caption_close_hot_24x24.png'"},
      {R"(width="46" height="40")", 1, "file='caption_close_dark_44x44.png'",
       "file='caption_close_hot_44x44.png'"},
  };
  for (const Row& row : rows) {
    quorvel::app::SelectThemePalette(row.theme, quorvel::app::CurrentThemePalette());
    LayoutWindow window(std::string(R"(<Window size="200,100"><HorizontalLayout><Button name="closebtn" )") +
                        row.attrs + "/></HorizontalLayout></Window>");
    ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
    auto* button = static_cast<CButtonUI*>(window.Find("closebtn"));
    ApplyCaptionButtonImages(button, "close");
    // The attribute is put together from its parts as given; it does not check that such a picture
    // exists.
    EXPECT_EQ(CaptionImageAttribute("close", "x", 1, 2), "file='caption_close_x_1x2.png'");
    EXPECT_EQ(button->GetText(), "");
    EXPECT_EQ(button->GetNormalImage(), row.normal) << row.attrs;
    EXPECT_EQ(button->GetHotImage(), row.hot) << row.attrs;
    window.DestroyWindow();
  }
}

TEST_F(ChromeTest, DialogThemeRecolorsByKindAndLayoutColour) {
  // Each control stands for one rule: title bars are known by name, buttons and labels by the
  // colour the layout gave them, and inputs by their kind.
  LayoutWindow window(R"(<Window size="300,200"><VerticalLayout name="root">
      <HorizontalLayout name="x.titlebar" bkcolor="#FF123456"/>
      <Button name="warn" bkcolor="#FFF04340"/>
      <Button name="confirm" bkcolor="#FFF57616"/>
      <Label name="muted" textcolor="#FF909090"/>
      <Label name="plain" textcolor="#FFE6ECF5"/>
      <Label name="red" textcolor="#FFFF5C5C"/>
      <Edit name="input"/></VerticalLayout></Window>)");
  ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
  const auto& p = quorvel::app::CurrentThemePalette();
  ApplyDialogThemeColors(window.GetPaintManager());
  EXPECT_EQ(window.Find("x.titlebar")->GetBkColor(), p.dialogBackground);
  // Each channel drops to about nine tenths: F0 (240) to D8 (216), 43 (67) to 3C (60), 40 (64) to
  // 39 (57). By the WCAG formula white text goes from roughly 3.8:1 to just over 4.5:1.
  EXPECT_EQ(window.Find("warn")->GetBkColor(), 0xFFD83C39u) << "deepened until white text on it reads";
  EXPECT_EQ(static_cast<CLabelUI*>(window.Find("warn"))->GetTextColor(), 0xFFFFFFFFu);
  // The black skin's accent F85E1C gives the blue, deepened until white text on it reads.
  EXPECT_EQ(window.Find("confirm")->GetBkColor(), 0xFF2D72B9u);
  // The layout's grey and near-white are recognised as muted and normal text and replaced by the
  // palette's own colours.
  EXPECT_EQ(static_cast<CLabelUI*>(window.Find("muted"))->GetTextColor(), p.dialogMutedText);
  EXPECT_EQ(static_cast<CLabelUI*>(window.Find("plain"))->GetTextColor(), p.dialogText);
  // The red is not one of the recognised text colours, so it stays as the layout wrote it.
  EXPECT_EQ(static_cast<CLabelUI*>(window.Find("red"))->GetTextColor(), 0xFFFF5C5Cu);
  EXPECT_EQ(window.Find("input")->GetBkColor(), p.toolbarBackground);
  window.DestroyWindow();
}

// The colour an input was themed with (before the kit's own fallback) and
// what lies behind its text.
struct InputColours {
  ARGB text = 0;
  ARGB background = 0;
};
// Gives the text colour and the backdrop of an edit, combo or rich edit, and nullopt for other
// controls. A colour of 0 means that none was set, so the text then falls back to the manager's
// default.
std::optional<InputColours> ColoursOfInput(CControlUI* c) {
  const ARGB fallback = c->GetManager()->GetDefaultFontColor();
  if (auto* edit = dynamic_cast<CEditUI*>(c)) {
    // The native edit's background covers the control while typing, so it wins over the control's
    // own when it is set.
    ARGB own = edit->GetNativeEditBkColor() != 0 ? edit->GetNativeEditBkColor() : edit->GetBkColor();
    return InputColours{edit->GetTextColor() != 0 ? edit->GetTextColor() : fallback,
                        BackgroundBehind(*c, own)};
  }
  if (auto* combo = dynamic_cast<CComboUI*>(c)) {
    return InputColours{combo->GetTextColor() != 0 ? combo->GetTextColor() : fallback,
                        BackgroundBehind(*c, combo->GetBkColor())};
  }
  if (auto* rich = dynamic_cast<CRichEditUI*>(c)) {
    return InputColours{rich->GetTextColor() != 0 ? rich->GetTextColor() : fallback,
                        BackgroundBehind(*c, rich->GetBkColor())};
  }
  return std::nullopt;
}

void ExpectLegibleInputs(CPaintManagerUI& pm, const std::string& where) {
  // FindControl takes a plain function pointer, so the visitor is a static method and the place
  // name travels through the void pointer.
  struct Walker {
    static CControlUI* Visit(CControlUI* c, void* data) {
      auto* place = static_cast<const std::string*>(data);
      if (auto colours = ColoursOfInput(c)) {
        EXPECT_GE(ContrastRatio(colours->text, colours->background), kMinTextContrast)
            << *place << " " << c->GetName() << " text " << std::hex << colours->text << " on "
            << colours->background;
      }
      // Null means "not the one", which keeps the search going through the rest of the tree.
      return nullptr;
    }
  };
  std::string place = where;
  if (pm.GetRoot() != nullptr) pm.GetRoot()->FindControl(&Walker::Visit, &place, UIFIND_ALL);
}

TEST_F(ChromeTest, EveryDialogLayoutsInputsAreLegibleInEverySkin) {
  // The variable is known to be set here: SetUp asserts it, and a fatal failure there keeps the
  // test body from running.
  const std::string folder = std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/terminal/skin";
  int checked = 0;
  for (int theme : {0, 1, 2}) {
    quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".xml") continue;
      const std::string file = entry.path().filename().string();
      SCOPED_TRACE(file + " skin " + std::to_string(theme));
      LayoutWindow window(file);
      if (window.Create(nullptr, "w", WS_POPUP, 0) == nullptr) continue;  // a fragment, not a window
      ApplyDialogThemeColors(window.GetPaintManager());
      ExpectLegibleInputs(window.GetPaintManager(), file);
      ++checked;
      window.DestroyWindow();
    }
  }
  // Guards against a pass with nothing checked, for instance when the layouts no longer open. The
  // count is over the three skins together, so eleven layouts that open in each of them give 33
  // and are enough.
  EXPECT_GT(checked, 30);
}

// The dialogs whose colours come from the dialog theme alone: every label
// with text reads on what lies behind it, also one the layout gives no colour
// (it takes the window's default). The brand keeps its own colour.
TEST_F(ChromeTest, ThemedDialogsLabelsAreLegibleInEverySkin) {
  const char* const files[] = {"create.research.strategy.xml",
                               "create.backtest.strategy.xml",
                               "create.papertrading.strategy.xml",
                               "create.livetrading.strategy.xml",
                               "create.stockselection.strategy.xml",
                               "create.tradeescrow.xml",
                               "settings.xml",
                               "indicator_manager.xml"};
  struct Walker {
    static CControlUI* Visit(CControlUI* c, void* data) {
      auto* place = static_cast<const std::string*>(data);
      // Exact class match: buttons and other kinds derived from labels are left out, as are labels
      // without text, which have nothing to read.
      if (c->GetClass() != "LabelUI" || c->GetText().empty() || c->GetName() == "login.brand") return nullptr;
      const ARGB own = static_cast<CLabelUI*>(c)->GetTextColor();
      // A label without a colour of its own is drawn in the manager's default, so that is the
      // colour to measure.
      const ARGB text = own != 0 ? own : c->GetManager()->GetDefaultFontColor();
      const ARGB behind = BackgroundBehind(*c, c->GetBkColor());
      EXPECT_GE(ContrastRatio(text, behind), kMinTextContrast)
          << *place << " " << c->GetName() << " \"" << c->GetText() << "\" text " << std::hex << text
          << " on " << behind;
      return nullptr;
    }
  };
  for (int theme : {0, 1, 2}) {
    quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
    for (const char* file : files) {
      SCOPED_TRACE(std::string(file) + " skin " + std::to_string(theme));
      LayoutWindow window(file);
      // These files are named one by one, so a layout that does not open is a failure here and not
      // a fragment to skip.
      ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
      ApplyDialogThemeColors(window.GetPaintManager());
      std::string place = file;
      window.GetPaintManager().GetRoot()->FindControl(&Walker::Visit, &place, UIFIND_ALL);
      window.DestroyWindow();
    }
  }
}

TEST_F(ChromeTest, BuilderCallbackTurnsStockChartsIntoTheMenuTreeOnly) {
  DialogBuilderCallback callback;
  CControlUI* tree = callback.CreateControl("stockcharts");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetName(), "duimenu.root");
  // The caller owns what the callback creates; no window has taken it over here.
  delete tree;
  // The name has to match as a whole: without the final s the callback creates nothing.
  EXPECT_EQ(callback.CreateControl("StockChart"), nullptr);
  EXPECT_EQ(CreateMarketControlByClass(nullptr), nullptr);
  EXPECT_EQ(CreateMarketControlByClass("StockCharts"), nullptr);  // the chart area has not registered
  // Once registered, the class is found whatever the case of its letters, as the lookup with
  // STOCKCHARTS shows, but a shorter name still finds nothing.
  RegisterMarketControlClass("StockCharts", [] { return new CControlUI(); });
  CControlUI* chart = CreateMarketControlByClass("STOCKCHARTS");
  EXPECT_NE(chart, nullptr);
  delete chart;
  EXPECT_EQ(CreateMarketControlByClass("StockChart"), nullptr);
  // Registering null takes the maker out again, so later tests meet the unregistered state that
  // the check above expects.
  RegisterMarketControlClass("StockCharts", nullptr);
}

TEST_F(ChromeTest, LanguageTreeHandlesCountsWidthsAndReplacedTexts) {
  auto& languages = CUiLanguageManager::Instance();
  // Covers the special cases of the tree walk: a count with a translated unit, a count whose unit
  // English drops, a text that merely begins like a count, a button with its own English width in
  // enw, and a text that code replaces later.
  LayoutWindow window(R"(<Window size="400,200"><VerticalLayout>
      <Label name="days" text="5天"/>
      <Label name="times" text="12次"/>
      <Label name="odd" text="5天前"/>
      <Button name="wide" text="忘记密码" width="80" enw="120"/>
      <Label name="replaced" text="登  录"/></VerticalLayout></Window>)");
  ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
  window.Find("replaced")->SetText("登  录");
  // A first pass before the switch, so that the English pass starts from a tree that has already
  // been walked once.
  TranslateControlTree(languages, window.GetPaintManager().GetRoot());
  languages.SetLanguageByCode("en-US");
  TranslateControlTree(languages, window.GetPaintManager().GetRoot());
  EXPECT_EQ(window.Find("days")->GetText(), "5d");
  EXPECT_EQ(window.Find("times")->GetText(), "12");
  // "5天前" is not a bare count with its unit, and it stays as it was instead of becoming a
  // half-translated text.
  EXPECT_EQ(window.Find("odd")->GetText(), "5天前");
  EXPECT_EQ(window.Find("wide")->GetFixedWidth(), 120);
  EXPECT_EQ(window.Find("replaced")->GetText(), "Log in");
  window.Find("replaced")->SetText("code wrote this");
  languages.SetLanguageByCode("zh-TW");
  TranslateControlTree(languages, window.GetPaintManager().GetRoot());
  EXPECT_EQ(window.Find("days")->GetText(), "5天");
  // Back in Chinese the layout's own 80 returns, so the walk must have kept it while enw was in
  // force.
  EXPECT_EQ(window.Find("wide")->GetFixedWidth(), 80);
  // The text no longer matches what the last pass wrote, so the walk treats it as the code's own:
  // it leaves it alone and drops the remembered source.
  EXPECT_EQ(window.Find("replaced")->GetText(), "code wrote this");
  EXPECT_EQ(window.Find("replaced")->GetCustomAttribute("i18n.src"), "");
  window.DestroyWindow();
}

// A count set again after a language pass keeps its new value through the
// next pass, whether the code wrote it in Chinese or in English, and with or
// without its remembered unit.
TEST_F(ChromeTest, LanguagePassesKeepACountSetSinceTheLastPass) {
  auto& languages = CUiLanguageManager::Instance();
  LayoutWindow window(R"(<Window size="400,200"><VerticalLayout>
      <Label name="parsed" text="0次"/><Label name="stored" text="0笔"/></VerticalLayout></Window>)");
  ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
  CControlUI* parsed = window.Find("parsed");
  CControlUI* stored = window.Find("stored");
  // The unit of this one is stored explicitly, while the other label's unit has to be worked out
  // from its text by the language pass.
  SetCountWithUnit(stored, 0, "笔");
  CControlUI* root = window.GetPaintManager().GetRoot();
  languages.SetLanguageByCode("zh-CN");
  TranslateControlTree(languages, root);
  // Both texts change behind the walk's back; the pass must take the new numbers and not bring
  // back the 0 it saw before.
  parsed->SetText("3次");
  stored->SetText("4笔");
  languages.SetLanguageByCode("en-US");
  TranslateControlTree(languages, root);
  EXPECT_EQ(parsed->GetText(), "3");
  EXPECT_EQ(stored->GetText(), "4");
  parsed->SetText("7");  // the English form, written while English is on
  stored->SetText("8");
  languages.SetLanguageByCode("zh-CN");
  TranslateControlTree(languages, root);
  // A bare 7 gets back the unit remembered from "3次"; the number comes from the new text and the
  // unit from the earlier pass.
  EXPECT_EQ(parsed->GetText(), "7次");
  EXPECT_EQ(stored->GetText(), "8笔");
  parsed->SetText("--");  // no count shown: not made one again
  TranslateControlTree(languages, root);
  EXPECT_EQ(parsed->GetText(), "--");
  window.DestroyWindow();
}

// A translation longer than its box ends with "…" and shows whole as the
// hover tip; a word-wrapped label is left to wrap.
// A translation longer than its fixed box takes its measured width in
// English (never "…"); Chinese gives the box its own width back. A text that
// wraps keeps its width.
TEST_F(ChromeTest, TranslationsLongerThanTheirBoxTakeTheirMeasuredWidth) {
  auto& languages = CUiLanguageManager::Instance();
  // The box of 40 is too narrow for the English text, and the second label differs mainly in
  // having word wrap on. The bare Control makes the walk pass a control with no text.
  LayoutWindow window(R"(<Window size="400,200"><VerticalLayout>
      <Button name="short" text="导出到工作区" width="40" height="24"/>
      <Label name="wrapped" text="导出到工作区" width="40" height="60" wordbreak="true"/>
      <Control/></VerticalLayout></Window>)");
  ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
  languages.SetLanguageByCode("en-US");
  TranslateControlTree(languages, window.GetPaintManager().GetRoot());
  // Overflow depends on the laid-out size, so the new width has to be applied before TextOverflows
  // is asked.
  window.GetPaintManager().UpdateLayout();
  auto* button = window.Find("short");
  EXPECT_NE(button->GetText(), "导出到工作区");
  EXPECT_GT(button->GetFixedWidth(), 40);
  // Widening must be enough for the whole text, not just larger than before.
  EXPECT_FALSE(button->TextOverflows());
  EXPECT_FALSE(window.Find("wrapped")->ElidesText());
  EXPECT_EQ(window.Find("wrapped")->GetFixedWidth(), 40);
  languages.SetLanguageByCode("zh-CN");
  TranslateControlTree(languages, window.GetPaintManager().GetRoot());
  EXPECT_EQ(button->GetText(), "导出到工作区");
  // The width measured for English must not stick once the Chinese text is back.
  EXPECT_EQ(button->GetFixedWidth(), 40);
  window.DestroyWindow();
}

// What the screens show in English, from the catalogues as shipped: one row a
// text, Chinese unchanged. Status-bar, toolbar, dialog and chart texts.
TEST_F(ChromeTest, EnglishCatalogueGivesTheScreensTexts) {
  auto& languages = CUiLanguageManager::Instance();
  struct Row {
    const char* source;
    const char* english;
  };
  // Beside whole phrases the rows hold short forms that have to fit narrow places, such as "15s",
  // "D60m15m" and the two-letter weekday.
  const Row rows[] = {
      {"量化盯盘 - A股", "Quant market watch - A-shares"},
      {"手机助手", "Phone assistant"},
      {"今天", "Today"},
      {"周日", "Su"},
      {"历史代码版本", "Code versions"},
      {"暂无历史版本", "No saved versions"},
      {"恢复", "Restore"},
      {"保存策略版本", "Save strategy version"},
      {"确认全部平仓", "Close all positions"},
      {"参考价", "Ref. price"},
      {"删自选", "Remove"},
      {"投资人ID", "Investor ID"},
      {"交易通道", "Trade channel"},
      {"15秒", "15s"},
      {"120分钟", "120m"},
      {"日60m15m", "D60m15m"},
      {"日K", "Daily"},
      {"前复权", "Fwd adj."},
      {"通道", "Trend"},
      {"箱体", "Box"},
      {"震荡→", "Ranging→"},
      {"取消登录", "Cancel login"},
      {"已取消登录", "Login cancelled"},
  };
  for (const Row& row : rows) {
    languages.SetLanguageByCode("en-US");
    EXPECT_EQ(languages.Translate(row.source), row.english) << row.source;
    languages.SetLanguageByCode("zh-CN");
    // The weekday is the one row that Chinese does not show as written: its catalogue shortens
    // "周日" to "日".
    EXPECT_EQ(languages.Translate(row.source), std::string(row.source) == "周日" ? "日" : row.source)
        << row.source;
  }
}

// A composed text translates its pattern; a translated pattern whose
// placeholders do not take the arguments falls back to the source pattern.
TEST_F(ChromeTest, ComposedTextsTranslateTheirPattern) {
  auto& languages = CUiLanguageManager::Instance();
  languages.SetLanguageByCode("en-US");
  EXPECT_EQ(TrFormat("123法则:{}  2B法则:{}", 3, 4), "123 rule:3  2B rule:4");
  EXPECT_EQ(TrFormat("买{}", 1), "B1");
  // The pattern also carries the number format: English pads the month to two digits, 3 becoming
  // 03, while the Chinese pattern below prints it as plain 3.
  EXPECT_EQ(TrFormat("{}年{}月", 2026, 3), "2026-03");
  EXPECT_EQ(TrFormat("已选：{}", std::string("2026-03-02")), "Selected: 2026-03-02");
  EXPECT_EQ(TrFormat("正在连接 {}", std::string("10.0.0.5")), "Connecting to 10.0.0.5");
  EXPECT_EQ(TrFormat("正在登录 {}", std::string("10.0.0.5:8300")), "Logging in at 10.0.0.5:8300");
  EXPECT_EQ(TrFormat("正在加载数据 {}", std::string("10.0.0.5:19000")), "Loading data from 10.0.0.5:19000");
  // The first argument is already translated text and must pass through unchanged inside the
  // translated pattern.
  EXPECT_EQ(TrFormat("{}（已等待 {} 秒）", std::string("Logging in at 10.0.0.5:8300"), 5),
            "Logging in at 10.0.0.5:8300 (5 s so far)");
  // A deliberately bad translation: {:d} cannot format a string, and it has two placeholders for
  // one argument. The next line must give the source pattern filled in, not an exception or an
  // empty text.
  languages.MergeCatalogText(kLangEnUS, R"({"坏{}": "bad {:d} {}"})");
  EXPECT_EQ(TrFormat("坏{}", std::string("x")), "坏x");
  languages.SetLanguageByCode("zh-CN");
  EXPECT_EQ(TrFormat("123法则:{}  2B法则:{}", 3, 4), "123法则:3  2B法则:4");
  EXPECT_EQ(TrFormat("{}年{}月", 2026, 3), "2026年3月");
}

// The grey prompt of an empty input field follows the language; what was
// typed into it does not.
TEST_F(ChromeTest, InputPromptsFollowTheLanguage) {
  auto& languages = CUiLanguageManager::Instance();
  LayoutWindow window(R"(<Window size="400,200"><VerticalLayout>
      <Edit name="phone" height="32" prompttext="手机号"/>
      <Edit name="typed" height="32" text="手机号" prompttext="密码"/></VerticalLayout></Window>)");
  ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
  CControlUI* root = window.GetPaintManager().GetRoot();
  auto* phone = dynamic_cast<CEditUI*>(window.Find("phone"));
  auto* typed = dynamic_cast<CEditUI*>(window.Find("typed"));
  ASSERT_NE(phone, nullptr);
  ASSERT_NE(typed, nullptr);
  languages.SetLanguageByCode("en-US");
  TranslateControlTree(languages, root);
  EXPECT_EQ(phone->GetTipValue(), "Phone");
  EXPECT_EQ(typed->GetTipValue(), "Password");
  EXPECT_EQ(typed->GetText(), "手机号");
  languages.SetLanguageByCode("zh-CN");
  TranslateControlTree(languages, root);
  EXPECT_EQ(phone->GetTipValue(), "手机号");
  window.DestroyWindow();
}

// A text with its own key shows as written in Chinese and under its key in
// English, now and through a later language pass.
TEST_F(ChromeTest, KeyedTextsShowUnderTheirOwnKey) {
  auto& languages = CUiLanguageManager::Instance();
  LayoutWindow window(R"(<Window size="400,200"><HorizontalLayout/></Window>)");
  ASSERT_NE(window.Create(nullptr, "w", WS_POPUP, 0), nullptr);
  auto* bar = dynamic_cast<CContainerUI*>(window.GetPaintManager().GetRoot());
  ASSERT_NE(bar, nullptr);
  auto* label = new CLabelUI();
  // The label has to be in the tree, because the later language pass walks down from the bar.
  bar->Add(label);
  languages.SetLanguageByCode("en-US");
  // First the Chinese text to show, then the key to look up. English finds "Main" under the key,
  // while the same Chinese text on its own means "Main chart", as the next check shows.
  SetI18nKeyedText(label, "主图", "工具栏主图");
  EXPECT_EQ(label->GetText(), "Main");
  EXPECT_EQ(languages.Translate("主图"), "Main chart");
  languages.SetLanguageByCode("zh-CN");
  TranslateControlTree(languages, bar);
  // Chinese shows the text as written; the key must not appear on the screen.
  EXPECT_EQ(label->GetText(), "主图");
  window.DestroyWindow();
}

}  // namespace
}  // namespace quorvel::app::testing

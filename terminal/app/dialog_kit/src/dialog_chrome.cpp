/*
 * Gives dialogs a common look and behaviour. The largest part is a recolouring pass: the palette
 * is reduced to one set of colours, then the control tree is walked from the root, and each
 * control is recoloured by class, name or the colour it has now. Because current colours select
 * the rules, the colour tables decide what a later pass can still recognise. The rest places brand
 * texts and images, tells draggable background from active controls, and creates the special
 * controls named in layouts, using a registry shared under a mutex.
 */
#include "app/dialog_kit/dialog_chrome.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "app/dialog_kit/brand.h"
#include "app/theme_palette.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_header_item_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/vertical_layout_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::app {
namespace {

using zov::uikit::ARGB;
using zov::uikit::CControlUI;

// The pattern is a run-time argument, so it needs fmt::runtime. Hex("#{:08X}", 0xFF112233) gives
// "#FF112233".
std::string Hex(const char* pattern, uint32_t color) {
  return fmt::format(fmt::runtime(pattern), color);
}

bool IsIn(uint32_t color, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), color) != set.end();
}

// A container whose background is listed here takes the dialog background; other colours count as
// deliberate and stay. The pass writes root_bk, so a skin's dialog background has to be listed
// too, or the next skin change will not recolour those containers.
constexpr std::initializer_list<uint32_t> kPanelBackgrounds = {
    0xFF070707, 0xFF141414, 0xFF141417, 0xFF151B26, 0xFF17171B, 0xFF1A1A1A, 0xFF1B1B1F,
    0xFF1B2330, 0xFF1E1E1E, 0xFF1E1E23, 0xFF222C3C, 0xFF232329, 0xFF262626, 0xFF2A2A31,
    0xFF2A3441, 0xFF2C3A50, 0xFF2E4560, 0xFF303B49, 0xFF354560, 0xFF5A6B80, 0xFFE8EAED,
    0xFFF3EDE4, 0xFFF3F5F7, 0xFFF7F8FA, 0xFFF8F4EE, 0xFFFBF8F3, 0xFFFFFFFF};
// With the shades the confirm colours deepen to, so a second pass knows them.
constexpr std::initializer_list<uint32_t> kAccentButtons = {
    0xFF409EFF, 0xFF4DA3FF, 0xFF5AADFF, 0xFF79BBFF, 0xFF398EE5, 0xFF4592E5, 0xFFEE7621,
    0xFFF08A3D, 0xFFF57616, 0xFFF85E1C, 0xFFD15F0A, 0xFF2D72B9, 0xFF3775B9, 0xFF4E79A6,
    0xFF4373A6, 0xFFA65920, 0xFFA74B07, 0xFFB2550F, 0xFFBC5509};
// Label colours that follow the skin. Those also listed in kMutedGreys become the muted text
// colour, the others the normal one.
constexpr std::initializer_list<uint32_t> kTextGreys = {
    0xFF666666, 0xFF6A7688, 0xFF7A7A82, 0xFF8FA3BF, 0xFF909090, 0xFF9A9AA2, 0xFF9AA0A6,
    0xFF9AA7B8, 0xFFAAAAAA, 0xFFB8B8B8, 0xFFB8D4FF, 0xFFBFBFBF, 0xFFC0C0C0, 0xFFD7DEE8,
    0xFFDDDDDD, 0xFFE6E6E6, 0xFFE6ECF5, 0xFFE8E8E8, 0xFFE8EDF3, 0xFFEDEDED, 0xFFFFFFFF};
// Looked up only after a match in kTextGreys, so a grey added here alone has no effect.
constexpr std::initializer_list<uint32_t> kMutedGreys = {0xFF666666, 0xFF6A7688, 0xFF7A7A82, 0xFF8FA3BF,
                                                         0xFF909090, 0xFF9A9AA2, 0xFF9AA0A6, 0xFF9AA7B8,
                                                         0xFFAAAAAA, 0xFFB8B8B8, 0xFFBFBFBF, 0xFFC0C0C0};
// Greys and oranges the layouts give that read on the dark skins only: on the
// light one they take its muted text and its own, deeper accent.
constexpr std::initializer_list<uint32_t> kLightSkinMuted = {0xFF9A9A9A, 0xFFA0A0A0, 0xFF999999};
// These oranges also pass IsReddish, so the label rule must test this list first, or they would be
// handled as warning reds.
constexpr std::initializer_list<uint32_t> kAccentTexts = {0xFFF85E1C, 0xFFF57616, 0xFFEE7621};
constexpr std::initializer_list<uint32_t> kDarkSeparators = {0xFF2C2C33, 0xFF34343B, 0xFF3A3A3A};

bool IsReddish(uint32_t color) {
  // Signed values are needed: with unsigned ones, r − g would wrap to a huge number whenever green
  // is larger, and pass the test. For 0xFFA65920 the channels are 166, 89 and 32, so it counts as
  // reddish.
  int r = (color >> 16) & 0xFF;
  int g = (color >> 8) & 0xFF;
  int b = color & 0xFF;
  return r > 160 && r - g > 40 && r - b > 40;
}

}  // namespace

uint32_t BrandTextColour(const CControlUI& label, uint32_t colour) {
  const uint32_t behind = zov::uikit::BackgroundBehind(label, label.GetBkColor());
  // The colour is kept when it already reads; otherwise a darker orange is used on a light
  // background and a brighter one on a dark background.
  if (zov::uikit::ContrastRatio(colour, behind) >= zov::uikit::kMinTextContrast) return colour;
  return quorvel::app::IsLightColor(behind) ? 0xFFC2410C : 0xFFFA6B2E;
}

namespace {

// Worked out once per pass and handed down by reference, so the whole dialog is coloured from the
// same values.
struct StyleContext {
  bool light = false;
  uint32_t root_bk = 0;
  uint32_t input_bk = 0;
  uint32_t border = 0;
  uint32_t text = 0;
  uint32_t muted = 0;
  uint32_t accent = 0;
  uint32_t confirm = 0;
  uint32_t confirm_hover = 0;
};

StyleContext MakeStyle(const quorvel::app::ThemePalette& p) {
  StyleContext s;
  // The content background alone decides light or dark, and the choices below follow from it.
  s.light = quorvel::app::IsLightColor(p.contentBackground);
  s.root_bk = s.light ? p.panelBackground : p.dialogBackground;
  s.input_bk = s.light ? 0xFFFFFFFF : p.toolbarBackground;
  s.border = p.dialogBorder;
  s.text = s.light ? p.text : p.dialogText;
  s.muted = s.light ? p.secondaryText : p.dialogMutedText;
  s.accent = p.accent;
  s.confirm = ConfirmButtonColor(p.accent);
  s.confirm_hover = ConfirmButtonHoverColor(p.accent);
  return s;
}

// Shared by the plain and rich edits. Colours go in as attribute text, some with "#" and some with
// "0x", so keep each attribute's prefix when changing it.
void StyleInput(CControlUI* c, const StyleContext& s) {
  c->SetBkColor(s.input_bk);
  c->SetBorderColor(s.border);
  c->SetAttribute("textcolor", Hex("#{:08X}", s.text));
  c->SetAttribute("nativebkcolor", Hex("0x{:08X}", s.input_bk));
  c->SetAttribute("forecolor", Hex("0x{:08X}", s.text));  // the typed text, not the background
  c->SetAttribute("focusbkcolor", Hex("0x{:08X}", s.input_bk));
  c->SetAttribute("focusbordercolor", Hex("0x{:08X}", s.accent));
  // The kit's pale prompt reads on the dark skins' fields only.
  c->SetAttribute("tipvaluecolor", Hex("#{:08X}", s.light ? s.muted : 0xFFBAC0C5));
}

// Leaves the normal background alone; callers set it first.
void PlainButton(zov::uikit::CButtonUI* b, const StyleContext& s, const quorvel::app::ThemePalette& p) {
  b->SetHotBkColor(s.light ? p.selectedBackground : p.hotBackground);
  b->SetBorderColor(s.border);
  b->SetTextColor(s.text);
  b->SetHotTextColor(s.accent);
}

// Declared ahead because ApplyRules and ApplyChildren call each other to walk the tree.
void ApplyRules(CControlUI* c, const StyleContext& s, const quorvel::app::ThemePalette& p);

void ApplyChildren(CControlUI* c, const StyleContext& s, const quorvel::app::ThemePalette& p) {
  if (auto* container = static_cast<zov::uikit::IContainerUI*>(c->GetInterface("IContainer"))) {
    // Null items are harmless here, since ApplyRules returns on null.
    for (int idx = 0; idx < container->GetCount(); ++idx) ApplyRules(container->GetItemAt(idx), s, p);
  }
}

void ApplyOption(zov::uikit::COptionUI* o, const StyleContext& s, const quorvel::app::ThemePalette& p) {
  const std::string& name = o->GetName();
  // rfind with position 0 tests for a prefix only, so a name with "settings.nav." further in does
  // not match.
  auto starts = [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("settings.clock.") || starts("settings.layout.") || starts("settings.quote.")) {
    uint32_t bk = s.light ? 0xFFFFFFFF : 0xFF1E1E23;
    o->SetBkColor(bk);
    o->SetBorderColor(bk);
    o->SetTextColor(s.light ? s.text : 0xFFBFBFBF);
    o->SetHotTextColor(s.accent);
    o->SetHotBkColor(s.light ? 0xFFFFF3E8 : 0xFF2A2A31);
    o->SetSelectedBkColor(s.accent);
    o->SetSelectedTextColor(0xFFFFFFFF);
    // The parent was coloured before its children were visited, so this replaces what the
    // container rule gave it and makes the cell match the option.
    if (CControlUI* parent = o->GetParent()) {
      parent->SetBkColor(bk);
      parent->SetBorderColor(s.light ? s.border : 0xFF34343B);
    }
  } else if (starts("settings.nav.")) {
    o->SetBkColor(0);
    o->SetTextColor(s.light ? s.text : 0xFFB8B8B8);
    o->SetHotTextColor(s.accent);
    o->SetHotBkColor(s.light ? 0xFFFFF8F1 : 0xFF232329);
    o->SetSelectedTextColor(s.accent);
    o->SetSelectedBkColor(s.light ? 0xFFFFFFFF : 0xFF27272D);
  } else {
    o->SetTextColor(s.muted);
    o->SetHotTextColor(s.text);
    o->SetHotBkColor(p.hotBackground);
    o->SetSelectedTextColor(s.accent);
    o->SetSelectedBkColor(s.light ? p.selectedBackground : p.toolbarBackground);
  }
}

// The order of the tests is part of the rules. Specific classes come first and mostly return, so
// that the broader Button, Label and container tests further down do not recolour them. Lists,
// header items and combos do not return here and go on to those tests.
void ApplyRules(CControlUI* c, const StyleContext& s, const quorvel::app::ThemePalette& p) {
  if (c == nullptr) return;
  const std::string_view cls = c->GetClass();
  if (cls == "EditUI") {
    StyleInput(c, s);
    static_cast<zov::uikit::CEditUI*>(c)->SetNativeEditBkColor(s.input_bk);
    return;
  }
  if (cls == "RichEditUI") {
    StyleInput(c, s);
    return;
  }
  if (cls == "ComboUI") {
    // The chosen text on the dialog's input colours, like the edits.
    c->SetBkColor(s.input_bk);
    c->SetBorderColor(s.border);
    c->SetAttribute("textcolor", Hex("#{:08X}", s.text));
  }
  if (auto* list = static_cast<zov::uikit::CListUI*>(c->GetInterface("List"))) {
    list->SetBkColor(p.contentBackground);
    // The header can be missing, so it is tested before it is coloured.
    if (list->GetHeader() != nullptr) list->GetHeader()->SetBkColor(p.listHeaderBackground);
  } else if (cls == "CheckBoxUI") {
    auto* box = static_cast<zov::uikit::CCheckBoxUI*>(c);
    box->SetBkColor(0);
    box->SetTextColor(s.text);
    box->SetHotTextColor(s.light ? s.accent : 0xFFFFFFFF);
    box->SetSelectedTextColor(s.text);
    // The hover, selected and pushed backgrounds are cleared as well, so that none of the three
    // states paints a box behind the check mark and text.
    box->SetAttribute("hotbkcolor", "#00000000");
    box->SetAttribute("selectedbkcolor", "#00000000");
    box->SetAttribute("pushedbkcolor", "#00000000");
    return;
  } else if (cls == "OptionUI") {
    ApplyOption(static_cast<zov::uikit::COptionUI*>(c), s, p);
    return;
  }
  if (cls == "ListHeaderItemUI") {
    if (auto* caption = dynamic_cast<zov::uikit::CListHeaderItemUI*>(c))
      caption->SetTextColor(p.listHeaderText);
  }
  if (auto* button = static_cast<zov::uikit::CButtonUI*>(c->GetInterface("Button"))) {
    const std::string& name = button->GetName();
    if (name == "closebtn" || name == "indmgr.closebtn") {
      ApplyCaptionButtonImages(button, "close");
    } else if (name.find("btn.cancel") != std::string::npos || name.find(".cancel") != std::string::npos) {
      // Cancel buttons are matched by name before their colour is looked at, so one that the
      // layout paints in an accent colour still becomes a plain button.
      button->SetBkColor(s.light ? 0xFFFFFFFF : p.toolbarBackground);
      PlainButton(button, s, p);
    } else if (IsIn(button->GetBkColor(), kAccentButtons) || name == "btn.ok") {
      // Before the warning test: the orange accents are reddish too, and are confirm buttons.
      button->SetBkColor(s.confirm);
      button->SetBorderColor(s.confirm);
      button->SetHotBkColor(s.confirm_hover);
      button->SetTextColor(0xFFFFFFFF);
      button->SetHotTextColor(0xFFFFFFFF);
    } else if (IsReddish(button->GetBkColor())) {
      // The red is darkened as needed for the white text set below, and the border takes the same
      // shade.
      const uint32_t warning = quorvel::app::DeepenToContrast(button->GetBkColor(), 0xFFFFFFFF);
      button->SetBkColor(warning);
      button->SetBorderColor(warning);
      button->SetTextColor(0xFFFFFFFF);
      button->SetHotTextColor(0xFFFFFFFF);
    } else if (button->GetBkColor() != 0 || s.light) {
      // On a dark skin, a button with background 0 does not get here and keeps its look; on the
      // light skin it becomes white.
      button->SetBkColor(s.light ? 0xFFFFFFFF : p.toolbarBackground);
      PlainButton(button, s, p);
    }
    return;
  }
  if (auto* label = static_cast<zov::uikit::CLabelUI*>(c->GetInterface("Label"))) {
    const uint32_t colour = label->GetTextColor();
    if (IsIn(colour, kTextGreys)) {
      // A window may keep a fixed panel of its own under the skin's greys.
      const uint32_t grey = IsIn(colour, kMutedGreys) ? s.muted : s.text;
      // For example, a label in 0xFF666666 asks for the muted colour and one in 0xFFE6E6E6 for the
      // normal text colour. The result is then fitted to what lies behind the label.
      label->SetTextColor(
          zov::uikit::ReadableTextColor(grey, zov::uikit::BackgroundBehind(*label, label->GetBkColor())));
    } else if (s.light && IsIn(colour, kLightSkinMuted)) {
      label->SetTextColor(s.muted);
    } else if (IsIn(colour, kAccentTexts)) {
      label->SetTextColor(s.light ? s.accent : BrandTextColour(*label, colour));
    } else if (IsReddish(colour)) {
      // A buy or warning red keeps its meaning in a shade that reads here.
      const uint32_t behind = zov::uikit::BackgroundBehind(*label, label->GetBkColor());
      // A red that already has enough contrast is left exactly as it is.
      if (zov::uikit::ContrastRatio(colour, behind) < zov::uikit::kMinTextContrast)
        label->SetTextColor(quorvel::app::IsLightColor(behind) ? 0xFFBB3431 : 0xFFFE5B5B);
    }
    return;
  }
  // On the light skin the dark separator greys take the border colour. This comes before the
  // container test, so it covers separators that hold no children too.
  if (s.light && IsIn(c->GetBkColor(), kDarkSeparators)) c->SetBkColor(s.border);
  if (c->GetInterface("IContainer") != nullptr) {
    const std::string& name = c->GetName();
    if (name == "settings.sidebar") {
      c->SetBkColor(s.light ? p.windowBackground : 0xFF17171B);
      c->SetBorderColor(s.border);
    } else if (name.find("titlebar") != std::string::npos || IsIn(c->GetBkColor(), kPanelBackgrounds)) {
      c->SetBkColor(s.root_bk);
      c->SetBorderColor(s.border);
    }
    // Children come after the container's own colour, so that labels measure their contrast
    // against the new background and not the old one.
    ApplyChildren(c, s, p);
  }
}

std::mutex g_makers_mutex;
// The map is built on first use, so a registration made during static initialisation finds it
// ready. Hold g_makers_mutex while using the returned reference.
std::map<std::string, MarketControlMaker>& Makers() {
  static std::map<std::string, MarketControlMaker> makers;
  return makers;
}

}  // namespace

// Deepened where the white text on them would not read.
uint32_t ConfirmButtonColor(uint32_t accent) {
  // A new accent needs its deepened result in kAccentButtons as well, or the next pass will not
  // know the button as a confirm button.
  return quorvel::app::DeepenToContrast(accent == 0xFFF85E1C ? 0xFF409EFF : accent, 0xFFFFFFFF);
}

uint32_t ConfirmButtonHoverColor(uint32_t accent) {
  // Two accents have a blue hover colour of their own; other accents get the orange one.
  const uint32_t hover = accent == 0xFFF85E1C ? 0xFF79BBFF : accent == 0xFF4DA3FF ? 0xFF69B1FF : 0xFFFF8A33;
  return quorvel::app::DeepenToContrast(hover, 0xFFFFFFFF);
}

// "close", "hot", 46 and 28 give "file='caption_close_hot_46x28.png'". The image must exist under
// exactly that name.
std::string CaptionImageAttribute(std::string_view kind, std::string_view variant, int width, int height) {
  return fmt::format("file='caption_{}_{}_{}x{}.png'", kind, variant, width, height);
}

// Does nothing for a null control, an empty kind or a control that is not a button. The theme pass
// calls it for close buttons.
void ApplyCaptionButtonImages(CControlUI* control, std::string_view kind) {
  if (control == nullptr || kind.empty()) return;
  auto* button = static_cast<zov::uikit::CButtonUI*>(control->GetInterface("Button"));
  if (button == nullptr) return;
  const auto& palette = quorvel::app::CurrentThemePalette();
  uint32_t bk = palette.windowBackground;
  // The bar behind the button decides between light and dark images; the window background serves
  // only when the parent has no colour of its own.
  if (CControlUI* parent = button->GetParent(); parent != nullptr && parent->GetBkColor() != 0)
    bk = parent->GetBkColor();
  const bool light = quorvel::app::IsLightColor(bk);
  int width = button->GetFixedWidth() < 1 ? 46 : button->GetFixedWidth();
  int height = button->GetFixedHeight() < 1 ? 28 : button->GetFixedHeight();
  int w = 0;
  int h = 0;
  if (width < 40) {
    // Narrow buttons take a square image by width: 25 gives 24, 26 to 29 give 28, and 30 to 39
    // give 32. From 40 up the height decides: below 33 it is 46 by 28, otherwise 44 by 44. This
    // picks the image file and does not resize the button.
    w = h = width >= 30 ? 32 : width < 26 ? 24 : 28;
  } else if (height < 33) {
    w = 46;
    h = 28;
  } else {
    w = h = 44;
  }
  std::string normal = light ? "light" : "dark";
  // The close button has one hover image for every skin; the other kinds follow the light skin or
  // the blue accent.
  std::string hot = kind == "close"                ? "hot"
                    : light                        ? "hotlight"
                    : palette.accent == 0xFF4DA3FF ? "hotblue"
                                                   : "hot";
  button->SetText("");
  button->SetNormalImage(CaptionImageAttribute(kind, normal, w, h));
  button->SetHotImage(CaptionImageAttribute(kind, hot, w, h));
  button->SetPushedImage(CaptionImageAttribute(kind, hot, w, h));
  button->SetAttribute("bordersize", "0");
  button->SetAttribute("borderround", "0,0");
  // The button takes the colour of the bar, so only the image stands out from it.
  button->SetBkColor(bk);
  button->SetHotBkColor(0);
  button->SetAttribute("hotbkcolor", "#00000000");
  button->SetAttribute("pushedbkcolor", "#00000000");
  button->Invalidate();
}

// A missing control or an empty file name is skipped, so callers can name controls that not every
// dialog has.
void SetControlBkImageFile(zov::uikit::CPaintManagerUI& manager, std::string_view control_name,
                           std::string_view image_file, const char* dest_rect) {
  CControlUI* control = manager.FindControl(control_name);
  if (control == nullptr || image_file.empty()) return;
  std::string image = fmt::format("file='{}'", image_file);
  if (dest_rect != nullptr) image += fmt::format(" dest='{}'", dest_rect);
  control->SetBkImage(image);
}

// Draws the logo once at the control's own size, or 28 where no size is fixed, and stores the
// result as a named image. On a false return the control is unchanged, so the caller can fall back
// to the plain file.
bool SetScaledLogoImage(zov::uikit::CPaintManagerUI& manager, CControlUI* control,
                        std::string_view image_name) {
  if (control == nullptr || image_name.empty()) return false;
  const zov::canvas::Surface* source = manager.GetImage(image_name);
  if (source == nullptr || source->IsNull() || source->width() == 0 || source->height() == 0) return false;
  int width = control->GetFixedWidth() > 0 ? control->GetFixedWidth() : 28;
  int height = control->GetFixedHeight() > 0 ? control->GetFixedHeight() : 28;
  auto target = zov::canvas::Surface::Create(width, height);
  if (!target.ok()) return false;
  {
    // The canvas draws on *target, so this block ends its life before the surface is moved into
    // the manager.
    zov::canvas::Canvas canvas(*target);
    canvas.DrawImage(*source,
                     zov::canvas::RectF{0, 0, static_cast<float>(width), static_cast<float>(height)});
  }
  manager.AddImage("titlebar.logo.hd", std::move(*target));
  control->SetFixedWidth(width);
  control->SetFixedHeight(height);
  control->SetBkImage("titlebar.logo.hd");
  return true;
}

void ApplyBrandTexts(zov::uikit::CPaintManagerUI& manager) {
  const BrandRecord& brand = CurrentBrand();
  for (const char* name : {"app.brand", "login.brand"}) {
    if (CControlUI* c = manager.FindControl(name)) {
      c->SetText(brand.name);
      c->SetFixedWidth(90);
    }
  }
  if (CControlUI* c = manager.FindControl("login.slogan")) c->SetText(brand.slogan);
  SetControlBkImageFile(manager, "login.logo", brand.logo);
  SetControlBkImageFile(manager, "about.logo", brand.logo);
  if (CControlUI* c = manager.FindControl("main.logo")) {
    if (!SetScaledLogoImage(manager, c, brand.logo)) SetControlBkImageFile(manager, "main.logo", brand.logo);
  }
  if (CControlUI* c = manager.FindControl("label.system.name")) {
    c->SetText(brand.system_name);
    // Estimates the title's width without measuring: 20 plus 9 for an ASCII byte and 16 for a
    // longer character. "Quorvel量化交易终端" gives 20 + 7 × 9 + 6 × 16 = 179. The result is at least
    // 90.
    int width = 20;
    for (size_t idx = 0; idx < brand.system_name.size();) {
      // Must be unsigned: where char is signed, the bytes of Chinese characters would be negative
      // and pass as ASCII.
      unsigned char ch = brand.system_name[idx];
      size_t len = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
      width += ch < 0x80 ? 9 : 16;
      idx += len;
    }
    c->SetFixedWidth(std::max(width, 90));
  }
}

void ShowDialogErrorText(zov::uikit::CPaintManagerUI& manager, std::string_view text) {
  if (CControlUI* c = manager.FindControl("error_msg")) c->SetText(text);
}

// Can run again after a skin change, as it reads the palette afresh. The root is coloured here
// directly, whatever colour it had, and its children go through the rules. Without a root nothing
// is changed.
void ApplyDialogThemeColors(zov::uikit::CPaintManagerUI& manager) {
  const auto& palette = quorvel::app::CurrentThemePalette();
  StyleContext style = MakeStyle(palette);
  CControlUI* root = manager.GetRoot();
  if (root == nullptr) return;
  // Labels the layout gives no colour of their own take the window's default,
  // which is black: on a dark skin's dialog they could not be read.
  manager.SetDefaultFontColor(style.text);
  root->SetBkColor(style.root_bk);
  root->SetBorderColor(palette.border);
  ApplyChildren(root, style, palette);
  root->Invalidate();
}

// Answering HTCAPTION makes the system treat the spot as a title bar, which is what lets the
// background drag the window. Class names are compared whole, so a new clickable class has to be
// added to the list, or pressing it will move the window.
zov::uikit::LRESULT DialogHitTest(zov::uikit::CWindowWnd& window, zov::uikit::CPaintManagerUI& manager,
                                  zov::uikit::POINT client_pt, bool combo_is_client) {
  zov::uikit::RECT client = window.GetClientRect();
  if (!client.Contains(client_pt)) return zov::uikit::HTCLIENT;
  CControlUI* control = manager.FindControl(client_pt);
  if (control == nullptr) return zov::uikit::HTCLIENT;
  const std::string_view cls = control->GetClass();
  if (cls == "ButtonUI" || cls == "OptionUI" || cls == "EditUI" || cls == "CheckBoxUI" || cls == "TextUI" ||
      (combo_is_client && cls == "ComboUI")) {
    return zov::uikit::HTCLIENT;
  }
  return zov::uikit::HTCAPTION;
}

void ApplyFramelessWindowStyle(zov::uikit::CWindowWnd& window) {
  window.SetStyle(window.GetStyle() & ~(zov::uikit::WS_CAPTION | zov::uikit::WS_THICKFRAME));
}

// Names are stored in lower case, so lookups ignore case. Registering a name again replaces its
// earlier maker.
void RegisterMarketControlClass(std::string_view class_name, MarketControlMaker maker) {
  std::lock_guard lock(g_makers_mutex);
  Makers()[zov::AsciiLower(class_name)] = std::move(maker);
}

CControlUI* CreateMarketControlByClass(const char* class_name) {
  if (class_name == nullptr) return nullptr;
  std::string key = zov::AsciiLower(class_name);
  // Other names give null even if a maker was registered for them.
  if (key != "stockcharts" && key != "marketinformation" && key != "quotecolumn") return nullptr;
  MarketControlMaker maker;
  {
    std::lock_guard lock(g_makers_mutex);
    // The maker is copied under the lock and called after it is released. A maker that registers
    // or creates another market control would otherwise lock the same mutex twice.
    auto it = Makers().find(key);
    if (it != Makers().end()) maker = it->second;
  }
  if (maker) return maker();
  // Without the market area the column is a plain one: its panels still show.
  return key == "quotecolumn" ? new zov::uikit::CVerticalLayoutUI() : nullptr;
}

// Builds the menu layout for this one class and does not ask the registry. Other names, or a
// layout that fails to build, give null.
CControlUI* DialogBuilderCallback::CreateControl(std::string_view class_name) {
  if (!zov::EqualsIgnoreCase(class_name, "stockcharts")) return nullptr;
  zov::uikit::CDialogBuilder builder;
  auto tree = builder.Build("duiMenu.xml");
  return tree.ok() ? tree.value() : nullptr;
}

}  // namespace quorvel::app

/*
 * Shows a Chinese-sourced user interface in one of three languages by rewriting live control trees
 * from JSON catalogs keyed by source text. LoadCatalogs fills the catalogs and sets enabled_;
 * until then the window-wide passes do nothing. Each pass walks the tree and handles text,
 * tooltip, prompt and width, leaving "i18n.*" attributes on the controls so that a later pass can
 * find the source text and own width again. Changing the language only stores it and may run a
 * callback; ApplyToAllWindows does the redrawing of open windows.
 */
#include "app/dialog_kit/ui_language.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "app/dialog_kit/brand.h"
#include "zov/text_pattern.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_header_item_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::app {
namespace {

using zov::uikit::CControlUI;

// Indexed by the same language number as catalogs_, so the order here has to follow the language
// constants.
constexpr const char* kCodes[3] = {"zh-CN", "zh-TW", "en-US"};
// 8 MiB, tested in LoadCatalogs on the bytes read from the skin.
constexpr size_t kMaxCatalogBytes = 8u << 20;

// Writing an attribute removes it first and adds it back only when not empty.
void WriteAttr(CControlUI* control, std::string_view name, std::string_view value) {
  control->RemoveCustomAttribute(name);
  if (!value.empty()) control->AddCustomAttribute(name, value);
}

// Splits the last UTF-8 character off a text.
bool SplitLastChar(const std::string& text, std::string& head, std::string& last) {
  if (text.empty()) return false;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the loop steps back to its lead
  // byte. "7天" is four bytes: pos goes from 3 to 1, giving head "7" and last "天".
  size_t pos = text.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  head = text.substr(0, pos);
  last = text.substr(pos);
  return true;
}

// The count a text leads with ("7", "7次", "7d"), or empty.
std::string LeadingDigits(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(0, end);
}

// Returns true when the text was handled as a count, and the caller then skips the catalog lookup.
// The unit is kept in an attribute because English drops or shortens it: "7天" becomes "7d", and
// going back to Chinese takes 7 from the shown text and "天" from "i18n.unit".
bool TranslateCountWithUnit(CUiLanguageManager& manager, CControlUI* control) {
  std::string digits = control->GetCustomAttribute("i18n.n");
  std::string unit = control->GetCustomAttribute("i18n.unit");
  if (!unit.empty()) {
    // The count may have been set again since the attributes were written;
    // the shown count is the current one, the attributes keep the unit.
    const std::string shown = LeadingDigits(control->GetText());
    if (shown.empty()) return false;  // no count shown now ("--"): a plain text
    if (shown != digits) {
      digits = shown;
      WriteAttr(control, "i18n.n", digits);
    }
  }
  // Nothing usable is recorded yet, so the count and unit are taken from the text itself. Only one
  // of three units directly after the number qualifies.
  if (digits.empty() || unit.empty()) {
    std::string head;
    std::string last;
    if (!SplitLastChar(control->GetText(), head, last) || head.empty()) return false;
    if (last != "天" && last != "次" && last != "笔") return false;
    // The part before the unit has to be digits throughout. "第7天" fails here, as its head "第7"
    // starts with no digit, and is then looked up as ordinary text.
    if (LeadingDigits(head) != head) return false;
    digits = head;
    unit = last;
    WriteAttr(control, "i18n.n", digits);
    WriteAttr(control, "i18n.unit", unit);
  }
  long long number = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') break;
    number = number * 10 + (ch - '0');
    // Stopping above 1,000,000,000 keeps the value far inside long long, since at most one more
    // digit is added to a number within that limit.
    if (number > 1'000'000'000) break;
  }
  std::string text;
  if (manager.GetLanguage() == kLangEnUS && (unit == "次" || unit == "笔")) {
    text = std::to_string(number);
  } else if (manager.GetLanguage() == kLangEnUS && unit == "天") {
    text = std::to_string(number) + "d";
  } else {
    text = std::to_string(number) + manager.Translate(unit);
  }
  if (text != control->GetText()) control->SetText(text);
  return true;
}

// Bad or out-of-range numbers give 0 instead of an exception. The width code reads 0 as "no
// width", so a malformed attribute changes no width to a wrong value.
int ParseDecimal(const std::string& text) {
  try {
    return text.empty() ? 0 : std::stoi(text);
  } catch (...) {
    return 0;
  }
}

// Whether the control takes its text's width: labels (buttons, options,
// check boxes after their box) on one line, and list column captions.
bool TakesTextWidth(CControlUI* control) {
  // A text that wraps takes more lines instead.
  if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(control))
    return (label->GetTextStyle() & zov::uikit::DT_WORDBREAK) == 0;
  return dynamic_cast<zov::uikit::CListHeaderItemUI*>(control) != nullptr;
}

int NeededTextWidth(zov::uikit::CPaintManagerUI& pm, CControlUI* control) {
  if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(control)) {
    auto* check = dynamic_cast<zov::uikit::CCheckBoxUI*>(control);
    // A check box draws its box beside the text, so its own padding figure is used in place of the
    // plain label padding.
    const zov::uikit::RECT padding = check != nullptr ? check->TextRoomPadding() : label->GetTextPadding();
    const float advance = pm.Measurer().Advance(pm.GetFont(label->GetFont()), label->GetText());
    // The advance is rounded up so that a fraction of a pixel can't clip the text. An advance of
    // 61.3 with paddings of 4 and 4 gives 62 + 8 + 2 = 72.
    return static_cast<int>(std::ceil(advance)) + padding.left + padding.right + 2;
  }
  if (auto* caption = dynamic_cast<zov::uikit::CListHeaderItemUI*>(control)) {
    const float advance = pm.Measurer().Advance(pm.GetFont(caption->GetFont()), caption->GetText());
    return static_cast<int>(std::ceil(advance)) + 2 * zov::uikit::CListHeaderItemUI::kTextInset + 2;
  }
  return -1;
}

void FitTranslatedWidth(const CUiLanguageManager& manager, CControlUI* control) {
  // Without an English width of its own, a fixed-width label or list column
  // whose translated text is wider than its box takes the text's measured
  // width in English (and a fixed-width row around a label grows as much;
  // the list's rows follow its columns); any other language gives both their
  // own widths back. A width that layout code set since ("i18n.fw" no longer
  // matches) becomes the control's own.
  if (!TakesTextWidth(control)) return;
  zov::uikit::CPaintManagerUI* pm = control->GetManager();
  const int current = control->GetFixedWidth();
  // "i18n.mw" holds the control's own width and "i18n.fw" the width set by fitting. With own 60
  // and needed 72 they are "60" and "72". On the next pass a current width of 72 means the control
  // is still widened and its own width is 60, while a current width of 90 means that 90 is now its
  // own.
  const bool widened = !control->GetCustomAttribute("i18n.mw").empty() &&
                       ParseDecimal(control->GetCustomAttribute("i18n.fw")) == current;
  const int own = widened ? ParseDecimal(control->GetCustomAttribute("i18n.mw")) : current;
  const auto resize = [&](int width) {
    // The row moves by the difference and not to an absolute width, so several widened labels in
    // one row add up. A label going from 60 to 72 takes a row of 200 to 212, and the way back
    // subtracts the same 12.
    const int delta = width - current;
    if (delta == 0) return;
    control->SetFixedWidth(width);
    CControlUI* row = control->GetParent();
    if (row != nullptr && row->GetFixedWidth() > 0 && row->GetInterface("HorizontalLayout") != nullptr)
      row->SetFixedWidth(row->GetFixedWidth() + delta);
  };
  const bool translated =
      !control->GetCustomAttribute("i18n.src").empty() || !control->GetCustomAttribute("lang").empty();
  // A control with no recorded source keeps its width even in English, and own <= 0 means there is
  // no fixed width to enlarge. Both attributes are cleared here so that a later pass starts from
  // the current width.
  if (manager.GetLanguage() != kLangEnUS || !translated || pm == nullptr || own <= 0) {
    if (widened) resize(own);
    WriteAttr(control, "i18n.mw", "");
    WriteAttr(control, "i18n.fw", "");
    return;
  }
  // The fitted width never goes below the own width. When the text fits, wanted equals own, the
  // attributes are removed and any earlier widening is undone by the resize below.
  const int wanted = std::max(own, NeededTextWidth(*pm, control));
  WriteAttr(control, "i18n.mw", wanted == own ? "" : std::to_string(own));
  WriteAttr(control, "i18n.fw", wanted == own ? "" : std::to_string(wanted));
  resize(wanted);
}

// Repeats only the width fitting over a tree and leaves texts alone. Controls with an "enw"
// attribute are passed over because their English width is given explicitly.
void RefitWidths(const CUiLanguageManager& manager, CControlUI* control) {
  if (control == nullptr) return;
  if (control->GetCustomAttribute("enw").empty()) FitTranslatedWidth(manager, control);
  if (auto* list = static_cast<zov::uikit::CListUI*>(control->GetInterface("List"))) {
    CControlUI* header = list->GetHeader();
    if (header != nullptr && header != control) RefitWidths(manager, header);
  }
  if (auto* container = static_cast<zov::uikit::IContainerUI*>(control->GetInterface("IContainer"))) {
    for (int idx = 0; idx < container->GetCount(); ++idx) RefitWidths(manager, container->GetItemAt(idx));
  }
}

}  // namespace

CUiLanguageManager& CUiLanguageManager::Instance() {
  static CUiLanguageManager* manager = new CUiLanguageManager();  // lives until exit
  return *manager;
}

// The language and the window hook stay as they are; a registered observer returns at once while
// enabled_ is false.
void CUiLanguageManager::Clear() {
  for (auto& catalog : catalogs_) catalog.clear();
  reverse_.clear();
  enabled_ = false;
}

// Adds to the catalog key by key, so a later call overrides equal keys and keeps the rest. It
// touches neither reverse_ nor enabled_; whoever calls it has to rebuild the index afterwards, as
// LoadCatalogs does.
void CUiLanguageManager::MergeCatalogText(int language, std::string_view text) {
  if (language < 0 || language > 2 || text.empty()) return;
  // A UTF-8 byte order mark is three bytes starting with 0xEF. No JSON text starts with that byte,
  // so testing the first one is enough.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF) text.remove_prefix(3);
  // The last argument turns exceptions off: malformed input comes back as a discarded value, and
  // the catalog stays as it was.
  auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return;
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (it.value().is_string()) catalogs_[language][it.key()] = it.value().get<std::string>();
  }
}

// Maps a shown translation back to its source, for texts that were set already translated. A
// translation that occurs more than once can't be traced to one source and is left out.
void CUiLanguageManager::RebuildReverseIndex() {
  reverse_.clear();
  std::map<std::string, int> seen;
  for (int language : {kLangZhTW, kLangEnUS}) {
    for (const auto& [source, shown] : catalogs_[language]) {
      if (shown.empty() || shown == source) continue;
      int& count = seen[shown];
      // Counting, instead of checking whether reverse_ has the entry, keeps an ambiguous text out
      // for good. If three sources all show "OK", the first inserts it, the second erases it, and
      // the third sees a count of 3 and doesn't insert it again.
      ++count;
      if (count == 1) {
        reverse_[shown] = source;
      } else {
        reverse_.erase(shown);
      }
    }
  }
}

// Sources are merged from weakest to strongest: the skin first, then the folders in list order,
// with later entries replacing earlier ones. A missing or unreadable source is passed over.
void CUiLanguageManager::LoadCatalogs(const std::string& base_folder,
                                      const zov::uikit::ISkinResources* skin) {
  for (auto& catalog : catalogs_) catalog.clear();
  // Declared outside the if so that the shared skin outlives the raw pointer used in the loop
  // below.
  std::shared_ptr<zov::uikit::ISkinResources> process_skin;
  if (skin == nullptr) {
    process_skin = zov::uikit::ProcessSkin();
    skin = process_skin.get();
  }
  for (int language = 0; language < 3; ++language) {
    if (skin == nullptr) break;
    auto bytes = skin->Read(std::string("lang/") + kCodes[language] + ".json");
    if (bytes.ok() && !bytes->empty() && bytes->size() <= kMaxCatalogBytes) {
      MergeCatalogText(language,
                       std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
  }
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  if (!base_folder.empty()) {
    folders.push_back(fs::path(base_folder) / "lang");
    folders.push_back(fs::path(base_folder) / ".." / "skin" / "lang");
  }
  // Relative to the process's working directory, and merged last, so its entries win over those
  // from base_folder.
  folders.push_back(fs::path("skin") / "lang");
  for (int language = 0; language < 3; ++language) {
    for (const auto& folder : folders) {
      fs::path file = folder / (std::string(kCodes[language]) + ".json");
      // With an error code the test reports a failure as "not a file" instead of throwing.
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) continue;
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      MergeCatalogText(language, text);
    }
  }
  RebuildReverseIndex();
  // The zh-CN keys define what counts as source text, so without that catalog translation stays
  // off even if the other two were loaded.
  enabled_ = !catalogs_[kLangZhCN].empty();
  spdlog::info("ui language catalogs zh-CN={} zh-TW={} en-US={}", catalogs_[0].size(), catalogs_[1].size(),
               catalogs_[2].size());
}

size_t CUiLanguageManager::CatalogSize(int language) const {
  return language >= 0 && language < 3 ? catalogs_[language].size() : 0;
}

// Codes are compared exactly, and one that isn't listed, such as "fr", selects simplified Chinese.
// Unlike SetLanguage, this doesn't run on_changed_.
void CUiLanguageManager::SetLanguageByCode(std::string_view code) {
  if (code == "zh-TW" || code == "zh-HK" || code == "zh-Hant") {
    language_ = kLangZhTW;
  } else if (code == "en" || code == "en-US" || code == "en-GB") {
    language_ = kLangEnUS;
  } else {
    language_ = kLangZhCN;
  }
}

// An out-of-range number becomes zh-CN before the comparison, so it can also count as "no change".
// The callback runs after language_ is stored and therefore sees the new language through the
// getters.
bool CUiLanguageManager::SetLanguage(int language) {
  if (language < 0 || language > 2) language = kLangZhCN;
  if (language == language_) return false;
  language_ = language;
  if (on_changed_) on_changed_(language);
  return true;
}

std::string CUiLanguageManager::GetLanguageCode() const {
  return language_ == kLangZhTW ? "zh-TW" : language_ == kLangEnUS ? "en-US" : "zh-CN";
}

// Looks in the current language, then in zh-CN, and finally returns the source itself, so an
// unknown text is shown unchanged rather than blank.
std::string CUiLanguageManager::Translate(std::string_view source) const {
  if (source.empty()) return {};
  std::string key(source);
  if (auto it = catalogs_[language_].find(key); it != catalogs_[language_].end()) return it->second;
  if (language_ != kLangZhCN) {
    if (auto it = catalogs_[kLangZhCN].find(key); it != catalogs_[kLangZhCN].end()) return it->second;
  }
  return key;
}

bool CUiLanguageManager::IsSourceText(std::string_view text) const {
  return catalogs_[kLangZhCN].count(std::string(text)) != 0;
}

// An empty result means that the text is unknown or belongs to more than one entry.
std::string CUiLanguageManager::ReverseLookup(std::string_view text) const {
  auto it = reverse_.find(std::string(text));
  return it == reverse_.end() ? std::string() : it->second;
}

// busy_ keeps a pass from starting inside another one, for instance when a window is created while
// controls are being changed.
void CUiLanguageManager::TranslateRoot(CControlUI* root) {
  if (!enabled_ || busy_ || root == nullptr) return;
  busy_ = true;
  TranslateControlTree(*this, root);
  busy_ = false;
}

// Registers the observer once, however often it is called. The observer tests enabled_ each time
// it runs, so the hook may be installed before the catalogs are loaded. It captures this, which
// stays valid because the shared instance is never destroyed.
void CUiLanguageManager::InstallWindowHook() {
  if (hooked_) return;
  hooked_ = true;
  zov::uikit::AddWindowCreateObserver([this](zov::uikit::HWND hwnd) {
    if (!enabled_ || busy_) return;
    if (auto* manager = zov::uikit::CPaintManagerUI::FromWindow(hwnd)) {
      TranslateRoot(manager->GetRoot());
      manager->Invalidate();
    }
  });
}

void CUiLanguageManager::ApplyToAllWindows() {
  if (!enabled_ || busy_) return;
  for (auto* manager : zov::uikit::CPaintManagerUI::GetPaintManagers()) {
    // Tested again for each window, so catalogs cleared during the pass end the loop.
    if (!enabled_ || busy_) break;
    TranslateRoot(manager->GetRoot());
    manager->NeedUpdate();
    manager->Invalidate();
  }
}

// Records the count and unit but doesn't change the text. The shown number wins on the next pass:
// with "i18n.n" at 5 and "7次" on the control, 7 is used and written back.
void SetCountWithUnit(CControlUI* control, int count, std::string_view unit) {
  if (control == nullptr) return;
  WriteAttr(control, "i18n.n", std::to_string(count));
  WriteAttr(control, "i18n.unit", unit);
}

// Stores both the source and the text it produced, so that the next pass recognises the shown text
// as its own and translates again from the source.
void SetI18nText(CControlUI* control, std::string_view source) {
  if (control == nullptr) return;
  std::string shown = Tr(source);
  WriteAttr(control, "i18n.src", source);
  WriteAttr(control, "i18n.applied", shown);
  control->SetText(shown);
}

// For a text whose catalog key differs from it. The text is set first and remains if translation
// is off. With translation on, the key has to be in a catalog, because Translate returns an
// unknown key as it is and that would replace the text.
void SetI18nKeyedText(CControlUI* control, std::string_view text, std::string_view key) {
  if (control == nullptr) return;
  control->SetText(text);
  WriteAttr(control, "lang", key);
  auto& manager = CUiLanguageManager::Instance();
  if (LanguageManagerEnabled() && manager.IsEnabled()) TranslateControlTree(manager, control);
}

void TranslateControlTree(CUiLanguageManager& manager, CControlUI* control) {
  if (control == nullptr) return;
  // The skip mark covers text, tooltip and prompt; widths and children are still processed.
  const bool skip = control->GetCustomAttribute("i18nskip") == "1";
  const std::string_view cls = control->GetClass();
  // The content of input fields belongs to the user and is never looked up.
  const bool input = cls == "EditUI" || cls == "RichEditUI";
  // 1. Text.
  if (!skip && !input && !TranslateCountWithUnit(manager, control)) {
    const std::string& lang = control->GetCustomAttribute("lang");
    const std::string text = control->GetText();
    std::string key;
    if (!lang.empty()) {
      key = lang;
    } else if (const std::string src = control->GetCustomAttribute("i18n.src"); !src.empty()) {
      // The control still shows what a pass or SetI18nText put there, so the recorded source
      // holds. With source "确定" and applied "OK", a switch to zh-TW still finds "OK" on the
      // control and gets back to "确定".
      if (text == src || text == control->GetCustomAttribute("i18n.applied") ||
          text == manager.Translate(src)) {
        key = src;
      } else if (manager.IsSourceText(text)) {
        key = text;
      } else {
        key = manager.ReverseLookup(text);
        // Other code has set a text that no catalog knows, such as a name or a value. Dropping the
        // old source keeps it from being written over that text later, and the width fitting then
        // treats the control as untranslated.
        if (key.empty()) {
          WriteAttr(control, "i18n.src", "");
          WriteAttr(control, "i18n.applied", "");
        }
      }
    } else if (manager.IsSourceText(text)) {
      key = text;
    } else {
      key = manager.ReverseLookup(text);
    }
    if (!key.empty()) {
      std::string shown = manager.Translate(key);
      // A "lang" attribute is a permanent key and is read first on each pass, so no source needs
      // recording beside it.
      if (lang.empty()) WriteAttr(control, "i18n.src", key);
      WriteAttr(control, "i18n.applied", shown);
      if (shown != text) control->SetText(shown);
      // A translation longer than its box ends with "…" (the whole text shows
      // as the hover tip) rather than being cut off.
      if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(control);
          label != nullptr && (label->GetTextStyle() & zov::uikit::DT_WORDBREAK) == 0) {
        label->SetTextStyle(label->GetTextStyle() | zov::uikit::DT_END_ELLIPSIS);
      }
    }
  }
  // 2. Tooltip.
  if (!skip) {
    std::string key = control->GetCustomAttribute("langtip");
    const bool fixed = !key.empty();
    // A recorded source comes before the tip now shown, because after the first pass that tip may
    // already be a translation and no longer a catalog key.
    if (key.empty()) key = control->GetCustomAttribute("i18n.tipsrc");
    if (key.empty() && manager.IsSourceText(control->GetToolTip())) key = control->GetToolTip();
    if (!key.empty()) {
      std::string shown = manager.Translate(key);
      if (!fixed) WriteAttr(control, "i18n.tipsrc", key);
      if (shown != control->GetToolTip()) control->SetToolTip(shown);
    }
  }
  // The grey prompt of an empty input field is a text to read like a
  // tooltip; what the user typed is not.
  if (auto* edit = dynamic_cast<zov::uikit::CEditUI*>(control); edit != nullptr && !skip) {
    std::string key = control->GetCustomAttribute("i18n.promptsrc");
    if (key.empty() && manager.IsSourceText(edit->GetTipValue())) key = edit->GetTipValue();
    if (!key.empty()) {
      WriteAttr(control, "i18n.promptsrc", key);
      if (std::string shown = manager.Translate(key); shown != edit->GetTipValue()) edit->SetTipValue(shown);
    }
  }
  // 3. English width.
  if (const std::string& enw = control->GetCustomAttribute("enw"); !enw.empty()) {
    // Taken only once, before the English width is first applied, so it remains the control's own
    // width. With "enw" 120 and a width of 80, English shows 120 and any other language returns to
    // 80.
    if (control->GetCustomAttribute("i18n.w").empty()) {
      WriteAttr(control, "i18n.w", std::to_string(control->GetFixedWidth()));
    }
    int wanted = manager.GetLanguage() == kLangEnUS ? ParseDecimal(enw)
                                                    : ParseDecimal(control->GetCustomAttribute("i18n.w"));
    // A value of 0, from a missing or malformed number, leaves the width alone.
    if (wanted > 0 && wanted != control->GetFixedWidth()) control->SetFixedWidth(wanted);
  } else {
    FitTranslatedWidth(manager, control);
  }
  // 4. Children.
  if (auto* list = static_cast<zov::uikit::CListUI*>(control->GetInterface("List"))) {
    CControlUI* header = list->GetHeader();
    if (header != nullptr && header != control) TranslateControlTree(manager, header);
  }
  if (auto* container = static_cast<zov::uikit::IContainerUI*>(control->GetInterface("IContainer"))) {
    for (int idx = 0; idx < container->GetCount(); ++idx)
      TranslateControlTree(manager, container->GetItemAt(idx));
  }
}

// For use after a change that affects text widths but needs no new translation. It works on the
// sources and widths recorded by earlier passes.
void RefitTranslatedWidths(CControlUI* root) {
  if (!LanguageManagerEnabled()) return;
  RefitWidths(CUiLanguageManager::Instance(), root);
}

bool LanguageManagerEnabled() {
  return CurrentBrand().language_manager;
}

bool ShowsEnglish() {
  return LanguageManagerEnabled() && CUiLanguageManager::Instance().GetLanguage() == kLangEnUS;
}

std::string Tr(std::string_view source) {
  if (!LanguageManagerEnabled()) return std::string(source);
  return CUiLanguageManager::Instance().Translate(source);
}

// Translates a finished Chinese message that already contains its values. The message is matched
// against the patterns, and the first fitting pattern is translated with the values put back. "服务器
// A 在 5 秒内没有应答" yields the runs "A" and "5" for the first pattern.
std::string TrReason(std::string_view reason) {
  static constexpr std::string_view kPatterns[] = {"服务器 {} 在 {} 秒内没有应答", "无法连接服务器 {}",
                                                   "服务器 {} 的应答过大，已拒绝", "服务器 {} 拒绝了请求",
                                                   "请求已取消（服务器 {}）"};
  std::vector<std::string> runs;
  for (std::string_view pattern : kPatterns) {
    if (!zov::MatchTextPattern(pattern, reason, runs)) continue;
    // One or two runs are handled. A new pattern with three placeholders would need its own
    // branch, or the loop would go past it to the plain lookup below.
    if (runs.size() == 1) return TrFormat(pattern, runs[0]);
    if (runs.size() == 2) return TrFormat(pattern, runs[0], runs[1]);
  }
  return Tr(reason);
}

}  // namespace quorvel::app

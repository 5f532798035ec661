#pragma once
// UI languages: three catalogues (Simplified Chinese source text -> shown
// text), the current language, translating one text, a control's text, or a
// whole control tree (texts, tooltips, English widths) guided by the
// controls' custom attributes. A window observer translates every kit window
// right after its WM_CREATE; ApplyToAllWindows re-translates the open ones.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zov::uikit {
class CControlUI;
class ISkinResources;
}  // namespace zov::uikit

namespace quorvel::app {

enum UiLanguage : int { kLangZhCN = 0, kLangZhTW = 1, kLangEnUS = 2 };

class CUiLanguageManager {
 public:
  static CUiLanguageManager& Instance();

  // Skin archive members "lang/<code>.json" first, then the files of the
  // folders "<base>/lang", "<base>/../skin/lang" and "./skin/lang", later
  // sources overriding earlier ones. `skin` null means the process skin.
  void LoadCatalogs(const std::string& base_folder, const zov::uikit::ISkinResources* skin = nullptr);
  // Parses one catalogue text into a language (tests and loaders).
  void MergeCatalogText(int language, std::string_view text);
  void RebuildReverseIndex();
  void Clear();

  void SetLanguageByCode(std::string_view code);
  bool SetLanguage(int language);
  int GetLanguage() const { return language_; }
  std::string GetLanguageCode() const;
  void SetLanguageChangedCallback(std::function<void(int)> callback) { on_changed_ = std::move(callback); }

  std::string Translate(std::string_view source) const;
  // True when a zh-CN catalogue entry exists for the text.
  bool IsSourceText(std::string_view text) const;
  // The source of a translated text used by exactly one source; empty otherwise.
  std::string ReverseLookup(std::string_view text) const;

  bool IsEnabled() const { return enabled_; }
  void InstallWindowHook();
  void ApplyToAllWindows();
  size_t CatalogSize(int language) const;

 private:
  CUiLanguageManager() = default;
  void TranslateRoot(zov::uikit::CControlUI* root);

  using Catalog = std::unordered_map<std::string, std::string>;
  Catalog catalogs_[3];
  Catalog reverse_;
  int language_ = kLangZhCN;
  bool enabled_ = false;
  bool busy_ = false;
  bool hooked_ = false;
  std::function<void(int)> on_changed_;
};

// Sets a control's text as written in Chinese and the catalogue key ("lang")
// it shows under in every language: for a place with less room than the
// text's ordinary translation takes ("主图" shows "Main" in a chart cell's
// bar, not "Main chart"). Without a language manager the text shows as written.
void SetI18nKeyedText(zov::uikit::CControlUI* control, std::string_view text, std::string_view key);
// Sets the control's text to the translation of `source` and remembers the source.
void SetI18nText(zov::uikit::CControlUI* control, std::string_view source);
// Remembers that the control shows a count with a unit ("次", "笔", "天"), so that a
// language pass writes it again in the new language; the caller sets the text.
void SetCountWithUnit(zov::uikit::CControlUI* control, int count, std::string_view unit);
// Translates the control and every control below it.
void TranslateControlTree(CUiLanguageManager& manager, zov::uikit::CControlUI* control);

// Gives the translated labels below `root` their English widths again after
// layout code has set the layout's own (a screen-size change).
void RefitTranslatedWidths(zov::uikit::CControlUI* root);

// Whether this process translates at all (false in the tavrino brand).
bool LanguageManagerEnabled();
// Translate through the manager when the brand has one, else the text as written.
std::string Tr(std::string_view source);

// A failure's reason in the screen's language: the services' reasons are
// Chinese sentences, some with the server's address in them
// ("无法连接服务器 127.0.0.1:8400").
std::string TrReason(std::string_view reason);

// Whether texts show in English: the manager is on and English is current.
// Texts that are not catalogue texts (figures in Chinese units) ask this.
bool ShowsEnglish();

// A composed text whose pattern ("趋势通道({}) {}") is the catalogue key: the
// translated pattern takes the arguments. A translation whose placeholders do
// not fit the arguments falls back to the source pattern.
template <typename... Args>
std::string TrFormat(std::string_view pattern, const Args&... args) {
  const std::string shown = Tr(pattern);
  try {
    return fmt::vformat(shown, fmt::make_format_args(args...));
  } catch (const fmt::format_error&) {
    return fmt::vformat(pattern, fmt::make_format_args(args...));
  }
}

}  // namespace quorvel::app

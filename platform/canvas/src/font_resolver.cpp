/*
 * Turns a requested family name into the one fontconfig picks, and tells whether that font covers
 * Chinese. Both queries go through ResolveCached, which on a miss applies the substitution table,
 * asks fontconfig and keeps the answer for the life of the process.
 */
#include "zov/canvas/font_resolver.h"

#include <fontconfig/fontconfig.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace zov::canvas {

namespace {

struct Substitution {
  std::string_view from;
  std::string_view to;  // a family or a fontconfig generic name
};

// Windows families the skins and painters name, mapped to what a Debian
// system has. The CJK sans carries Latin glyphs as well.
constexpr Substitution kTable[] = {
    {"微软雅黑", "Noto Sans CJK SC"},
    {"microsoft yahei", "Noto Sans CJK SC"},
    {"microsoft yahei ui", "Noto Sans CJK SC"},
    {"宋体", "Noto Sans CJK SC"},
    {"simsun", "Noto Sans CJK SC"},
    {"新宋体", "Noto Sans CJK SC"},
    {"nsimsun", "Noto Sans CJK SC"},
    {"黑体", "Noto Sans CJK SC"},
    {"simhei", "Noto Sans CJK SC"},
    {"consolas", "monospace"},
    {"courier new", "monospace"},
    {"courier", "monospace"},
    {"tahoma", "sans-serif"},
    {"segoe ui", "sans-serif"},
    {"arial", "sans-serif"},
    {"verdana", "sans-serif"},
};

std::mutex g_mutex;

FcPattern* MatchFamily(const std::string& family) {
  static std::once_flag init;
  std::call_once(init, [] { FcInit(); });
  FcPattern* pattern = FcPatternCreate();
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Both substitutions must precede FcFontMatch: this one applies the configured rules, the next
  // fills in properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  // The caller owns the match and must destroy it.
  return match;
}

struct Resolved {
  std::string family;
  bool chinese = false;
};

Resolved ResolveUncached(const std::string& family) {
  Resolved out;
  FcPattern* match = MatchFamily(family);
  if (!match) return out;
  FcChar8* name = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
    // The string belongs to the match, so it is copied before the match is destroyed.
    out.family = reinterpret_cast<const char*>(name);
  }
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && langs) {
    // A font listing Chinese for another territory only, such as zh-tw, counts too.
    out.chinese = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangDifferentLang;
  }
  FcPatternDestroy(match);
  return out;
}

// The returned reference outlives the lock because map nodes do not move and entries are never
// erased or changed.
const Resolved& ResolveCached(std::string_view family) {
  static std::map<std::string, Resolved, std::less<>> cache;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = cache.find(family);
  if (it != cache.end()) return it->second;
  // The lock stays held during the lookup, and a failed match is cached as well, with an empty
  // family.
  Resolved r = ResolveUncached(SubstituteFontFamily(family));
  return cache.emplace(std::string(family), std::move(r)).first->second;
}

}  // namespace

std::string SubstituteFontFamily(std::string_view family) {
  if (family.empty()) return "sans-serif";
  // Rows match only in lower case: "Courier New" becomes "courier new" and yields "monospace".
  // Unlisted names return in their original spelling.
  std::string key = zov::AsciiLower(family);
  for (const Substitution& row : kTable) {
    if (row.from == key) return std::string(row.to);
  }
  return std::string(family);
}

std::string ResolveFontFamily(std::string_view family) {
  return ResolveCached(family).family;
}

bool FamilyCoversChinese(std::string_view family) {
  return ResolveCached(family).chinese;
}

}  // namespace zov::canvas

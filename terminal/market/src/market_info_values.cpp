/*
 * Turns quote figures into the short texts of the information panel. Each formatter picks its own
 * threshold for shortening a number, and all but FormatShortChange leave the scaled text to
 * FormatScaledValue, which switches between the Chinese units and K, M or B by the current
 * interface language.
 */
#include "market/market_info_values.h"

#include <fmt/format.h>

#include <cmath>

#include "app/dialog_kit/ui_language.h"

namespace quorvel::market {

namespace {

std::string Translated(std::string_view text) {
  std::string translated = app::CUiLanguageManager::Instance().Translate(text);
  // A text without a translation is shown as it was passed in.
  return translated.empty() ? std::string(text) : translated;
}

}  // namespace

std::string FormatScaledValue(double value, std::string_view unit) {
  // English has no 万 or 亿: the same figure in thousands, millions or billions.
  if ((unit == "万" || unit == "亿") && app::CUiLanguageManager::Instance().GetLanguage() == app::kLangEnUS) {
    // The value arrives already divided by its unit, so it is multiplied back before an English
    // step is chosen: 3.5 with "亿" becomes 350,000,000 and prints "350.00M".
    const double whole = value * (unit == "亿" ? 1e8 : 1e4);
    if (std::fabs(whole) >= 1e9) return fmt::format("{:.2f}B", whole / 1e9);
    if (std::fabs(whole) >= 1e6) return fmt::format("{:.2f}M", whole / 1e6);
    return fmt::format("{:.2f}K", whole / 1e3);
  }
  return fmt::format("{:.2f}{}", value, Translated(unit));
}

std::string FormatLargeCount(int64_t n) {
  // Zero and negative counts both show as a dash.
  if (n <= 0) return "--";
  if (n >= 100000000) return FormatScaledValue(static_cast<double>(n) / 1e8, "亿");
  if (n < 10000) return fmt::format("{}", n);
  return FormatScaledValue(static_cast<double>(n) / 1e4, "万");
}

std::string FormatShortChange(int64_t n) {
  // Only the plus needs adding; a negative number prints its own minus.
  const char* sign = n > 0 ? "+" : "";
  if (n > -10000 && n < 10000) return fmt::format("{}{}", sign, n);
  const bool english = app::CUiLanguageManager::Instance().GetLanguage() == app::kLangEnUS;
  const double whole = static_cast<double>(n);
  const double size = std::fabs(whole);
  double scaled = 0;
  std::string unit;
  if (english) {
    const double step = size >= 1e9 ? 1e9 : size >= 1e6 ? 1e6 : 1e3;
    scaled = whole / step;
    unit = step == 1e9 ? "B" : step == 1e6 ? "M" : "K";
  } else {
    const bool yi = size >= 1e8;
    scaled = whole / (yi ? 1e8 : 1e4);
    unit = Translated(yi ? "亿" : "万");
  }
  // One decimal below ten, none above: the cell holds four or five characters.
  return std::fabs(scaled) < 9.95 ? fmt::format("{}{:.1f}{}", sign, scaled, unit)
                                  : fmt::format("{}{:.0f}{}", sign, scaled, unit);
}

std::string FormatPanelVolume(int64_t volume) {
  return volume <= 100000 ? fmt::format("{}", volume)
                          : FormatScaledValue(static_cast<double>(volume) / 1e4, "万");
}

std::string FormatPanelAmount(double amount) {
  // Exactly 1e8 still takes the smaller unit and reads 10000.00.
  if (amount > 1e8) return FormatScaledValue(amount / 1e8, "亿");
  // A turnover is money: never a double's digits ("37451133.33999994").
  if (amount >= 1e4) return FormatScaledValue(amount / 1e4, "万");
  return fmt::format("{:.0f}", amount);
}

std::string FormatBookVolume(int64_t volume, bool bid, int level) {
  if (volume <= 0) return {};
  // Only the first bid level is shortened, and only above 1,000,000; other levels and the ask side
  // print all digits. An empty level gives an empty text.
  if (bid && level == 1 && volume > 1000000)
    return FormatScaledValue(static_cast<double>(volume) / 1e4, "万");
  return fmt::format("{}", volume);
}

std::string PanelLabelText(std::string_view label) {
  // These two English short forms are fixed here and bypass the translation table.
  if (app::CUiLanguageManager::Instance().GetLanguage() == app::kLangEnUS) {
    if (label == "持仓") return "OI";
    if (label == "金额") return "Amt";
  }
  return Translated(label);
}

}  // namespace quorvel::market

#include "market/market_info_values.h"

#include <fmt/format.h>

#include "app/dialog_kit/ui_language.h"

namespace quorvel::market {

namespace {

std::string Translated(std::string_view text) {
  std::string translated = app::CUiLanguageManager::Instance().Translate(text);
  return translated.empty() ? std::string(text) : translated;
}

}  // namespace

std::string FormatScaledValue(double value, std::string_view unit) {
  return fmt::format("{:.2f}{}", value, Translated(unit));
}

std::string FormatLargeCount(int64_t n) {
  if (n <= 0) return "--";
  if (n >= 100000000) return FormatScaledValue(static_cast<double>(n) / 1e8, "亿");
  if (n < 10000) return fmt::format("{}", n);
  return FormatScaledValue(static_cast<double>(n) / 1e4, "万");
}

std::string FormatPanelVolume(int64_t volume) {
  return volume <= 100000 ? fmt::format("{}", volume)
                          : FormatScaledValue(static_cast<double>(volume) / 1e4, "万");
}

std::string FormatPanelAmount(double amount) {
  return amount > 1e8 ? FormatScaledValue(amount / 1e8, "亿") : fmt::format("{}", amount);
}

std::string FormatBookVolume(int64_t volume, bool bid, int level) {
  if (volume <= 0) return {};
  if (bid && level == 1 && volume > 1000000)
    return FormatScaledValue(static_cast<double>(volume) / 1e4, "万");
  return fmt::format("{}", volume);
}

std::string PanelLabelText(std::string_view label) {
  if (app::CUiLanguageManager::Instance().GetLanguage() == app::kLangEnUS) {
    if (label == "持仓") return "OI";
    if (label == "金额") return "Amt";
  }
  return Translated(label);
}

}  // namespace quorvel::market

#pragma once
// The texts of the market information panel: scaled values with their
// translated units, large counts, volumes, amounts, order-book volumes and
// the labels that read differently in English.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::market {

// "{:.2f}" of the value and the unit, translated (the unit itself when the catalogue has none).
std::string FormatScaledValue(double value, std::string_view unit);
// "--" up to 0, the integer below 10000, else 万 or from 1e8 亿.
std::string FormatLargeCount(int64_t n);
// A signed change in a narrow cell: "+N" or "-N" below 10000 (0 unsigned),
// else about three digits in 万 or 亿 ("+123万", "-21亿"; "+1.2M" in English).
std::string FormatShortChange(int64_t n);
// Volume and open interest: the integer up to 100000, else 万.
std::string FormatPanelVolume(int64_t volume);
// Amount: above 1e8 亿, else the shortest decimal that reads back.
std::string FormatPanelAmount(double amount);
// Order-book volume of a level 1..5; only bid level 1 is scaled above 1000000.
std::string FormatBookVolume(int64_t volume, bool bid, int level);
// A panel label in the current UI language ("持仓" "OI" and "金额" "Amt" in English).
std::string PanelLabelText(std::string_view label);

}  // namespace quorvel::market

#pragma once
// Per-layout settings texts (keys 10, 14, 19): one "{L}:" section per grid
// layout, sections joined by ";"; a value runs to the ";" before the next
// section prefix.

#include <array>
#include <string>

namespace quorvel::market {

std::string GetLayoutSection(const std::string& text, int layout);
void SetLayoutSection(std::string& text, int layout, const std::string& value);
// Six chart periods, -1 where unset or out of 0..20.
std::array<int, 6> ParseLayoutPeriods(const std::string& value);
void SetLayoutPeriodsSection(std::string& text, int layout, const std::array<int, 6>& periods);

}  // namespace quorvel::market

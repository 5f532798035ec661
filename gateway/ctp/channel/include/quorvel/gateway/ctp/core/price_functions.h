#pragma once
// Prices by the instrument's tick.

#include <string>

namespace quorvel::gateway::ctp {

int TickDecimals(double tick);
// Nearest multiple of the tick (halfway away from zero), read back from its decimal text.
double RoundToTick(double price, double tick);
std::string FormatPrice(double price, double tick);
// The eight digits of a date written with or without separators, else "".
std::string NormalizeDate(const std::string& text);
// Text cut to at most `max_bytes` of GBK without splitting a character.
std::string CutGbk(const std::string& gbk, size_t max_bytes);
// White space trimmed at both ends.
std::string Trim(const std::string& text);
// True where a plain close takes only positions of earlier trading days
// (SHFE, INE): today's need a close-today.
bool ClosesByOpenDay(const std::string& exchange);

}  // namespace quorvel::gateway::ctp

#pragma once
// Values the strategy pages' charts are drawn from: a close-position record
// as a chart's open-close link, and the symbols of a universe list.

#include <memory>
#include <string>
#include <vector>

#include "chart/chart_records.h"
#include "net/service_records.h"

namespace zov::uikit {
class CListUI;
}

namespace quorvel::market {

// 'S' opened by selling, anything else by buying; times in epoch seconds.
std::shared_ptr<const quorvel::chart::ChartTradeRecord> ToChartTradeRecord(const T_Hold& hold);
// The code column (cell 1) of every row with more than one cell, in list
// order; empty codes are skipped.
std::vector<std::string> UniverseSymbolsOf(zov::uikit::CListUI* list);

}  // namespace quorvel::market

#pragma once
// What chart-render writes beside its picture (and what tests compare): pane rectangles, visible
// range, scales, parameter texts and every series and structure record of
// the visible bars, one record per line ("kind field=value ...").

#include <ostream>

#include "chart/kline_charts.h"

namespace quorvel::chart {

// The records of bars first..last (the visible bars by default).
void WriteChartDump(const CKLineCharts& chart, std::ostream& out);
void WriteChartDump(const CKLineCharts& chart, std::ostream& out, int first, int last);

// Rise, fall or flat: how a candle is coloured.
const char* CandleKind(const KLineBar& bar);

}  // namespace quorvel::chart

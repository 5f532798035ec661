/*
 * Creates a popup window, builds a dialog with a single chart control inside it, and returns that
 * control to the caller.
 */
#include "chart/chart_host_window.h"

#include <string>

#include "zov/uikit/win_messages.h"

namespace quorvel::chart {

CKLineCharts* ChartHostWindow::CreateWithChart(int w, int h) {
  if (Create(nullptr, "chart", zov::uikit::WS_POPUP, 0, 0, 0, w, h) == nullptr) return nullptr;
  pm.Init(GetHWND());
  zov::uikit::CDialogBuilder builder;
  auto root = builder.Build("<Window size=\"" + std::to_string(w) + "," + std::to_string(h) +
                                "\"><VerticalLayout><StockCharts name=\"chart\"/></VerticalLayout></Window>",
                            this, &pm);
  if (!root) return nullptr;
  pm.AttachDialog(root.value());
  ResizeClient(w, h);
  auto* found = pm.FindControl("chart");
  // A missing control gives null, just as a failed Create or Build does above.
  return found != nullptr ? static_cast<CKLineCharts*>(found->GetInterface("StockCharts")) : nullptr;
}

}  // namespace quorvel::chart

// The backtest column's sections: each folds to its header, and the K-line
// section keeps at least 360 pixels while open, taken first from the equity
// chart (down to its header and an 80-pixel plot) and then from the metrics (down to
// their header and six rows); past that the K-line gives way (to 200), so no
// open section becomes a strip.

#include <algorithm>
#include <string_view>
#include <vector>

#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/frame/page_state.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

constexpr int kKlineMinHeight = 360;
constexpr int kKlineFloor = 200;  // what the K-line gives up to, past the sections' floors
constexpr int kKlineFoldedHeight = 42;
constexpr int kSectionHeaderHeight = 30;
constexpr int kShrinkFloor = 90;  // an open section's header and two rows
// The curve's header and a plot high enough for its highest and lowest
// amounts a line apart.
constexpr int kEquityFloor = 30 + 80;
constexpr int kMetricsRowHeight = 30;
// The overview's header and six rows: fewer leaves a table one scrolls
// through to read a run.
constexpr int kMetricsFloor = kSectionHeaderHeight + 6 * kMetricsRowHeight;
constexpr int kMetricsOpenCompact = kMetricsFloor;
constexpr int kMetricsOpenNormal = kSectionHeaderHeight + 11 * kMetricsRowHeight;  // every row

void SetHeights(CControlUI* control, int min, int max, int fixed) {
  if (control == nullptr) return;
  control->SetMinHeight(min);
  control->SetMaxHeight(max);
  control->SetFixedHeight(fixed);
}

// Fixed heights of the shown children plus padding; 0 when one has none.
template <typename ShownFn>
int StackedHeight(CControlUI* group, ShownFn&& shown) {
  auto* container = dynamic_cast<CContainerUI*>(group);
  if (container == nullptr) return 0;
  const RECT inset = container->GetInset();
  int sum = inset.top + inset.bottom;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    if (!shown(child)) continue;
    if (child->GetFixedHeight() <= 0) return 0;
    sum += child->GetFixedHeight() + child->GetPadding().top + child->GetPadding().bottom;
  }
  return sum;
}

struct SectionRow {
  const char* section;
  const char* body;
  const char* toggle;
  bool open_compact;
  bool open_normal;
  int height_compact;
  int height_normal;
  int folded;
};

constexpr SectionRow kSections[] = {
    {"bt.metrics.section", "bt.overview.metrics", "bt.metrics.toggle", true, true, kMetricsOpenCompact,
     kMetricsOpenNormal, 30},
    {"bt.equity.panel", "strategy.plchart.backtest", "bt.equity.toggle", false, true, 150, 180, 30},
    {"bt.kline.section", "bt.kline.body", "bt.kline.toggle", true, true, 0, 0, 40},
    {"bt.section.position", "list_positions.backtest", "bt.pos.toggle", false, true, 200, 0, 30},
    {"bt.section.orders", "list_orders.backtest", "bt.orders.toggle", false, true, 200, 0, 30},
    {"bt.section.close", "list_closeposition.backtest", "bt.close.toggle", false, true, 200, 0, 30},
};

}  // namespace

void BacktestPageController::ApplyBacktestSections(bool compact) {
  for (const SectionRow& row : kSections) {
    LayoutBacktestPanels(row.section, row.body, row.toggle, compact ? row.open_compact : row.open_normal,
                         compact ? row.height_compact : row.height_normal, row.folded);
  }
}

void BacktestPageController::RelayoutBacktestColumn() {
  if (Find("bt.kline.body") == nullptr) return;
  // The share below reads the group's height: take it at the new size.
  frame_.paint_manager().UpdateLayout();
  LayoutBacktestPanels("bt.kline.section", "bt.kline.body", "bt.kline.toggle",
                       BacktestPartShown("bt.kline.body"), 0, 40);
}

bool BacktestPageController::BacktestPartShown(const std::string& name) const {
  CControlUI* control = Find(name);
  if (control == nullptr) return false;
  if (auto it = backtest_parts_.find(name); it != backtest_parts_.end()) return it->second;
  if (control->IsVisible()) return true;
  // Hidden only with its page: the layout's own state, which starts shown.
  const CControlUI* page = Find("bt.page");
  return page != nullptr && !page->IsVisible();
}

void BacktestPageController::SetBacktestPartShown(const std::string& name, bool shown) {
  CControlUI* control = Find(name);
  if (control == nullptr) return;
  backtest_parts_[name] = shown;
  control->SetVisible(shown);
}

void BacktestPageController::ToggleBacktestSection(std::string_view toggle_name) {
  for (const SectionRow& row : kSections) {
    if (toggle_name != row.toggle) continue;
    const bool unfold = Find(row.body) != nullptr && !BacktestPartShown(row.body);
    const bool compact = state_.compact_layout;
    LayoutBacktestPanels(row.section, row.body, row.toggle, unfold,
                         compact ? row.height_compact : row.height_normal, row.folded);
    if (unfold && toggle_name == "bt.kline.toggle") {
      for (quorvel::chart::CKLineCharts* chart : frame_.state().charts) chart->Invalidate();
    }
    return;
  }
}

void BacktestPageController::LayoutBacktestPanels(const char* section_name, const char* body_name,
                                                  const char* toggle_name, bool unfold, int unfolded_height,
                                                  int folded_height) {
  CControlUI* section = Find(section_name);
  SetBacktestPartShown(body_name, unfold);
  if (section != nullptr) section->SetFixedHeight(unfold ? unfolded_height : folded_height);
  hooks_.style_fold_button(Find(toggle_name), unfold);

  CControlUI* kline = Find("bt.kline.section");
  if (kline == nullptr) return;
  const bool compact = state_.compact_layout;
  CControlUI* equity = Find("bt.equity.panel");
  CControlUI* metrics = Find("bt.metrics.section");
  CControlUI* group = Find("bt.chart.group");
  CControlUI* trade_lists = Find("bt.trade.lists.panel");
  // What the user opened, also while the page is hidden and nothing reads visible.
  auto Shown = [this](CControlUI* control) {
    return control != nullptr && BacktestPartShown(std::string(control->GetName()));
  };
  const bool k_open = BacktestPartShown("bt.kline.body");
  const bool e_open = BacktestPartShown("strategy.plchart.backtest");
  const bool m_open = BacktestPartShown("bt.overview.metrics");
  int h = m_open ? (compact ? kMetricsOpenCompact : kMetricsOpenNormal) : kSectionHeaderHeight;
  int l = e_open ? (compact ? 150 : 180) : kSectionHeaderHeight;

  // Compact: the trade lists sit under the charts in one column, so they
  // share its height with them; each open list keeps its header and two rows
  // and leaves the charts their floors.
  CControlUI* overview = Find("bt.overview.panel");
  const bool lists_below = compact && trade_lists != nullptr && trade_lists->GetParent() == overview;
  const int column_height = overview != nullptr && overview->GetHeight() > 80
                                ? overview->GetHeight()
                                : frame_.paint_manager().GetClientSize().cy - 40;
  int lists_height = 0;
  if (lists_below) {
    const int charts_floor = (Shown(metrics) ? (m_open ? kMetricsFloor : kSectionHeaderHeight) : 0) +
                             (Shown(equity) ? (e_open ? kEquityFloor : kSectionHeaderHeight) : 0) +
                             (k_open ? kKlineFloor : kKlineFoldedHeight);
    lists_height = FitTradeLists(column_height - charts_floor);
    trade_lists->SetFixedHeight(lists_height);
  }

  if (k_open) {
    int available = 0;
    if (lists_below) {
      available = column_height - lists_height;
    } else if (group != nullptr && group->GetHeight() > 80) {
      available = group->GetHeight();
    } else {
      available = frame_.paint_manager().GetClientSize().cy - 40;
    }
    int kline_min = kKlineMinHeight;
    if (available >= 1) {
      int overflow = (Shown(metrics) ? h : 0) + (Shown(equity) ? l : 0) - available + kKlineMinHeight;
      if (overflow > 0 && Shown(equity) && e_open) {
        const int take = std::min(overflow, std::max(0, l - kEquityFloor));
        l -= take;
        overflow -= take;
      }
      if (overflow > 0 && Shown(metrics) && m_open) {
        int take = std::min(overflow, std::max(0, h - kMetricsFloor));
        // Whole rows only: a row cut across shows half a line of each column.
        take += (h - take - kSectionHeaderHeight) % kMetricsRowHeight;
        h -= take;
        overflow -= take;
      }
      // The open sections at their floors: the K-line gives way, so none is squeezed to a strip.
      if (overflow > 0) kline_min = std::max(kKlineFloor, kKlineMinHeight - overflow);
    }
    SetHeights(kline, kline_min, 9999, 0);
    if (Shown(equity)) SetHeights(equity, 0, 9999, l);
    if (Shown(metrics)) SetHeights(metrics, 0, 9999, h);
    if (group != nullptr) group->SetFixedHeight(0);
  } else {
    SetHeights(kline, kKlineFoldedHeight, kKlineFoldedHeight, kKlineFoldedHeight);
    if (e_open) {
      if (equity != nullptr) equity->SetFixedHeight(0);
      if (metrics != nullptr) metrics->SetFixedHeight(h);
      if (group != nullptr) group->SetFixedHeight(0);
    } else if (m_open) {
      if (equity != nullptr) equity->SetFixedHeight(l);
      if (metrics != nullptr) metrics->SetFixedHeight(0);
      if (group != nullptr) group->SetFixedHeight(0);
    } else {
      if (equity != nullptr) equity->SetFixedHeight(l);
      if (metrics != nullptr) metrics->SetFixedHeight(h);
      if (group != nullptr) group->SetFixedHeight(StackedHeight(group, Shown));
    }
  }
  if (CControlUI* parent = kline->GetParent()) parent->NeedUpdate();
}

int BacktestPageController::FitTradeLists(int room) {
  struct Part {
    CControlUI* section;
    int wanted;
  };
  std::vector<Part> open;
  int folded = 0;
  for (const SectionRow& row : kSections) {
    CControlUI* section = Find(row.section);
    if (section == nullptr || std::string_view(row.section).rfind("bt.section.", 0) != 0) continue;
    if (!BacktestPartShown(row.body)) {
      folded += section->GetFixedHeight() > 0 ? section->GetFixedHeight() : kSectionHeaderHeight;
      continue;
    }
    open.push_back({section, state_.compact_layout ? row.height_compact : row.height_normal});
  }
  // The open lists share what the folded ones leave, none below its floor.
  int share = open.empty() ? 0 : (room - folded) / static_cast<int>(open.size());
  int sum = folded;
  for (Part& part : open) {
    const int height = std::max(kShrinkFloor, std::min(part.wanted > 0 ? part.wanted : share, share));
    part.section->SetFixedHeight(height);
    sum += height;
  }
  return sum < 1 ? 90 : sum;
}

}  // namespace quorvel::pages

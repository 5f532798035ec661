/*
 * Runs a separate window that lists one market's pool and gives access to its information panel
 * and chart. The market number picks title, skin and panel; InitWindow looks the lists up by name,
 * and FillList fills the one it is given. Each fill rebuilds row_symbols_ beside the rows, which
 * lets Notify turn a selected row index into the symbol it hands to on_symbol_selected. Closing
 * reports twice, first on WM_DESTROY and last from OnFinalMessage, after which the window may no
 * longer exist.
 */
#include "market/zndp_detach_window.h"

#include <fmt/format.h>

#include "app/dialog_kit/dialog_chrome.h"
#include "chart/kline_charts.h"
#include "market/market_information_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::market {

using namespace zov::uikit;

namespace {

constexpr uint32_t kRowText = 0xFFC0C0C0;

// In this window 1 is Hong Kong and 3 is futures; these are not the indexes of FillUniverseList,
// where 1 is futures. Other numbers fall back to the stocks panel.
const char* PanelNameOf(int market) {
  switch (market) {
    case 1:
      return "marketinfomation.stocks.hk";
    case 3:
      return "marketinfomation.futures";
    default:
      return "marketinfomation.stocks";
  }
}

}  // namespace

std::string CZndpDetachWindow::TitleOf(int market) {
  switch (market) {
    case 0:
      return "量化盯盘 - A股";
    case 1:
      return "量化盯盘 - 港股";
    case 3:
      return "量化盯盘 - 期货";
    default:
      return "量化盯盘";
  }
}

std::string CZndpDetachWindow::SkinFileOf(int market) {
  switch (market) {
    case 1:
      return "windows.zndp.detached.stocks.hk.xml";
    case 3:
      return "windows.zndp.detached.futures.cn.xml";
    default:
      return "windows.zndp.detached.stocks.a.xml";
  }
}

// A list the skin does not define stays null here; Notify and FillList both check for that.
void CZndpDetachWindow::InitWindow() {
  stocks_ = dynamic_cast<CListUI*>(paint_manager_.FindControl("universe_list.stocks"));
  hk_stocks_ = dynamic_cast<CListUI*>(paint_manager_.FindControl("universe_list.stocks.hk"));
  futures_ = dynamic_cast<CListUI*>(paint_manager_.FindControl("universe_list.futures"));
  if (CControlUI* title = paint_manager_.FindControl("zndp.detached.title")) title->SetText(TitleOf(market_));
}

CControlUI* CZndpDetachWindow::CreateControl(std::string_view class_name) {
  return app::CreateMarketControlByClass(std::string(class_name).c_str());
}

LRESULT CZndpDetachWindow::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_DESTROY && on_destroy_) on_destroy_(this);
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

// The callback is moved into a local so that release may destroy this object without destroying
// the function that is running, and no member is touched afterwards.
void CZndpDetachWindow::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // Last: the opener may destroy the window here.
  if (auto release = std::move(on_final)) release(this);
}

void CZndpDetachWindow::Notify(TNotifyUI& msg) {
  if (msg.sType == "click" && msg.pSender != nullptr && msg.pSender->GetName() == "closebtn") {
    Close(1);
    return;
  }
  if (msg.sType == "itemselect" && msg.pSender != nullptr) {
    for (CListUI* list : {stocks_, hk_stocks_, futures_}) {
      if (list == nullptr || msg.pSender != list) continue;
      const int index = list->GetCurSel();
      if (index >= 0 && index < static_cast<int>(row_symbols_.size()) && on_symbol_selected) {
        on_symbol_selected(this, row_symbols_[static_cast<size_t>(index)]);
      }
    }
  }
  WindowImplBase::Notify(msg);
}

CMarketInformationUI* CZndpDetachWindow::FindMarketInfoPanel() {
  return dynamic_cast<CMarketInformationUI*>(paint_manager_.FindControl(PanelNameOf(market_)));
}

quorvel::chart::CKLineCharts* CZndpDetachWindow::FindChart() {
  return dynamic_cast<quorvel::chart::CKLineCharts*>(paint_manager_.FindControl("stockcharts"));
}

// row_symbols_ gets one entry per record, an empty one for a null record, because the second loop
// also makes a row for each. Skipping nulls in one loop only would shift every later selection to
// the wrong symbol.
void CZndpDetachWindow::FillList(CListUI* list, const Pool& pool) {
  if (list == nullptr) return;
  row_symbols_.clear();
  for (const auto& record : pool) row_symbols_.push_back(record ? record->symbol : std::string());
  // The rows a refill replaces are destroyed with it.
  list->RemoveAll();
  int n = 0;
  for (const auto& record : pool) {
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(30);
    const std::string symbol = record ? record->symbol : std::string();
    const std::string name = !record ? std::string() : record->name.empty() ? record->code : record->name;
    const std::pair<std::string, int> cells[] = {
        {fmt::format("{}", ++n), 30}, {symbol, 70}, {name, 80}, {"--", 70}, {"--", 50}};
    for (const auto& [text, width] : cells) {
      auto* label = new CLabelUI();
      label->SetFixedWidth(width);
      label->SetText(text);
      label->SetTextColor(kRowText);
      label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      row->Add(label);
    }
    list->Add(row);
  }
  list->Invalidate();
}

}  // namespace quorvel::market

/*
 * Creates controls from tag names, asking the market control classes first and then its own
 * creators, whose keys are lowercased so that ASCII case doesn't matter.
 */
#include "mainframe/frame/main_control_factory.h"

#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/shell/cef_control_ui.h"
#include "chart/kline_charts.h"

namespace quorvel::mainframe {

namespace {}  // namespace

MainControlFactory::MainControlFactory() {
  Register("CEFControlUI", [] { return new quorvel::app::CCEFControlUI(); });
}

void MainControlFactory::Register(std::string_view tag, Creator creator) {
  // An empty creator removes the tag, so Create finds no empty function to call.
  if (!creator) {
    creators_.erase(zov::AsciiLower(tag));
    return;
  }
  creators_[zov::AsciiLower(tag)] = std::move(creator);
}

bool MainControlFactory::Knows(std::string_view tag) const {
  return creators_.count(zov::AsciiLower(tag)) != 0;
}

zov::uikit::CControlUI* MainControlFactory::Create(std::string_view tag) const {
  const std::string name(tag);
  // A market class wins over a creator registered here for the same tag, and gets the tag in its
  // given case.
  if (zov::uikit::CControlUI* market = quorvel::app::CreateMarketControlByClass(name.c_str())) return market;
  auto it = creators_.find(zov::AsciiLower(tag));
  return it == creators_.end() ? nullptr : it->second();
}

MainControlFactory& MainControlFactory::Instance() {
  static MainControlFactory factory;
  return factory;
}

void RegisterChartControlClasses() {
  static std::once_flag once;
  // Later calls, from any thread, skip the registration.
  std::call_once(once, [] {
    quorvel::app::RegisterMarketControlClass("StockCharts",
                                             [] { return new quorvel::chart::CKLineCharts(); });
  });
}

}  // namespace quorvel::mainframe

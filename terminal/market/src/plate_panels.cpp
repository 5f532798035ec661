/*
 * Fills and recolours side panels that describe plates, a heading label followed by multiline text
 * for each one. Both fill functions empty the panel first and rebuild it from the reference data,
 * so they can be called again for new data. The tab styling is separate: it walks labels that
 * already exist and picks their colours from the palette.
 */
#include "market/plate_panels.h"

#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/text_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::market {

using quorvel::net::ReferenceData;

using namespace zov::uikit;

namespace {

CLabelUI* AddHeading(CContainerUI* panel, const std::string& text, const MarketPalette& colours, UINT style) {
  auto* label = new CLabelUI();
  label->SetText(text);
  label->SetTextColor(colours.highlight_text);
  label->SetBkColor(colours.list_background);
  label->SetTextStyle(style);
  panel->Add(label);
  return label;
}

void AddMultiline(CContainerUI* panel, const std::string& text, const MarketPalette& colours) {
  auto* body = new CTextUI();
  body->SetText(text);
  body->SetTextColor(colours.secondary_text);
  body->SetAttribute("multiline", "true");
  panel->Add(body);
}

}  // namespace

void FillSymbolPlatesPanel(CContainerUI* panel, const ReferenceData& data, const std::string& symbol,
                           const MarketPalette& colours) {
  if (panel == nullptr) return;
  panel->RemoveAll();
  const auto [first, last] = data.plateStocksBySymbol.equal_range(symbol);
  // One symbol can belong to several plates, and each gets its own block. A symbol without plates
  // leaves the panel empty.
  for (auto it = first; it != last; ++it) {
    const stPlateStockData& membership = it->second;
    // The check comes before the heading, so a plate without a description doesn't leave a bare
    // title.
    if (membership.stock_desc.empty()) continue;
    AddHeading(panel, membership.plate_name, colours, DT_LEFT | DT_VCENTER);
    AddMultiline(panel, membership.stock_desc, colours);
  }
}

void FillHotTopicPanel(CContainerUI* panel, const ReferenceData& data,
                       const std::array<CControlUI*, 5>& buttons, const MarketPalette& colours) {
  if (panel == nullptr) return;
  size_t k = 0;
  for (const int32_t plate_id : data.hotspotPlateIdList) {
    // An id missing from the map still gets a heading and a body from this default record, and it
    // still uses up its button slot.
    static const stPlateData kUnknown;
    const auto found = data.hotPlateMap.find(plate_id);
    const stPlateData& plate = found == data.hotPlateMap.end() ? kUnknown : found->second;
    AddHeading(panel, plate.plate_name, colours, DT_VCENTER);
    AddMultiline(panel, plate.plate_desc, colours);
    if (!plate.title.empty()) AddMultiline(panel, plate.title, colours);
    if (!plate.summary.empty()) AddMultiline(panel, plate.summary, colours);
    // Plates beyond the fifth are listed in the panel but have no button or hot-topic colour. The
    // counter also advances past a null button, so button k stays paired with the k-th id.
    if (k < buttons.size() && buttons[k] != nullptr) {
      buttons[k]->SetText(plate.plate_name);
      if (auto* button = dynamic_cast<CLabelUI*>(buttons[k])) button->SetTextColor(colours.hot_topic[k]);
    }
    ++k;
  }
}

void ApplyHotTopicTabStyle(CControlUI* control, const MarketPalette& colours) {
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container == nullptr) return;
  // Only direct children are visited; labels inside nested containers keep their colours.
  for (int i = 0; i < container->GetCount(); ++i) {
    auto* label = dynamic_cast<CLabelUI*>(container->GetItemAt(i));
    if (label == nullptr) continue;
    // In English the heading shows translated; its source text names it.
    const std::string& src = label->GetCustomAttribute("i18n.src");
    const std::string& text = src.empty() ? label->GetText() : src;
    if (text == "热点题材" || text == "选股逻辑" || text == "事件驱动" || text == "价值逻辑") {
      label->SetTextColor(colours.accent);
    } else if (label->GetBkColor() != 0) {
      label->SetTextColor(colours.highlight_text);
      label->SetBkColor(colours.header_background);
    } else {
      label->SetTextColor(colours.secondary_text);
    }
  }
}

}  // namespace quorvel::market

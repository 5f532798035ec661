#pragma once
// The news panel of the live page and of each detached live-trading window:
// cards of one symbol's news (tag, source, time, title, summary), the panel's
// status and count texts, its colours, and the links behind the titles. Each
// window keeps its own link table.

#include <map>
#include <string>
#include <string_view>

#include "mainframe/worker/task_records.h"
#include "zov/canvas/path.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace zov::uikit {
class CPaintManagerUI;
}

namespace quorvel::market {

struct MarketPalette;

// Card title control name → the item's address.
using NewsLinkTable = std::map<std::string, std::string>;

// One news card: a rounded ring of its border colour around its background.
class CNewsCardUI : public zov::uikit::CVerticalLayoutUI {
 public:
  std::string_view GetClass() const override;
  void PaintBkColor(zov::canvas::Canvas& canvas) override;
  void PaintBorder(zov::canvas::Canvas& canvas) override;
};

// A rounded rectangle whose corner diameter is at most the width and height.
zov::canvas::Path BuildRoundRectPath(float x, float y, float width, float height, float radius);
// The card border of the skin: grey on light skins, blue-grey on the dark ones.
uint32_t NewsCardBorderColour(const MarketPalette& colours);
// Shows the status label with the (translated) text; an empty text hides it.
void SetNewsStatusText(zov::uikit::CPaintManagerUI& manager, const std::string& text);
// Empties the list and the window's links; "0 条".
void ClearNewsPanel(zov::uikit::CPaintManagerUI& manager, NewsLinkTable& links);
// Shows "加载中..." over an emptied list, and the symbol (with its name) in the symbol bar.
void SetNewsLoadingState(zov::uikit::CPaintManagerUI& manager, NewsLinkTable& links,
                         const std::string& symbol, const std::string& name);
// Rebuilds the window's list from a load: cards, "0 条" with "暂无该品种资讯",
// or the failure text.
void FillNewsPanel(zov::uikit::CPaintManagerUI& manager, const quorvel::mainframe::NewsResult& result,
                   NewsLinkTable& links);
// The skin's colours on the window's panel and on the cards already shown.
void ApplyNewsPanelTheme(zov::uikit::CPaintManagerUI& manager);
// A card's publish time, "MM-DD HH:MM" on the exchange's clock; empty for none.
std::string NewsPublishTimeText(int64_t seconds);
// The address of a card title when it is an openable HTTP or HTTPS link; empty otherwise.
std::string NewsLinkOf(const NewsLinkTable& links, const std::string& control_name);

}  // namespace quorvel::market

/*
 * Builds, fills and recolours the news panel that the main window and the detached windows each
 * have. Controls are looked up by their lt.news names in the paint manager passed in, and a
 * missing one is skipped. A load first calls SetNewsLoadingState, then FillNewsPanel, and both
 * start by clearing the old cards and the caller's link table. BuildCard writes each article's
 * address into that table under its title's control name, where NewsLinkOf finds it on a click.
 * ApplyNewsPanelTheme recolours existing cards in place, so it depends on the child order
 * BuildCard sets up.
 */
#include "market/news_panel.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "market/market_palette.h"
#include "market/news_cards.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/paint.h"
#include "zov/os/url_opener.h"
#include "zov/time_text.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::market {

std::string NewsPublishTimeText(int64_t seconds) {
  // An unset time gives an empty text, which leaves the card's time label blank instead of showing
  // a date in 1970.
  if (seconds <= 0) return {};
  // The exchange's clock, whatever zone the machine runs in.
  return zov::FormatLocalTime(seconds, "%m-%d %H:%M");
}

using namespace zov::uikit;
using zov::canvas::CornerRadii;
using zov::canvas::Paint;
using zov::canvas::RectF;

namespace {

// DT_VCENTER takes effect only together with DT_SINGLELINE, so all three styles carry both.
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kLeftLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kRightLine = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;

template <typename T>
T* FindAs(CPaintManagerUI& manager, const char* name) {
  // Null both when the control is missing and when it has another type, so callers need a single
  // test.
  return dynamic_cast<T*>(manager.FindControl(name));
}

// Goes by the displayed text, not the category number, so a theme change can recolour a tag from
// its label alone. The strings must stay equal to those of NewsCategoryText; any other text gets
// the accent colour.
uint32_t TagColour(const std::string& text, const MarketPalette& colours) {
  if (text == "公告") return colours.rise;
  if (text == "研报") return colours.research_tag;
  return colours.accent;
}

// Shared by BuildCard and ApplyNewsPanelTheme, so new and recoloured cards look alike. The top and
// bottom insets of 8 are part of the height BuildCard computes.
void StyleCard(CContainerUI* card, const MarketPalette& colours) {
  card->SetBkColor(colours.card_background);
  card->SetBorderColor(NewsCardBorderColour(colours));
  card->SetAttribute("bordersize", "2,2,2,2");
  card->SetAttribute("borderround", "3,3");
  card->SetAttribute("inset", "10,8,10,8");
}

void StyleTag(CLabelUI* tag, const MarketPalette& colours) {
  // Reads the tag's own text, so the text must be set before this is called.
  const uint32_t colour = TagColour(tag->GetText(), colours);
  tag->SetTextColor(colour);
  tag->SetBorderColor(colour);
  tag->SetBkColor(colours.tag_background);
}

CControlUI* BuildCard(const NewsEntry& item, int n, const MarketPalette& colours, NewsLinkTable& links) {
  const int title_height = NewsTitleHeight(item.title);
  const int summary_height = NewsSummaryHeight(item.summary);
  auto* card = new CNewsCardUI();
  // The 36 is the header's 20 plus the 8 + 8 vertical inset. A one-line title (25) and a one-line
  // summary (27) give 27 + 25 + 36 = 88; without a summary the card is 61 high.
  card->SetFixedHeight(summary_height + title_height + 36);
  StyleCard(card, colours);

  auto* header = new CHorizontalLayoutUI();
  header->SetFixedHeight(20);
  header->SetChildPadding(6);
  // Child order matters: header at 0, title at 1 and the optional summary at 2, as
  // ApplyNewsPanelTheme finds them by index. Within the header the tag must come first.
  card->Add(header);
  auto* tag = new CLabelUI();
  tag->SetFixedWidth(38);
  tag->SetTextStyle(kCentred);
  tag->SetBorderSize(1);
  tag->SetAttribute("borderround", "2,2");
  tag->SetText(NewsCategoryText(item.category));
  StyleTag(tag, colours);
  header->Add(tag);
  auto* source = new CLabelUI();
  source->SetText(NewsSourceDisplayName(item.source));
  source->SetTextColor(colours.secondary_text);
  source->SetTextStyle(kLeftLine);
  header->Add(source);
  auto* time = new CLabelUI();
  time->SetFixedWidth(82);
  time->SetText(NewsPublishTimeText(item.publish_time));
  time->SetTextColor(colours.secondary_text);
  time->SetTextStyle(kRightLine);
  header->Add(time);

  const std::string name = fmt::format("lt.news.item.{}", n);
  // Only an article with a link gets a button and a table entry; without one the title is plain
  // text under the same name, and a click on that name finds no link.
  if (!item.url.empty()) {
    links[name] = item.url;
    auto* title = new CButtonUI();
    title->SetName(name);
    title->SetText(item.title);
    title->SetTextColor(colours.primary_text);
    title->SetHotTextColor(colours.accent);
    title->SetBkColor(colours.card_background);
    title->SetHotBkColor(colours.tag_background);
    title->SetTextStyle(DT_WORDBREAK);
    title->SetAttribute("align", "left");
    title->SetAttribute("valign", "top");
    title->SetAttribute("font", "1");
    // Must be the height counted into the card above, or the title and summary would no longer
    // fill it exactly.
    title->SetFixedHeight(title_height);
    title->SetToolTip("打开原文");
    card->Add(title);
  } else {
    auto* title = new CTextUI();
    title->SetName(name);
    title->SetAttribute("multiline", "true");
    title->SetAttribute("font", "1");
    title->SetText(item.title);
    title->SetTextColor(colours.primary_text);
    title->SetFixedHeight(title_height);
    title->SetBkColor(colours.card_background);
    card->Add(title);
  }
  // An empty summary adds no control, in step with NewsSummaryHeight, which returns 0 for it.
  if (!item.summary.empty()) {
    auto* summary = new CTextUI();
    summary->SetAttribute("multiline", "true");
    summary->SetAttribute("padding", "0,3,0,0");
    summary->SetText(item.summary);
    summary->SetTextColor(colours.secondary_text);
    summary->SetFixedHeight(summary_height);
    summary->SetBkColor(colours.card_background);
    card->Add(summary);
  }
  return card;
}

}  // namespace

std::string_view CNewsCardUI::GetClass() const {
  return "NewsCardUI";
}

// Paints border and background as two filled shapes, the smaller over the larger, so what remains
// visible of the first is the frame. On a 300 by 88 card with radius 3 and inset 2, the border
// shape is 299 by 87 and the background 296 by 84 with radius 1.
void CNewsCardUI::PaintBkColor(zov::canvas::Canvas& canvas) {
  const RECT& pos = GetPos();
  const float width = static_cast<float>(pos.Width());
  const float height = static_cast<float>(pos.Height());
  if (width <= 0 || height <= 0) return;
  const float x = static_cast<float>(pos.left);
  const float y = static_cast<float>(pos.top);
  zov::canvas::CanvasSaver saver(canvas);
  canvas.ClipRect(RectF::FromXYWH(x, y, width, height));
  const float radius = GetBorderRound().cx > 0 ? static_cast<float>(GetBorderRound().cx) : 3.0f;
  if (GetBorderColor() != 0) {
    canvas.DrawPath(BuildRoundRectPath(x + 0.5f, y + 0.5f, width - 1, height - 1, radius),
                    Paint::Fill(GetBorderColor()));
  }
  if (GetBkColor() != 0) {
    const RECT border = GetBorderRect();
    float inset = static_cast<float>(std::max(border.left, border.right));
    // Borders thinner than 3 all use an inset of 2, including a border of 0; thicker ones keep
    // their own width.
    if (inset < 3) inset = 2;
    // On a card too small to leave more than 1 inside the frame, the background is skipped, which
    // avoids a shape of zero or negative size.
    if (width - 2 * inset > 1 && height - 2 * inset > 1) {
      canvas.DrawPath(BuildRoundRectPath(x + inset, y + inset, width - 2 * inset, height - 2 * inset,
                                         std::max(radius - inset, 0.0f)),
                      Paint::Fill(GetBkColor()));
    }
  }
}

// Left empty because PaintBkColor has already drawn the frame; painting another here would cover
// it.
void CNewsCardUI::PaintBorder(zov::canvas::Canvas& /*canvas*/) {}

zov::canvas::Path BuildRoundRectPath(float x, float y, float width, float height, float radius) {
  zov::canvas::Path path;
  // Limits the corners to the shorter side. A radius of 3 on a height of 4 gives min(6, 4) = 4, so
  // the corners get radius 2, and a negative size ends up as 0.
  const float diameter = std::min({2 * radius, width, height});
  path.AddRoundRect(RectF::FromXYWH(x, y, width, height), CornerRadii::Uniform(std::max(diameter, 0.0f) / 2));
  return path;
}

uint32_t NewsCardBorderColour(const MarketPalette& colours) {
  const uint32_t w = colours.window_background;
  // Light means that red, green and blue are each at least 225; alpha is ignored. 0xFFF5F5F5
  // passes with 245 in each, while 0xFFE0FFFF fails on its red of 224.
  const bool light = ((w >> 16) & 0xFF) >= 225 && ((w >> 8) & 0xFF) >= 225 && (w & 0xFF) >= 225;
  if (light) return 0xFF8B95A3;
  return colours.accent == 0xFF4DA3FF ? 0xFF7A96B8 : 0xFF8A9BB0;
}

// Sets the status line and shows it only when there is text, so passing an empty string hides it.
// The text is replaced a second time only if the reason translation differs from what is already
// displayed.
void SetNewsStatusText(CPaintManagerUI& manager, const std::string& text) {
  CControlUI* status = manager.FindControl("lt.news.status");
  if (status == nullptr) return;
  app::SetI18nText(status, text);
  // A failed load's reason may name the server: translated by its pattern.
  if (const std::string reason = app::TrReason(text); reason != status->GetText()) status->SetText(reason);
  status->SetVisible(!text.empty());
}

void ClearNewsPanel(CPaintManagerUI& manager, NewsLinkTable& links) {
  // Links and cards go together: card names restart at 0 on each fill, so a leftover entry could
  // open an old article from a new card.
  links.clear();
  if (auto* list = FindAs<CContainerUI>(manager, "lt.news.list")) list->RemoveAll();
  if (auto* count = FindAs<CLabelUI>(manager, "lt.news.count")) app::SetI18nText(count, "0 条");
  // The column beside it sizes the panel by its cards: lay it out again.
  if (CControlUI* panel = manager.FindControl("lt.news.panel")) panel->NeedParentUpdate();
}

// Empties the panel before the fetch, so the previous symbol's cards and links are not offered
// under the new symbol. Without a name, the label shows the symbol alone.
void SetNewsLoadingState(CPaintManagerUI& manager, NewsLinkTable& links, const std::string& symbol,
                         const std::string& name) {
  ClearNewsPanel(manager, links);
  if (FindAs<CLabelUI>(manager, "lt.news.status") != nullptr) SetNewsStatusText(manager, "加载中...");
  if (auto* label = FindAs<CLabelUI>(manager, "lt.news.symbol")) {
    label->SetText(name.empty() ? symbol : symbol + "  " + name);
  }
}

void FillNewsPanel(CPaintManagerUI& manager, const quorvel::mainframe::NewsResult& result,
                   NewsLinkTable& links) {
  // Clearing comes before every early return below, so a failed or empty result leaves neither old
  // cards nor old links, and a failed one keeps the count of 0 set there.
  ClearNewsPanel(manager, links);
  auto* list = FindAs<CVerticalLayoutUI>(manager, "lt.news.list");
  if (list == nullptr) return;
  const MarketPalette colours = CurrentMarketColours();
  list->SetBkColor(colours.list_background);
  if (!result.ok) {
    SetNewsStatusText(manager, result.message.empty() ? std::string("资讯加载失败") : result.message);
    return;
  }
  auto* count = FindAs<CLabelUI>(manager, "lt.news.count");
  if (result.items.empty()) {
    if (count != nullptr) app::SetI18nText(count, "0 条");
    SetNewsStatusText(manager, "暂无该品种资讯");
    return;
  }
  if (count != nullptr) count->SetText(app::TrFormat("{} 条", result.items.size()));
  // Hides the loading text left by SetNewsLoadingState.
  SetNewsStatusText(manager, "");
  int n = 0;
  for (const NewsEntry& item : result.items) {
    // The number given to each card is its place in this result, and it becomes part of the
    // title's control name.
    list->Add(BuildCard(item, n++, colours, links));
    auto* spacer = new CControlUI();
    spacer->SetFixedHeight(8);
    spacer->SetBkColor(colours.list_background);
    list->Add(spacer);
  }
}

// Applies the current palette to the fixed controls and then to the cards already in the list.
// Texts, heights and links are not touched, so no new load is needed after a theme change.
void ApplyNewsPanelTheme(CPaintManagerUI& manager) {
  const MarketPalette colours = CurrentMarketColours();
  auto style = [&](const char* name, uint32_t background, uint32_t border) {
    if (CControlUI* control = manager.FindControl(name)) {
      control->SetBkColor(background);
      control->SetBorderColor(border);
    }
  };
  style("lt.news.panel", colours.list_background, colours.border);
  style("lt.news.header", colours.header_background, colours.border);
  style("lt.news.symbolbar", colours.card_background, colours.border);
  for (const char* name : {"lt.news.title", "lt.news.symbol"}) {
    if (auto* label = FindAs<CLabelUI>(manager, name)) label->SetTextColor(colours.primary_text);
  }
  for (const char* name : {"lt.news.count", "lt.news.status"}) {
    if (auto* label = FindAs<CLabelUI>(manager, name)) label->SetTextColor(colours.secondary_text);
  }
  if (auto* refresh = FindAs<CButtonUI>(manager, "lt.news.refresh")) {
    // The dialogs' confirm colours, on which white text reads.
    const uint32_t background = quorvel::app::ConfirmButtonColor(colours.accent);
    refresh->SetBkColor(background);
    refresh->SetBorderColor(background);
    refresh->SetTextColor(0xFFFFFFFF);
    refresh->SetHotBkColor(quorvel::app::ConfirmButtonHoverColor(colours.accent));
  }
  auto* list = FindAs<CVerticalLayoutUI>(manager, "lt.news.list");
  if (list == nullptr) return;
  list->SetBkColor(colours.list_background);
  for (int i = 0; i < list->GetCount(); ++i) {
    CControlUI* child = list->GetItemAt(i);
    auto* card = dynamic_cast<CVerticalLayoutUI*>(child);
    // The list alternates cards and plain spacers; a child that is not a vertical layout just
    // takes the list's background.
    if (card == nullptr) {
      child->SetBkColor(colours.list_background);
      continue;
    }
    StyleCard(card, colours);
    if (auto* header = dynamic_cast<CHorizontalLayoutUI*>(card->GetItemAt(0))) {
      header->SetBkColor(colours.card_background);
      for (int k = 0; k < header->GetCount(); ++k) {
        auto* label = dynamic_cast<CLabelUI*>(header->GetItemAt(k));
        if (label == nullptr) continue;
        // The first label is the category tag, which has its own colours; the source and time
        // labels after it share the secondary colour.
        if (k == 0) {
          StyleTag(label, colours);
        } else {
          label->SetTextColor(colours.secondary_text);
          label->SetBkColor(colours.card_background);
        }
      }
    }
    if (CControlUI* title = card->GetItemAt(1)) {
      title->SetBkColor(colours.card_background);
      // Tested first so that a linked title also gets its hover colours; a plain title has only a
      // text colour to update.
      if (auto* button = dynamic_cast<CButtonUI*>(title)) {
        button->SetTextColor(colours.primary_text);
        button->SetHotTextColor(colours.accent);
        button->SetHotBkColor(colours.tag_background);
      } else if (auto* label = dynamic_cast<CLabelUI*>(title)) {
        label->SetTextColor(colours.primary_text);
      }
    }
    // A card built without a summary has no child at this index, hence the test on the cast.
    if (auto* summary = dynamic_cast<CTextUI*>(card->GetItemAt(2))) {
      summary->SetBkColor(colours.card_background);
      summary->SetTextColor(colours.secondary_text);
    }
  }
}

// Gives an empty string both for an unknown control and for an address that IsOpenableUrl rejects,
// so OpenNewsLink needs only one check before launching.
std::string NewsLinkOf(const NewsLinkTable& links, const std::string& control_name) {
  const auto it = links.find(control_name);
  return it != links.end() && zov::os::IsOpenableUrl(it->second) ? it->second : std::string();
}

}  // namespace quorvel::market

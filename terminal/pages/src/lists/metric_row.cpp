/*
 * Builds a row from a translated caption and a value label and appends it to the list. The control
 * tree is item, then box, then the two labels, an order DashOverview relies on when it looks for
 * the value in second place.
 */
#include "pages/lists/metric_row.h"

#include "app/dialog_kit/ui_language.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/list_container_element_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

CLabelUI* AddMetricRow(CListUI* list, const std::string& caption, const std::string& value, int caption_width,
                       int value_width) {
  if (list == nullptr) return nullptr;
  const PagePalette palette = CurrentPagePalette();
  auto* item = new CListContainerElementUI();
  item->SetFixedHeight(30);
  item->SetMinHeight(30);
  item->SetMaxHeight(30);
  auto* box = new CHorizontalLayoutUI();
  auto* name = new CLabelUI();
  // The caption goes through translation, while the value is set as plain text because it is data.
  quorvel::app::SetI18nText(name, caption);
  name->SetTextColor(palette.SecondaryTextColor);
  name->SetFixedWidth(caption_width);
  name->SetTextStyle(DT_SINGLELINE | DT_VCENTER);
  auto* label = new CLabelUI();
  label->SetText(value);
  label->SetTextColor(palette.TextColor);
  label->SetFixedWidth(value_width);
  label->SetTextStyle(DT_SINGLELINE | DT_VCENTER);
  box->Add(name);
  box->Add(label);
  item->Add(box);
  list->Add(item);
  // The label stays part of the list; the caller may rewrite its text but must drop the pointer
  // before the list is emptied.
  return label;
}

}  // namespace quorvel::pages

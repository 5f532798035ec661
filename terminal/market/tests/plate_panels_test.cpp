// The plate and hot-topic panels filled from reference data, and the tab colouring.
#include "market/plate_panels.h"

#include <gtest/gtest.h>

#include "zov/uikit/button_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/text_ui.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::market {

using quorvel::net::ReferenceData;

namespace {

using namespace zov::uikit;

MarketPalette Colours() {
  MarketPalette c;
  c.highlight_text = 0xFF000001;
  c.secondary_text = 0xFF000002;
  c.list_background = 0xFF000003;
  c.header_background = 0xFF000004;
  c.accent = 0xFF000005;
  c.hot_topic = {0xFF0000A1, 0xFF0000A2, 0xFF0000A3, 0xFF0000A4, 0xFF0000A5};
  return c;
}

std::vector<std::string> Texts(CContainerUI& panel) {
  std::vector<std::string> texts;
  for (int i = 0; i < panel.GetCount(); ++i) texts.push_back(panel.GetItemAt(i)->GetText());
  return texts;
}

TEST(PlatePanelsTest, OnlyPlatesWithADescriptionAreListed) {
  ReferenceData data;
  data.plateStocksBySymbol.insert({"sz300750", {1, "锂电池", "sz300750", "动力电池龙头"}});
  data.plateStocksBySymbol.insert({"sz300750", {2, "储能", "sz300750", ""}});
  data.plateStocksBySymbol.insert({"sh600519", {3, "白酒", "sh600519", "高端白酒"}});
  CVerticalLayoutUI panel;
  panel.Add(new CLabelUI());  // what an earlier symbol left
  FillSymbolPlatesPanel(&panel, data, "sz300750", Colours());
  ASSERT_EQ(Texts(panel), (std::vector<std::string>{"锂电池", "动力电池龙头"}));
  EXPECT_EQ(dynamic_cast<CTextUI*>(panel.GetItemAt(0)), nullptr);
  EXPECT_EQ(dynamic_cast<CLabelUI*>(panel.GetItemAt(0))->GetTextColor(), Colours().highlight_text);
  EXPECT_NE(dynamic_cast<CTextUI*>(panel.GetItemAt(1)), nullptr);
  FillSymbolPlatesPanel(&panel, data, "sh000001", Colours());
  EXPECT_EQ(panel.GetCount(), 0);
  FillSymbolPlatesPanel(nullptr, data, "sz300750", Colours());  // a missing panel
}

TEST(PlatePanelsTest, HotTopicsNameTheFirstFiveButtons) {
  ReferenceData data;
  for (int32_t id = 1; id <= 7; ++id) {
    data.hotspotPlateIdList.push_back(id);
    stPlateData plate;
    plate.plate_id = id;
    plate.plate_name = "题材" + std::to_string(id);
    plate.plate_desc = "说明" + std::to_string(id);
    if (id == 1) plate.title = "标题";
    if (id == 1) plate.summary = "摘要";
    data.hotPlateMap[id] = plate;
  }
  data.hotspotPlateIdList.push_back(99);  // no entry: empty name and description
  CVerticalLayoutUI panel;
  std::array<CButtonUI, 5> buttons;
  std::array<CControlUI*, 5> pointers{};
  for (size_t k = 0; k < buttons.size(); ++k) {
    buttons[k].SetText("skin");
    pointers[k] = &buttons[k];
  }
  FillHotTopicPanel(&panel, data, pointers, Colours());
  // Eight groups: four labels for the first, two for each other.
  EXPECT_EQ(panel.GetCount(), 4 + 6 * 2 + 2);
  EXPECT_EQ(Texts(panel)[4], "题材2");
  EXPECT_EQ(Texts(panel).back(), "");
  for (size_t k = 0; k < buttons.size(); ++k) {
    EXPECT_EQ(buttons[k].GetText(), "题材" + std::to_string(k + 1));
    EXPECT_EQ(buttons[k].GetTextColor(), Colours().hot_topic[k]);
  }

  // Headings get the header colours, tab titles the accent, texts the secondary colour.
  auto* tab = new CLabelUI();
  tab->SetText("热点题材");
  panel.AddAt(tab, 0);
  ApplyHotTopicTabStyle(&panel, Colours());
  EXPECT_EQ(tab->GetTextColor(), Colours().accent);
  auto* heading = dynamic_cast<CLabelUI*>(panel.GetItemAt(1));
  EXPECT_EQ(heading->GetTextColor(), Colours().highlight_text);
  EXPECT_EQ(heading->GetBkColor(), Colours().header_background);
  EXPECT_EQ(dynamic_cast<CLabelUI*>(panel.GetItemAt(2))->GetTextColor(), Colours().secondary_text);
}

}  // namespace
}  // namespace quorvel::market

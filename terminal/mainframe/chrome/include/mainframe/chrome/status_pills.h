#pragma once
// The status bar's connection pills: rounded panels (dot and text labels
// inside) that carry the data their hover popup shows. The quote feed and the
// message centre share one class; the endpoints pill and the phone pill have
// their own. Each hides the other popups and shows its own while hovered.

#include <string>
#include <string_view>
#include <vector>

#include "zov/uikit/horizontal_layout_ui.h"

namespace quorvel::mainframe {

// The popups the pills open; the popups area installs the real ones, the
// default shows nothing. Anchors are the pill's top-left corner in screen pixels.
class IPillPopups {
 public:
  virtual ~IPillPopups() = default;
  virtual void ShowConnectionTooltip(zov::uikit::POINT /*anchor*/, const std::string& /*title*/,
                                     const std::string& /*host*/, const std::string& /*port*/,
                                     const std::string& /*status*/, uint32_t /*colour*/) {}
  virtual void ShowEndpointsPopup(zov::uikit::POINT /*anchor*/) {}
  virtual void ShowPhoneAgentPopup(zov::uikit::POINT /*anchor*/, const std::string& /*status*/,
                                   const std::vector<std::string>& /*log*/, uint32_t /*colour*/) {}
  virtual void HideConnectionTooltip() {}
  virtual void HideEndpointsPopup() {}
  virtual void HidePhoneAgentPopup() {}
};
// UI thread; null restores the do-nothing popups.
void SetPillPopups(IPillPopups* popups);
IPillPopups& PillPopups();

// Arc diameter of a pill w x h: twice the corner rounding when there is one,
// else the height (semicircular ends), never more than the inner box.
int PillArcDiameter(int w, int h, int round_x);

// The painting all pills share: an anti-aliased rounded path half a pixel
// in, filled with the background colour and stroked with the border.
class CPillPanelUI : public zov::uikit::CHorizontalLayoutUI {
 public:
  void PaintBkColor(zov::canvas::Canvas& canvas) override;
  void PaintBorder(zov::canvas::Canvas& /*canvas*/) override {}  // drawn with the background
  void DoEvent(zov::uikit::TEventUI& event) override;

 protected:
  zov::uikit::POINT ScreenAnchor() const;
  virtual void HideOthers() = 0;
  virtual void ShowOwn() = 0;
  virtual void HideOwn() = 0;
};

class CQuoteConnPanelUI final : public CPillPanelUI {
 public:
  std::string_view GetClass() const override { return "QuoteConnPanelUI"; }
  void* GetInterface(std::string_view name) override;

  std::string panelTitle;
  std::string hostText;
  std::string portText;
  std::string statusText;
  uint32_t statusColour = 0xFFE6ECF5;

 protected:
  void HideOthers() override;
  void ShowOwn() override;
  void HideOwn() override;
};

class CServerConnInfoPanelUI final : public CPillPanelUI {
 public:
  std::string_view GetClass() const override { return "ServerConnInfoPanelUI"; }
  void* GetInterface(std::string_view name) override;

 protected:
  void HideOthers() override;
  void ShowOwn() override;
  void HideOwn() override;
};

class CMobileAgentPanelUI final : public CPillPanelUI {
 public:
  std::string_view GetClass() const override { return "MobileAgentPanelUI"; }
  void* GetInterface(std::string_view name) override;

  std::string statusText;
  std::vector<std::string> logLines;
  uint32_t statusColour = 0xFF39E365;

 protected:
  void HideOthers() override;
  void ShowOwn() override;
  void HideOwn() override;
};

// The pill of a layout tag ("QuoteConnPanel", "ServerConnInfoPanel",
// "MobileAgentPanel", any case); null for other tags.
zov::uikit::CControlUI* CreatePillControl(std::string_view tag);

}  // namespace quorvel::mainframe

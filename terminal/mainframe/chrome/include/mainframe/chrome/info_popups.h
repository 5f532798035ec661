#pragma once
// The small translucent windows the status bar shows while the mouse rests
// on a pill: the connection tooltip, the endpoints popup and the phone
// assistant popup. Created once (on the first show), then shown and hidden;
// they never take the focus. One process-wide instance each.

#include <string>
#include <string_view>
#include <vector>

#include "mainframe/chrome/status_pills.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::mainframe {

// Where a popup of size cx x cy goes for a pill whose top-left is `anchor`:
// 6 px above it, else 6 px below its top; kept inside the work area.
zov::uikit::POINT PlaceInfoPopup(const zov::uikit::RECT& work_area, int cx, int cy, zov::uikit::POINT anchor);
// "wss://h:443/x" gives "h:443": one scheme off, the path cut, trailing '/' and blanks off.
std::string StripEndpointToHostPort(std::string_view address);

class CInfoPopupWnd : public zov::uikit::CWindowWnd {
 public:
  zov::uikit::UINT GetClassStyle() const override { return zov::uikit::CS_DBLCLKS; }
  zov::uikit::CPaintManagerUI& GetPaintManager() { return paint_manager_; }
  void Hide();

 protected:
  virtual const char* Caption() const = 0;
  virtual const char* LayoutFile() const = 0;
  // Whole-window opacity of the translucent window.
  virtual uint8_t Opacity() const { return 238; }
  // Creates the window when it has none; false when that failed.
  bool EnsureWindow();
  void PlaceAt(zov::uikit::POINT anchor);
  // The label's text (empty when the layout lacks it).
  void SetLabel(const char* name, const std::string& text);
  void SetLabelColour(const char* name, uint32_t argb);
  // Root and separator colours the tooltips share.
  void ColourFrame();
  // The caption label beside `value_name` whose text is `caption`.
  void ColourCaptionBeside(const char* value_name, const char* caption, uint32_t argb);
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  void OnFinalMessage(zov::uikit::HWND hwnd) override;

  zov::uikit::CPaintManagerUI paint_manager_;
};

class CQuoteConnTooltipWnd final : public CInfoPopupWnd {
 public:
  const char* GetWindowClassName() const override { return "QuoteConnTooltipWnd"; }
  void ShowAt(zov::uikit::POINT anchor, const std::string& title, const std::string& host,
              const std::string& port, const std::string& status, uint32_t colour);
  void Refresh();
  uint32_t statusColour = 0xFF39E365;

 protected:
  const char* Caption() const override { return "QuoteConnTooltip"; }
  const char* LayoutFile() const override { return "quote_conn_tooltip_popup.xml"; }
};

class CServerConnInfoPopupWnd final : public CInfoPopupWnd {
 public:
  const char* GetWindowClassName() const override { return "ServerConnInfoPopupWnd"; }
  void ShowAt(zov::uikit::POINT anchor);
  void Refresh();

 protected:
  const char* Caption() const override { return "ServerConnInfo"; }
  const char* LayoutFile() const override { return "server_conn_info_popup.xml"; }
};

class CMobileAgentPopupWnd final : public CInfoPopupWnd {
 public:
  const char* GetWindowClassName() const override { return "MobileAgentPopupWnd"; }
  void ShowAt(zov::uikit::POINT anchor, const std::string& status, const std::vector<std::string>& log_lines,
              uint32_t colour);
  void Refresh();
  uint32_t statusColour = 0xFF39E365;

 protected:
  const char* Caption() const override { return "MobileAgentPopup"; }
  const char* LayoutFile() const override { return "mobile_agent_popup.xml"; }
};

// The trade-account tooltip of the strategy pages: they fill its values and
// show it (ShowAt); the main window recolours it after a skin change.
class CInvestorTooltipWnd final : public CInfoPopupWnd {
 public:
  const char* GetWindowClassName() const override { return "InvestorTooltipWnd"; }
  void ShowAt(zov::uikit::POINT anchor);
  // Fills investor, broker, account and channel (an empty one shows "--"),
  // then shows the tooltip at the anchor.
  void ShowForInvestor(zov::uikit::POINT anchor, const std::string& investor, const std::string& broker,
                       const std::string& account, const std::string& channel);
  void Refresh();

 protected:
  const char* Caption() const override { return "InvestorTooltip"; }
  const char* LayoutFile() const override { return "investor_tooltip_popup.xml"; }
  uint8_t Opacity() const override { return 235; }
};

// Process-wide instances, created on first use and never deleted (UI thread).
CQuoteConnTooltipWnd& GetQuoteConnTooltipWnd();
CServerConnInfoPopupWnd& GetServerConnInfoPopupWnd();
CMobileAgentPopupWnd& GetMobileAgentPopupWnd();
CInvestorTooltipWnd& GetInvestorTooltipWnd();
// Destroys the windows of the four instances and of the toasts still shown;
// the main window does it when it goes, so no popup outlives the host.
void CloseChromePopups();
// Sets the label's text; an empty text shows "--".
void SetEndpointLabel(zov::uikit::CPaintManagerUI& manager, const char* label_name, const std::string& text);

// The pills' popups over the three instances; the program installs it.
class ConnectionPopups final : public IPillPopups {
 public:
  void ShowConnectionTooltip(zov::uikit::POINT anchor, const std::string& title, const std::string& host,
                             const std::string& port, const std::string& status, uint32_t colour) override;
  void ShowEndpointsPopup(zov::uikit::POINT anchor) override;
  void ShowPhoneAgentPopup(zov::uikit::POINT anchor, const std::string& status,
                           const std::vector<std::string>& log, uint32_t colour) override;
  void HideConnectionTooltip() override;
  void HideEndpointsPopup() override;
  void HidePhoneAgentPopup() override;
};

}  // namespace quorvel::mainframe

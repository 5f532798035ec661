#pragma once
// "设置期货交易网关": the settings dialog over the store's keys, one page per
// section, each with its own "保存". First run: the deployment's preset is
// saved at once (key 1 last). "关闭" ends a modal dialog with wxCANCEL, the
// close box with wxOK.

#include <wx/dialog.h>

#include <functional>

class wxCheckBox;

namespace quorvel::gateway {
class GatewayComboBox;
class GatewayInputBox;
class GatewaySideTabBook;
}  // namespace quorvel::gateway

namespace quorvel::gateway::ctp {

class TradeSettingsDialog : public wxDialog {
 public:
  using MessageFn = std::function<void(wxWindow* parent, const wxString& title, const wxString& text)>;

  // `show_message` defaults to the gateway's modal message box.
  TradeSettingsDialog(wxWindow* parent, bool apply_preset, MessageFn show_message = {});

  // Each writes its keys; false (and a message saying so) when the store refused.
  bool SaveAccountSection();
  bool SaveQuoteServerSection();
  bool SaveStrategyRouterSection();
  bool SaveMessageCenterSection();
  bool SaveDataCenterSection();
  void LoadValues();

  static constexpr int kCloseButtonId = 5101;

  struct Controls {
    GatewaySideTabBook* book = nullptr;
    GatewayComboBox* broker_name = nullptr;
    GatewayInputBox *broker_id = nullptr, *front = nullptr, *user_id = nullptr, *password = nullptr,
                    *app_id = nullptr, *auth_code = nullptr, *product_info = nullptr;
    wxCheckBox* ctp724 = nullptr;
    wxCheckBox* quote_enabled = nullptr;
    GatewayInputBox *quote_server = nullptr, *quote_user = nullptr, *quote_password = nullptr;
    wxCheckBox* router_enabled = nullptr;
    GatewayInputBox *router_server = nullptr, *router_user = nullptr, *router_password = nullptr;
    wxCheckBox* message_enabled = nullptr;
    GatewayInputBox *message_server = nullptr, *message_user = nullptr, *message_token = nullptr;
    wxCheckBox* data_enabled = nullptr;
    GatewayInputBox* data_server = nullptr;
  };
  const Controls& controls() const { return c_; }

 private:
  void ApplyFirstRunPreset();
  std::string ReadValueOr(int key, const std::string& fallback);
  bool Write(const std::vector<std::tuple<int, std::string, const char*>>& rows);

  Controls c_;
  MessageFn show_message_;
};

}  // namespace quorvel::gateway::ctp

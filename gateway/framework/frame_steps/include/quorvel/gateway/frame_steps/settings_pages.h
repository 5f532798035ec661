#pragma once
// The scaffolding of a gateway settings dialog (QMT, IB, SP): a side tab book
// of section pages, each with a hint line and labelled rows, and a
// "保存应用" / "取消" button row below.
//
//   GatewaySettingsPages pages(this);
//   wxPanel* page = pages.CreateSectionPanel("交易账户");
//   pages.AddLabel(page, "…");                       // the page's hint line
//   pages.AddLabeledRow(page, "Redis 地址", CreateGatewayInputBox(page, 0, wxDefaultSize));
//   pages.FinishSectionPanel(page, true);             // stretch spacer, layout, added to the book
//   pages.Finish();                                   // button row, sizer, dark styling

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <functional>
#include <map>
#include <string>

#include "quorvel/gateway/widgets/tab_books.h"

namespace quorvel::gateway {

class GatewaySettingsPages {
 public:
  explicit GatewaySettingsPages(wxDialog* dialog);

  static constexpr int kSaveId = 6101;

  wxPanel* CreateSectionPanel(const wxString& title);
  void AddLabel(wxPanel* page, const wxString& text);
  void AddLabeledRow(wxPanel* page, const wxString& label, wxWindow* control, int label_width = 150);
  void FinishSectionPanel(wxPanel* page, bool select);
  // Adds the button row ("保存应用" kSaveId, "取消" wxID_CANCEL) and lays the dialog out.
  void Finish();

  GatewaySideTabBook* book() const { return book_; }
  wxButton* save_button() const { return save_; }
  wxButton* cancel_button() const { return cancel_; }

 private:
  wxDialog* dialog_;
  wxBoxSizer* column_ = nullptr;
  GatewaySideTabBook* book_ = nullptr;
  wxButton* save_ = nullptr;
  wxButton* cancel_ = nullptr;
  std::map<wxPanel*, wxString> titles_;
};

// The "保存应用" step of a settings dialog. Opened without a file, it asks
// where to save `file_name` (`chooser`, when set, stands in for the file
// dialog; "" = cancelled) and keeps the answer in `config_path`; then it runs
// `save`, and when that succeeds, `tell_saved` and ends the dialog with wxID_OK.
void SaveGatewaySettings(wxDialog* dialog, std::string& config_path, const std::string& file_name,
                         const std::function<std::string()>& chooser, const std::function<bool()>& save,
                         const std::function<void()>& tell_saved);

}  // namespace quorvel::gateway

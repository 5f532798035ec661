#pragma once
// The scaffolding of every gateway settings dialog: a side tab book of section
// pages, each with hint lines and labelled rows (and, where a page saves on its
// own, a button at its foot), an optional line above the book, and a button row
// below ("保存应用" / "取消" unless the dialog names its own).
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
#include <wx/stattext.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quorvel/gateway/widgets/tab_books.h"

namespace quorvel::gateway {

// A button of the dialog's row; `primary` takes the accent colours.
struct GatewaySettingsButton {
  int id;
  wxString label;
  bool primary;
};

class GatewaySettingsPages {
 public:
  explicit GatewaySettingsPages(wxDialog* dialog);

  static constexpr int kSaveId = 6101;

  // A text line above the book (the file's path, say), wrapped at `wrap_width`.
  wxStaticText* AddHeaderLine(const wxString& text, int wrap_width);
  wxPanel* CreateSectionPanel(const wxString& title);
  // A hint line; wrapped at `wrap_width` when it is positive.
  void AddLabel(wxPanel* page, const wxString& text, int wrap_width = -1);
  void AddLabeledRow(wxPanel* page, const wxString& label, wxWindow* control, int label_width = 150);
  // A row of several controls (an input and its "浏览…" button) under one label.
  void AddLabeledRow(wxPanel* page, const wxString& label, wxSizer* controls, int label_width = 150);
  // A button at the page's foot, below its stretch, for a page that saves on its own.
  wxButton* AddFootButton(wxPanel* page, const wxString& label, std::function<void()> action);
  void FinishSectionPanel(wxPanel* page, bool select);
  // Adds the button row ("保存应用" kSaveId, "取消" wxID_CANCEL) and lays the dialog out.
  void Finish();
  void Finish(const std::vector<GatewaySettingsButton>& buttons);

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
  std::map<wxPanel*, wxButton*> foot_buttons_;
};

// The "保存应用" step of a settings dialog. Opened without a file, it asks
// where to save `file_name` (`chooser`, when set, stands in for the file
// dialog; "" = cancelled) and keeps the answer in `config_path`; then it runs
// `save`, and when that succeeds, `tell_saved` and ends the dialog with wxID_OK.
void SaveGatewaySettings(wxDialog* dialog, std::string& config_path, const std::string& file_name,
                         const std::function<std::string()>& chooser, const std::function<bool()>& save,
                         const std::function<void()>& tell_saved);

}  // namespace quorvel::gateway

#include "quorvel/gateway/frame_steps/settings_pages.h"

#include <wx/filedlg.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {

GatewaySettingsPages::GatewaySettingsPages(wxDialog* dialog) : dialog_(dialog) {
  column_ = new wxBoxSizer(wxVERTICAL);
  book_ = new GatewaySideTabBook(dialog_, wxID_ANY);
  book_->SetFont(wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                        wxString::FromUTF8("微软雅黑")));
  column_->Add(book_, 1, wxEXPAND | wxALL, 8);
}

wxPanel* GatewaySettingsPages::CreateSectionPanel(const wxString& title) {
  auto* page = new wxPanel(book_->GetPageHost(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  page->SetBackgroundColour(GatewayDarkTheme::PanelBackground());
  page->SetSizer(new wxBoxSizer(wxVERTICAL));
  titles_[page] = title;
  return page;
}

void GatewaySettingsPages::AddLabel(wxPanel* page, const wxString& text) {
  auto* hint = new wxStaticText(page, wxID_ANY, text);
  GatewayDarkTheme::ApplyToStaticText(hint);
  hint->SetForegroundColour(GatewayDarkTheme::SecondaryTextColour());
  page->GetSizer()->Add(hint, 0, wxALL, 8);
}

void GatewaySettingsPages::AddLabeledRow(wxPanel* page, const wxString& label, wxWindow* control,
                                         int label_width) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* text = new wxStaticText(page, wxID_ANY, label, wxDefaultPosition, wxSize(label_width, -1),
                                wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  GatewayDarkTheme::ApplyToStaticText(text);
  row->Add(text, 0, wxALIGN_CENTRE_VERTICAL | wxALL, 5);
  row->Add(control, 1, wxEXPAND | wxALL, 5);
  page->GetSizer()->Add(row, 0, wxEXPAND);
}

void GatewaySettingsPages::FinishSectionPanel(wxPanel* page, bool select) {
  page->GetSizer()->AddStretchSpacer(1);
  page->Layout();
  book_->AddPage(page, titles_[page], select);
}

void GatewaySettingsPages::Finish() {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  save_ = new wxButton(dialog_, kSaveId, wxString::FromUTF8("保存应用"), wxDefaultPosition, wxDefaultSize,
                       wxBORDER_NONE);
  cancel_ = new wxButton(dialog_, wxID_CANCEL, wxString::FromUTF8("取消"), wxDefaultPosition, wxDefaultSize,
                         wxBORDER_NONE);
  GatewayDarkTheme::ApplyCustomColours(save_, GatewayDarkTheme::InfoColour(),
                                       GatewayDarkTheme::SelectionBackground());
  GatewayDarkTheme::ApplyToInputLike(cancel_);
  buttons->Add(save_, 0, wxALL, 8);
  buttons->Add(cancel_, 0, wxALL, 8);
  column_->Add(buttons, 0, wxEXPAND);
  dialog_->SetSizer(column_);
  GatewayDarkTheme::ApplyToDialog(dialog_);
  dialog_->Layout();
}

void SaveGatewaySettings(wxDialog* dialog, std::string& config_path, const std::string& file_name,
                         const std::function<std::string()>& chooser, const std::function<bool()>& save,
                         const std::function<void()>& tell_saved) {
  if (config_path.empty()) {
    std::string chosen;
    if (chooser) {
      chosen = chooser();
    } else {
      wxFileDialog file_dialog(
          dialog, wxString::FromUTF8("保存 " + file_name), wxEmptyString, wxString::FromUTF8(file_name),
          "YAML (*.yml;*.yaml)|*.yml;*.yaml|All files|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (file_dialog.ShowModal() == wxID_OK) chosen = file_dialog.GetPath().utf8_string();
    }
    if (chosen.empty()) return;
    config_path = chosen;
  }
  if (!save()) return;
  tell_saved();
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_OK);
  } else {
    dialog->SetReturnCode(wxID_OK);
  }
}

}  // namespace quorvel::gateway

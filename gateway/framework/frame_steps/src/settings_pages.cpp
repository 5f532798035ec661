/*
 * Lays out a settings dialog as one column, a side-tab book with a row of buttons below it, and
 * runs the save sequence. A caller makes a page with CreateSectionPanel, fills it with labels and
 * rows, and ends it with FinishSectionPanel, which is what puts it into the book. Finish comes
 * last: it adds the buttons and hands the column to the dialog. SaveGatewaySettings does not touch
 * the pages and works through the functions it is given.
 */
#include "quorvel/gateway/frame_steps/settings_pages.h"

#include <wx/filedlg.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway {

GatewaySettingsPages::GatewaySettingsPages(wxDialog* dialog) : dialog_(dialog) {
  column_ = new wxBoxSizer(wxVERTICAL);
  book_ = new GatewaySideTabBook(dialog_, wxID_ANY);
  book_->SetFont(
      wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, U("微软雅黑")));
  column_->Add(book_, 1, wxEXPAND | wxALL, 8);
}

wxPanel* GatewaySettingsPages::CreateSectionPanel(const wxString& title) {
  auto* page = new wxPanel(book_->GetPageHost(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  page->SetBackgroundColour(GatewayDarkTheme::PanelBackground());
  page->SetSizer(new wxBoxSizer(wxVERTICAL));
  // Kept for FinishSectionPanel, since the page joins the book only then.
  titles_[page] = title;
  return page;
}

wxStaticText* GatewaySettingsPages::AddHeaderLine(const wxString& text, int wrap_width) {
  auto* line = new wxStaticText(dialog_, wxID_ANY, text);
  line->Wrap(wrap_width);
  GatewayDarkTheme::ApplyToStaticText(line);
  // Index 0 puts the line above everything added so far, so of two header lines the later one
  // stands on top.
  column_->Insert(0, line, 0, wxEXPAND | wxALL, 8);
  return line;
}

void GatewaySettingsPages::AddLabel(wxPanel* page, const wxString& text, int wrap_width) {
  auto* hint = new wxStaticText(page, wxID_ANY, text);
  GatewayDarkTheme::ApplyToStaticText(hint);
  hint->SetForegroundColour(GatewayDarkTheme::SecondaryTextColour());
  if (wrap_width > 0) hint->Wrap(wrap_width);
  page->GetSizer()->Add(hint, 0, wxALL, 8);
}

namespace {
// A right-aligned caption of `label_width` and what it names (a control or a
// row of them) taking the rest of the line.
template <typename Item>
void AddCaptionedRow(wxPanel* page, const wxString& label, Item* item, int label_width) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The fixed width without autoresize lines up the controls of all rows that share a label_width,
  // whatever the length of their captions.
  auto* text = new wxStaticText(page, wxID_ANY, label, wxDefaultPosition, wxSize(label_width, -1),
                                wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  GatewayDarkTheme::ApplyToStaticText(text);
  row->Add(text, 0, wxALIGN_CENTRE_VERTICAL | wxALL, 5);
  row->Add(item, 1, wxEXPAND | wxALL, 5);
  page->GetSizer()->Add(row, 0, wxEXPAND);
}
}  // namespace

void GatewaySettingsPages::AddLabeledRow(wxPanel* page, const wxString& label, wxWindow* control,
                                         int label_width) {
  AddCaptionedRow(page, label, control, label_width);
}

void GatewaySettingsPages::AddLabeledRow(wxPanel* page, const wxString& label, wxSizer* controls,
                                         int label_width) {
  AddCaptionedRow(page, label, controls, label_width);
}

wxButton* GatewaySettingsPages::AddFootButton(wxPanel* page, const wxString& label,
                                              std::function<void()> action) {
  auto* button = new wxButton(page, wxID_ANY, label, wxDefaultPosition, wxSize(88, 32));
  GatewayDarkTheme::ApplyToButton(button);
  button->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
  // Remembered but not yet in the sizer: FinishSectionPanel places it, so it ends up below rows
  // added after this call.
  foot_buttons_[page] = button;
  return button;
}

void GatewaySettingsPages::FinishSectionPanel(wxPanel* page, bool select) {
  // The spacer takes up the spare height and so pushes the foot button to the bottom of the page.
  page->GetSizer()->AddStretchSpacer(1);
  if (auto foot = foot_buttons_.find(page); foot != foot_buttons_.end())
    page->GetSizer()->Add(foot->second, 0, wxALIGN_RIGHT | wxALL, 8);
  page->Layout();
  book_->AddPage(page, titles_[page], select);
}

void GatewaySettingsPages::Finish() {
  Finish({{kSaveId, U("保存应用"), true}, {wxID_CANCEL, U("取消"), false}});
}

void GatewaySettingsPages::Finish(const std::vector<GatewaySettingsButton>& buttons) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  for (const GatewaySettingsButton& spec : buttons) {
    auto* button =
        new wxButton(dialog_, spec.id, spec.label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    if (spec.primary) {
      GatewayDarkTheme::ApplyCustomColours(button, GatewayDarkTheme::InfoColour(),
                                           GatewayDarkTheme::SelectionBackground());
      // Only the first primary button is kept as save_; a second one would get the same colours
      // but not be remembered.
      if (save_ == nullptr) save_ = button;
    } else {
      GatewayDarkTheme::ApplyToInputLike(button);
    }
    if (spec.id == wxID_CANCEL) cancel_ = button;
    row->Add(button, 0, wxALL, 8);
  }
  column_->Add(row, 0, wxEXPAND);
  dialog_->SetSizer(column_);
  GatewayDarkTheme::ApplyToDialog(dialog_);
  dialog_->Layout();
}

void SaveGatewaySettings(wxDialog* dialog, std::string& config_path, const std::string& file_name,
                         const std::function<std::string()>& chooser, const std::function<bool()>& save,
                         const std::function<void()>& tell_saved) {
  // The path is asked for only while none is known. Backing out returns before save() with
  // config_path still empty, so the next attempt asks again.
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
    // Written through the reference before save() runs, because save() takes no path of its own.
    // It stays set when save() fails, so a retry does not ask again.
    config_path = chosen;
  }
  if (!save()) return;
  tell_saved();
  // EndModal is meant only for a dialog shown with ShowModal; a modeless one gets its return code
  // and is not closed here.
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_OK);
  } else {
    dialog->SetReturnCode(wxID_OK);
  }
}

}  // namespace quorvel::gateway

// The idle peer for the gateway windows: a plain wx frame with a menu, a
// status bar, a list and a read-only log box, and no handlers of its own.
#include <wx/listctrl.h>
#include <wx/wx.h>

// Outside an anonymous namespace: the app macro declares wxGetApp() for it.
class PeerApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "plain wx window", wxDefaultPosition, wxSize(900, 600));
    auto* menu = new wxMenu;
    menu->Append(wxID_EXIT, "E&xit");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&File");
    frame->SetMenuBar(bar);
    frame->CreateStatusBar(2);
    frame->SetStatusText("idle");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (int c = 0; c < 6; ++c) list->AppendColumn(wxString::Format("col %d", c));
    for (int r = 0; r < 20; ++r) list->InsertItem(r, wxString::Format("row %d", r));
    sizer->Add(list, 1, wxEXPAND);
    sizer->Add(new wxTextCtrl(frame, wxID_ANY, "log\n", wxDefaultPosition, wxSize(-1, 150),
                              wxTE_MULTILINE | wxTE_READONLY),
               0, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(PeerApp);

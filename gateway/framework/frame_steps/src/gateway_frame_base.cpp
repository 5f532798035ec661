/*
 * Builds the parts gateway windows have in common (menu titles, funds strip, order entry, lists,
 * log book, status strip) and runs their log toggle and the start of their shutdown. A window
 * calls the builders it needs, each of which hangs its widgets on the sizer or page it is given,
 * and then FinishLayout, which themes the whole tree and hides the log if it starts hidden. The
 * log members tie the steps together: BuildLogBook sets the text control, sizer and window that
 * StartLogFeed, FinishLayout and ToggleLogPanel use, so it comes before them.
 */
#include "quorvel/gateway/frame_steps/gateway_frame_base.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway {

using Theme = GatewayDarkTheme;

// Sets only the size limits, font and background; no child widget is made here, so the log and
// status members are not usable until the builders have run.
GatewayFrameBase::GatewayFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style, int toggle_log_id, bool log_visible)
    : wxFrame(parent, id, title, pos, size, style, "frame"),
      m_logVisible(log_visible),
      toggle_log_id_(toggle_log_id) {
  SetSizeHints(wxSize(1430, 800), wxDefaultSize);
  SetFont(Theme::UiFont(11));
  SetBackgroundColour(Theme::DeepBackground());
}

// Needs the log text control, so AttachLogPanel (or BuildLogBook, which calls it) must have run.
// The caller owns the returned feed, while the sink is installed for `logger_name` on the same
// control.
std::unique_ptr<GatewayLogFeed> GatewayFrameBase::StartLogFeed(wxCheckBox* box,
                                                               const std::string& logger_name,
                                                               LogMirror mirror) {
  auto feed = std::make_unique<GatewayLogFeed>(this, m_logText, box);
  InstallGatewayLogSink(m_logText, logger_name, mirror);
  return feed;
}

// The last step of building a window: the theme pass reaches only widgets that exist by now.
// `root` becomes the frame's sizer, which ToggleLogPanel later lays out again.
void GatewayFrameBase::FinishLayout(wxBoxSizer* root) {
  SetSizer(root);
  Layout();
  Theme::ApplyToTopLevelWindow(this);
  // The status texts keep the group panel's look after the window-wide pass.
  if (restyle_status_) Theme::ApplyToGroupPanel(m_statusPanel);
  Centre(wxBOTH);
  // The log is hidden only after the first layout and the centring; the second layout gives its
  // room to the rest of the window.
  if (!m_logVisible) {
    m_logSizer->ShowItems(false);
    m_logWindow->Hide();
    root->Layout();
  }
}

// `strip` must already have its sizer, since the title is added to it at once. `button_out` may be
// null.
wxPanel* GatewayFrameBase::AddMenuTitle(wxPanel* strip, const GatewayMenuTitle& title,
                                        const GatewayMenuTitleLook& look, wxButton** button_out) {
  auto* panel = new wxPanel(strip, wxID_ANY, wxDefaultPosition, wxDefaultSize, look.holder_style);
  panel->SetBackgroundColour(Theme::WindowBackground());
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  if (look.spacer) sizer->AddSpacer(10);
  auto* button =
      new wxButton(panel, wxID_ANY, title.title, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
  Theme::ApplyToButton(button);
  sizer->Add(button, 0, look.button_flag);
  panel->SetSizer(sizer);
  strip->GetSizer()->Add(panel, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT | wxRIGHT, 6);
  // `items` is called at each click rather than once here, so a label that depends on state, such
  // as show or hide log, is current whenever the menu opens. The chosen id goes to OnMenuCommand.
  button->Bind(wxEVT_BUTTON, [this, panel, items = title.items](wxCommandEvent&) {
    ShowGatewayMenuPopup(this, panel, items(), [this](int id) { OnMenuCommand(id); });
  });
  if (button_out) *button_out = button;
  return panel;
}

// Makes a grid of two rows by `look.columns`, without labels or editing, and a query button that
// sends `query_id`. Both `grid` and `query` are written without a check, so neither may be null.
wxPanel* GatewayFrameBase::BuildFundsStrip(wxBoxSizer* root, const GatewayFundsStripLook& look, int query_id,
                                           wxGrid** grid, wxButton** query) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, look.panel_style);
  panel->SetBackgroundColour(Theme::WindowBackground());
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->SetMinSize(wxSize(-1, 50));
  auto* g = new wxGrid(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, look.grid_style, "grid");
  g->CreateGrid(2, look.columns);
  g->EnableEditing(false);
  g->EnableGridLines(false);
  if (look.set_margins) {
    g->EnableDragGridSize(false);
    g->SetMargins(0, 0);
  }
  // The window's own tuning comes before the theme and the cell defaults below, so those have the
  // last word on whatever both set.
  if (look.tune) look.tune(g);
  if (look.row_labels_first) g->SetRowLabelSize(0);
  g->SetColLabelSize(0);
  g->SetRowLabelSize(0);
  Theme::ApplyToGrid(g);
  g->SetDefaultCellFont(look.cell_font);
  g->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  sizer->Add(g, 1, wxEXPAND | wxALL, 2);
  auto* button = new wxButton(panel, query_id, U("查询"), wxDefaultPosition, wxSize(60, -1), wxBORDER_NONE);
  Theme::ApplyToInputLike(button);
  sizer->Add(button, 0, wxEXPAND | wxALL, 2);
  panel->SetSizer(sizer);
  if (look.layout_panel) panel->Layout();
  root->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);
  *grid = g;
  *query = button;
  return panel;
}

// Puts a caption and its input on one row and returns the caption. The input is built through
// `make_input` because its moment of creation matters: wxWidgets takes the default tab order from
// the order in which siblings are created.
wxStaticText* GatewayFrameBase::AddEntryRow(wxWindow* panel, wxSizer* entry, const char* caption,
                                            const std::function<wxWindow*()>& make_input,
                                            const GatewayEntryRowLook& look) {
  // `caption_first` changes only which widget is created first; on screen the caption stands
  // before the input either way.
  wxWindow* input = look.caption_first ? nullptr : make_input();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* text =
      new wxStaticText(panel, wxID_ANY, U(caption), wxDefaultPosition, wxDefaultSize, look.caption_style);
  Theme::ApplyToStaticText(text);
  if (input == nullptr) input = make_input();
  row->Add(text, 0, look.caption_flag, 5);
  row->Add(input, look.input_proportion, wxALL, 5);
  entry->Add(row, 0, wxEXPAND, look.row_border);
  return text;
}

// Takes four ids in a row from `first_id`: with 6005 the options get 6005 to 6008, so the caller
// must keep all four free. The first option starts selected.
GatewayRadioBar* GatewayFrameBase::AddPriceTypeBar(wxWindow* panel, int first_id) {
  auto* bar = new GatewayRadioBar(panel, wxID_ANY);
  bar->AddOption(first_id, U("最新价"), true);
  bar->AddOption(first_id + 1, U("对手价"), false);
  bar->AddOption(first_id + 2, U("限价"), false);
  bar->AddOption(first_id + 3, U("市价"), false);
  return bar;
}

// The page's parent is the book's page host, not the book itself. The page is not in the book yet:
// the caller fills it and then calls AddPage, as BuildLogBook does.
wxPanel* GatewayFrameBase::NewListPage(GatewayTabBook* book, long style) {
  auto* page = new wxPanel(book->GetPageHost(), wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
  Theme::ApplyToPanel(page, false);
  return page;
}

GatewayReportList* GatewayFrameBase::AddReportList(wxWindow* page, wxSizer* sizer,
                                                   const std::vector<GatewayReportColumn>& columns,
                                                   long extra_style) {
  auto* list = new GatewayReportList(page, wxID_ANY, wxLC_REPORT | wxBORDER_NONE | extra_style, columns);
  list->SetFitColumnsToRoom(true);  // half-width books cannot hold every column
  sizer->Add(list, 1, wxEXPAND | wxALL, 1);
  return list;
}

GatewayRadioBar* GatewayFrameBase::AddOrderFilterRow(wxWindow* page, wxSizer* sizer, int cancel_id,
                                                     int cancel_all_id, const GatewayFilterRowLook& look,
                                                     wxButton** cancel, wxButton** cancel_all) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* bar = new GatewayRadioBar(page, wxID_ANY);
  // The same ids as kIdFilterAll to kIdFilterCanceled in the stock frame's command list; change
  // them together.
  bar->AddOption(6012, U("全部单"), true);
  bar->AddOption(6013, U("挂单"), false);
  bar->AddOption(6014, U("已成交"), false);
  bar->AddOption(6015, U("已撤单"), false);
  row->Add(bar, 0, wxALL, 5);
  *cancel = new wxButton(page, cancel_id, U("撤单"), wxDefaultPosition, look.button_size, wxBORDER_NONE);
  *cancel_all =
      new wxButton(page, cancel_all_id, U("全撤"), wxDefaultPosition, look.button_size, wxBORDER_NONE);
  // Both out pointers are read back here, so unlike `button_out` in AddMenuTitle they may not be
  // null.
  for (wxButton* button : {*cancel, *cancel_all}) {
    Theme::ApplyToInputLike(button);
    row->Add(button, 0, wxALL, look.button_border);
  }
  sizer->Add(row, 0, look.row_flag, look.row_border);
  return bar;
}

void GatewayFrameBase::AddCancelColumn(wxWindow* page, wxSizer* sizer, int cancel_id, int cancel_all_id,
                                       wxButton** cancel, wxButton** cancel_all, int column_border) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  *cancel = new wxButton(page, cancel_id, U("撤单"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  *cancel_all = new wxButton(page, cancel_all_id, U("全撤"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  for (wxButton* button : {*cancel, *cancel_all}) {
    Theme::ApplyToInputLike(button);
    button->SetMinSize(wxSize(60, -1));
    // Equal proportions split the column's height evenly between the two buttons.
    column->Add(button, 1, wxALL, 5);
  }
  sizer->Add(column, 0, wxEXPAND, column_border);
}

// `style` is called unchecked, and an empty std::function throws, so the caller must give one. The
// minimum width is set after it and therefore holds whatever the style chose.
wxButton* GatewayFrameBase::AddCloseAllColumn(wxWindow* page, wxSizer* sizer, int id,
                                              const std::function<void(wxButton*)>& style,
                                              int column_border) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* button = new wxButton(page, id, U("全平"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  style(button);
  button->SetMinSize(wxSize(60, -1));
  column->Add(button, 1, wxALL, 5);
  sizer->Add(column, 0, wxEXPAND, column_border);
  return button;
}

// Takes over a log panel the caller has made and records it and its text control for the other log
// steps. BuildLogBook uses it, and a window with its own log layout can call it directly.
void GatewayFrameBase::AttachLogPanel(DarkLogPanel* panel, GatewayLogLineHeight height,
                                      const std::function<void(wxStyledTextCtrl*)>& style_font) {
  m_logPanel = panel;
  m_logText = panel->GetTextCtrl();
  m_logText->SetReadOnly(false);
  m_logText->SetMarginWidth(1, 0);
  m_logText->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  m_logText->SetMarginWidth(0, m_logText->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
  // The font is set before the heights are measured, because the panel's minimum height follows
  // from them.
  if (style_font) style_font(m_logText);
  const int char_height =
      height == GatewayLogLineHeight::kFrame ? GetCharHeight() : m_logText->GetCharHeight();
  // The taller of the two heights counts, for ten lines and 4 pixels more: a text height of 18 and
  // a character height of 20 give 20 * 10 + 4 = 204.
  const int line = std::max(m_logText->TextHeight(0), char_height);
  panel->SetMinSize(wxSize(-1, line * 10 + 4));
}

GatewayTabBook* GatewayFrameBase::BuildLogBook(wxBoxSizer* root, int auto_scroll_id, bool box_on_strip,
                                               int root_border, GatewayLogLineHeight height,
                                               const std::function<void(wxStyledTextCtrl*)>& style_font,
                                               wxPanel** page_out, wxCheckBox** box_out) {
  m_logSizer = new wxBoxSizer(wxVERTICAL);
  auto* book = new GatewayTabBook(this, wxID_ANY);
  book->SetFont(Theme::UiFont(11));
  wxPanel* page = NewListPage(book);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  AttachLogPanel(new DarkLogPanel(page, wxID_ANY), height, style_font);
  sizer->Add(m_logPanel, 1, wxEXPAND | wxALL, 1);
  page->SetSizer(sizer);
  book->AddPage(page, U("日志"), true);
  auto* box =
      new wxCheckBox(box_on_strip ? static_cast<wxWindow*>(book->GetStrip()) : book, auto_scroll_id,
                     U("自动滚动底部"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
  box->SetValue(true);
  Theme::ApplyToScrollingControl(box);
  book->SetCornerWindow(box);
  // Bound on the frame, not the box: checkbox events travel up through the parents, so the id
  // alone finds the handler wherever the box sits.
  Bind(wxEVT_CHECKBOX, &GatewayFrameBase::OnAutoScrollToggled, this, auto_scroll_id);
  // Proportion 0 keeps the log at its minimum height, so extra window height goes to the parts
  // that stretch.
  m_logSizer->Add(book, 0, wxEXPAND | wxALL, 2);
  root->Add(m_logSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, root_border);
  m_logWindow = book;
  if (page_out) *page_out = page;
  if (box_out) *box_out = box;
  return book;
}

void GatewayFrameBase::OnAutoScrollToggled(wxCommandEvent& event) {
  m_autoScroll = event.IsChecked();
  // Switching it on jumps to the end at once instead of waiting for the next line.
  if (m_autoScroll && m_logText) m_logText->ScrollToEnd();
}

wxPanel* GatewayFrameBase::BuildStatusStrip(wxBoxSizer* root, const std::vector<GatewayStatusCell>& cells,
                                            const GatewayStatusStripLook& look) {
  m_statusPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  // With fixed values, a new label does not resize its control; ShowStatus does the widening where
  // it is needed.
  const long value_style = wxALIGN_CENTRE_HORIZONTAL | (look.fixed_values ? wxST_NO_AUTORESIZE : 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    const GatewayStatusCell& cell = cells[i];
    auto* caption = new wxStaticText(m_statusPanel, wxID_ANY, cell.caption);
    if (look.themed_texts) Theme::ApplyToStaticText(caption);
    sizer->Add(caption, 0, wxALL, 5);
    auto* value = new wxStaticText(m_statusPanel, wxID_ANY, U(cell.value), wxDefaultPosition,
                                   wxSize(cell.width, -1), value_style);
    if (look.themed_texts) Theme::ApplyToStaticText(value);
    sizer->Add(value, 0, wxALL, 5);
    wxStaticLine* line = nullptr;
    // Lines stand only between cells: three cells get two lines, and the last cell's `line_out`
    // receives null.
    if (i + 1 < cells.size()) {
      line = new wxStaticLine(m_statusPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
      sizer->Add(line, 0, wxEXPAND | wxALL, 5);
    }
    if (cell.caption_out) *cell.caption_out = caption;
    if (cell.value_out) *cell.value_out = value;
    if (cell.line_out) *cell.line_out = line;
  }
  m_statusPanel->SetSizer(sizer);
  Theme::ApplyToGroupPanel(m_statusPanel);
  if (look.framed) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_statusPanel, 1, wxEXPAND | wxALL, 1);
    root->Add(row, 0, wxEXPAND, look.root_border);
  } else {
    root->Add(m_statusPanel, 0, wxEXPAND);
  }
  // Only remembered here; FinishLayout acts on it, so the strip must be built before that call.
  restyle_status_ = look.restyle_after_theme;
  return m_statusPanel;
}

void GatewayFrameBase::ShowStatus(wxStaticText* label, const wxString& text, const wxColour& colour) {
  if (label == nullptr) return;
  label->SetLabel(text);
  label->SetForegroundColour(colour);
  // A value wider than its cell widens it rather than being cut.
  const int needed = label->GetTextExtent(label->GetLabelText()).x;
  // The cell grows but never shrinks: with a minimum width of 80, a text of 95 widens it to 95,
  // and a shorter text later leaves it there, so the strip does not jump about.
  if (needed > label->GetMinSize().x) {
    label->SetMinSize(wxSize(needed, label->GetMinSize().y));
    if (label->GetParent()) label->GetParent()->Layout();
  }
  label->Refresh();
}

// Takes the first candidate that exists and loads as an icon; a broken file only moves on to the
// next. When none loads, the window's icon is left as it was.
void GatewayFrameBase::SetIconFromFirst(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    if (!std::filesystem::exists(candidate, ignored)) continue;
    // Keeps wxWidgets from showing its own error message for a file that does not load.
    wxLogNull quiet;
    wxIcon icon(U(candidate.string()), wxBITMAP_TYPE_ICO);
    if (icon.IsOk()) {
      SetIcon(icon);
      return;
    }
  }
}

std::vector<GatewayMenuItem> GatewayFrameBase::ViewMenuItems() const {
  return {{toggle_log_id_, U(m_logVisible ? "隐藏日志(&D)" : "显示日志(&D)")}};
}

// Handles the log toggle alone and ignores other ids; the commands of a particular window belong
// in its override.
void GatewayFrameBase::OnMenuCommand(int id) {
  if (id == toggle_log_id_) ToggleLogPanel();
}

void GatewayFrameBase::ToggleLogPanel() {
  m_logVisible = !m_logVisible;
  m_logSizer->ShowItems(m_logVisible);
  m_logWindow->Show(m_logVisible);
  // The frame's sizer is the one set by FinishLayout, so there is nothing to lay out before that.
  GetSizer()->Layout();
  Refresh();
}

void GatewayFrameBase::AppendLogLine(const wxString& text) {
  std::fprintf(stderr, "%s\n", text.utf8_str().data());
  // Every append keeps the last 2500 lines.
  AppendGatewayLogLine(m_logText, text);
}

// Closing does not destroy the window here: the event is vetoed where it can be, and the ordered
// shutdown begins. Further closes during the shutdown start nothing.
void GatewayFrameBase::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) event.Veto();
  if (!shutting_down_) BeginAsyncShutdown();
}

// Returns true to the one call that starts the shutdown and false to later ones, whose `work` is
// dropped. The window is disabled first, so the user can give no more orders while it runs.
bool GatewayFrameBase::StartShutdown(const wxString& log_line, std::function<void()> work) {
  if (shutting_down_) return false;
  shutting_down_ = true;
  Disable();
  AppendLogLine(log_line);
  // Nothing joins this thread, so what `work` captures must outlive it. It runs off the GUI thread
  // and must hand widget changes back to that one; an exception that escapes it ends the process.
  std::thread(std::move(work)).detach();
  return true;
}

}  // namespace quorvel::gateway

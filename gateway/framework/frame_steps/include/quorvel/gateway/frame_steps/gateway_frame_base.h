#pragma once
// GatewayFrameBase: what the five gateway main windows share. The frame's size,
// font and colour; the build steps every layout is made of (menu titles, funds
// strip, entry rows, list pages, the order filter row, cancel and close-all
// columns, log text and log book, status strip); the log toggle and its
// "查看(&V)" item, the auto-scroll box, the log line and the one way out.
// Each window's own layout class (the stock layout of QMT and IB, the CTP, MT5
// and SP layouts) calls these steps in its own order with its own looks.

#include <wx/frame.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "quorvel/gateway/widgets/report_list.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGrid;
class wxPanel;
class wxSizer;
class wxStaticLine;
class wxStaticText;
class wxStyledTextCtrl;

namespace quorvel::gateway {

class DarkLogPanel;
class GatewayLogFeed;
class GatewayRadioBar;
class GatewayTabBook;

// One title of the menu strip and the items it opens, asked at each click.
struct GatewayMenuTitle {
  wxString title;
  std::function<std::vector<GatewayMenuItem>()> items;
};

// How a window draws its menu titles.
struct GatewayMenuTitleLook {
  long holder_style = wxTAB_TRAVERSAL | wxBORDER_NONE;
  bool spacer = true;  // 10 px before the title
  int button_flag = wxALIGN_CENTRE_VERTICAL;
};

// The funds strip: a grid of two rows and a "查询" button.
struct GatewayFundsStripLook {
  long panel_style = wxBORDER_NONE;
  long grid_style = 0;
  int columns = 11;
  wxFont cell_font;
  bool set_margins = true;        // margins and grid dragging set (to their defaults) as well
  bool row_labels_first = false;  // the order the label windows are hidden in places them
  // Window-specific grid calls made right after the grid is created.
  std::function<void(wxGrid*)> tune;
  bool layout_panel = false;
};

// A caption and its input on one row of the order entry.
struct GatewayEntryRowLook {
  bool caption_first = false;  // the caption is made before its input
  long caption_style = 0;
  int caption_flag = wxALL;
  int input_proportion = 0;
  int row_border = 0;
};

// The "全部单"… filter bar and its two buttons under the all-orders list.
struct GatewayFilterRowLook {
  wxSize button_size = wxDefaultSize;
  int button_border = 2;
  int row_flag = 0;
  int row_border = 0;
};

// One caption and value of the status strip; the outputs may be null.
struct GatewayStatusCell {
  wxString caption;
  const char* value;
  int width;
  wxStaticText** value_out;
  wxStaticText** caption_out = nullptr;
  wxStaticLine** line_out = nullptr;
};

struct GatewayStatusStripLook {
  bool themed_texts = false;
  bool restyle_after_theme = false;  // the strip styled again after the window-wide pass
  bool fixed_values = true;          // values never resize to their text
  bool framed = true;                // inside a row with a 1 px border
  int root_border = 0;
};

// How the log text is measured: its own line height or the frame's.
enum class GatewayLogLineHeight { kFrame, kText };

class GatewayFrameBase : public wxFrame {
 public:
  GatewayFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style, int toggle_log_id, bool log_visible);

  // Every picked menu id; the base handles only the log toggle.
  virtual void OnMenuCommand(int id);
  void ToggleLogPanel();
  // The "查看(&V)" items of the moment.
  std::vector<GatewayMenuItem> ViewMenuItems() const;
  // Writes the line to stderr and to the log area.
  void AppendLogLine(const wxString& text);
  bool shutting_down() const { return shutting_down_; }
  bool log_visible() const { return m_logVisible; }
  bool auto_scroll() const { return m_autoScroll; }

  // A status value's text and colour.
  static void ShowStatus(wxStaticText* label, const wxString& text, const wxColour& colour);
  // The window's icon from the first of `candidates` that holds one; none is said when none does.
  void SetIconFromFirst(const std::vector<std::filesystem::path>& candidates);

  // A page of `book` in the deep background, and a report list filling a page's sizer.
  static wxPanel* NewListPage(GatewayTabBook* book, long style = wxBORDER_NONE | wxTAB_TRAVERSAL);
  static GatewayReportList* AddReportList(wxWindow* page, wxSizer* sizer,
                                          const std::vector<GatewayReportColumn>& columns,
                                          long extra_style = 0);

  DarkLogPanel* m_logPanel = nullptr;
  wxStyledTextCtrl* m_logText = nullptr;
  wxBoxSizer* m_logSizer = nullptr;
  bool m_logVisible = false;
  wxPanel* m_statusPanel = nullptr;

 protected:
  // The way out; closing the window starts it (once) instead of closing.
  virtual void BeginAsyncShutdown() {}
  void OnClose(wxCloseEvent& event);
  // Starts the way out once: disables the window, logs `log_line` and runs
  // `work` on a thread of its own, as stopping may block. False when it had
  // started already.
  bool StartShutdown(const wxString& log_line, std::function<void()> work);

  // The log hook-up: the feed that writes queued lines into the log text (`box` ticked keeps
  // it at the bottom; null for none) and the spdlog sink `logger_name` writes through.
  std::unique_ptr<GatewayLogFeed> StartLogFeed(wxCheckBox* box, const std::string& logger_name = "",
                                               LogMirror mirror = LogMirror::kWhenAsked);

  // The layout's last steps: sizer, layout, theme, centred.
  void FinishLayout(wxBoxSizer* root);

  wxPanel* AddMenuTitle(wxPanel* strip, const GatewayMenuTitle& title, const GatewayMenuTitleLook& look,
                        wxButton** button_out = nullptr);
  wxPanel* BuildFundsStrip(wxBoxSizer* root, const GatewayFundsStripLook& look, int query_id, wxGrid** grid,
                           wxButton** query);
  // `make_input` runs before or after the caption is made, as the look says.
  static wxStaticText* AddEntryRow(wxWindow* panel, wxSizer* entry, const char* caption,
                                   const std::function<wxWindow*()>& make_input,
                                   const GatewayEntryRowLook& look);
  // "最新价", "对手价", "限价", "市价" as ids first_id to first_id + 3.
  static GatewayRadioBar* AddPriceTypeBar(wxWindow* panel, int first_id);
  // The filter bar (6012 to 6015) and the "撤单"/"全撤" buttons, added under the list.
  static GatewayRadioBar* AddOrderFilterRow(wxWindow* page, wxSizer* sizer, int cancel_id, int cancel_all_id,
                                            const GatewayFilterRowLook& look, wxButton** cancel,
                                            wxButton** cancel_all);
  // "撤单" and "全撤" in a column beside the pending list.
  static void AddCancelColumn(wxWindow* page, wxSizer* sizer, int cancel_id, int cancel_all_id,
                              wxButton** cancel, wxButton** cancel_all, int column_border = 0);
  // "全平" in a column beside the position list; `style` colours it.
  static wxButton* AddCloseAllColumn(wxWindow* page, wxSizer* sizer, int id,
                                     const std::function<void(wxButton*)>& style, int column_border = 0);
  // The text of `panel` prepared for the log (writable, line numbers, ten lines high).
  void AttachLogPanel(DarkLogPanel* panel, GatewayLogLineHeight height,
                      const std::function<void(wxStyledTextCtrl*)>& style_font = {});
  // The log panel in a "日志" book, the "自动滚动底部" box at the right end of its tab strip.
  GatewayTabBook* BuildLogBook(wxBoxSizer* root, int auto_scroll_id, bool box_on_strip, int root_border,
                               GatewayLogLineHeight height,
                               const std::function<void(wxStyledTextCtrl*)>& style_font, wxPanel** page_out,
                               wxCheckBox** box_out);
  void OnAutoScrollToggled(wxCommandEvent& event);
  wxPanel* BuildStatusStrip(wxBoxSizer* root, const std::vector<GatewayStatusCell>& cells,
                            const GatewayStatusStripLook& look);

  wxWindow* m_logWindow = nullptr;  // shown and hidden with the log sizer
  bool m_autoScroll = true;

 private:
  int toggle_log_id_;
  bool restyle_status_ = false;
  bool shutting_down_ = false;
};

}  // namespace quorvel::gateway

/*
 * Builds two modal dialogs, a yes/no question and a one-button notice, on one shared layout
 * routine. Their constructors pass BuildDialog the message, a look and a button list, then bind
 * button, close and key handlers that end the modal loop with a window id. Ask runs the question
 * and turns that id into a bool, while ShowModalMessage runs the notice and drops it. The message
 * is wrapped by hand before the sizers measure it, so its font and text have to be set before the
 * dialog is fitted.
 */
#include "quorvel/gateway/widgets/dialogs.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

// Holds a reference to the icon colour, so a look must not outlive that colour; both callers write
// it inline in the BuildDialog call.
struct DialogLook {
  const char* icon;
  const wxColour& icon_colour;
  int wrap_px;
  wxSize min_size;
  bool fit = true;  // false: the dialog keeps min_size whatever its text
};

// The stock gateways' build (QMT, SP) keeps the notice at its created size.
#ifdef QUORVEL_GW_UNFITTED_MESSAGE_DIALOG
constexpr bool kFitMessageDialog = false;
#else
// Applies to the notice alone: the question dialog leaves fit at its default and grows with its
// text in either build.
constexpr bool kFitMessageDialog = true;
#endif

// The label is UTF-8; "&" marks the mnemonic letter.
struct DialogButton {
  wxWindowID id;
  const char* label;
};

// Breaks the text into lines no wider than `width_px` as drawn by `window`:
// at a space where the line has one, else between any two characters, so
// Chinese text (which has no spaces) wraps too.
wxString WrapToWidth(wxWindow* window, const wxString& text, int width_px) {
  // Finished lines collect in wrapped while line is still growing. With room for five characters,
  // "ab cdef" overflows at "ab cde", is cut at the space, and goes on with "cde", giving "ab" and
  // "cdef".
  wxString wrapped;
  wxString line;
  for (wxUniChar ch : text) {
    if (ch == '\n') {
      wrapped += line + '\n';
      line.clear();
      continue;
    }
    line += ch;
    // A single character stays even when it alone is too wide; otherwise it would be taken off
    // again and leave an empty line.
    if (window->GetTextExtent(line).x <= width_px || line.length() == 1) continue;
    const int space = line.Find(' ', true);
    // The search runs from the end, so this is the last space. Zero is excluded because a cut at a
    // leading space would yield an empty line. An overflowing space goes to the other branch,
    // where the line break replaces it.
    if (space > 0 && ch != ' ') {
      wrapped += line.Left(space) + '\n';
      line = line.Mid(space + 1);
    } else {
      line.RemoveLast();
      wrapped += line + '\n';
      line = ch == ' ' ? wxString() : wxString(ch);
    }
  }
  return wrapped + line;
}

// Icon and message over a divider and a right-aligned button row; the first
// button is the default one.
void BuildDialog(wxDialog* dialog, const wxString& message, const DialogLook& look,
                 const std::vector<DialogButton>& buttons) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* content = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  content->SetBackgroundColour(Theme::DeepBackground());
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* icon = new wxStaticText(content, wxID_ANY, look.icon, wxDefaultPosition, wxSize(36, 36),
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  icon->SetFont(Theme::UiFont(18, true));
  icon->SetForegroundColour(look.icon_colour);
  icon->SetBackgroundColour(Theme::InputBackground());
  row->Add(icon, 0, wxALL, 12);
  // Created empty because WrapToWidth measures with this control, whose font must be set first.
  auto* text = new wxStaticText(content, wxID_ANY, wxEmptyString);
  text->SetFont(Theme::UiFont(11));
  text->SetForegroundColour(Theme::TextColour());
  text->SetLabelText(WrapToWidth(text, message, look.wrap_px));  // "&" is shown, not a mnemonic
  row->Add(text, 1, wxALIGN_CENTRE_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 12);
  content->SetSizer(row);
  column->Add(content, 1, wxEXPAND);

  auto* divider = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), wxBORDER_NONE);
  divider->SetBackgroundColour(Theme::BorderColour());
  column->Add(divider, 0, wxEXPAND);

  auto* button_row = new wxBoxSizer(wxHORIZONTAL);
  button_row->AddStretchSpacer();
  for (const DialogButton& spec : buttons) {
    auto* button = new wxButton(dialog, spec.id, wxString::FromUTF8(spec.label), wxDefaultPosition,
                                wxDefaultSize, wxBORDER_NONE);
    Theme::ApplyToInputLike(button);
    // Comparing addresses works because spec refers to the vector's own element; a copy would
    // never match.
    if (&spec == &buttons.front()) button->SetDefault();
    button_row->Add(button, 0, wxALL, 8);
  }
  column->Add(button_row, 0, wxEXPAND);

  if (look.fit) {
    dialog->SetSizerAndFit(column);  // the fitted size is also the minimum
    const wxSize fitted = dialog->GetSize();
    // Grows the fitted size to the minimum on each axis: 300 by 220 against 440 by 168 becomes 440
    // by 220.
    dialog->SetSize(wxSize(std::max(fitted.x, look.min_size.x), std::max(fitted.y, look.min_size.y)));
  } else {
    dialog->SetSizer(column);
    dialog->SetSize(look.min_size);
  }
  Theme::ApplyToDialog(dialog);
  Theme::ApplyToTopLevelWindow(dialog);
  // Comes after sizing, since the centred position depends on the final size.
  dialog->CentreOnParent();
}

}  // namespace

GatewayConfirmDialog::GatewayConfirmDialog(wxWindow* parent, const wxString& title, const wxString& message)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(440, 168),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  BuildDialog(this, message, {"!", Theme::AccentColour(), 320, wxSize(440, 168)},
              {{wxID_YES, "是(&Y)"}, {wxID_NO, "否(&N)"}});
  // Bind takes a first and a last id; the range works because wxID_YES and wxID_NO are adjacent.
  // The clicked id itself becomes the modal result.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent& event) { EndModal(event.GetId()); }, wxID_YES, wxID_NO);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // Closing the window counts as No. EndModal is valid only while ShowModal is running.
    if (IsModal()) EndModal(wxID_NO);
    event.Skip();
  });
  // The char hook sees Escape before the focused button does. wx would by itself look for a Cancel
  // button, which this dialog does not have.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      EndModal(wxID_NO);
      return;
    }
    event.Skip();
  });
}

// Blocks until the user answers. No, Escape and closing the window all return false.
bool GatewayConfirmDialog::Ask(wxWindow* parent, const wxString& title, const wxString& message) {
  GatewayConfirmDialog dialog(parent, title, message);
  return dialog.ShowModal() == wxID_YES;
}

GatewayMessageDialog::GatewayMessageDialog(wxWindow* parent, const wxString& title, const wxString& message)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(480, 200),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  BuildDialog(this, message, {"i", Theme::InfoColour(), 360, wxSize(480, 200), kFitMessageDialog},
              {{wxID_OK, "确定"}});
  // Replaces the minimum that fitting set, so a notice grown to 480 by 320 for a long message can
  // still be shrunk to 480 by 200.
  SetMinSize(wxSize(480, 200));
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (IsModal()) EndModal(wxID_OK);
    event.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
      EndModal(wxID_OK);
      return;
    }
    event.Skip();
  });
}

void GatewayMessageDialog::ShowModalMessage(wxWindow* parent, const wxString& title,
                                            const wxString& message) {
  GatewayMessageDialog dialog(parent, title, message);
  dialog.ShowModal();
}

// The dialog is returned unshown and lives on the heap: the caller ends it with Destroy, unless
// the parent is destroyed first.
wxDialog* CreateMessageDialogPreview(wxWindow* parent, const wxString& title, const wxString& message) {
  return new GatewayMessageDialog(parent, title, message);
}

}  // namespace quorvel::gateway

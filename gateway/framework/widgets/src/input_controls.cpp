/*
 * Wraps native text, spin and combo inputs in two nested panels so that they get a themed
 * one-pixel border. The spin inputs keep no number of their own: the text is the value, parsed and
 * limited on each read, and rewritten in normal form on Enter, on focus loss and when a button
 * steps it. The text box and the combo box pass calls on to the wrapped control and give a neutral
 * answer when there is none.
 */
#include "quorvel/gateway/widgets/input_controls.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

// Frame and inner panel; the frame's one-pixel margin is the visible border.
wxPanel* BuildInputFrame(wxPanel* control, const wxSize& size) {
  control->SetBackgroundStyle(wxBG_STYLE_COLOUR);
  control->SetBackgroundColour(Theme::BorderColour());
  auto* inner = new wxPanel(control, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel");
  inner->SetBackgroundStyle(wxBG_STYLE_COLOUR);
  inner->SetBackgroundColour(Theme::InputBackground());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(inner, 1, wxEXPAND | wxALL, 1);
  control->SetSizer(sizer);
  // The size is a minimum, not a fixed size; with wxDefaultSize the sizer works the minimum out
  // from the content.
  if (size != wxDefaultSize) control->SetMinSize(size);
  return inner;
}

// The hover look is made by the two handlers below, so the leave handler has to put back the same
// colours that are set here. They capture the raw button pointer, which is valid because they are
// bound to that button.
wxButton* MakeSpinButton(wxPanel* inner, const char* caption) {
  auto* button = new wxButton(inner, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE, wxDefaultValidator, "button");
  button->SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
  button->SetBackgroundColour(Theme::WindowBackground());
  button->SetForegroundColour(Theme::SecondaryTextColour());
  button->SetMinSize(wxSize(20, 12));
  Theme::ResetNativeTheme(button);
  button->Bind(wxEVT_ENTER_WINDOW, [button](wxMouseEvent& event) {
    button->SetBackgroundColour(Theme::InputBackground());
    button->SetForegroundColour(Theme::AccentColour());
    button->Refresh();
    event.Skip();
  });
  button->Bind(wxEVT_LEAVE_WINDOW, [button](wxMouseEvent& event) {
    button->SetBackgroundColour(Theme::WindowBackground());
    button->SetForegroundColour(Theme::SecondaryTextColour());
    button->Refresh();
    event.Skip();
  });
  return button;
}

// The pointers own nothing: the controls are children of the inner panel, which destroys them.
struct SpinParts {
  wxTextCtrl* text;
  wxButton* up;
  wxButton* down;
};

// The layout both spin inputs share; `commit` runs on Enter and focus loss,
// `step` on the buttons with +1 or -1.
template <typename Commit, typename Step>
SpinParts BuildSpinUi(wxPanel* control, const wxSize& size, Commit commit, Step step) {
  wxPanel* inner = BuildInputFrame(control, size);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxTextCtrl* text = CreateDarkTextCtrl(inner, wxTE_RIGHT | wxTE_PROCESS_ENTER, wxSize(72, -1));
  row->Add(text, 1, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 2);
  auto* divider = new wxPanel(inner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel");
  divider->SetBackgroundColour(Theme::BorderColour());
  divider->SetMinSize(wxSize(1, -1));
  row->Add(divider, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  wxButton* up = MakeSpinButton(inner, "▲");
  wxButton* down = MakeSpinButton(inner, "▼");
  buttons->Add(up, 1, wxEXPAND);
  buttons->Add(down, 1, wxEXPAND);
  row->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 1);
  inner->SetSizer(row);

  // Enter is not skipped, so it ends here and does not go on to a dialog's default button.
  text->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
  // The focus event must be skipped, as the native control needs it for its own caret and focus
  // state.
  text->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& event) {
    commit();
    event.Skip();
  });
  up->Bind(wxEVT_BUTTON, [step](wxCommandEvent&) { step(+1); });
  down->Bind(wxEVT_BUTTON, [step](wxCommandEvent&) { step(-1); });
  Theme::BindInputFocusBorder(control, inner, text);
  return {text, up, down};
}

// Half away from zero; the nudge keeps a decimal half (1.005 / 0.01) from
// rounding down through binary error.
double RoundToMultiple(double value, double unit) {
  // The unit must be positive; zero would make the quotient infinite or NaN.
  const double units = value / unit;
  // 1.005 in hundredths comes out as 100.49999999999999; the nudge lifts it past 100.5, so it
  // rounds to 101 and gives 1.01. copysign nudges negative values away from zero as well, so
  // -1.005 gives -1.01.
  return std::round(units + std::copysign(1e-9, units)) * unit;
}

// The whole trimmed text has to be a number: " 12 " parses, "12a" and an empty text fail. Base 10
// reads "010" as ten.
bool ParseInt(const wxString& text, long* out) {
  return text.Strip(wxString::both).ToLong(out, 10);
}

// Infinity and NaN are refused too, because rounding and clamping need a finite number.
bool ParseDouble(const wxString& text, double* out) {
  return text.Strip(wxString::both).ToCDouble(out) && std::isfinite(*out);
}

}  // namespace

// --- GatewaySpinInput ---------------------------------------------------------

GatewaySpinInput::GatewaySpinInput(wxWindow* parent, wxWindowID id, int minimum, int maximum, int value,
                                   const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      minimum_(std::min(minimum, maximum)),
      maximum_(std::max(minimum, maximum)) {
  // The initialisers above put swapped limits in order, since std::clamp requires the lower bound
  // not to exceed the upper.
  SpinParts parts = BuildSpinUi(
      this, size, [this] { OnTextCommit(); },
      [this](int direction) {
        OnTextCommit();
        const long next = static_cast<long>(GetValue()) + static_cast<long>(direction) * step_;
        // Clamped before the cast back to int: from 98 with a step of 5 and a maximum of 100, the
        // up button gives 100, not 103.
        SetValue(static_cast<int>(std::clamp<long>(next, minimum_, maximum_)));
      });
  text_ = parts.text;
  up_ = parts.up;
  down_ = parts.down;
  // Has to follow the assignment of text_, which SetValue writes to.
  SetValue(value);
}

// Out-of-range values are clamped silently. ChangeValue sends no text event, so listeners do not
// take this for typing, and updating_ keeps OnTextCommit from re-entering during the write.
void GatewaySpinInput::SetValue(int value) {
  const int clamped = std::clamp(value, minimum_, maximum_);
  updating_ = true;
  text_->ChangeValue(wxString::Format("%d", clamped));
  updating_ = false;
}

// Reads the text as it stands, even in the middle of an edit, and does not rewrite it. With limits
// 0 and 100, "250" reads as 100, and an empty or unreadable text as 0.
int GatewaySpinInput::GetValue() const {
  long parsed = 0;
  if (!ParseInt(text_->GetValue(), &parsed)) return minimum_;
  return static_cast<int>(std::clamp<long>(parsed, minimum_, maximum_));
}

// Reading and writing back puts the text in normal form: " 7 " becomes "7", and letters become the
// minimum.
void GatewaySpinInput::OnTextCommit() {
  if (text_ == nullptr || updating_) return;
  SetValue(GetValue());
}

// --- GatewaySpinInputDouble ---------------------------------------------------

GatewaySpinInputDouble::GatewaySpinInputDouble(wxWindow* parent, wxWindowID id, double minimum,
                                               double maximum, double value, double step, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      minimum_(std::min(minimum, maximum)),
      maximum_(std::max(minimum, maximum)),
      step_(step > 0 ? step : 0.0) {
  SpinParts parts = BuildSpinUi(
      this, size, [this] { OnTextCommit(); },
      [this](int direction) {
        OnTextCommit();
        // A stored step of 0 means there is no grid: typed values are then not rounded to
        // multiples, and the buttons move by 1.
        const double step_size = step_ > 0 ? step_ : 1.0;
        SetValue(GetValue() + direction * step_size);
      });
  text_ = parts.text;
  up_ = parts.up;
  down_ = parts.down;
  SetValue(value);
}

// Multiples count from zero, not from the minimum. Clamping comes last so that the limit wins:
// with a step of 0.5 and a maximum of 1.2, 1.3 rounds to 1.5 and comes back as 1.2, though that is
// no multiple.
double GatewaySpinInputDouble::Normalise(double value) const {
  const double v = step_ > 0 ? RoundToMultiple(value, step_) : value;
  return std::clamp(v, minimum_, maximum_);
}

void GatewaySpinInputDouble::SetValue(double value) {
  // A NaN or infinite value falls back to the minimum, as it can be neither rounded nor clamped
  // sensibly.
  double v = std::isfinite(value) ? Normalise(value) : minimum_;
  v = RoundToMultiple(v, std::pow(10.0, -decimals_));  // printf alone would round half to even
  updating_ = true;
  // The inner Format builds the outer one's format string: decimals_ of 2 gives "%.2f", which
  // shows 1.5 as 1.50.
  text_->ChangeValue(wxString::Format(wxString::Format("%%.%df", decimals_), v));
  updating_ = false;
}

double GatewaySpinInputDouble::GetValue() const {
  double parsed = 0;
  if (!ParseDouble(text_->GetValue(), &parsed)) return minimum_;
  return Normalise(parsed);
}

// A negative count is taken as 0. The value is read back from the text, so digits dropped here are
// gone: without a step, 1.25 at one digit becomes 1.3, and at two digits again 1.30.
void GatewaySpinInputDouble::SetDigits(int decimals) {
  decimals_ = std::max(0, decimals);
  SetValue(GetValue());
}

// Zero, negative and NaN steps are ignored and the former step stays. The shown text is not
// rewritten; the new grid takes effect at the next read.
void GatewaySpinInputDouble::SetIncrement(double step) {
  if (step > 0) step_ = step;
}

void GatewaySpinInputDouble::OnTextCommit() {
  if (text_ == nullptr || updating_) return;
  SetValue(GetValue());
}

// --- GatewayInputBox ------------------------------------------------------------

GatewayInputBox::GatewayInputBox(wxWindow* parent, wxWindowID id, long style, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel") {
  inner_ = BuildInputFrame(this, size);
  // The native border is switched off because the frame already draws one.
  text_ = new wxTextCtrl(inner_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         style | wxBORDER_NONE, wxDefaultValidator, "text");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  inner_->SetSizer(sizer);
  Theme::ApplyToInputControl(text_);
  Theme::BindInputFocusBorder(this, inner_, text_);
}

wxString GatewayInputBox::GetValue() const {
  return text_ != nullptr ? text_->GetValue() : wxString();
}

void GatewayInputBox::SetValue(const wxString& value) {
  // Unlike ChangeValue in the spin inputs, wxTextCtrl's SetValue sends a text event, so listeners
  // hear about this change.
  if (text_ != nullptr) text_->SetValue(value);
}

// --- GatewayComboBox ------------------------------------------------------------

GatewayComboBox::GatewayComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                 const wxSize& size, int count, const wxString choices[], long style)
    : wxPanel(parent, id, pos, wxDefaultSize, wxBORDER_NONE, "panel") {
  inner_ = BuildInputFrame(this, size);
  combo_ = new wxComboBox(inner_, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, count, choices,
                          style | wxBORDER_NONE, wxDefaultValidator, "comboBox");
  combo_->SetMinSize(wxSize(-1, 26));
  Theme::ApplyToComboBox(combo_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(combo_, 1, wxEXPAND);
  inner_->SetSizer(sizer);
  Theme::BindInputFocusBorder(this, inner_, combo_);
}

unsigned int GatewayComboBox::GetCount() const {
  return combo_ != nullptr ? combo_->GetCount() : 0;
}

int GatewayComboBox::Insert(const wxString& item, unsigned int position) {
  // A sorted combo chooses positions itself, and wxWidgets asserts on a positional insert there. A
  // position equal to the count is allowed and appends.
  if (combo_ == nullptr || combo_->HasFlag(wxCB_SORT) || position > combo_->GetCount()) return -1;
  return combo_->Insert(item, position);
}

int GatewayComboBox::Insert(const wxArrayString& items, unsigned int position) {
  // An empty list is refused as well, since there would be no new index to return.
  if (combo_ == nullptr || items.empty() || combo_->HasFlag(wxCB_SORT) || position > combo_->GetCount())
    return -1;
  return combo_->Insert(items, position);
}

// In a sorted combo the item lands at its sorted place, so use the returned index and not the old
// count.
int GatewayComboBox::Append(const wxString& item) {
  return combo_ != nullptr ? combo_->Append(item) : -1;
}

// Sends no selection event; wxNOT_FOUND removes the selection.
void GatewayComboBox::SetSelection(int index) {
  if (combo_ != nullptr) combo_->SetSelection(index);
}

int GatewayComboBox::GetSelection() const {
  return combo_ != nullptr ? combo_->GetSelection() : wxNOT_FOUND;
}

wxString GatewayComboBox::GetValue() const {
  return combo_ != nullptr ? combo_->GetValue() : wxString();
}

void GatewayComboBox::SetValue(const wxString& value) {
  if (combo_ != nullptr) combo_->SetValue(value);
}

void GatewayComboBox::Clear() {
  if (combo_ == nullptr) return;
  combo_->Clear();
  // Empties the edit field along with the list, without a text event. A read-only combo has no
  // free text to empty.
  if (!combo_->HasFlag(wxCB_READONLY)) combo_->ChangeValue(wxEmptyString);
}

}  // namespace quorvel::gateway

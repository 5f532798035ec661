#pragma once
// The four dark inputs: a one-pixel frame (a panel around an inner panel)
// that turns orange while the input has the focus.
//
// The spin inputs commit what was typed on Enter, on focus loss and on the
// ▲/▼ buttons, not per keystroke; a committed text is always a value inside
// the bounds. GetValue answers what the current text would commit to.

#include <wx/arrstr.h>
#include <wx/panel.h>

class wxButton;
class wxComboBox;
class wxTextCtrl;

namespace quorvel::gateway {

class GatewaySpinInput : public wxPanel {
 public:
  GatewaySpinInput(wxWindow* parent, wxWindowID id, int minimum, int maximum, int value, const wxSize& size);

  void SetValue(int value);  // clamps to [minimum, maximum]
  int GetValue() const;      // the text, clamped; the minimum when it does not parse
  void OnTextCommit();

  wxTextCtrl* GetTextCtrl() const { return text_; }
  wxButton* GetUpButton() const { return up_; }
  wxButton* GetDownButton() const { return down_; }

 private:
  wxTextCtrl* text_ = nullptr;
  wxButton* up_ = nullptr;
  wxButton* down_ = nullptr;
  int minimum_;
  int maximum_;
  int step_ = 1;
  bool updating_ = false;
};

class GatewaySpinInputDouble : public wxPanel {
 public:
  GatewaySpinInputDouble(wxWindow* parent, wxWindowID id, double minimum, double maximum, double value,
                         double step, const wxSize& size);

  // Rounds to the step (half away from zero), then clamps; written with the decimals.
  void SetValue(double value);
  double GetValue() const;         // the text as SetValue would write it; the minimum when it does not parse
  void SetDigits(int decimals);    // negative counts as 0; rewrites the text
  void SetIncrement(double step);  // ignored unless above 0
  void OnTextCommit();

  int GetDigits() const { return decimals_; }
  double GetIncrement() const { return step_; }
  wxTextCtrl* GetTextCtrl() const { return text_; }
  wxButton* GetUpButton() const { return up_; }
  wxButton* GetDownButton() const { return down_; }

 private:
  double Normalise(double value) const;

  wxTextCtrl* text_ = nullptr;
  wxButton* up_ = nullptr;
  wxButton* down_ = nullptr;
  double minimum_;
  double maximum_;
  double step_;
  int decimals_ = 2;
  bool updating_ = false;
};

class GatewayInputBox : public wxPanel {
 public:
  // `style` 0: a plain one-line input; wxTE_PASSWORD masks what is typed.
  GatewayInputBox(wxWindow* parent, wxWindowID id, long style, const wxSize& size);

  wxString GetValue() const;
  void SetValue(const wxString& value);
  wxTextCtrl* GetTextCtrl() const { return text_; }
  wxPanel* GetInnerPanel() const { return inner_; }

 private:
  wxPanel* inner_ = nullptr;
  wxTextCtrl* text_ = nullptr;
};

class GatewayComboBox : public wxPanel {
 public:
  GatewayComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                  const wxSize& size, int count, const wxString choices[], long style);

  unsigned int GetCount() const;
  // Refused in a sorted combo, beyond the count, or for nothing to insert; -1 then.
  int Insert(const wxString& item, unsigned int position);
  int Insert(const wxArrayString& items, unsigned int position);
  int Append(const wxString& item);
  void SetSelection(int index);
  int GetSelection() const;
  wxString GetValue() const;
  void SetValue(const wxString& value);
  // Removes every item and, unless read-only, the text.
  void Clear();
  wxComboBox* GetComboCtrl() const { return combo_; }

 private:
  wxPanel* inner_ = nullptr;
  wxComboBox* combo_ = nullptr;
};

}  // namespace quorvel::gateway

/*
 * Shows message boxes and asks for file names through services that can be swapped at run time.
 * UiMessageBox goes to the installed service or else to KitMessageBox, which runs a modal window
 * made of the toolkit's own controls; file requests fall back to a service that answers each one
 * as cancelled. Inside the box, Build stores every button's answer id as its tag, Notify reads it
 * back on a click, and Close hands it on as the modal result. ScriptedDialogs opens no window: it
 * records the calls and answers from queues.
 */
#include "zov/uikit/dialogs.h"

#include <algorithm>
#include <cmath>

#include "core/paint_util.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_ui.h"
#include "zov/uikit/vertical_layout_ui.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {
namespace {

// Neither pointer is owned here. An installed service must live until it is replaced, and setting
// null brings back the built-in fallback.
IMessageBoxService* g_box_service = nullptr;
IFileDialogService* g_file_service = nullptr;

class CancellingFileDialogs final : public IFileDialogService {
 public:
  std::optional<std::string> OpenFile(HWND, const FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(HWND, const FileDialogOptions&) override { return std::nullopt; }
};

// The round icon of a message box, drawn rather than loaded.
class BoxIconUI : public CControlUI {
 public:
  explicit BoxIconUI(UINT icon) : icon_(icon) {}
  void PaintStatusImage(canvas::Canvas& canvas) override {
    if (icon_ == 0) return;
    ARGB color = 0xFF409EFF;
    const char* glyph = "i";
    if (icon_ == MB_ICONERROR) {
      color = 0xFFE5484D;
      glyph = "×";
    } else if (icon_ == MB_ICONWARNING) {
      color = 0xFFF5A623;
      glyph = "!";
    } else if (icon_ == MB_ICONQUESTION) {
      glyph = "?";
    }
    // The shorter side sets the scale: in the 32 by 32 slot of the message box the radius is 15
    // and the glyph size 19.2.
    float size = static_cast<float>(std::min(rc_item_.Width(), rc_item_.Height()));
    canvas::PointF c = ToRectF(rc_item_).Center();
    canvas.DrawCircle(c.x, c.y, size / 2 - 1, canvas::Paint::Fill(color));
    canvas::FontSpec font("微软雅黑", size * 0.6f, true);
    canvas.DrawTextInRect(glyph, ToRectF(rc_item_), font, 0xFFFFFFFF, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 private:
  UINT icon_;
};

class MessageBoxWnd : public CWindowWnd, public INotifyUI {
 public:
  MessageBoxWnd(std::string text, std::string caption, UINT type)
      : text_(std::move(text)), caption_(std::move(caption)), type_(type) {}
  const char* GetWindowClassName() const override { return "KitMessageBox"; }
  int result() const { return result_; }

  // One handler serves all the buttons because the answer comes from the sender's tag. Events
  // other than clicks are ignored.
  void Notify(TNotifyUI& msg) override {
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    result_ = static_cast<int>(msg.pSender->GetTag());
    Close(static_cast<UINT>(result_));
  }

 protected:
  // Enter and Escape are taken before the paint manager sees the message, so the focused control
  // does not get them.
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_CREATE) {
      Build();
      return 0;
    }
    if (msg == WM_KEYDOWN && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
      // Enter takes the focused (default) button; Escape the way out.
      if (wparam == VK_RETURN) {
        CControlUI* focus = pm_.GetFocus();
        // With no focus, or with focus on a control whose tag is 0, Enter gives the default
        // answer.
        result_ = focus != nullptr && focus->GetTag() != 0 ? static_cast<int>(focus->GetTag()) : default_id_;
      } else {
        result_ = escape_id_;
      }
      Close(static_cast<UINT>(result_));
      return 0;
    }
    LRESULT result = 0;
    if (pm_.MessageHandler(msg, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wparam, lparam);
  }

 private:
  // Called from WM_CREATE, so the window handle exists and the controls are in place before Show
  // centres the box and starts the modal loop.
  void Build() {
    pm_.Init(GetHWND(), "messagebox");
    pm_.SetDefaultFontColor(0xFF303133);
    auto* root = new CVerticalLayoutUI();
    root->SetBkColor(0xFFFFFFFF);
    root->SetBorderColor(0xFFC0C4CC);
    root->SetBorderSize(1);
    auto* title = new CLabelUI();
    title->SetText(caption_);
    title->SetFixedHeight(32);
    title->SetTextPadding(RECT{12, 0, 12, 0});
    title->SetBkColor(0xFFF2F3F5);
    root->Add(title);
    auto* body = new CHorizontalLayoutUI();
    body->SetInset(RECT{16, 16, 16, 8});
    body->SetChildPadding(12);
    UINT icon = type_ & MB_ICONMASK;
    if (icon != 0) {
      auto* ic = new BoxIconUI(icon);
      ic->SetFixedWidth(32);
      ic->SetFixedHeight(32);
      body->Add(ic);
    }
    auto* text = new CTextUI();
    text->SetText(text_);
    body->Add(text);
    root->Add(body);
    auto* buttons = new CHorizontalLayoutUI();
    buttons->SetFixedHeight(48);
    buttons->SetInset(RECT{16, 8, 16, 12});
    buttons->SetChildPadding(8);
    buttons->Add(new CControlUI());  // pushes the buttons to the right
    std::vector<std::pair<std::string, int>> labels;
    // Sets the button order and what Escape answers. A Yes/No box has no cancel button, so Escape
    // counts as No there; types not listed get a single OK button.
    switch (type_ & MB_TYPEMASK) {
      case MB_OKCANCEL:
        labels = {{"确定", IDOK}, {"取消", IDCANCEL}};
        escape_id_ = IDCANCEL;
        break;
      case MB_YESNO:
        labels = {{"是", IDYES}, {"否", IDNO}};
        escape_id_ = IDNO;
        break;
      case MB_YESNOCANCEL:
        labels = {{"是", IDYES}, {"否", IDNO}, {"取消", IDCANCEL}};
        escape_id_ = IDCANCEL;
        break;
      default:
        labels = {{"确定", IDOK}};
        escape_id_ = IDOK;
        break;
    }
    // An index into labels. A box with one button keeps index 0 even when MB_DEFBUTTON2 is set, so
    // the lookup below stays in range.
    size_t default_index = (type_ & MB_DEFBUTTON2) != 0 && labels.size() > 1 ? 1 : 0;
    default_id_ = labels[default_index].second;
    CButtonUI* default_button = nullptr;
    for (size_t i = 0; i < labels.size(); ++i) {
      auto* b = new CButtonUI();
      b->SetName("msgbox.button." + std::to_string(labels[i].second));
      b->SetText(labels[i].first);
      b->SetTag(static_cast<uintptr_t>(labels[i].second));
      b->SetFixedWidth(72);
      b->SetBorderSize(1);
      b->SetBorderColor(0xFFDCDFE6);
      b->SetBorderRound(SIZE{4, 4});
      b->SetBkColor(i == default_index ? 0xFF409EFF : 0xFFFFFFFF);
      b->SetTextColor(i == default_index ? 0xFFFFFFFF : 0xFF606266);
      b->SetHotBkColor(i == default_index ? 0xFF66B1FF : 0xFFECF5FF);
      buttons->Add(b);
      if (i == default_index) default_button = b;
    }
    root->Add(buttons);
    pm_.AttachDialog(root);
    pm_.AddNotifier(this);
    // Height from the wrapped text at the box's width.
    int width = 380;
    // Must match the layout above: 32 is the body's left and right inset, 44 the icon's 32 plus
    // the gap of 12. The text gets 348 units without an icon and 304 with one.
    int text_width = width - 32 - (icon != 0 ? 44 : 0);
    canvas::SizeF block = pm_.Measurer().MeasureBlock(pm_.GetDefaultFont(), text_,
                                                      static_cast<float>(text_width), DT_WORDBREAK);
    // The floor of 32 leaves room for the icon beside a single short line.
    int text_height = std::max(32, static_cast<int>(std::ceil(block.height)));
    // Adds up the title (32), the body's top and bottom inset (16 + 8), the text and the button
    // row (48). Text at the floor of 32 gives 136. Changing one of these heights in the controls
    // above means changing it here too.
    ResizeClient(width, 32 + 24 + text_height + 48);
    if (default_button != nullptr) default_button->SetFocus();
  }

  std::string text_;
  std::string caption_;
  UINT type_;
  CPaintManagerUI pm_;
  // Stands until a button or key gives an answer.
  int result_ = IDCANCEL;
  int default_id_ = IDOK;
  int escape_id_ = IDCANCEL;
};

}  // namespace

void SetMessageBoxService(IMessageBoxService* service) {
  g_box_service = service;
}

// Chooses anew on each call, so a service installed later is used from the next call on. Callers
// should not hold on to the reference across a change of service.
IMessageBoxService& MessageBoxService() {
  static KitMessageBox kit;
  return g_box_service != nullptr ? *g_box_service : kit;
}

void SetFileDialogService(IFileDialogService* service) {
  g_file_service = service;
}

IFileDialogService& FileDialogService() {
  static CancellingFileDialogs cancelling;
  return g_file_service != nullptr ? *g_file_service : cancelling;
}

int UiMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxService().Show(owner, text, caption, type);
}

int KitMessageBox::Show(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // The window object lives on the stack, which works because ShowModal returns only when the box
  // is done.
  MessageBoxWnd box(text, caption, type);
  if (box.Create(owner, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOPMOST | WS_EX_TOOLWINDOW) ==
      nullptr) {
    // A box that could not be created reports IDCANCEL, even for a type without a cancel button.
    return IDCANCEL;
  }
  box.CenterWindow();
  UINT result = box.ShowModal();
  return static_cast<int>(result);
}

// The call is recorded first, whatever the answer. Queued answers are used in order and not
// checked against the button type; with an empty queue the reply is that of the default button.
int ScriptedDialogs::Show(HWND /*owner*/, const std::string& text, const std::string& caption, UINT type) {
  boxes_.push_back(MessageBoxCall{text, caption, type});
  if (!box_answers_.empty()) {
    int answer = box_answers_.front();
    box_answers_.pop_front();
    return answer;
  }
  UINT buttons = type & MB_TYPEMASK;
  if (buttons == MB_OK) return IDOK;
  if (buttons == MB_OKCANCEL) return (type & MB_DEFBUTTON2) != 0 ? IDCANCEL : IDOK;
  // Covers the remaining types, so MB_YESNOCANCEL with MB_DEFBUTTON2 also gives IDNO, its second
  // button.
  return (type & MB_DEFBUTTON2) != 0 ? IDNO : IDYES;
}

std::optional<std::string> ScriptedDialogs::OpenFile(HWND /*owner*/, const FileDialogOptions& options) {
  files_.push_back(options);
  if (file_answers_.empty()) return std::nullopt;
  auto answer = file_answers_.front();
  file_answers_.pop_front();
  return answer;
}

// Goes through OpenFile, so open and save requests share one record and one answer queue and must
// be scripted in the order they happen.
std::optional<std::string> ScriptedDialogs::SaveFile(HWND owner, const FileDialogOptions& options) {
  auto answer = OpenFile(owner, options);
  // Only the part after the last slash is searched for a dot. With the extension "txt",
  // "out.d/report" becomes "out.d/report.txt" and "report.csv" stays. Without a slash, rfind gives
  // npos, and adding 1 wraps to 0, the start of the name.
  if (answer && !options.default_extension.empty() &&
      answer->find('.', answer->rfind('/') + 1) == std::string::npos) {
    *answer += "." + options.default_extension;
  }
  return answer;
}

}  // namespace zov::uikit

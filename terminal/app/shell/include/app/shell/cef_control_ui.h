#pragma once
// A browser pane inside a kit window, named after the class the layouts use
// ("CEFControlUI"). It loads the local editor page in the current theme,
// hands code to the page and gets it back through the page bridge, saves
// code to the strategy centre off the UI thread, and turns the editor
// shortcuts into messages for its host window. The pane itself comes from a
// factory: the wx web view as a child of the host window in the program, a
// fake in tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zov/browser/web_view.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::app {

inline constexpr zov::uikit::UINT kMsgEditorSave = 0x0400 + 134;
inline constexpr zov::uikit::UINT kMsgEditorLive = 0x0400 + 135;

using WebViewFactory = std::function<std::unique_ptr<zov::browser::IWebView>(zov::uikit::HWND host)>;
// UI thread, before panes are created; without one a pane stays empty.
void SetWebViewFactory(WebViewFactory factory);
// A view from the installed factory for a pane of `host`; null without one.
std::unique_ptr<zov::browser::IWebView> MakeWebView(zov::uikit::HWND host);
// The folder holding "index.html" (the program's "web" folder).
void SetPagesFolder(std::string folder);
const std::string& PagesFolder();

class CCEFControlUI final : public zov::uikit::CControlUI {
 public:
  using CodeCallback = std::function<void(const std::string& code)>;
  using SaveCallback = std::function<void(bool saved, const std::string& error)>;

  CCEFControlUI();
  ~CCEFControlUI() override;

  std::string_view GetClass() const override { return "CEFControlUI"; }
  void* GetInterface(std::string_view name) override;
  void SetPos(zov::uikit::RECT rc, bool need_invalidate = true) override;
  // The view (a web process) is made when the pane is first shown with
  // every ancestor visible, not with the layout.
  void DoInit() override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;

  void ApplySkinStyle(int theme_index);
  // Puts the code into the page, or keeps it until the page has loaded.
  void SetText(std::string_view code) override;
  // Asks the page for its code; the callback gets it once. Before the page
  // has loaded it gets the kept code at once ("" when none).
  void FetchCode(CodeCallback on_code);
  // Asks the page to save its code under the strategy; the callback gets the
  // answer once, on the UI thread. Before the page has loaded the kept code is
  // saved; with none nothing is saved and the answer is a refusal.
  void SaveCode(int strategy_id, SaveCallback on_result);
  void SetCodeReceivedCallback(CodeCallback callback) { on_code_ = std::move(callback); }
  void SetSaveResultCallback(SaveCallback callback) { on_save_ = std::move(callback); }

  // Null until the pane is first shown.
  zov::browser::IWebView* web_view() const { return view_.get(); }
  // Bridge messages and keys as the pane delivers them (UI thread).
  void OnBridgeMessage(const zov::browser::BridgeMessage& message);
  bool OnKey(const zov::browser::KeyEvent& key);

  struct ResultSink;

 private:
  bool ShownInWindow() const;
  void CreateViewIfShown();
  void OnPageLoaded(const std::string& url);
  // Places the view over the pane, never over the docked agent panel.
  void MoveView(const zov::uikit::RECT& rc);
  void StoreAndSave(int strategy_id, const std::string& code);

  std::unique_ptr<zov::browser::IWebView> view_;
  std::unique_ptr<ResultSink> sink_;
  // Code handed over before the editor page loaded (or before there was a view).
  std::optional<std::string> pending_code_;
  bool page_ready_ = false;
  std::vector<std::thread> savers_;
  CodeCallback on_code_;
  SaveCallback on_save_;
};

}  // namespace quorvel::app

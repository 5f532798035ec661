/*
 * Connects the agent code to the main frame: two factories go into the frame's service table, and
 * each builds an adapter that owns its manager and listens to a paint manager's notifications. The
 * backtest adapter turns clicks and Return into panel calls, while the dock adapter joins the
 * global agents, their web page and the dock's controls. Tasks the page bridge hands over from
 * other threads travel through a hidden window's message queue. Detaching clears an adapter's
 * paint manager pointer, so the methods that use it test it for null first.
 */
#include "agent/ui/agent_main_frame_services.h"

#include <spdlog/spdlog.h>

#include <memory>

#include "agent/core/agent_hooks.h"
#include "agent/global/global_agent_manager.h"
#include "agent/session/agent_session_manager.h"
#include "agent/ui/agent_chat_view.h"
#include "agent/ui/agent_page_bridge.h"
#include "agent/ui/backtest_agent_panel.h"
#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/agent_dock.h"
#include "mainframe/main_frame.h"
#include "net/user_context.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_events.h"
#include "zov/uikit/win_messages.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::agent {

using zov::uikit::CControlUI;
using zov::uikit::CPaintManagerUI;
using zov::uikit::HWND;

namespace {

// Null means that no paint manager is registered for the window; BacktestAgentSessions then works
// without a panel.
zov::uikit::CPaintManagerUI* ManagerOf(HWND hwnd) {
  for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
    if (pm->GetPaintWindow() == hwnd) return pm;
  }
  return nullptr;
}

// The id is copied out under the context's lock, which is released on return, so no panel code
// runs while it is held here.
int32_t CurrentBacktestId() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->current_backtest_id;
}

// rfind with position 0 can match only at the start, so this is a prefix test: "ai_agent.btn.send"
// passes and "my.ai_agent.x" does not. The two tabs lack the prefix and are named one by one.
bool IsPanelControl(std::string_view name) {
  return name.rfind("ai_agent.", 0) == 0 || name == "bt.tab.aiagent" || name == "bt.tab.stgylog";
}

// The backtest page's sessions and their panel.
class BacktestAgentSessions final : public mainframe::IAgentSessionManager, public zov::uikit::INotifyUI {
 public:
  explicit BacktestAgentSessions(HWND hwnd) : pm_(ManagerOf(hwnd)), panel_(ProgramAgentPanelHost()) {
    panel_.InitAgentSessionManager(hwnd, manager_);
    if (pm_) pm_->AddNotifier(this);
    // The tools ask the user through the main window's confirm box.
    agent_hooks::SetAgentUserConfirmCallback(
        [hwnd](const std::string& title, const std::string& text, const std::string& detail) {
          return mainframe::ConfirmBox(hwnd, title, text, "确定", detail);
        });
  }
  // Repeats the steps of ShutdownAllSessions, which may already have run. Detaching comes first so
  // that no click can start a session while the sessions are being ended.
  ~BacktestAgentSessions() override {
    Detach();
    manager_.ShutdownAllSessions();
  }

  // Does the whole periodic tick, not just a code reload. Without a paint manager, or after
  // Detach, there is nothing to draw on and the sessions are only polled.
  void ReloadStrategyCodeForAgent(int32_t strategy_id) override {
    if (pm_) {
      panel_.TickAgentUI(*pm_, manager_, strategy_id);
    } else {
      manager_.PollSessions();
    }
  }
  void ShutdownAllSessions() override {
    Detach();
    manager_.ShutdownAllSessions();
  }
  void NotifyAgentBacktestFinished(int32_t strategy_id) override {
    panel_.NotifyAgentBacktestFinished(strategy_id, manager_);
  }

  void Notify(zov::uikit::TNotifyUI& msg) override {
    if (!pm_ || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == zov::uikit::DUI_MSGTYPE_CLICK && IsPanelControl(name)) {
      panel_.HandleAgentButtonClick(name, *pm_, manager_, CurrentBacktestId());
    } else if (msg.sType == zov::uikit::DUI_MSGTYPE_RETURN) {
      panel_.HandleAgentInputEvent(name, *pm_, manager_, CurrentBacktestId());
    }
  }

 private:
  // May run twice: the second call finds pm_ null and skips the removal. The confirm callback is
  // cleared in either case, since the constructor sets it even without a paint manager.
  void Detach() {
    if (pm_) pm_->RemoveNotifier(this);
    pm_ = nullptr;
    agent_hooks::SetAgentUserConfirmCallback({});
  }

  CPaintManagerUI* pm_;
  AgentSessionManager manager_;
  BacktestAgentPanel panel_;
};

// A hidden window that runs posted tasks on the UI thread.
class UiTaskSink final : public zov::uikit::CWindowWnd {
 public:
  static constexpr zov::uikit::UINT kRunTask = zov::uikit::WM_USER + 1601;
  // The payload of one kRunTask message: Post gives up its ownership to the queue and
  // HandleMessage takes it back.
  struct Task {
    std::function<void()> run;
  };
  const char* GetWindowClassName() const override { return "AgentUiTaskSink"; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM w,
                                    zov::uikit::LPARAM l) override {
    if (msg == kRunTask) {
      // A missing payload or an empty function is skipped, yet the message still counts as
      // handled.
      if (auto task = zov::uikit::TakePostedPayload<Task>(l); task && task->run) task->run();
      return 0;
    }
    return CWindowWnd::HandleMessage(msg, w, l);
  }
};

// The docked global agents, their page and the dock.
class GlobalAgents final : public mainframe::IGlobalAgentManager,
                           public zov::uikit::INotifyUI,
                           public IAgentDockLayout {
 public:
  GlobalAgents(HWND hwnd, CPaintManagerUI& pm)
      : pm_(&pm), bridge_([this](std::function<void()> task) { Post(std::move(task)); }) {
    // Made before the page is attached, because Post needs this window's handle as soon as the
    // bridge has a task for the UI thread.
    sink_.Create(nullptr, "", zov::uikit::WS_POPUP, zov::uikit::WS_EX_TOOLWINDOW, 0, 0, 1, 1);
    manager_.SetMainWindow(hwnd);
    manager_.ReloadConfig();
    manager_.SetSkin(quorvel::app::CurrentThemeIndex());
    manager_.SetDockLayout(this);
    manager_.SetPage(&bridge_);
    manager_.SetPythonFilePicker([hwnd] {
      zov::uikit::FileDialogOptions options;
      options.title = "选择 Python 解释器";
      return zov::uikit::FileDialogService().OpenFile(hwnd, options);
    });
    // Both handlers are in place before TryAttachPage, so a page that loads at once finds them.
    bridge_.SetCommandHandler([this](const std::string& text) { manager_.HandleJsCommand(text); });
    bridge_.SetReadyHandler([this] { manager_.BuildUiSnapshot(); });
    const auto translate = [](std::string_view text) {
      return quorvel::app::CUiLanguageManager::Instance().Translate(text);
    };
    bridge_.SetTranslator(translate);
    manager_.SetTranslator(translate);
    TryAttachPage();
    pm.AddNotifier(this);
    // Comes last because it can call back into ApplyDock, which uses the layout, the page and the
    // bridge set up above.
    manager_.LayoutDock();
  }
  ~GlobalAgents() override {
    Detach();
    manager_.ShutdownAllAgents();
    if (zov::uikit::IsWindow(sink_.GetHWND())) sink_.DestroyWindow();
  }

  void PollAgents() override { manager_.PollAgents(); }
  void ShutdownAllAgents() override {
    // The window stopped the phone bridge first; no event or gate question may reach it now.
    manager_.SetEventObserver({});
    manager_.SetToolGate({});
    Detach();
    manager_.ShutdownAllAgents();
  }
  void OnBacktestFinished(int32_t strategy_id) override { manager_.OnBacktestFinished(strategy_id); }
  GlobalAgentManager* Manager() override { return &manager_; }
  void ToggleDock() override { manager_.ToggleDock(); }
  int GetDockMode() const override { return static_cast<int>(manager_.GetDockMode()); }
  int DockWidth() const override { return manager_.DockWidth(); }
  // Only 1 and 2 pass through as modes; 0, 3 or -1 all become kHidden, so a bad stored number
  // can't produce an invalid enum value.
  void SetDockMode(int mode) override {
    manager_.SetDockMode(mode == 1 || mode == 2 ? static_cast<DockMode>(mode) : DockMode::kHidden);
  }
  void SetDockWidth(int width) override { manager_.SetDockWidth(width); }
  void HandleJsCommand(const std::string& command) override { manager_.HandleJsCommand(command); }
  void BuildUiSnapshot() override { manager_.BuildUiSnapshot(); }
  // The theme index is read again on each call, so a theme changed since the constructor ran
  // reaches the dock here.
  void LayoutDock() override {
    manager_.SetSkin(quorvel::app::CurrentThemeIndex());
    manager_.LayoutDock();
  }

  void Notify(zov::uikit::TNotifyUI& msg) override {
    if (msg.sType == zov::uikit::DUI_MSGTYPE_CLICK && msg.pSender &&
        msg.pSender->GetName() == "top.menu.aiagent") {
      manager_.ToggleDock();
    }
  }

  // Falls back to the root's width when the layout has no content row, and gives 0 once detached
  // or when there is no root either.
  int ContentRowWidth() const override {
    if (!pm_) return 0;
    CControlUI* row = pm_->FindControl("main.content.row");
    if (!row) row = pm_->GetRoot();
    return row ? row->GetWidth() : 0;
  }
  // A width of zero or less means hidden. Each control is looked up and skipped if absent, so a
  // layout may leave some of them out.
  void ApplyDock(int width, int skin) override {
    if (!pm_) return;
    const bool shown = width > 0;
    struct DockColours {
      uint32_t background;
      uint32_t border;
    };
    // Skins 1 and 2 have their own colours and any other number gets the last pair, so skin 7
    // looks like skin 0.
    const DockColours colours = skin == 1   ? DockColours{0xFF0F1620, 0xFF243447}
                                : skin == 2 ? DockColours{0xFFF7F5F2, 0xFFE6E0D8}
                                            : DockColours{0xFF1A1A1A, 0xFF3A3A3A};
    if (CControlUI* dock = pm_->FindControl("global.agent.dock")) {
      dock->SetFixedWidth(width);
      dock->SetVisible(shown);
      dock->SetBkColor(colours.background);
      dock->SetBorderColor(colours.border);
    }
    if (CControlUI* splitter = pm_->FindControl("global.agent.splitter")) {
      splitter->SetVisible(shown);
      // A hidden splitter also gives up its width, so no gap of 4 is left beside the content.
      splitter->SetFixedWidth(shown ? 4 : 0);
      splitter->SetBkColor(colours.border);
    }
    if (CControlUI* pane = pm_->FindControl("global.agent.cef")) pane->SetVisible(shown);
    if (shown) TryAttachPage();  // a pane may make its browser only when first shown
    bridge_.ShowPage(shown, skin);
    // dynamic_cast of a null pointer is null, so a missing control and one of another class are
    // both skipped.
    if (auto* button = dynamic_cast<zov::uikit::CButtonUI*>(pm_->FindControl("top.menu.aiagent"))) {
      const quorvel::app::ThemePalette& palette = quorvel::app::CurrentThemePalette();
      const uint32_t primary = palette.agentButtonActiveText;  // the palette's seventh word
      const uint32_t accent = palette.agentButtonAccent;       // and its eighth
      button->SetTextColor(shown ? accent : primary);
      button->SetHotTextColor(accent);
      button->SetPushedTextColor(accent);
      button->SetBorderSize(shown ? 1 : 0);
      button->SetBorderColor(shown ? accent : 0);
    }
    CControlUI* row = pm_->FindControl("main.content.row");
    if (!row) row = pm_->GetRoot();
    if (row) row->SetPos(row->GetPos());
    pm_->NeedUpdate();
    // The pages lay out for the width the dock leaves them.
    quorvel::mainframe::AnnouncePageAreaChanged(*pm_);
  }

 private:
  // Callable from the bridge's other threads: the task moves into a heap payload and runs when the
  // sink's window handles the message.
  void Post(std::function<void()> task) {
    auto payload = std::make_unique<UiTaskSink::Task>();
    payload->run = std::move(task);
    zov::uikit::PostMessage(sink_.GetHWND(), UiTaskSink::kRunTask, 0, std::move(payload));
  }
  // The dock's page control, once it has a browser: the page's commands and events go through it.
  void TryAttachPage() {
    // A view already attached ends the call here, so it can be repeated each time the dock is
    // shown until a browser exists.
    if (!pm_ || page_view_) return;
    CControlUI* pane = pm_->FindControl("global.agent.cef");
    auto* page = pane ? static_cast<IAgentPagePane*>(pane->GetInterface(kAgentPagePaneInterface)) : nullptr;
    page_view_ = page ? page->AgentWebView() : nullptr;
    // The theme is passed as a function because the bridge asks for it at every load end; a
    // reloaded page gets the theme of that moment.
    if (page_view_) bridge_.Attach(page_view_, [] { return quorvel::app::CurrentThemeIndex(); });
  }

  // Detaching the bridge first removes the view's handlers, which point at the bridge. With pm_
  // null, TryAttachPage can't attach the page again, and a second call does no harm.
  void Detach() {
    page_view_ = nullptr;
    bridge_.Attach(nullptr, {});
    manager_.SetPage(nullptr);
    manager_.SetDockLayout(nullptr);
    if (pm_) pm_->RemoveNotifier(this);
    pm_ = nullptr;
  }

  CPaintManagerUI* pm_;
  zov::browser::IWebView* page_view_ = nullptr;
  // Declared before the manager and the bridge, so it is destroyed after them: the bridge's poster
  // reads this object's handle.
  UiTaskSink sink_;
  GlobalAgentManager manager_;
  // Declared last so that it is destroyed first, because its handlers call manager_.
  AgentPageBridge bridge_;
};

}  // namespace

// Gives null for a manager of any other class. The pointer belongs to `made` and is valid only as
// long as that object lives.
GlobalAgentManager* GlobalAgentManagerOf(mainframe::IGlobalAgentManager& made) {
  auto* agents = dynamic_cast<GlobalAgents*>(&made);
  return agents ? agents->Manager() : nullptr;
}

// The factories capture nothing, so they can be called at any later time; the caller owns what
// they return.
void InstallAgentMainFrameServices(mainframe::MainFrameServices& services) {
  RegisterAgentChatViewClass();
  services.make_agent_session_manager = [](HWND hwnd) -> std::unique_ptr<mainframe::IAgentSessionManager> {
    return std::make_unique<BacktestAgentSessions>(hwnd);
  };
  services.make_global_agent_manager =
      [](HWND hwnd, CPaintManagerUI& pm) -> std::unique_ptr<mainframe::IGlobalAgentManager> {
    return std::make_unique<GlobalAgents>(hwnd, pm);
  };
}

}  // namespace quorvel::agent

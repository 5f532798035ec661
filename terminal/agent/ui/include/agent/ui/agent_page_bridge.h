#pragma once
// The host side of the agent page in its browser pane: page commands in
// (through the page's `jsAgentHost`), page events out (to its
// `window.onAgentEvent`), the skin applied and the ready handler run when the
// page has loaded. The dock's page control owns one and hands it its web view.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/global/global_agent_manager.h"

namespace zov::browser {
class IWebView;
}

namespace quorvel::agent {

// The script that hands one event (compact ASCII JSON) to the page: Base64,
// then percent-decoding in the page, so every character arrives intact.
std::string BuildAgentEventScript(std::string_view event_text);
// "if (typeof setSkinStyle==='function') setSkinStyle(N);"
std::string BuildAgentSkinScript(int skin);
// The Chinese texts the agent page shows (its layout's and those its script
// composes; "{}" where a value goes): the keys of its words in each language.
const std::vector<std::string>& AgentPageTexts();
// The script that hands the page its words: each of AgentPageTexts() as
// `translate` gives it, through Base64 like the events.
std::string BuildAgentTextsScript(const std::function<std::string(std::string_view)>& translate);
// "ai_agent/index.html" of the pages folder, as a file URL.
std::string AgentPageUrl(const std::string& pages_folder);

class AgentPageBridge final : public IAgentPage {
 public:
  using CommandHandler = std::function<void(const std::string& command)>;
  using ReadyHandler = std::function<void()>;
  // Runs a task on the UI thread (the main window's message loop).
  using UiPoster = std::function<void(std::function<void()> task)>;

  // Made on the UI thread; `post` carries work there from other threads.
  explicit AgentPageBridge(UiPoster post);
  ~AgentPageBridge() override;

  // Takes the pane's web view (not owned; null detaches) and wires its bridge
  // and load-end callbacks; `skin` is read when a page has loaded.
  void Attach(zov::browser::IWebView* view, std::function<int()> skin);
  void SetCommandHandler(CommandHandler handler);
  void SetReadyHandler(ReadyHandler handler);
  // The user's language for the page's texts (UI thread); none: shown as written.
  void SetTranslator(std::function<std::string(std::string_view)> translate) {
    translate_ = std::move(translate);
  }

  // Dropped while no view is attached; from any thread.
  void EmitJsEvent(const std::string& event_text);
  // The dock shows or hides the pane; a shown page takes the current skin.
  void ShowPage(bool visible, int skin);
  void PushEvent(const std::string& json_text) override { EmitJsEvent(json_text); }

 private:
  // What a posted task may reach after the bridge is gone: nothing once detached.
  struct Shared {
    std::mutex mutex;
    zov::browser::IWebView* view = nullptr;
    CommandHandler on_command;
    ReadyHandler on_ready;
    // The attached view, read under the lock; scripts run after it is released.
    zov::browser::IWebView* View() {
      std::lock_guard lock(mutex);
      return view;
    }
  };
  bool OnUiThread() const { return std::this_thread::get_id() == ui_thread_; }
  void RunOnUi(std::function<void()> task);

  // Gives the page its words, when there is a translator.
  void SendTexts(zov::browser::IWebView& view) const;

  UiPoster post_;
  std::function<std::string(std::string_view)> translate_;
  std::thread::id ui_thread_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace quorvel::agent

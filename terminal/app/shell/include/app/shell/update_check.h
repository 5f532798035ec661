#pragma once
// The terminal's update check over the update component: the interactive
// check from the help menu (prompts as kit message boxes), and the delayed
// automatic check that remembers a newer feed version in key 25 and asks the
// main window to show its badge. The feed is read on the delay thread; the
// UI thread only compares, writes the setting and posts the badge message.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/dialog_kit/brand.h"
#include "app/shell/update_scheduler.h"
#include "net/login_settings.h"
#include "zov/clock.h"
#include "zov/update/update_component.h"

namespace quorvel::app {

inline constexpr zov::uikit::UINT kMsgRunAutoUpdateCheck = 0x0400 + 128;
inline constexpr zov::uikit::UINT kMsgUpdateBadge = 0x0400 + 129;
inline constexpr int kPendingUpdateKey = 25;
inline constexpr int64_t kAutoUpdateDelayMs = 300'000;

// The update prompts as kit message boxes.
class MessageBoxUpdatePrompt final : public zov::update::IUpdatePrompt {
 public:
  void ShowUpToDate(const std::string& current_version) override;
  void ShowCheckFailed(const std::string& message) override;
  void ShowCannotInstall(const std::string& current_version) override;
  bool AskToDownload(const std::string& new_version, const std::string& current_version) override;
  void ShowDownloaded(const std::string& package_path) override;
};

class TerminalUpdateCheck final : public IUpdateScheduler {
 public:
  struct Config {
    std::string current_version;
    std::string appcast_url;
    std::string public_key_base64;
    std::string download_folder;
    int64_t delay_ms = kAutoUpdateDelayMs;
  };
  TerminalUpdateCheck(Config config, std::unique_ptr<zov::update::IUpdateComponent> component,
                      std::shared_ptr<zov::update::IHttpFetcher> fetcher, const zov::IClock& clock);
  ~TerminalUpdateCheck() override;

  // The settings store for key 25 (UI thread only); must outlive this.
  void SetSettingsStore(quorvel::net::ISettingsStore* store) override { store_ = store; }
  // (Re)initialises the component when the feed's address changed since.
  void InitWinSparkle();
  // The feed's address now: a loopback one follows the server the login used.
  std::string AppcastUrl() const;
  // Without the publisher's key it says updates cannot be installed in this
  // build instead of offering any, and no automatic check runs.
  bool CanInstallUpdates() const { return !config_.public_key_base64.empty(); }
  void CheckForUpdatesWithUi(zov::update::IUpdatePrompt& prompt);
  void ScheduleAutoUpdateCheck(zov::uikit::HWND window) override;
  // UI thread, on WM_USER+128: compares the version the delay thread read.
  void RunAutoUpdateCheck();
  bool HasPendingUpdate();
  void ClearPendingUpdateVersion();
  void PostUpdateBadgeMessage();
  void Cleanup() override;

  // The process's check (null until made by MakeUpdateScheduler).
  static TerminalUpdateCheck* Current();

 private:
  void DelayThread(zov::uikit::HWND window, int64_t deadline_ms, std::string url);

  Config config_;
  std::unique_ptr<zov::update::IUpdateComponent> component_;
  std::shared_ptr<zov::update::IHttpFetcher> fetcher_;
  const zov::IClock& clock_;
  quorvel::net::ISettingsStore* store_ = nullptr;
  std::string component_url_;  // the address the component was initialised with
  std::atomic<bool> scheduled_{false};
  std::atomic<zov::uikit::HWND> target_{nullptr};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool have_feed_version_ = false;
  std::string feed_version_;
  std::thread delay_thread_;
};

// The brand's check: the appcast component (or the null one) on the build
// setting QUORVEL_UPDATE_HOST (loopback by default, then the login's host),
// registered as Current().
std::unique_ptr<TerminalUpdateCheck> MakeUpdateScheduler(const BrandRecord& brand);

}  // namespace quorvel::app

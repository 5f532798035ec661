/*
 * Looks for a newer program version in an update feed, either when the user asks or once, some
 * time after login, on a background thread. That thread just fetches the feed's version, leaves it
 * in fields guarded by mutex_ and posts a message to the window; RunAutoUpdateCheck then takes it,
 * compares versions, stores a pending one and asks for the menu badge. The user's own check goes
 * through the update component, which is set up again when the login host changes the feed
 * address. Cleanup has to join the thread before the object goes, because the thread uses its
 * members.
 */
#include "app/shell/update_check.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "net/service_endpoints.h"
#include "zov/os/user_paths.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/update/version.h"

namespace quorvel::app {

using quorvel::net::FollowLoginHost;

using namespace zov::uikit;

namespace {
// Borrowed pointer: the caller of MakeUpdateScheduler owns the object, and the destructor resets
// this so that Current() does not return a dead one.
TerminalUpdateCheck* g_current = nullptr;
constexpr int64_t kWaitStepMs = 200;  // so a test clock's jump is seen soon
}  // namespace

void MessageBoxUpdatePrompt::ShowUpToDate(const std::string& current_version) {
  UiMessageBox(nullptr, "当前已是最新版本 " + current_version, "检查更新", MB_OK | MB_ICONINFORMATION);
}

void MessageBoxUpdatePrompt::ShowCheckFailed(const std::string& message) {
  UiMessageBox(nullptr, "检查更新失败: " + message, "检查更新", MB_OK | MB_ICONWARNING);
}

void MessageBoxUpdatePrompt::ShowCannotInstall(const std::string& current_version) {
  UiMessageBox(nullptr,
               "此版本未内置发布者公钥，无法校验更新包的签名，因此不能在此版本中安装更新（当前 " +
                   current_version + "）。",
               "检查更新", MB_OK | MB_ICONINFORMATION);
}

// True for IDYES alone, so any other result of the box means no download.
bool MessageBoxUpdatePrompt::AskToDownload(const std::string& new_version,
                                           const std::string& current_version) {
  return UiMessageBox(nullptr, "发现新版本 " + new_version + "（当前 " + current_version + "），是否下载？",
                      "检查更新", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void MessageBoxUpdatePrompt::ShowDownloaded(const std::string& package_path) {
  UiMessageBox(nullptr, "新版本已下载并通过签名校验: " + package_path, "检查更新",
               MB_OK | MB_ICONINFORMATION);
}

TerminalUpdateCheck::TerminalUpdateCheck(Config config,
                                         std::unique_ptr<zov::update::IUpdateComponent> component,
                                         std::shared_ptr<zov::update::IHttpFetcher> fetcher,
                                         const zov::IClock& clock)
    : config_(std::move(config)),
      component_(std::move(component)),
      fetcher_(std::move(fetcher)),
      clock_(clock) {}

TerminalUpdateCheck::~TerminalUpdateCheck() {
  Cleanup();
  // The comparison keeps an older object's destruction from clearing the pointer to a newer one.
  if (g_current == this) g_current = nullptr;
}

TerminalUpdateCheck* TerminalUpdateCheck::Current() {
  return g_current;
}

std::string TerminalUpdateCheck::AppcastUrl() const {
  return FollowLoginHost(config_.appcast_url);
}

// Repeated calls with an unchanged address do nothing. A changed address tears the component down
// and initialises it anew; component_url_ remembers which address it was given.
void TerminalUpdateCheck::InitWinSparkle() {
  if (!component_) return;
  const std::string url = AppcastUrl();
  if (component_->initialised()) {
    if (url == component_url_) return;
    component_->Cleanup();  // made before the login chose its server
  }
  component_url_ = url;
  zov::update::UpdateSettings settings;
  settings.current_version = config_.current_version;
  settings.appcast_url = url;
  settings.public_key_base64 = config_.public_key_base64;
  settings.download_folder = config_.download_folder;
  component_->Initialise(settings);
}

void TerminalUpdateCheck::CheckForUpdatesWithUi(zov::update::IUpdatePrompt& prompt) {
  if (!CanInstallUpdates()) {
    prompt.ShowCannotInstall(config_.current_version);
    return;
  }
  InitWinSparkle();
  if (component_) component_->CheckWithUi(prompt);
}

void TerminalUpdateCheck::ScheduleAutoUpdateCheck(HWND window) {
  if (window == nullptr) return;
  if (!CanInstallUpdates()) {
    spdlog::info("此版本未内置发布者公钥，不能安装更新，不自动检测");
    return;
  }
  target_ = window;
  // exchange returns the old value, so a second call before Cleanup starts no second thread. It
  // has still moved target_, which is where the badge message goes.
  if (scheduled_.exchange(true)) return;
  spdlog::info("已安排登录后 {} 分钟自动检测更新", config_.delay_ms / 60'000);
  {
    std::lock_guard lock(mutex_);
    // Cleanup leaves this true; without the reset a newly started thread would quit at once.
    stopping_ = false;
  }
  // Assigning to a std::thread that is still joinable terminates the program, hence the join
  // first.
  if (delay_thread_.joinable()) delay_thread_.join();
  const int64_t deadline = clock_.SteadyMs() + config_.delay_ms;  // from now, not from the thread's start
  // Read here, after the login, on the thread that wrote the endpoints.
  delay_thread_ = std::thread([this, window, deadline, url = AppcastUrl()]() mutable {
    DelayThread(window, deadline, std::move(url));
  });
}

void TerminalUpdateCheck::DelayThread(HWND window, int64_t deadline, std::string url) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const int64_t remaining = deadline - clock_.SteadyMs();
    if (remaining <= 0) break;
    // With 450 ms left this waits 200, 200 and then 50. Cleanup can end a wait early through
    // wake_, and the loop rereads the flag and the clock after a wake-up of any kind.
    wake_.wait_for(lock, std::chrono::milliseconds(std::min(remaining, kWaitStepMs)));
  }
  if (stopping_) return;
  // The fetch runs without the lock; otherwise Cleanup and RunAutoUpdateCheck would block on
  // mutex_ for the whole request.
  lock.unlock();
  std::string version;
  const bool ok = fetcher_ && zov::update::FetchAppcastVersion(*fetcher_, url, &version);
  lock.lock();
  // Cleanup may have begun during the fetch, so the flag is read again before the result is
  // published. A failed fetch ends here, with no message posted.
  if (stopping_ || !ok) return;
  feed_version_ = version;
  have_feed_version_ = true;
  lock.unlock();
  if (IsWindow(window)) PostMessage(window, kMsgRunAutoUpdateCheck, 0, 0);
}

void TerminalUpdateCheck::RunAutoUpdateCheck() {
  std::string feed;
  {
    std::lock_guard lock(mutex_);
    if (!have_feed_version_) return;
    feed = feed_version_;
    // The version is taken once: a repeated message finds the flag down and does nothing.
    have_feed_version_ = false;
  }
  if (zov::update::CompareVersionStrings(feed, config_.current_version)) {
    spdlog::info("自动更新检测：发现新版本 {} (当前 {})，帮助菜单显示红点", feed, config_.current_version);
    if (store_ != nullptr) store_->SetValue(kPendingUpdateKey, feed, "update_pending_version");
    PostUpdateBadgeMessage();
  } else {
    spdlog::info("自动更新检测：当前已是最新版本 {} (远端 {})", config_.current_version, feed);
    // The feed offers nothing newer, yet an earlier run stored a version above the current one:
    // drop it and have the badge brought up to date.
    if (HasPendingUpdate()) {
      ClearPendingUpdateVersion();
      PostUpdateBadgeMessage();
    }
  }
}

// Compares with the running version at call time, so a stored 1.3 no longer counts as pending once
// 1.3 itself is running.
bool TerminalUpdateCheck::HasPendingUpdate() {
  if (store_ == nullptr) return false;
  return zov::update::CompareVersionStrings(store_->ReadValue(kPendingUpdateKey), config_.current_version);
}

void TerminalUpdateCheck::ClearPendingUpdateVersion() {
  if (store_ != nullptr) store_->SetValue(kPendingUpdateKey, "", "update_pending_version");
}

void TerminalUpdateCheck::PostUpdateBadgeMessage() {
  // The atomic is read once, so the window tested is also the window posted to, even if Cleanup
  // clears target_ in between.
  HWND window = target_.load();
  if (window != nullptr && IsWindow(window)) PostMessage(window, kMsgUpdateBadge, 0, 0);
}

void TerminalUpdateCheck::Cleanup() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the waiting thread cannot miss the notify. The join below can
    // still last until a running fetch returns.
    stopping_ = true;
  }
  wake_.notify_all();
  if (delay_thread_.joinable()) delay_thread_.join();
  if (component_ && component_->initialised()) component_->Cleanup();
  scheduled_ = false;
  target_ = nullptr;
}

std::unique_ptr<TerminalUpdateCheck> MakeUpdateScheduler(const BrandRecord& brand) {
#ifdef QUORVEL_UPDATE_HOST
  const std::string host = QUORVEL_UPDATE_HOST;
#else
  const std::string host = "127.0.0.1";
#endif
#ifdef QUORVEL_UPDATE_PUBLIC_KEY
  const std::string key = QUORVEL_UPDATE_PUBLIC_KEY;
#else
  const std::string key;
#endif
  TerminalUpdateCheck::Config config;
  config.current_version = brand.version;
  config.appcast_url = zov::update::AppcastUrl(host);
  config.public_key_base64 = key;
  config.download_folder = zov::os::UserCacheDir() + "/" + brand.program + "/updates";
  std::shared_ptr<zov::update::IHttpFetcher> fetcher = zov::update::MakeCurlHttpFetcher();
  auto component = brand.update_component ? zov::update::MakeAppcastUpdateComponent(fetcher)
                                          : zov::update::MakeNullUpdateComponent();
  auto check = std::make_unique<TerminalUpdateCheck>(std::move(config), std::move(component),
                                                     std::move(fetcher), zov::SystemClock::Instance());
  check->InitWinSparkle();
  g_current = check.get();
  return check;
}

}  // namespace quorvel::app

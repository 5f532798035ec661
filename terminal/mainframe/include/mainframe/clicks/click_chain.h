#pragma once
// The main window's clicks: one ordered table of name tests; the first test
// that matches runs its command and ends the click. Blocks 1-10 are the
// escrow order panel, backtest parameters, indicator buttons, dialogs, run
// state, escrow rows, code and log toolbars, the agent panel's hook, the
// rest of the toolbars and the backtest run; blocks 11 and 12 are slots the
// later command blocks fill; a name nobody claims goes to the kit. A name
// an area registered with the window's router runs the area's handler at
// the place of its test.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "zov/uikit/ui_events.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
class CPaintManagerUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {

class CMainFrame;
class NotifyRouter;

// Value 1 exchanges the palette's rise and fall pairs (words 23/24, 30/31,
// 35/36); any other value leaves it.
void SwapRiseFallColors(int value, quorvel::app::ThemePalette& palette);
// The control's top-left corner on the screen; false (point untouched)
// without the control or its paint window.
bool GetControlScreenPos(zov::uikit::CControlUI* control, zov::uikit::CPaintManagerUI& pm,
                         zov::uikit::POINT& point);

// The dialogs a click opens, as the chain runs them (tests script them).
struct ClickDialogs {
  // One of the five "create." names; the modal result (1: created).
  std::function<int(const std::string& name)> run_create;
  // The settings dialog; the modal result (1: saved).
  std::function<int()> run_settings;
  // The skin popup under `anchor` (null: the cursor) with the current skin;
  // `apply` runs for the chosen one.
  std::function<void(zov::uikit::CControlUI* anchor, int skin, std::function<void(int)> apply)>
      open_skin_popup;
};

class ClickChain {
 public:
  // True when the command ran (the click ends); the agent hook may decline.
  using Action = std::function<bool(zov::uikit::TNotifyUI& msg, const std::string& name)>;
  struct Entry {
    std::function<bool(const std::string& name)> matches;
    Action run;
    // A hook sees every name and never runs an area's registration.
    bool hook = false;
  };
  static constexpr int kSecondBlock = 11;
  static constexpr int kThirdBlock = 12;

  // `fallback` is the kit's own click handling.
  ClickChain(CMainFrame& frame, NotifyRouter& router, std::function<void(zov::uikit::TNotifyUI&)> fallback);

  void OnClick(zov::uikit::TNotifyUI& msg);
  // Fills the slot of block 11 or 12; other numbers are refused.
  bool SetBlock(int block, std::vector<Entry> entries);
  void SetDialogs(ClickDialogs dialogs);

  // ---- commands
  void ToggleHotTopicVoice();
  std::vector<std::string> CollectHotTopicVoiceTexts();
  // After a confirmed settings dialog: the saved settings applied again.
  void ApplySavedSettings();

  // Entries of exactly these names.
  static std::function<bool(const std::string&)> Names(std::vector<std::string> names);
  // Names starting with the prefix (the tail is the command's to read).
  static std::function<bool(const std::string&)> Prefix(std::string prefix);

 private:
  struct Block {
    int number;
    std::vector<Entry> entries;
  };
  void BuildBlocks();
  void RunCreateDialog(const std::string& name);
  // The lists' "刷新": the strategy centre's list again, then the rebuild.
  void ReloadStrategyLists();
  std::vector<Entry> WithListReloads(std::vector<Entry> entries);
  void RunSettingsDialog();
  void OpenSkinPopup(zov::uikit::TNotifyUI& msg);

  CMainFrame& frame_;
  NotifyRouter& router_;
  std::function<void(zov::uikit::TNotifyUI&)> fallback_;
  ClickDialogs dialogs_;
  std::vector<Block> blocks_;
};

}  // namespace quorvel::mainframe

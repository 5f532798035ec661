/*
 * Maps a key press and the page in view to a shortcut action without carrying it out; a
 * combination that matches nothing gives kNone. ClassifyShortcut depends on its arguments alone,
 * and CurrentKeyModifiers reads the keyboard to supply one of them.
 */
#include "mainframe/chrome/keyboard_shortcuts.h"

#include "zov/uikit/keyboard.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {
constexpr int kStrategyTopPage = 6;
constexpr int kMarketWatchTopPage = 5;
constexpr int kBacktestPage = 1;
constexpr int kLivePage = 3;
constexpr int kAShareMarket = 0;
}  // namespace

ShortcutAction ClassifyShortcut(UINT vk, KeyModifiers m, int top_page, int strategy_page, int market) {
  const bool strategy_live = top_page == kStrategyTopPage && strategy_page == kLivePage;
  if (vk == 'S') {
    // The modifiers must match exactly: on the live page Ctrl+S gives kSaveLiveCode, while
    // Ctrl+Shift+S gives kNone.
    if (!m.ctrl || m.shift || m.alt || top_page != kStrategyTopPage) return ShortcutAction::kNone;
    if (strategy_page == kLivePage) return ShortcutAction::kSaveLiveCode;
    if (strategy_page == kBacktestPage) return ShortcutAction::kSaveBacktestCode;
    return ShortcutAction::kNone;
  }
  if (vk == VK_F5 || vk == VK_F6) {
    if (m.ctrl || m.shift || m.alt || !strategy_live) return ShortcutAction::kNone;
    return vk == VK_F5 ? ShortcutAction::kStartLiveStrategy : ShortcutAction::kStopLiveStrategy;
  }
  if (vk == VK_SPACE) {
    // Modifiers are not looked at here, so Ctrl+Space classifies like Space alone.
    return top_page == kMarketWatchTopPage && market == kAShareMarket
               ? ShortcutAction::kTogglePositionPanelAndQuickOrder
               : ShortcutAction::kTogglePositionPanel;
  }
  if (vk == 'B' && m.ctrl) return ShortcutAction::kTogglePositionPanel;
  return ShortcutAction::kNone;
}

KeyModifiers CurrentKeyModifiers() {
  return KeyModifiers{IsKeyDown(VK_CONTROL), IsKeyDown(VK_SHIFT), IsKeyDown(VK_MENU)};
}

}  // namespace quorvel::mainframe

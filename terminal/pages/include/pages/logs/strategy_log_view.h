#pragma once
// What callers ask of a strategy log pane: append raw lines, replace the
// content with a loaded history, clear, and switch the display filters.
// Every pane is found by "label.stgylog." plus a view key.

#include <memory>
#include <string_view>
#include <vector>

#include "net/service_records.h"

namespace zov::uikit {
class CScrollBarUI;
class CPaintManagerUI;
}  // namespace zov::uikit

namespace quorvel::pages {

inline constexpr std::string_view kStrategyLogViewInterface = "IStrategyLogView";

class IStrategyLogView {
 public:
  virtual ~IStrategyLogView() = default;
  virtual void SetLines(const std::vector<std::shared_ptr<stStrategyLog>>& entries) = 0;
  virtual void Clear() = 0;
  virtual void FlushPendingText() = 0;
  // UTF-8; may hold several lines. Queued until the next flush.
  virtual void AppendLine(std::string_view text) = 0;
  virtual zov::uikit::CScrollBarUI* GetVerticalScrollBar() = 0;
  virtual zov::uikit::CScrollBarUI* GetHorizontalScrollBar() = 0;
  // Lines, plus 1 while queued text waits for the flush.
  virtual int GetLineCount() const = 0;
  virtual void SetShowTimeLevel(bool on) = 0;
  virtual bool GetShowTimeLevel() const = 0;
  virtual void SetSystemOnly(bool on) = 0;
  virtual bool GetSystemOnly() const = 0;
};

// The log pane of a view key ("research", ..., "tradeescrow"); null when the
// layout lacks it.
IStrategyLogView* FindStrategyLogView(zov::uikit::CPaintManagerUI& manager, std::string_view view_key);

}  // namespace quorvel::pages

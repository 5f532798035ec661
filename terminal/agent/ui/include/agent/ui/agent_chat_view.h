#pragma once
// The chat transcript control of the backtest page's agent panel: bubbles
// drawn into a surface of its own and copied at its origin. It handles no
// input; the parent container's vertical scroll bar scrolls it, and the
// control sizes itself to its content and drives that bar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ui/chat_text_layout.h"
#include "zov/canvas/surface.h"
#include "zov/uikit/control_ui.h"

namespace zov::uikit {
class CScrollBarUI;
}

namespace quorvel::agent {

struct AgentChatMessage {
  int32_t kind = 0;  // 1 = the user's (right side); anything else left
  std::string label;
  std::string text;
  uint32_t bubble_colour = 0;
  uint32_t border_colour = 0;  // 0 = no outline
  uint32_t text_colour = 0;
  uint32_t label_colour = 0;
  bool error = false;
  bool mono = false;      // notice line: no bubble, no caption, centred
  bool markdown = false;  // ignored when mono
};

struct ChatBubbleLayout {
  int32_t kind = 0;
  std::string label;
  std::string text;
  std::vector<std::string> lines;  // plain and notice messages
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t label_top = -1;
  uint32_t bubble_colour = 0;
  uint32_t border_colour = 0;
  uint32_t text_colour = 0;
  uint32_t label_colour = 0;
  bool mono = false;
  bool markdown = false;
  std::vector<ChatLayoutBox> boxes;  // Markdown messages
};

inline constexpr int32_t kChatMaxContentHeight = 32000;

struct ChatLayoutResult {
  std::vector<ChatBubbleLayout> layouts;
  int32_t content_height = 24;
  size_t first_shown = 0;  // messages before it were left out to stay under the height cap
};

// Lays all messages out at width `width`. When the whole transcript would
// pass the height cap, the oldest messages are left out so the newest show.
ChatLayoutResult LayoutChatMessages(const std::vector<AgentChatMessage>& messages, int32_t width);
void PaintChatLayouts(zov::canvas::Canvas& canvas, const std::vector<ChatBubbleLayout>& layouts);

class IAgentChatView {
 public:
  virtual ~IAgentChatView() = default;
  virtual void Clear() = 0;
  virtual void SetMessages(const std::vector<AgentChatMessage>& messages) = 0;
  virtual void KeepScrolledToBottom() = 0;
  virtual zov::uikit::CScrollBarUI* GetScrollBar() = 0;
};

class CAgentChatView final : public zov::uikit::CControlUI, public IAgentChatView {
 public:
  static constexpr const char* kClassName = "AgentChatView";

  CAgentChatView();
  ~CAgentChatView() override;

  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) override;

  void Clear() override;
  void SetMessages(const std::vector<AgentChatMessage>& messages) override;
  void KeepScrolledToBottom() override;
  zov::uikit::CScrollBarUI* GetScrollBar() override;

  uint64_t ChangeCounter() const { return change_counter_; }
  uint64_t LaidOutCounter() const { return laid_out_counter_; }
  int32_t ContentHeight() const { return content_height_; }
  int32_t LayoutWidth() const { return layout_width_; }
  uint32_t BackgroundColour() const { return background_; }
  const std::vector<ChatBubbleLayout>& Layouts() const { return layouts_; }

 private:
  void Relayout();
  void LayoutAll(int32_t width);

  std::vector<AgentChatMessage> messages_;
  std::vector<ChatBubbleLayout> layouts_;
  std::optional<zov::canvas::Surface> surface_;
  int32_t content_height_ = 0;
  int32_t layout_width_ = 0;
  uint64_t change_counter_ = 0;
  uint64_t laid_out_counter_ = 0;
  bool painting_ = false;
  bool pending_scroll_ = false;
  uint32_t background_ = 0xFF1E1E2E;
};

// Registers the tag "AgentChatView" with the main window's control factory.
void RegisterAgentChatViewClass();

}  // namespace quorvel::agent

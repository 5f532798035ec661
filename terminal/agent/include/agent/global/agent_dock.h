#pragma once
// The agent dock beside the main window's content: its mode and docked
// width, laid out through the main window's dock chrome.

#include <cstdint>

namespace quorvel::agent {

enum class DockMode : int32_t { kHidden = 0, kDocked = 1, kExpanded = 2 };

// What the manager needs of the main window's dock chrome.
class IAgentDockLayout {
 public:
  virtual ~IAgentDockLayout() = default;
  // Width of the main content row (of the root when there is none); 0 when unknown.
  virtual int ContentRowWidth() const = 0;
  // Shows the dock `width` pixels wide (hidden at 0) in the colours of `skin`.
  virtual void ApplyDock(int width, int skin) = 0;
};

// Dock width for a mode: docked keeps its width; expanded takes
// min(70 % of the row, row − 364) when the row is wider than 364; else 0.
int DockWidthFor(DockMode mode, int docked_width, int row_width);

class AgentDock {
 public:
  void SetLayout(IAgentDockLayout* layout) { layout_ = layout; }
  // Lays the dock out in the colours of `skin`; nothing without a layout.
  void Layout(int skin) const;
  void SetMode(DockMode mode) { mode_ = mode; }
  // Clamped to 280-900 pixels; true when the dock is docked and so laid out again.
  bool SetWidth(int width);
  DockMode Mode() const { return mode_; }
  int Width() const { return width_; }

 private:
  IAgentDockLayout* layout_ = nullptr;
  DockMode mode_ = DockMode::kHidden;
  int width_ = 420;  // pixels while docked
};

}  // namespace quorvel::agent

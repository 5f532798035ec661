#pragma once
// Rows of the strategy lists: the paper and live rows can show a running
// mark; the live rows carry a run-mode badge.

#include <cstdint>
#include <string_view>

#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"

namespace quorvel::mainframe {

class CStrategyListRowUI : public zov::uikit::CListHBoxElementUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) override;

  void SetRunningMark(bool on);
  bool HasRunningMark() const { return running_mark_; }

 private:
  bool running_mark_ = false;
};

class CRunModeBadgeUI : public zov::uikit::CLabelUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetRunMode(int32_t mode) { run_mode_ = mode; }
  int32_t run_mode() const { return run_mode_; }
  // The trade investor whose tooltip the badge shows on hover (0: none).
  void SetInvestor(int32_t investor_id, bool tooltip) {
    investor_id_ = investor_id;
    tooltip_ = tooltip;
  }
  int32_t investor_id() const { return investor_id_; }
  bool tooltip_enabled() const { return tooltip_; }

 private:
  int32_t run_mode_ = 0;
  int32_t investor_id_ = 0;
  bool tooltip_ = false;
};

}  // namespace quorvel::mainframe

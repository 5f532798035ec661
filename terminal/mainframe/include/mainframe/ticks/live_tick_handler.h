#pragma once
// WM_USER+101: one tick of the strategy thread. Kept in the tick tables,
// shown on the charts of its symbol and handed to the panels; the text
// rendering waits for the UI tick.

#include "mainframe/dispatch/custom_message_router.h"

namespace quorvel::mainframe {

class CMainFrame;

inline constexpr zov::uikit::UINT kMsgLiveTick = 0x0400 + 101;

class LiveTickHandler final : public IPostedMessageHandler {
 public:
  explicit LiveTickHandler(CMainFrame& frame) : frame_(frame) {}
  zov::uikit::LRESULT Handle(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                             zov::uikit::LPARAM lparam) override;

 private:
  CMainFrame& frame_;
};

}  // namespace quorvel::mainframe

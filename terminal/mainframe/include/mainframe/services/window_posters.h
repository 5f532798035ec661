#pragma once
// How other threads hand records to the main window: the strategy engine's,
// the message-push client's and the local gateway launcher's posting
// interfaces over the kit's PostMessage. A record that finds no window is
// freed at once.

#include <memory>

#include "quorvel/launcher/local_gateway_launcher.h"
#include "quorvel/net/push_records.h"
#include "strategy/window_poster.h"
#include "zov/uikit/ui_types.h"

namespace quorvel::mainframe {

class WindowPosters final : public quorvel::strategy::IMainWindowPoster,
                            public quorvel::net::IPushPoster,
                            public quorvel::launcher::ILocalGatewayNoticePoster {
 public:
  explicit WindowPosters(zov::uikit::HWND window) : window_(window) {}

  bool Post(uint32_t message, std::unique_ptr<quorvel::strategy::PostedPayload> payload) override;
  bool Post(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record) override;
  bool Post(std::unique_ptr<quorvel::launcher::LocalGatewayNotice> notice) override;

  zov::uikit::HWND window() const { return window_; }

 private:
  zov::uikit::HWND window_;
};

}  // namespace quorvel::mainframe

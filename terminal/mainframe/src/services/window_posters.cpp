#include "mainframe/services/window_posters.h"

#include "zov/uikit/message_loop.h"

namespace quorvel::mainframe {

bool WindowPosters::Post(uint32_t message, std::unique_ptr<quorvel::strategy::PostedPayload> payload) {
  if (window_ == nullptr) return false;
  // Live ticks come dozens a second; the 50 ms UI tick takes them in (before
  // it writes the rows), so waking the loop for each would only cost a pass.
  if (message == quorvel::strategy::kMsgTick)
    return zov::uikit::PostMessageQuietly(window_, message, 0, std::move(payload));
  return zov::uikit::PostMessage(window_, message, 0, std::move(payload));
}

bool WindowPosters::Post(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record) {
  if (window_ == nullptr) return false;
  return zov::uikit::PostMessage(window_, message, 0, std::move(record));
}

bool WindowPosters::Post(std::unique_ptr<quorvel::launcher::LocalGatewayNotice> notice) {
  if (window_ == nullptr) return false;
  return zov::uikit::PostMessage(window_, quorvel::launcher::kMsgLocalGatewayNotice, 0, std::move(notice));
}

}  // namespace quorvel::mainframe

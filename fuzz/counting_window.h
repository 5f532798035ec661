#pragma once
// The main window as the strategy engine's fuzz targets see it: counts the
// posts and drops their payloads.

#include <memory>

#include "strategy/window_poster.h"

namespace quorvel::fuzz {

class CountingWindow final : public quorvel::strategy::IMainWindowPoster {
 public:
  bool Post(uint32_t, std::unique_ptr<quorvel::strategy::PostedPayload> payload) override {
    ++posts;
    return payload != nullptr;
  }
  int posts = 0;
};

}  // namespace quorvel::fuzz

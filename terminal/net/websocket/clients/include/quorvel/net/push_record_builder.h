#pragma once
// Turns one received push into the window record and its message number.

#include <cstdint>
#include <memory>
#include <optional>

#include "quorvel/net/push_records.h"

namespace quorvel::net {

struct BuiltRecord {
  uint32_t message = 0;
  std::unique_ptr<PushRecord> record;
};

// Nothing for frames that are not pushes, and for agent chat sent by the PC side.
std::optional<BuiltRecord> BuildPushRecord(const message_push::PushMessage& frame);

}  // namespace quorvel::net

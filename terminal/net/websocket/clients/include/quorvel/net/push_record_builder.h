#pragma once
// Turns one received push into the window record and its message number.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/net/push_records.h"

namespace quorvel::net {

struct BuiltRecord {
  uint32_t message = 0;
  std::unique_ptr<PushRecord> record;
};

// Nothing for frames that are not pushes. Agent chat of every sender and
// presence go on: a terminal reads the phone and the user's other terminals.
std::optional<BuiltRecord> BuildPushRecord(const message_push::PushMessage& frame);

// A frame that does not parse only because a text field holds invalid UTF-8
// (a phone's message may), parsed with each bad byte of it as U+FFFD, so its
// reader can still answer it; false when it does not parse even then.
bool ParseRepairingUtf8(const std::string& payload, message_push::PushMessage* frame);

}  // namespace quorvel::net

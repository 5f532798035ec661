#include "pages/frame/push_channels.h"

#include "quorvel/net/message_push_client.h"

namespace quorvel::pages {

namespace {
constexpr const char* kOwner = "pages";
}

MessagePushChannels::MessagePushChannels(std::shared_ptr<CMessagePushClient> client)
    : client_(std::move(client)) {}

MessagePushChannels::~MessagePushChannels() {
  if (!client_) return;
  for (const std::string& channel : held_) client_->Unsubscribe(channel, kOwner);
}

void MessagePushChannels::Subscribe(const std::string& channel) {
  // The client re-sends a held channel's subscription itself; a second
  // Subscribe only asks the centre again.
  held_.insert(channel);
  if (client_) client_->Subscribe(channel, kOwner);
}

void MessagePushChannels::Unsubscribe(const std::string& channel) {
  if (held_.erase(channel) == 0) return;
  if (client_) client_->Unsubscribe(channel, kOwner);
}

}  // namespace quorvel::pages

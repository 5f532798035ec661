#pragma once
// In-process publish/subscribe between sandbox services: the strategy centre
// publishes status changes on the message centre's channel names
// ("stgystatus.{}", "investorstatus.{}"), and whichever service delivers
// pushes to clients subscribes here. Payloads are serialized
// message_push.PushMessage frames.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sandbox {

struct ChannelEvent {
  std::string channel;
  std::string frame;  // one serialized message_push.PushMessage
};

class ChannelBus {
 public:
  using Listener = std::function<void(const ChannelEvent&)>;
  // Returns a token for Unsubscribe.
  int64_t Subscribe(Listener listener);
  void Unsubscribe(int64_t token);
  void Publish(const std::string& channel, const std::string& frame);
  // Events published so far (the last 1000), for tests.
  std::vector<ChannelEvent> History() const;

 private:
  mutable std::mutex mu_;
  int64_t next_token_ = 1;
  std::map<int64_t, Listener> listeners_;
  std::vector<ChannelEvent> history_;
};

}  // namespace sandbox

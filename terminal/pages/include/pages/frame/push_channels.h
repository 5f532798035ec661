#pragma once
// The message-centre channels the pages hold, as a set: each channel is
// subscribed once and released exactly once.

#include <memory>
#include <set>
#include <string>

class CMessagePushClient;

namespace quorvel::pages {

class IPushChannels {
 public:
  virtual ~IPushChannels() = default;
  virtual void Subscribe(const std::string& channel) = 0;
  virtual void Unsubscribe(const std::string& channel) = 0;
};

// Over the message-push client under the owner name "pages"; a null client
// only keeps the set.
class MessagePushChannels final : public IPushChannels {
 public:
  explicit MessagePushChannels(std::shared_ptr<CMessagePushClient> client);
  ~MessagePushChannels() override;
  void Subscribe(const std::string& channel) override;
  void Unsubscribe(const std::string& channel) override;
  const std::set<std::string>& held() const { return held_; }

 private:
  std::shared_ptr<CMessagePushClient> client_;
  std::set<std::string> held_;
};

}  // namespace quorvel::pages

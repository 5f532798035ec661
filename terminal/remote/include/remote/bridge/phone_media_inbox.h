#pragma once
// The phone's images for the remote agent: inline ones written, the others
// downloaded from the media origin only (the login token goes nowhere else),
// each into the agent workspace's "inbox" folder.

#include <functional>
#include <string>

#include "remote/bridge/remote_agent_host.h"

namespace message_push {
class AgentChatMsg;
}

namespace quorvel::remote {

class PhoneMediaInbox {
 public:
  // `api_gateway`: service discovery's api gateway, the origin without a media base URL
  // (the current endpoints' when empty).
  PhoneMediaInbox(IAgentRelay* relay, std::function<std::string()> api_gateway)
      : relay_(relay), api_gateway_(std::move(api_gateway)) {}

  void SetBaseUrl(const std::string& url) { base_url_ = url; }
  const std::string& BaseUrl() const { return base_url_; }

  // Stores the message's images under `workspace_dir`/inbox and gives the prompt that
  // hands them to the agent (the text alone without images); else the error the phone gets.
  bool Store(const message_push::AgentChatMsg& message, const std::string& workspace_dir,
             const std::string& user_id, std::string& prompt, std::string& error) const;

 private:
  IAgentRelay* relay_;
  std::function<std::string()> api_gateway_;
  std::string base_url_;  // "media_base_url"; the api gateway's when empty
};

}  // namespace quorvel::remote

#include "remote/bridge/phone_media_inbox.h"

#include <fmt/format.h>

#include <filesystem>
#include <vector>

#include "bridge_texts.h"
#include "message_push.pb.h"
#include "net/service_endpoints.h"
#include "remote/bridge/chat_media.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Inside `root` after normalisation (no ".." escapes).
bool LiesInside(const fs::path& root, const fs::path& path) {
  const fs::path base = root.lexically_normal();
  const fs::path target = path.lexically_normal();
  auto b = base.begin();
  auto t = target.begin();
  for (; b != base.end() && !b->empty(); ++b, ++t) {
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
}

}  // namespace

bool PhoneMediaInbox::Store(const message_push::AgentChatMsg& m, const std::string& workspace_dir,
                            const std::string& user_id, std::string& prompt, std::string& error) const {
  const fs::path inbox = fs::path(workspace_dir) / "inbox";
  std::vector<std::string> stored;
  for (int index = 0; index < m.media_size(); ++index) {
    const message_push::AgentMedia& media = m.media(index);
    if (StartsWith(media.mime(), "audio/")) continue;
    std::string base = SafeMediaBase(m.message_id());
    if (base.empty()) base = SafeMediaBase(NewMessageId());
    const fs::path file = inbox / fmt::format("{}_{}.{}", base, index, MediaFileExtension(media));
    if (!LiesInside(inbox, file)) {
      error = texts::kImageFailed;
      return false;
    }
    if (!media.inline_data().empty()) {
      if (static_cast<int64_t>(media.inline_data().size()) > kMaxMediaBytes) {
        error = texts::kTooLarge;
        return false;
      }
      if (!WriteFileBytes(file.string(), media.inline_data(), error)) return false;
    } else {
      const std::string origin_base = NormalizeBaseUrl(
          !base_url_.empty() ? base_url_
                             : (api_gateway_ ? api_gateway_() : CurrentServiceEndpoints().api_gateway));
      std::string url;
      if (StartsWith(media.url(), "http://") || StartsWith(media.url(), "https://")) {
        url = media.url();
      } else {
        if (origin_base.empty()) {
          error = texts::kNoGateway;
          return false;
        }
        if (!media.url().empty()) {
          url = media.url()[0] == '/' ? origin_base + media.url() : origin_base + "/" + media.url();
        } else if (media.media_id().empty()) {
          error = texts::kNoMediaId;
          return false;
        } else {
          url = origin_base + "/api/v1/agent/media/" + media.media_id();
        }
      }
      // The login token goes to the media origin only.
      if (origin_base.empty() || UrlOrigin(url).empty() || UrlOrigin(url) != UrlOrigin(origin_base)) {
        error = texts::kImageFailed;
        return false;
      }
      const std::string token = relay_->Token();
      if (token.empty()) {
        error = texts::kNoToken;
        return false;
      }
      if (!DownloadMedia(url, user_id, token, file.string(), error)) return false;
    }
    // The agent's file tools take paths inside its workspace only, never absolute ones.
    stored.push_back("inbox/" + file.filename().string());
  }
  if (!stored.empty()) {
    prompt = "用户发来图片，文件已保存到你的工作区，请先用 Read 工具查看这些路径：\n";
    for (const auto& path : stored) prompt += path + "\n";
    if (!m.text().empty()) prompt += "用户附言：" + m.text();
    return true;
  }
  if (!m.text().empty()) {
    prompt = m.text();
    return true;
  }
  error = texts::kNoImage;
  return false;
}

}  // namespace quorvel::remote

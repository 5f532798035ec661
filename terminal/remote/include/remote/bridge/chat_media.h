#pragma once
// Ids of chat messages and the storing of phone media: file names, the media
// origin, the download with the login token.

#include <cstdint>
#include <string>

#include "zov/network/http_fetcher.h"

namespace message_push {
class AgentMedia;
}

namespace quorvel::remote {

// Largest phone image the terminal stores, downloaded or inline.
inline constexpr int64_t kMaxMediaBytes = 20LL * 1024 * 1024;

// A random GUID in lower case without braces; empty when no random bytes could be had.
std::string NewGuidString();
// NewGuidString, else the wall milliseconds in decimal.
std::string NewMessageId();

std::string MediaFileExtension(const message_push::AgentMedia& media);
// Trailing "/" and blanks removed; "http://" put in front of a bare host.
std::string NormalizeBaseUrl(std::string text);
using zov::network::UrlOrigin;
// Only [A-Za-z0-9_-] of the message id, at most 64 characters.
std::string SafeMediaBase(const std::string& message_id);

// `bytes` into `path`, checked once written; on failure "无法写入 {path}" and no
// file cut short.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& error);

// GET `url` into `path` with the user's id and token as headers, the file made
// first ("无法创建本地文件 {path}" when it cannot be, and nothing is fetched).
// Redirects never leave the URL's origin; the body stops at kMaxMediaBytes. On
// failure no file is left and `error` holds "下载媒体失败 http={} curl={}" or why.
bool DownloadMedia(const std::string& url, const std::string& user_id, const std::string& token,
                   const std::string& path, std::string& error);

}  // namespace quorvel::remote

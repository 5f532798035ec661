#include "remote/bridge/chat_media.h"

#include <fmt/format.h>
#include <openssl/rand.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "message_push.pb.h"
#include "zov/network/http_fetcher.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

constexpr long kMaxRedirects = 5;

}  // namespace

std::string NewGuidString() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
  std::string out;
  out.reserve(36);
  for (int index = 0; index < 16; ++index) {
    if (index == 4 || index == 6 || index == 8 || index == 10) out.push_back('-');
    out += fmt::format("{:02x}", bytes[index]);
  }
  return out;
}

std::string NewMessageId() {
  std::string id = NewGuidString();
  if (!id.empty()) return id;
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string MediaFileExtension(const message_push::AgentMedia& media) {
  static const char* const kKnown[] = {"jpg", "png", "webp", "heic", "gif", "m4a", "bin"};
  const std::string& id = media.media_id();
  const size_t dot = id.rfind('.');
  if (dot != std::string::npos && dot + 1 < id.size()) {
    // Only an extension the terminal knows keeps its name; anything else is stored as "bin".
    const std::string ext = zov::AsciiLower(id.substr(dot + 1));
    for (const char* known : kKnown) {
      if (ext == known) return ext;
    }
    return "bin";
  }
  const std::string mime = zov::AsciiLower(media.mime());
  if (mime == "image/jpeg" || mime == "image/jpg") return "jpg";
  if (mime == "image/png") return "png";
  if (mime == "image/webp") return "webp";
  if (mime == "image/heic") return "heic";
  if (mime == "image/gif") return "gif";
  if (mime == "audio/mp4" || mime == "audio/m4a") return "m4a";
  return "bin";
}

std::string NormalizeBaseUrl(std::string text) {
  while (!text.empty() && (text.back() == '/' || std::isspace(static_cast<unsigned char>(text.back())))) {
    text.pop_back();
  }
  if (!text.empty() && !StartsWith(text, "http://") && !StartsWith(text, "https://")) text = "http://" + text;
  return text;
}

std::string SafeMediaBase(const std::string& message_id) {
  std::string out;
  for (char c : message_id) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out.push_back(c);
    if (out.size() == 64) break;
  }
  return out;
}

namespace {

// Writes `bytes` into `out` and closes it; false when the file did not take them all.
bool WriteAndClose(std::ofstream& out, const std::string& bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const bool opened = static_cast<bool>(out);
  if (!opened || !WriteAndClose(out, bytes)) {
    if (opened) fs::remove(path, ec);  // a file cut short is no image: none is left
    error = "无法写入 " + path;
    return false;
  }
  return true;
}

bool DownloadMedia(const std::string& url, const std::string& user_id, const std::string& token,
                   const std::string& path, std::string& error) {
  // The file first: nothing is fetched for a file that cannot be made.
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "无法创建本地文件 " + path;
    return false;
  }
  zov::network::HttpGetOptions options;
  options.timeout_ms = 30'000;
  options.max_redirects = kMaxRedirects;
  options.max_body_bytes = static_cast<std::size_t>(kMaxMediaBytes);
  options.refuse_longer_body = true;
  // The fetcher keeps these on the media origin: the token never leaves it.
  options.headers = {"X-User-Id: " + user_id, "X-Auth-Token: " + token};
  const auto body = zov::network::CurlHttpFetcher().Get(url, options);
  if (!body.ok()) {
    out.close();
    fs::remove(path, ec);
    const bool http_status = body.code() >= 100 && body.code() <= 599;
    error = fmt::format("下载媒体失败 http={} curl={}", http_status ? body.code() : 0,
                        http_status ? "No error" : body.message());
    return false;
  }
  if (!WriteAndClose(out, *body)) {
    fs::remove(path, ec);
    // What the transfer reports when the file stops taking its body.
    error = "下载媒体失败 http=200 curl=Failed writing received data to disk/application";
    return false;
  }
  return true;
}

}  // namespace quorvel::remote

#include "remote/bridge/chat_media.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "message_push.pb.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

constexpr int kMaxRedirects = 5;

struct Sink {
  std::ofstream* out = nullptr;
  int64_t written = 0;
  bool too_large = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  if (sink->written + static_cast<int64_t>(bytes) > kMaxMediaBytes) {
    sink->too_large = true;
    return 0;
  }
  sink->out->write(data, static_cast<std::streamsize>(bytes));
  if (!*sink->out) return 0;
  sink->written += static_cast<int64_t>(bytes);
  return bytes;
}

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
    const std::string ext = Lower(id.substr(dot + 1));
    for (const char* known : kKnown) {
      if (ext == known) return ext;
    }
    return "bin";
  }
  const std::string mime = Lower(media.mime());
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

std::string UrlOrigin(const std::string& url) {
  std::string scheme;
  if (StartsWith(url, "http://"))
    scheme = "http";
  else if (StartsWith(url, "https://"))
    scheme = "https";
  else
    return {};
  const size_t start = scheme.size() + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = Lower(url.substr(start, end - start));
  // A user part ("user@host") never names the origin.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return {};
  const size_t colon = authority.rfind(':');
  const bool has_port = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
  if (!has_port) authority += scheme == "https" ? ":443" : ":80";
  return scheme + "://" + authority;
}

std::string SafeMediaBase(const std::string& message_id) {
  std::string out;
  for (char c : message_id) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out.push_back(c);
    if (out.size() == 64) break;
  }
  return out;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "无法写入 " + path;
    return false;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return true;
}

bool DownloadMedia(const std::string& url, const std::string& user_id, const std::string& token,
                   const std::string& path, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "无法创建本地文件 " + path;
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "curl 初始化失败";
    return false;
  }
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("X-User-Id: " + user_id).c_str());
  headers = curl_slist_append(headers, ("X-Auth-Token: " + token).c_str());
  const std::string origin = UrlOrigin(url);
  std::string current = url;
  CURLcode code = CURLE_OK;
  long status = 0;
  // Redirects are followed by hand: the token never leaves the media origin.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    out.close();
    out.open(path, std::ios::binary | std::ios::trunc);
    Sink sink{&out};
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxMediaBytes));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    code = curl_easy_perform(curl);
    status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (code != CURLE_OK || status < 300 || status > 399 || !location) break;
    const std::string next = location;
    if (UrlOrigin(next) != origin) break;  // reported with the 3xx status below
    current = next;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  out.close();
  if (code != CURLE_OK || status < 200 || status > 299) {
    fs::remove(path, ec);
    error = fmt::format("下载媒体失败 http={} curl={}", status, curl_easy_strerror(code));
    return false;
  }
  return true;
}

}  // namespace quorvel::remote

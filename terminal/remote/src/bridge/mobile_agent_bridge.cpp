// Lifecycle, configuration, status and log of the phone bridge.
#include "remote/bridge/mobile_agent_bridge.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge_texts.h"
#include "remote/bridge/chat_media.h"
#include "zov/os/user_paths.h"
#include "zov/text_escape.h"
#include "zov/time_text.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

// A logged message or answer keeps this many bytes of its text.
constexpr size_t kLogTextBytes = 400;

constexpr const char* kConfigHeader =
    "# 手机端远程 Agent 会话配置\n"
    "# capability: readonly 只查询 / develop 可改代码跑回测 / trade 可下单\n"
    "# media_base_url: 留空则用服务发现的 api-gateway 地址下载手机上传的图片\n"
    "# confirm_timeout_sec: 下单/撤单等手机确认的等待秒数，超时自动拒绝\n"
    "# capability_grant_ttl_sec: 助手申请临时提权的默认有效秒数（不写 YAML）\n";

constexpr int64_t kPresenceRefreshMs = 15000;

std::string ComputerName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "PC";
  return buffer;
}

// Cut to at most `max_bytes`, never inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

IAgentRelay* ProcessRelay() {
  static MessagePushRelay process_relay;
  return &process_relay;
}

std::string LocalTimeText(int64_t wall_ms, const char* format) {
  return zov::FormatLocalTime(wall_ms / 1000, format);
}

}  // namespace

MobileAgentBridge::MobileAgentBridge(MobileAgentBridgeOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &zov::SystemClock::Instance()),
      relay_(options_.relay ? options_.relay : ProcessRelay()),
      transport_(clock_, relay_),
      media_(relay_, options_.api_gateway) {}

MobileAgentBridge::~MobileAgentBridge() = default;

std::string MobileAgentBridge::ConfigFilePath() {
  return (fs::path(zov::os::UserConfigDir()) / "quorvel" / "mobile_agent.yml").string();
}

std::string MobileAgentBridge::LogFilePath() {
  // The user's state folder: the program's own folder may be shared or read-only.
  const std::string state = zov::os::UserStateDir();
  return (fs::path(state.empty() ? "." : state) / "quorvel" / "logs" / "mobile_agent.log").string();
}

bool MobileAgentBridge::LoadConfig() {
  enabled_ = true;
  configured_ = granted_ = CapabilityLevel::Develop;
  grant_active_ = false;
  confirm_timeout_sec_ = 120;
  grant_ttl_sec_ = 1800;
  terminal_id_.clear();
  terminal_name_.clear();
  media_.SetBaseUrl({});
  const std::string path = options_.config_path.empty() ? ConfigFilePath() : options_.config_path;
  std::error_code ec;
  const bool existed = fs::exists(path, ec);
  if (existed) {
    try {
      const YAML::Node root = YAML::LoadFile(path);
      if (root["enabled"]) enabled_ = root["enabled"].as<bool>();
      if (root["capability"]) configured_ = ParseCapability(root["capability"].as<std::string>());
      if (root["terminal_id"]) terminal_id_ = root["terminal_id"].as<std::string>();
      if (root["terminal_name"]) terminal_name_ = root["terminal_name"].as<std::string>();
      if (root["media_base_url"]) media_.SetBaseUrl(root["media_base_url"].as<std::string>());
      if (root["confirm_timeout_sec"]) {
        // Capped under the agent's silence limit, so a held call is answered before the turn is cut off.
        confirm_timeout_sec_ = std::clamp(root["confirm_timeout_sec"].as<int>(), 15, kMaxConfirmTimeoutSec);
      }
      if (root["capability_grant_ttl_sec"]) {
        grant_ttl_sec_ = ClampGrantTtl(root["capability_grant_ttl_sec"].as<int64_t>(), 1800);
      }
    } catch (const std::exception& e) {
      spdlog::warn("[MobileAgent] 读取配置失败，按默认值运行: {}", e.what());
    }
  }
  granted_ = configured_;
  bool rewrite = !existed;
  if (terminal_id_.empty()) {
    terminal_id_ = NewGuidString();
    rewrite = true;
  }
  if (terminal_name_.empty()) {
    terminal_name_ = options_.host_name ? options_.host_name() : ComputerName();
    if (terminal_name_.empty()) terminal_name_ = "PC";
    rewrite = true;
  }
  return rewrite;
}

bool MobileAgentBridge::SaveConfig() {
  const std::string path = options_.config_path.empty() ? ConfigFilePath() : options_.config_path;
  try {
    fs::create_directories(fs::path(path).parent_path());
    YAML::Emitter out;
    out << YAML::BeginMap;
    out << YAML::Key << "enabled" << YAML::Value << enabled_;
    out << YAML::Key << "capability" << YAML::Value << CapabilityName(configured_);
    out << YAML::Key << "terminal_id" << YAML::Value << terminal_id_;
    out << YAML::Key << "terminal_name" << YAML::Value << terminal_name_;
    out << YAML::Key << "media_base_url" << YAML::Value << media_.BaseUrl();
    out << YAML::Key << "confirm_timeout_sec" << YAML::Value << confirm_timeout_sec_;
    out << YAML::Key << "capability_grant_ttl_sec" << YAML::Value << grant_ttl_sec_;
    out << YAML::EndMap;
    if (!out.good()) throw std::runtime_error(out.GetLastError());
    // Beside the settings store and as private as it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const std::string text = std::string(kConfigHeader) + out.c_str() + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
  } catch (const std::exception& e) {
    spdlog::warn("[MobileAgent] 写入配置失败: {}", e.what());
    return false;
  }
}

bool MobileAgentBridge::Start(IRemoteAgentHost* host, const std::string& user_id) {
  host_ = host;
  user_id_ = user_id;
  if (LoadConfig()) SaveConfig();
  transport_.Bind(user_id_, terminal_id_);
  roster_.SetSelf(terminal_id_);
  if (!enabled_) {
    spdlog::info("[MobileAgent] 手机端远程会话已在配置中关闭");
    return false;
  }
  if (!user_id_.empty() && host_) {
    relay_->Subscribe(transport_.ChannelChat());
    // The user's other terminals: which of them the phone's messages are for.
    relay_->Subscribe(transport_.ChannelPresence());
    spdlog::info("[MobileAgent] 已启用，终端 {}（{}），能力 {}，频道 {}", terminal_name_, terminal_id_,
                 CapabilityName(configured_), transport_.ChannelChat());
    PublishPresence(true);
    return true;
  }
  spdlog::warn("[MobileAgent] 缺少登录账号或 Agent 壳，远程会话未启用");
  enabled_ = false;
  return false;
}

void MobileAgentBridge::Stop() {
  if (!enabled_) return;
  transport_.Drain(true);  // nothing would send it later
  PublishPresence(false);
  enabled_ = false;
}

void MobileAgentBridge::Tick() {
  if (!enabled_) return;
  transport_.Drain(false);
  const int64_t now = NowMs();
  if (pending_ && now >= pending_->deadline_ms) CancelPendingConfirmation(texts::kConfirmTimeout);
  if (grant_active_ && now >= grant_expiry_ms_) {
    RestoreConfiguredCapability(std::string(texts::kGrantExpiredHead) + CapabilityName(configured_) + "。");
  }
  if (!last_presence_ms_ || now - *last_presence_ms_ >= kPresenceRefreshMs) PublishPresence(true);
  // What a terminal that went away left unanswered.
  for (const auto& message : roster_.TakeOrphans(now)) {
    AppendLog("taken_over " + message.message_id());
    HandlePhoneMessage(message);
  }
}

std::string MobileAgentBridge::LastPhoneMessageTime() const {
  if (!phone_seen_) return {};
  return LocalTimeText(last_phone_message_wall_ms_, "%H:%M:%S");
}

void MobileAgentBridge::AddRecentLine(const std::string& text) {
  std::string line = text.size() > 120 ? CutUtf8(text, 117) + "..." : text;
  const std::string time = LastPhoneMessageTime();
  if (!time.empty()) line = time + " " + line;
  recent_.push_back(std::move(line));
  while (recent_.size() > kMaxRecentLines) recent_.pop_front();
}

namespace {

// U+2028/U+2029 and the bidi overrides would end or reorder a line in a viewer.
bool LogLineMark(uint32_t cp) {
  return cp == 0x2028 || cp == 0x2029 || cp == 0x202D || cp == 0x202E || cp == 0x2066 || cp == 0x2067 ||
         cp == 0x2068;
}

}  // namespace

std::string EscapeLogText(std::string_view text, size_t max_bytes) {
  zov::TextEscapeRule rule;
  rule.max = max_bytes;
  rule.bound = zov::TextEscapeRule::Bound::kBytes;
  rule.tab_as_t = false;
  rule.strict_utf8 = false;
  rule.marked = LogLineMark;
  rule.mark_form = zov::TextEscapeRule::MarkForm::kBytes;
  return zov::EscapeText(text, rule);
}

void MobileAgentBridge::AppendLog(const std::string& text) {
  const std::string path = options_.log_path.empty() ? LogFilePath() : options_.log_path;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // At the size limit the log moves to "<name>.1" (one older file kept).
  const auto size = fs::file_size(path, ec);
  if (!ec && size >= options_.log_limit_bytes) fs::rename(path, path + ".1", ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);  // a log left by an older build was 0644
  const std::string line = LocalTimeText(clock_->WallMs(), "%Y-%m-%d %H:%M:%S") + ' ' + user_id_ + ' ' +
                           EscapeLogText(text, kLogTextBytes) + '\n';
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

std::string MobileAgentBridge::GetStatusText() const {
  if (!enabled_) return "未启用";
  if (!host_ || !host_->ApiConfigured()) return "未配置";
  if (pending_) return "待确认";
  if (!remote_agent_id_.empty() && host_->IsAgentBusy(remote_agent_id_)) return "处理中";
  const CapabilityLevel effective = EffectiveCapability();
  if (effective > configured_) return "待机(临时" + CapabilityName(effective) + ")";
  return "待机";
}

int MobileAgentBridge::GetPanelState() const {
  if (!enabled_) return 0;
  if (!host_ || !host_->ApiConfigured() || pending_) return 1;
  if (!remote_agent_id_.empty() && host_->IsAgentBusy(remote_agent_id_)) return 1;
  return 2;
}

}  // namespace quorvel::remote

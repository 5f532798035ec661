#include "quorvel/launcher/local_gateway_launcher.h"

#include <fmt/format.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "net/user_context.h"
#include "zov/os/process.h"
#include "zov/os/process_table.h"

namespace quorvel::launcher {

namespace {

std::filesystem::path OwnFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

// Every form the gateways' command lines accept for the id: "--id N", "--id=N",
// "-i N", "-i=N" and "-iN". A gateway started by hand in any of them is found.
bool HasIdArgument(const std::vector<std::string>& args, const std::string& id_text) {
  for (std::size_t arg_idx = 1; arg_idx < args.size(); ++arg_idx) {
    const std::string& arg = args[arg_idx];
    const bool has_next = arg_idx + 1 < args.size();
    if ((arg == "--id" || arg == "-i") && has_next && args[arg_idx + 1] == id_text) return true;
    if (arg == "--id=" + id_text || arg == "-i=" + id_text || arg == "-i" + id_text) return true;
  }
  return false;
}

namespace {

// SIGTERM/SIGKILL to the gateway's group when it leads one, so what it started ends too.
void SignalGateway(pid_t pid, int signal) {
  if (::getpgid(pid) == pid) {
    ::kill(-pid, signal);
  } else {
    ::kill(pid, signal);
  }
}

}  // namespace

GatewayInvestor ToGatewayInvestor(const T_TradeInvestor& investor) {
  GatewayInvestor out;
  out.investor_id = investor.investor_id;
  out.user_id = investor.user_id;
  out.gateway = investor.gateway;
  out.remote_local = investor.remote_local;
  out.broker_id = investor.broker_id;
  out.broker_name = investor.broker_name;
  out.trade_account = investor.trade_account;
  out.trade_password = investor.trade_password;
  out.app_id = investor.app_id;
  out.auth_code = investor.auth_code;
  out.app_name = investor.app_name;
  return out;
}

const std::vector<GatewayKindEntry>& GatewayKindTable() {
  static const std::vector<GatewayKindEntry> kTable = {
      {"dfcf", "dfcf-varnel", "dfcf-gateway", "dfcf-varnel", &GatewayConfigWriters::WriteDfcfGatewayConfig},
      {"mt5", "mt5-varnel", "mt5-gateway", "mt5-varnel", &GatewayConfigWriters::WriteMt5GatewayConfig},
      {"qmt", "qmt-varnel", "stock-gateway", "qmt-varnel", &GatewayConfigWriters::WriteQmtGatewayConfig},
      {"sp", "sp-varnel", "hk-futures-gateway", "sp-varnel", &GatewayConfigWriters::WriteSpGatewayConfig},
      {"ctp", "ctp-varnel", "ctp-gateway", "ctp-varnel", &GatewayConfigWriters::WriteCtpGatewayConfig},
      {"ib", "ib-varnel", "ib-dorvan", "ib-varnel", &GatewayConfigWriters::WriteIbGatewayConfig},
  };
  return kTable;
}

const GatewayKindEntry* FindGatewayKind(const std::string& kind) {
  for (const auto& entry : GatewayKindTable()) {
    if (kind == entry.kind) return &entry;
  }
  return nullptr;
}

LocalGatewayLauncher::LocalGatewayLauncher(LauncherOptions options,
                                           std::shared_ptr<const GatewayConfigWriters> writers)
    : options_(std::move(options)), writers_(std::move(writers)) {
  install_dir_ = options_.install_dir.empty() ? OwnFolder() : options_.install_dir;
}

LocalGatewayResult LocalGatewayLauncher::StartLocalGateway(const GatewayInvestor& investor) const {
  if (investor.remote_local != "local") return LocalGatewayResult::Ok();
  const GatewayKindEntry* kind = FindGatewayKind(investor.gateway);
  if (!kind) return LocalGatewayResult::Ok();
  return LaunchLocalGateway(investor, *kind);
}

LocalGatewayResult LocalGatewayLauncher::StartLocalGateway(const T_TradeInvestor& investor) const {
  return StartLocalGateway(ToGatewayInvestor(investor));
}

void LocalGatewayLauncher::StopLocalGatewayAsync(const T_TradeInvestor& investor,
                                                 std::shared_ptr<ILocalGatewayNoticePoster> poster,
                                                 bool remove_config) const {
  StopLocalGatewayAsync(ToGatewayInvestor(investor), std::move(poster), remove_config);
}

std::filesystem::path LocalGatewayLauncher::FindGatewayExecutable(const std::string& executable) const {
  const std::filesystem::path folder = options_.gateway_dir.empty() ? install_dir_ : options_.gateway_dir;
  if (folder.empty()) return {};
  const std::filesystem::path candidate = folder / executable;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(candidate, ec) || ::access(candidate.c_str(), X_OK) != 0) return {};
  const auto canonical = std::filesystem::weakly_canonical(candidate, ec);
  return ec ? candidate : canonical;
}

std::filesystem::path LocalGatewayLauncher::ConfigFilePath(const GatewayKindEntry& kind,
                                                           int32_t investor_id) const {
  return install_dir_ / "config" / fmt::format("{}-{}.yml", kind.config_name, investor_id);
}

LocalGatewayResult LocalGatewayLauncher::LaunchLocalGateway(const GatewayInvestor& investor,
                                                            const GatewayKindEntry& kind) const {
  if (investor.investor_id <= 0) {
    return LocalGatewayResult::Fail(fmt::format("投资人 ID 无效，无法启动 {}", kind.display_name));
  }
  if (install_dir_.empty()) return LocalGatewayResult::Fail("无法定位 selvane 可执行目录");
  const std::filesystem::path exe = FindGatewayExecutable(kind.executable);
  if (exe.empty()) {
    return LocalGatewayResult::Fail(fmt::format(
        "未找到 {}，请将可执行文件放到 selvane 同目录（或设置中的网关目录）下", kind.display_name));
  }
  // One gateway per investor: a second one would trade the same account twice.
  const auto running = FindGatewayProcesses(kind.executable, investor.investor_id);
  if (!running.empty()) {
    return LocalGatewayResult::Fail(fmt::format("{} 已在运行（投资人 {}，pid={}），请先停止",
                                                kind.display_name, investor.investor_id, running.front()));
  }
  const std::filesystem::path config = ConfigFilePath(kind, investor.investor_id);
  std::string message;
  if (!(writers_.get()->*kind.writer)(investor, config, &message)) return LocalGatewayResult::Fail(message);

  const std::vector<std::string> args = {exe.string(), "--config", config.string(), "--id",
                                         std::to_string(investor.investor_id)};
  LocalGatewayResult result = RunGatewayProcess(kind, exe, args);
  if (!result.ok) return result;
  spdlog::info("started local {}: investor_id={} exe={}", kind.display_name, investor.investor_id,
               exe.string());
  return result;
}

LocalGatewayResult LocalGatewayLauncher::RunGatewayProcess(const GatewayKindEntry& kind,
                                                           const std::filesystem::path& exe,
                                                           const std::vector<std::string>& args) const {
  if (options_.run_gateway) return options_.run_gateway(args, exe.parent_path());
  zov::os::SpawnOptions spawn;
  spawn.argv = args;
  spawn.working_dir = exe.parent_path().string();
  spawn.stdin_mode = zov::os::StdioMode::kNull;
  spawn.new_process_group = true;  // stopped as a group
  spawn.die_with_parent = false;   // outlives the terminal, as the user expects
  auto started = zov::os::Process::Spawn(spawn);
  if (!started.ok()) {
    return LocalGatewayResult::Fail(
        fmt::format("启动 {} 失败，错误码 {}（{}）", kind.display_name, started.code(), started.message()));
  }
  zov::os::Process& process = started.value();
  const std::optional<zov::os::ExitStatus> ended = process.WaitFor(options_.watch_ms);
  if (!ended) {
    process.Detach();  // keeps running; reaped in the background when it ends
    return LocalGatewayResult::Ok();
  }
  if (!ended->exited) {
    return LocalGatewayResult::Fail(fmt::format("{} 启动后立即崩溃（信号 {}）。请使用较新的网关程序。",
                                                kind.display_name, ended->signal));
  }
  return LocalGatewayResult::Fail(
      fmt::format("{} 启动后立即退出（退出码 {}）。", kind.display_name, ended->exit_code));
}

std::vector<pid_t> LocalGatewayLauncher::FindGatewayProcesses(const std::string& executable,
                                                              int32_t investor_id) const {
  const std::string id_text = std::to_string(investor_id);
  std::vector<pid_t> found;
  for (const auto& info : zov::os::ListProcesses(options_.proc_root)) {
    if (!zov::os::RunsExecutable(info, executable, /*ignore_case=*/true)) continue;
    if (info.args.empty()) {
      spdlog::warn("无法读取 {} 命令行 pid={}", executable, info.pid);
      continue;
    }
    if (HasIdArgument(info.args, id_text) && zov::os::IsProcessAlive(info.pid)) found.push_back(info.pid);
  }
  return found;
}

LocalGatewayResult LocalGatewayLauncher::StopLocalGateway(const GatewayInvestor& investor) const {
  if (investor.remote_local != "local") return LocalGatewayResult::Ok();
  if (investor.investor_id <= 0) return LocalGatewayResult::Fail("投资人 ID 无效，无法停止本地交易网关");
  const GatewayKindEntry* kind = FindGatewayKind(investor.gateway);
  if (!kind) return LocalGatewayResult::Ok();
  return StopGatewayProcesses(*kind, investor.investor_id);
}

LocalGatewayResult LocalGatewayLauncher::StopGatewayProcesses(const GatewayKindEntry& kind,
                                                              int32_t investor_id) const {
  const std::vector<pid_t> pids = FindGatewayProcesses(kind.executable, investor_id);
  if (pids.empty()) {
    spdlog::info("stop local {}: investor_id={} no running process", kind.display_name, investor_id);
    return LocalGatewayResult::Ok();
  }
  for (pid_t pid : pids) {
    spdlog::info("stop local {}: investor_id={} close pid={}", kind.display_name, investor_id, pid);
    SignalGateway(pid, SIGTERM);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.stop_grace_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    bool any_running = false;
    for (pid_t pid : pids) any_running = any_running || zov::os::IsProcessAlive(pid);
    if (!any_running) return LocalGatewayResult::Ok();
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.stop_poll_ms));
  }
  LocalGatewayResult result = LocalGatewayResult::Ok();
  for (pid_t pid : pids) {
    if (!zov::os::IsProcessAlive(pid)) continue;
    spdlog::warn("stop local {}: investor_id={} force kill pid={}", kind.display_name, investor_id, pid);
    SignalGateway(pid, SIGKILL);
    const auto kill_deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.kill_wait_ms);
    while (zov::os::IsProcessAlive(pid) && std::chrono::steady_clock::now() < kill_deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (zov::os::IsProcessAlive(pid)) {
      result = LocalGatewayResult::Fail(
          fmt::format("{} 无法退出（pid={}），请手动关闭窗口。", kind.display_name, pid));
    }
  }
  return result;
}

void LocalGatewayLauncher::StopLocalGatewayAsync(GatewayInvestor investor,
                                                 std::shared_ptr<ILocalGatewayNoticePoster> poster,
                                                 bool remove_config) const {
  // The thread holds its own copy of the launcher state: the caller's may go first.
  auto self = std::make_shared<LocalGatewayLauncher>(*this);
  std::thread([self, investor = std::move(investor), poster = std::move(poster), remove_config] {
    const LocalGatewayResult result = self->StopLocalGateway(investor);
    if (remove_config && investor.investor_id > 0) self->RemoveGatewayConfigs(investor.investor_id);
    if (!result.ok && !result.message.empty() && poster) {
      poster->Post(std::make_unique<LocalGatewayNotice>(LocalGatewayNotice{false, result.message}));
    }
  }).detach();
}

void LocalGatewayLauncher::RemoveGatewayConfigs(int32_t investor_id) const {
  for (const auto& kind : GatewayKindTable()) {
    std::error_code ec;
    std::filesystem::remove(ConfigFilePath(kind, investor_id), ec);
    if (ec) spdlog::warn("删除网关配置失败：{} {}", ConfigFilePath(kind, investor_id).string(), ec.message());
  }
}

}  // namespace quorvel::launcher

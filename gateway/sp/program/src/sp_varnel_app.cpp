/*
 * Turns the start-up arguments into a SpVarnelCommandLine and hands out the process's settings
 * store and the path of its file. CLI11's help request and parse errors are caught here and come
 * back as flags with the usage text, so callers test fields instead of catching. The store is
 * created on the first request, under a lock, and shared from then on. Creating it does not use
 * the path: the two functions are independent.
 */
#include "quorvel/gateway/sp/sp_varnel_app.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <mutex>

#include "zov/os/user_paths.h"

namespace quorvel::gateway::sp {

namespace {

bool ValidUtf8(const std::string& text) {
  for (std::size_t idx = 0; idx < text.size();) {
    const auto c = static_cast<unsigned char>(text[idx]);
    const int extra = c < 0x80             ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : -1;
    // A sequence cut off by the end of the text is refused before its bytes are read: for 0xE4
    // 0xBD, extra is 2 and 0 + 2 reaches the size of 2.
    if (extra < 0 || idx + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[idx + k]) & 0xC0) != 0x80) return false;
    }
    idx += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

SpVarnelCommandLine ParseSpVarnelCommandLine(const std::vector<std::string>& args) {
  SpVarnelCommandLine result;
  CLI::App app{"", args.empty() ? "sp-varnel" : args[0]};
  app.set_help_flag("-h,--help", "显示命令行帮助");
  std::string config;
  int64_t id = 0;
  auto* config_option = app.add_option(
      "-c,--config", config, "YAML 配置文件路径（多账户时可各用一份，与 sp-dorvan 分配置思路一致）");
  auto* id_option = app.add_option("-i,--id", id, "投资人 ID（selvane 本地托管通过 --id 传入，必填）");
  std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  std::reverse(rest.begin(), rest.end());  // CLI11 takes the vector reversed
  try {
    app.parse(rest);
  } catch (const CLI::CallForHelp&) {
    result.help = true;
    result.usage = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    result.error = true;
    result.usage = std::string(e.what()) + "\n" + app.help();
    return result;
  }
  if (config_option->count() > 0) {
    result.config_given = true;
    result.config_path = ValidUtf8(config) ? config : std::string();
  }
  // Parsing into 64 bits lets 3000000000 through CLI11 and drops it here, so investor_id keeps -1
  // and ShouldRun() stays false; a narrowing cast alone could yield another investor's number.
  if (id_option->count() > 0 && id > 0 && id <= INT32_MAX) result.investor_id = static_cast<int32_t>(id);
  if (result.investor_id < 1) result.usage = app.help();
  return result;
}

std::shared_ptr<CLocalDatabase> SpLocalDatabase() {
  static std::mutex mu;
  static std::shared_ptr<CLocalDatabase> instance;
  std::lock_guard<std::mutex> lock(mu);
  if (!instance) instance = std::make_shared<CLocalDatabase>();
  return instance;
}

// Without a known folder the bare name is left, which resolves against the working folder.
std::string SpLocalDatabasePath() {
  const std::string dir = zov::os::ExecutableDir();
  return dir.empty() ? "hkfuturesgw.db" : dir + "/hkfuturesgw.db";
}

}  // namespace quorvel::gateway::sp

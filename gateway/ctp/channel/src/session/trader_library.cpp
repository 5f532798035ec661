/*
 * Loads the CTP trading library at run time through dlopen and creates API instances from the
 * factory symbol it exports. CreateTraderApi builds the list of paths, LoadTraderApiFactory takes
 * the first one that both opens and exports the symbol, and the pointer is then kept for later
 * calls. The library that yields the factory stays open, because the pointer leads into its code.
 */
#include "quorvel/gateway/ctp/session/trader_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <mutex>

#include "zov/os/user_paths.h"

namespace quorvel::gateway::ctp {

namespace {

// The API's static member under its C++ name, as the broker's build exports it.
constexpr const char* kFactorySymbol = "_ZN19CThostFtdcTraderApi19CreateFtdcTraderApiEPKc";

}  // namespace

TraderApiFactory LoadTraderApiFactory(const std::vector<std::string>& candidates, std::string* error) {
  std::string tried;
  for (const std::string& candidate : candidates) {
    void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      tried += fmt::format("{}{} ({})", tried.empty() ? "" : "; ", candidate, why ? why : "");
      continue;
    }
    if (auto factory = reinterpret_cast<TraderApiFactory>(::dlsym(library, kFactorySymbol))) return factory;
    ::dlclose(library);
    tried += fmt::format("{}{} (缺少导出 CreateFtdcTraderApi)", tried.empty() ? "" : "; ", candidate);
  }
  if (error) *error = fmt::format("加载 CTP 交易接口 {} 失败，尝试: {}", kTraderLibraryName, tried);
  return nullptr;
}

CThostFtdcTraderApi* CreateTraderApi(const char* flow_path, std::string* error) {
  static std::mutex mutex;
  static TraderApiFactory factory = nullptr;
  TraderApiFactory create;
  {
    std::lock_guard lock(mutex);
    // Only a success is kept: after a failed load the pointer is still null, so the next call
    // searches again.
    if (!factory) {
      std::vector<std::string> candidates;
      if (const std::string folder = zov::os::ExecutableDir(); !folder.empty()) {
        candidates.push_back(folder + "/" + kTraderLibraryName);
      }
      candidates.push_back(kTraderLibraryName);
      factory = LoadTraderApiFactory(candidates, error);
    }
    // Copied under the lock so that the create call below can run outside it.
    create = factory;
  }
  if (!create) return nullptr;
  CThostFtdcTraderApi* api = create(flow_path);
  if (!api && error) *error = "CTP 交易接口未能创建实例";
  return api;
}

}  // namespace quorvel::gateway::ctp

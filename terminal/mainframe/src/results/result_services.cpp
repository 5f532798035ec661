#include "mainframe/results/result_services.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "net/data_center_client.h"
#include "strategy/strategy_versions.h"

namespace quorvel::mainframe {

namespace {

class DataCenterResults final : public IResultDataCenter {
 public:
  bool GetStrategyBalance(int32_t id, std::shared_ptr<T_Balance>& balance) override {
    return CDataCenterClient::Instance()->GetStrategyBalance(id, balance);
  }
  bool GetStrategyUniverse(int32_t id, std::vector<std::string>& symbols) override {
    return CDataCenterClient::Instance()->GetStrategyUniverse(id, symbols);
  }
  void GetBacktestOrders(int32_t id, std::vector<Py_StrategyOrderPtr>& orders) override {
    CDataCenterClient::Instance()->GetBacktestOrders(id, orders);
  }
  void GetBacktestCloseOrders(int32_t id, std::vector<std::shared_ptr<T_Hold>>& holds) override {
    CDataCenterClient::Instance()->GetBacktestCloseOrders(id, holds);
  }
  void GetBacktestPositions(int32_t id, std::vector<std::shared_ptr<T_Position>>& positions) override {
    CDataCenterClient::Instance()->GetBacktestPositions(id, positions);
  }
  bool GetBacktestBalance(int32_t id, std::shared_ptr<T_Balance>& balance) override {
    return CDataCenterClient::Instance()->GetBacktestBalance(id, balance);
  }
  int GetBacktestReturns(int32_t id, std::vector<DailyPlEntry>& items, double* init_cash) override {
    return CDataCenterClient::Instance()->GetBacktestReturns(id, items, init_cash);
  }
  bool GetZndpStocks(const std::string& pool_type, std::vector<std::shared_ptr<stZndpStockData>>& pool,
                     int32_t id) override {
    return CDataCenterClient::Instance()->GetZndpStocks(pool_type, pool, id, nullptr);
  }
};

std::string WithLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

class FolderStrategyWorkspace final : public IStrategyWorkspace {
 public:
  explicit FolderStrategyWorkspace(std::optional<std::filesystem::path> root) : root_(std::move(root)) {}

  std::filesystem::path MakeStrategyWorkspaceDirName(int32_t strategy_id, const std::string& name) override {
    std::filesystem::path dir = quorvel::strategy::MakeStrategyWorkspaceDirName(strategy_id, name);
    return root_ ? *root_ / dir.filename() : dir;
  }
  bool WorkspacePathExists(const std::filesystem::path& dir) override {
    std::error_code error;
    return std::filesystem::is_directory(dir, error);
  }
  bool ImportStrategyFromWorkspace(const std::filesystem::path& dir, std::string& code,
                                   std::string& error) override {
    std::ifstream in(dir / "strategy.py", std::ios::binary);
    if (!in) {
      error = "无法读取 strategy.py";
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    code = text.str();
    return true;
  }
  bool WorkspaceCodeEquals(const std::string& code, const std::string& imported) override {
    return WithLf(code) == WithLf(imported);
  }
  bool WriteWorkspaceStrategyFile(const std::filesystem::path& dir, const std::string& code,
                                  std::string& error) override {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::ofstream out(dir / "strategy.py", std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "无法写入 strategy.py";
      return false;
    }
    out << code;
    out.flush();
    if (!out) {
      error = "写入 strategy.py 失败";
      return false;
    }
    return true;
  }
  void ExportStrategyWorkspace(int32_t strategy_id, const std::string& name, std::string* /*note*/) override {
    if (strategy_id == 0) return;
    std::error_code ignored;
    std::filesystem::create_directories(MakeStrategyWorkspaceDirName(strategy_id, name), ignored);
  }

 private:
  std::optional<std::filesystem::path> root_;
};

}  // namespace

std::unique_ptr<IResultDataCenter> MakeDataCenterResults() {
  return std::make_unique<DataCenterResults>();
}

std::unique_ptr<IStrategyWorkspace> MakeFolderStrategyWorkspace(std::optional<std::filesystem::path> root) {
  return std::make_unique<FolderStrategyWorkspace>(std::move(root));
}

}  // namespace quorvel::mainframe

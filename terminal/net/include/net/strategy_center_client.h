#pragma once
// Facade of the strategy centre: users, strategies, trade investors.
// Each operation is one blocking call with a deadline; failures come back as
// a false result with the user-facing text.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/service_records.h"
#include "net/user_context.h"

namespace grpc {
class Channel;
}

namespace quorvel::net {

inline constexpr const char* kStrategyCenterNotConnected = "未连接策略中心，请检查网络或服务器地址";
inline constexpr const char* kStrategyCenterUnreachable = "无法连接策略中心，请检查网络或服务器地址";

}  // namespace quorvel::net

// The sample strategy a new strategy starts with, its universe filled in.
std::string BuildDefaultStrategyCode(const std::vector<std::string>& universe);
// "[]" or "['a', 'b\'c']".
std::string FormatPythonStringList(const std::vector<std::string>& symbols);

class CStrategyCenterClient {
 public:
  struct Link;  // channel and stub; see detail/service_links.h

  static std::shared_ptr<CStrategyCenterClient> Instance();
  CStrategyCenterClient();
  ~CStrategyCenterClient();

  // Plaintext channel to host:port; waits for nothing, reports nothing.
  void Connect(const std::string& target);
  void ConnectChannel(std::shared_ptr<grpc::Channel> channel, std::string address = {});
  void InstallLink(std::shared_ptr<const Link> link);
  bool IsConnected() const;
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ms_ = timeout.count(); }

  // User operations (reply texts normalised to UTF-8).
  bool GetMobileValidCode(int operate_type, const std::string& mobile, std::string& validcode,
                          std::string& error);
  bool RegisterUser(const std::string& mobile, const std::string& validcode, const std::string& user_name,
                    const std::string& password, std::string& error);
  bool ResetPassword(const std::string& mobile, const std::string& validcode, const std::string& new_password,
                     std::string& error);
  bool UserLogin(const std::string& login_name, const std::string& password, std::string& error);

  // Strategy operations (reply texts as received).
  bool CreateStrategy(const std::string& name, int run_type, double init_cash, int investor_id,
                      const std::string& start_dt, const std::string& end_dt, std::string& error,
                      const std::vector<std::string>& universe = {});
  bool QueryStrategyList(int user_id);
  bool QueryStrategyListByRunMode(int user_id, quorvel::net::StrategyInfoList& research,
                                  quorvel::net::StrategyInfoList& backtest,
                                  quorvel::net::StrategyInfoList& papertrading,
                                  quorvel::net::StrategyInfoList& livetrading,
                                  quorvel::net::StrategyInfoList& stockselection,
                                  quorvel::net::StrategyInfoMap& by_id);
  bool GetCode(int strategy_id, const std::string& apikey, std::string& code, std::string& error);
  bool ModifyCode(int strategy_id, const std::string& python_code, std::string& error);
  bool StartupStrategy(int strategy_id, std::string& error);
  bool StopStrategy(int strategy_id, int& code, std::string& message);
  bool CloseStrategy(int strategy_id, std::string& error);
  bool UpdateStrategyInfo(int strategy_id, double init_cash, const std::string& start_dt,
                          const std::string& end_dt, std::string& error);

  // Trade-investor operations.
  void QueryTradeInvestorList(int user_id, std::vector<quorvel::net::TradeInvestorPtr>& list);
  bool CreateTradeInvestor(const T_TradeInvestor& investor);
  bool UpdateTradeInvestor(const T_TradeInvestor& investor, std::string* error = nullptr);
  bool DeleteTradeInvestor(int user_id, int investor_id);
  // Success when the call went through and the reply's code is 0; `message`
  // is the reply's text, or the call's error.
  bool StartupTradeInvestor(int user_id, int investor_id, std::string& message);
  bool StopTradeInvestor(int user_id, int investor_id, std::string& message);

 private:
  std::shared_ptr<const Link> Snapshot() const;

  mutable std::mutex mutex_;  // guards link_ only; calls run on a snapshot
  std::shared_ptr<const Link> link_;
  std::atomic<int64_t> call_timeout_ms_;
};

// Worker-task body that stops a strategy through the process-wide facade.
void StopStrategyTask(int strategy_id, GrpcBoolResult* result);

#pragma once
// Facade of the trading centre for the manual quick orders of the
// trade-escrow screens and account synchronisation.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace grpc {
class Channel;
}

namespace quorvel::net {
inline constexpr const char* kTradingCenterNotConnected = "未连接交易中心，请检查网络或服务器地址";
}  // namespace quorvel::net

struct QuickOrderRow {
  std::string status_text;
  int32_t buy_sell = 0;
  int32_t volume = 0;
  double price = 0;
  std::string symbol;
  int32_t order_id = 0;
};

// "已报", "部分成交", ... for statuses 1 to 6, "--" otherwise.
namespace quorvel::net {
const char* QuickOrderStatusText(int status);
}  // namespace quorvel::net

class CTradingCenterClient {
 public:
  struct Link;  // channel and stub; see detail/service_links.h

  static std::shared_ptr<CTradingCenterClient> Instance();
  CTradingCenterClient();
  ~CTradingCenterClient();

  void Connect(const std::string& target);
  void ConnectChannel(std::shared_ptr<grpc::Channel> channel, std::string address = {});
  void InstallLink(std::shared_ptr<const Link> link);
  bool IsConnected() const;
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ms_ = timeout.count(); }
  // The synchronisation's own deadline (25 s unless a test shortens it).
  void SetSyncTimeout(std::chrono::milliseconds timeout) { sync_timeout_ms_ = timeout.count(); }

  bool SubmitQuickOrder(int investor_id, const std::string& symbol, double price, int volume, int buy_sell,
                        int& code, std::string& message, int* order_id = nullptr);
  bool CancelOrder(int strategy_id, int order_id, const std::string& symbol, int& code, std::string& message);
  bool GetQuickOrders(int investor_id, std::vector<QuickOrderRow>& rows);
  bool RequestInvestorSyncAccount(int strategy_id, const std::string& apikey, int& code, std::string& message,
                                  int* synced = nullptr);

 private:
  std::shared_ptr<const Link> Snapshot() const;

  mutable std::mutex mutex_;  // guards link_ only
  std::shared_ptr<const Link> link_;
  std::atomic<int64_t> call_timeout_ms_;
  std::atomic<int64_t> sync_timeout_ms_;
};

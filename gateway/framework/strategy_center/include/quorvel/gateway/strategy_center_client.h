#pragma once
// The gateway's link to the strategy centre: one bidirectional PushStream on
// which the gateway announces its investor and hears STOPPING, and the exit
// report at the end of the process.
//
// All waiting (channel readiness, the stream, back-off between attempts)
// happens on the client's own session thread, so Start returns at once and
// never holds up the GUI thread. A stream that breaks is reopened after a
// growing delay until Finish.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvel::gateway {

struct StrategyCenterTiming {
  // The channel must be ready this long after an attempt starts.
  std::chrono::milliseconds ready_timeout{15'000};
  // Deadline of ReportInvestorProcessExited.
  std::chrono::milliseconds report_deadline{5'000};
  // Delay before reopening a failed or broken stream: doubles up to the max.
  std::chrono::milliseconds reopen_initial{500};
  std::chrono::milliseconds reopen_max{30'000};
};

// What a STOPPING action does, per gateway.
enum class StoppingAction {
  kNotifyAndKeepReading,  // CTP, MT5, QMT
  kNotifyAndEndStream,    // SP: the session ends after the first STOPPING
  kLogOnly,               // IB
};

// The SP login values the strategy centre holds for an investor.
struct TradeInvestorCredentials {
  std::string broker_id;
  std::string app_id;
  std::string auth_code;
  std::string account;
  std::string password;
  std::string gateway;
};

class CStrategyCenterClient {
 public:
  // The SP engine's report line "[投资人] {}": level 3+ error, 2 warning, else info.
  static void Report(int level, const std::string& text);

  // A login to the broker that these settings will never pass: logged as an
  // error and put on the process client's stream for the announced investor
  // (now, or first after the announcement once a stream opens), so the
  // centre marks the investor failed. `line` begins "认证失败", "登录失败"
  // or "交易账户设置无效", as the centre reads it.
  static void ReportLoginFailure(const std::string& line);

  // The process-wide client, made on first use.
  static std::shared_ptr<CStrategyCenterClient> Instance();

  explicit CStrategyCenterClient(StrategyCenterTiming timing = {}, std::string program_name = "ctp-varnel");
  ~CStrategyCenterClient();
  CStrategyCenterClient(const CStrategyCenterClient&) = delete;
  CStrategyCenterClient& operator=(const CStrategyCenterClient&) = delete;

  // Finishes any previous stream, then opens the stream to `address`
  // ("host:port") in the background. STOPPING notifies every waiter of
  // `shutdown_cv` (the session keeps its own reference).
  void Start(const std::string& address, std::shared_ptr<std::condition_variable> shutdown_cv);
  // Announces the investor: written now when the stream is open, and first on
  // every stream opened later. The key is never logged.
  void PushInvestorAuth(int32_t investor_id, const std::string& api_key);
  // One line of the announced investor's log on the stream (level 3+ error).
  // Kept, the last few, until a stream is open and the investor announced.
  void PushInvestorLog(int level, const std::string& text);
  // Forgets the lines not yet written: a gateway's new start must not carry
  // the failure of an earlier one that never reached a centre.
  void DropPendingLogs();
  // One unary call with the report deadline; true when the centre accepted.
  // It and QueryTradeInvestor carry the announced investor's key ("x-api-key").
  // Investor ids below 1 give false without a call. A non-empty `address`
  // gets a channel of its own; otherwise the stream's channel is used.
  bool ReportInvestorProcessExited(int32_t investor_id, uint32_t process_id, const std::string& reporter_host,
                                   const std::string& gateway, const std::string& address);
  // QueryTradeInvestor on the stream's channel (the centre answers only the
  // gateway whose key the call carries), retried while refused until `deadline`.
  // False, with the reason in `error`, when no account came back.
  bool QueryTradeInvestor(int32_t investor_id, TradeInvestorCredentials& out,
                          std::chrono::milliseconds deadline, std::string* error);
  // Cancels the stream, stops the session thread and drops the channel.
  void Finish();

  // The program name in the stop log line ("ctp-varnel", "mt5-varnel", ...).
  void SetProgramName(std::string program_name);
  // Set before Start.
  void SetStoppingAction(StoppingAction action);
  bool IsStreamOpen() const;
  // STOPPING actions acted on (the shutdown condition notified) since construction.
  int StopNotifications() const;
  // Streams opened since construction (the first and every reopening).
  int StreamsOpened() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::gateway

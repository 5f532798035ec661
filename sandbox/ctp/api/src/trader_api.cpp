// The simulated trader API: one thread per instance connects to the front,
// reads its frames and calls the spi; Req* calls write frames under a lock.

#include "ctp_api/trader_api.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "simctp/wire_frames.h"

namespace {

using quorvel::simctp_wire::Frame;
using quorvel::simctp_wire::Msg;
using Clock = std::chrono::steady_clock;

// Pause between reconnection attempts.
constexpr auto kReconnectDelay = std::chrono::milliseconds(200);

// Picks the requests held to the query limits: Send counts them in unanswered_ and in queries_. A
// new query kind also needs its answer in IsQueryAnswer. Otherwise, with max_unanswered set,
// unanswered_ would not come down for it and Send would in the end refuse further queries on that
// connection.
bool IsQuery(Msg msg) {
  switch (msg) {
    case Msg::kReqQryTradingAccount:
    case Msg::kReqQryInvestorPositionDetail:
    case Msg::kReqQryInstrument:
    case Msg::kReqQryInstrumentCommissionRate:
    case Msg::kReqQryDepthMarketData:
    case Msg::kReqQryInvestor:
    case Msg::kReqQryAccountregister:
    case Msg::kReqQryOrder:
    case Msg::kReqQryTrade:
      return true;
    default:
      return false;
  }
}

// The answers that settle a query. Serve lowers unanswered_ only for the last frame of one of
// these, so a list answer of many frames still counts as one query.
bool IsQueryAnswer(Msg msg) {
  switch (msg) {
    case Msg::kRspQryTradingAccount:
    case Msg::kRspQryInvestorPositionDetail:
    case Msg::kRspQryInstrument:
    case Msg::kRspQryInstrumentCommissionRate:
    case Msg::kRspQryDepthMarketData:
    case Msg::kRspQryInvestor:
    case Msg::kRspQryAccountregister:
    case Msg::kRspQryOrder:
    case Msg::kRspQryTrade:
      return true;
    default:
      return false;
  }
}

// Requests sent within the last second, for the per-second limits.
class RateWindow {
 public:
  // Drops the sends that are a second old or more, then accepts if fewer than limit remain.
  // Refused tries are not recorded, so they do not prolong the wait. With limit 2 and sends at 0.0
  // s and 0.4 s, a try at 0.9 s is refused and one at 1.0 s passes, because the first send has
  // just dropped out. A limit of 0 or less allows everything.
  bool Allow(int limit, Clock::time_point now) {
    while (!sent_.empty() && now - sent_.front() >= std::chrono::seconds(1)) sent_.pop_front();
    if (limit > 0 && static_cast<int>(sent_.size()) >= limit) return false;
    sent_.push_back(now);
    return true;
  }
  void Clear() { sent_.clear(); }

 private:
  std::deque<Clock::time_point> sent_;
};

class SimTraderApi final : public CThostFtdcTraderApi {
 public:
  // A directory that cannot be created does not stop construction: the error_code overload reports
  // the failure without throwing, and the result is dropped.
  explicit SimTraderApi(std::string flow_path) : flow_path_(std::move(flow_path)) {
    if (!flow_path_.empty()) {
      std::error_code ignored;
      std::filesystem::create_directories(flow_path_, ignored);
    }
  }

  // Ends the thread and frees the object, which must therefore come from new. Called from another
  // thread, it waits for the reading thread. Called inside a callback, it cannot join itself, so
  // Run deletes the object after the callback has returned and the loop has ended. The caller must
  // not touch the object afterwards.
  void Release() override {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      // Only a shutdown: it makes the blocked read in Serve return, and Run then closes the
      // descriptor itself.
      if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // released from its own callback: the thread ends after it
        // Written on the reading thread, the same one that checks it at the end of Run, so it
        // needs no lock.
        self_delete_ = true;
        return;
      }
      thread_.join();
    }
    delete this;
  }

  void Init() override {
    std::lock_guard lock(mutex_);
    // Assigning over a std::thread that is still joinable would terminate the process, so a second
    // Init does nothing.
    if (thread_.joinable() || released_) return;
    thread_ = std::thread([this] { Run(); });
  }

  int Join() override {
    if (thread_.joinable()) thread_.join();
    return 0;
  }

  const char* GetTradingDay() override { return trading_day_; }
  // The text is copied, and Connect parses it anew for each attempt, so a changed address counts
  // from the next connection. A malformed one is not reported here: Connect fails and Run keeps
  // retrying.
  void RegisterFront(char* address) override {
    std::lock_guard lock(mutex_);
    front_ = address ? address : "";
  }
  // The pointer is borrowed, not owned, and spi() reads it again for each frame. It must stay
  // valid for as long as the reading thread may call it.
  void RegisterSpi(CThostFtdcTraderSpi* spi) override {
    std::lock_guard lock(mutex_);
    spi_ = spi;
  }
  // Only stored here. Serve sends both modes in the subscribe frame that opens a connection, so
  // they must be set before Init to count for the first one.
  void SubscribePrivateTopic(THOST_TE_RESUME_TYPE mode) override { subscribe_.private_mode = mode; }
  void SubscribePublicTopic(THOST_TE_RESUME_TYPE mode) override { subscribe_.public_mode = mode; }

  int ReqAuthenticate(CThostFtdcReqAuthenticateField* r, int id) override {
    return Send(Msg::kReqAuthenticate, r, id);
  }
  int ReqUserLogin(CThostFtdcReqUserLoginField* r, int id) override {
    return Send(Msg::kReqUserLogin, r, id);
  }
  int ReqUserLogout(CThostFtdcUserLogoutField* r, int id) override {
    return Send(Msg::kReqUserLogout, r, id);
  }
  int ReqOrderInsert(CThostFtdcInputOrderField* r, int id) override {
    return Send(Msg::kReqOrderInsert, r, id);
  }
  int ReqOrderAction(CThostFtdcInputOrderActionField* r, int id) override {
    return Send(Msg::kReqOrderAction, r, id);
  }
  int ReqSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField* r, int id) override {
    return Send(Msg::kReqSettlementInfoConfirm, r, id);
  }
  int ReqQryInvestor(CThostFtdcQryInvestorField* r, int id) override {
    return Send(Msg::kReqQryInvestor, r, id);
  }
  int ReqQryTradingAccount(CThostFtdcQryTradingAccountField* r, int id) override {
    return Send(Msg::kReqQryTradingAccount, r, id);
  }
  int ReqQryInstrumentCommissionRate(CThostFtdcQryInstrumentCommissionRateField* r, int id) override {
    return Send(Msg::kReqQryInstrumentCommissionRate, r, id);
  }
  int ReqQryInstrument(CThostFtdcQryInstrumentField* r, int id) override {
    return Send(Msg::kReqQryInstrument, r, id);
  }
  int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* r, int id) override {
    return Send(Msg::kReqQryDepthMarketData, r, id);
  }
  int ReqQryInvestorPositionDetail(CThostFtdcQryInvestorPositionDetailField* r, int id) override {
    return Send(Msg::kReqQryInvestorPositionDetail, r, id);
  }
  int ReqQryAccountregister(CThostFtdcQryAccountregisterField* r, int id) override {
    return Send(Msg::kReqQryAccountregister, r, id);
  }
  int ReqQryOrder(CThostFtdcQryOrderField* r, int id) override { return Send(Msg::kReqQryOrder, r, id); }
  int ReqQryTrade(CThostFtdcQryTradeField* r, int id) override { return Send(Msg::kReqQryTrade, r, id); }
  int ReqFromBankToFutureByFuture(CThostFtdcReqTransferField* r, int id) override {
    return Send(Msg::kReqFromBankToFutureByFuture, r, id);
  }
  int ReqFromFutureToBankByFuture(CThostFtdcReqTransferField* r, int id) override {
    return Send(Msg::kReqFromFutureToBankByFuture, r, id);
  }

 private:
  // Common path of the Req* calls. It checks connection and limits under mutex_, then writes under
  // write_mutex_ alone, which also keeps frames of different threads from mixing on the wire. A
  // refusal comes back as the return value and causes no callback.
  template <typename T>
  int Send(Msg msg, const T* record, int request_id) {
    if (!record) return kCtpNetworkFailure;
    // The write happens outside mutex_: a write waiting on a full connection must never keep the
    // reading thread from its callbacks, or the front, waiting on its own full write, never reads.
    std::lock_guard write(write_mutex_);
    int fd;
    {
      std::lock_guard lock(mutex_);
      if (fd_ < 0 || !connected_) return kCtpNetworkFailure;
      const auto now = Clock::now();
      if (IsQuery(msg)) {
        // Checked before the per-second limit, so a query refused here uses up no place in
        // queries_. With max_unanswered at 1, a second query is refused until the last answer
        // frame of the first has been read. A limit of 0 switches the check off.
        if (hello_.max_unanswered > 0 && unanswered_ >= hello_.max_unanswered) return kCtpTooManyUnanswered;
        if (!queries_.Allow(hello_.queries_per_second, now)) return kCtpTooManyPerSecond;
        // Counted before the write, so that an answer read before WriteFrame returns already finds
        // its query in the count.
        ++unanswered_;
      } else if (msg == Msg::kReqOrderInsert || msg == Msg::kReqOrderAction) {
        // Inserts and cancels share one window: with a limit of 5, three inserts leave room for
        // two cancels within the same second.
        if (!inserts_.Allow(hello_.inserts_per_second, now)) return kCtpTooManyPerSecond;
      }
      // The copied number stays valid after mutex_ is let go, because Run closes it only under
      // write_mutex_, which is held here until the write is done.
      fd = fd_;
    }
    if (!quorvel::simctp_wire::WriteFrame(fd, quorvel::simctp_wire::MakeFrame(msg, request_id, record))) {
      std::lock_guard lock(mutex_);
      // No answer can be expected for a failed write, so the count is taken back. Its place in
      // queries_ stays used for the rest of the second.
      if (IsQuery(msg) && unanswered_ > 0) --unanswered_;
      return kCtpNetworkFailure;
    }
    return kCtpRequestSent;
  }

  // Null once released, which is what stops callbacks for frames still being read after Release.
  // The lock covers only the lookup, so the callback itself runs without it and may call Req*.
  CThostFtdcTraderSpi* spi() {
    std::lock_guard lock(mutex_);
    return released_ ? nullptr : spi_;
  }

  // Makes one blocking attempt over IPv4 and returns the connected descriptor, or -1 for a bad
  // address, a failed lookup or a failed connect. It holds mutex_ only to read front_, so the
  // other calls are not held up while it waits.
  int Connect() {
    std::string host;
    int port = 0;
    {
      std::lock_guard lock(mutex_);
      if (!quorvel::simctp_wire::ParseFrontAddress(front_, &host, &port)) return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!ok) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    // Without TCP_NODELAY the kernel could hold back a small request frame while earlier data is
    // still unacknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }

  void Run() {
    for (;;) {
      const int fd = Connect();
      {
        std::unique_lock lock(mutex_);
        // Release may have come while Connect was waiting. fd_ was -1 then, so Release had nothing
        // to shut down and the new descriptor has to be closed here.
        if (released_) {
          if (fd >= 0) ::close(fd);
          break;
        }
        if (fd < 0) {
          // Release sets released_ and notifies, so the pause ends early instead of delaying the
          // join.
          wake_.wait_for(lock, kReconnectDelay, [this] { return released_; });
          continue;
        }
        fd_ = fd;
        // Answers to queries of the old connection will not come on this one, so the count and
        // both windows start empty. Otherwise lost answers would block queries for good.
        unanswered_ = 0;
        queries_.Clear();
        inserts_.Clear();
      }
      Serve(fd);
      {
        std::lock_guard lock(mutex_);
        // Cleared before the close, so that a Send starting now is refused and only one that
        // already copied the number has to be waited for.
        fd_ = -1;
        connected_ = false;
      }
      {
        std::lock_guard write(write_mutex_);  // no write is under way on the number being freed
        ::close(fd);
      }
      if (auto* s = spi()) {
        s->OnFrontDisconnected(kCtpReasonReadFailed);
      }
      std::unique_lock lock(mutex_);
      if (released_) break;
      wake_.wait_for(lock, kReconnectDelay, [this] { return released_; });
    }
    // Must stay the last statement of the thread: no member exists after it.
    if (self_delete_) delete this;
  }

  // Reads frames until the connection ends; calls the spi for each.
  void Serve(int fd) {
    Frame frame;
    // The front speaks first. A connection that opens with anything but a hello is given up, and
    // Run tries again after its pause.
    if (!quorvel::simctp_wire::ReadFrame(fd, &frame) || frame.msg() != Msg::kHello) return;
    {
      std::lock_guard lock(mutex_);
      // Takes over the limits this front announces. Send reads them under the same lock.
      if (const auto* hello = frame.record<quorvel::simctp_wire::Hello>()) hello_ = *hello;
      if (!quorvel::simctp_wire::WriteFrame(
              fd, quorvel::simctp_wire::MakeFrame(Msg::kSubscribe, 0, &subscribe_))) {
        return;
      }
      // Set only after the subscribe frame is written. Send refuses until then, so no request can
      // reach the front ahead of the subscription.
      connected_ = true;
    }
    if (auto* s = spi()) s->OnFrontConnected();
    while (quorvel::simctp_wire::ReadFrame(fd, &frame)) {
      // Lowered before Dispatch, so that the callback for the last answer can send the next query
      // at once even when max_unanswered is 1.
      if (IsQueryAnswer(frame.msg()) && frame.last()) {
        std::lock_guard lock(mutex_);
        if (unanswered_ > 0) --unanswered_;
      }
      Dispatch(frame);
    }
  }

  // The record as a writable copy the callback may see (and that the next
  // frame overwrites).
  template <typename T>
  T* Rec(const Frame& frame) {
    const T* record = frame.record<T>();
    if (!record) return nullptr;
    // A record type larger than the buffer stops the build here instead of overrunning scratch_ at
    // run time.
    static_assert(sizeof(T) <= sizeof(scratch_));
    std::memcpy(scratch_, record, sizeof(T));
    return reinterpret_cast<T*>(scratch_);
  }

  // Kept in a buffer of its own, apart from scratch_, because a callback gets the record and the
  // info together. Null when the frame carries no info.
  CThostFtdcRspInfoField* Info(const Frame& frame) {
    const auto* info = frame.info();
    if (!info) return nullptr;
    info_ = *info;
    return &info_;
  }

  // Runs on the reading thread, so a slow callback delays the frames behind it. Without a spi the
  // frame is dropped, and message kinds not listed are ignored.
  void Dispatch(const Frame& f) {
    CThostFtdcTraderSpi* s = spi();
    if (!s) return;
    const int id = f.header.request_id;
    const bool last = f.last();
    switch (f.msg()) {
      case Msg::kRspAuthenticate:
        s->OnRspAuthenticate(Rec<CThostFtdcRspAuthenticateField>(f), Info(f), id, last);
        break;
      case Msg::kRspUserLogin: {
        auto* login = Rec<CThostFtdcRspUserLoginField>(f);
        // Copied before the callback, so that GetTradingDay called inside OnRspUserLogin already
        // gives the day of this login.
        if (login) quorvel::simctp_wire::CopyField(trading_day_, login->TradingDay);
        s->OnRspUserLogin(login, Info(f), id, last);
        break;
      }
      case Msg::kRspUserLogout:
        s->OnRspUserLogout(Rec<CThostFtdcUserLogoutField>(f), Info(f), id, last);
        break;
      case Msg::kRspSettlementInfoConfirm:
        s->OnRspSettlementInfoConfirm(Rec<CThostFtdcSettlementInfoConfirmField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryTradingAccount:
        s->OnRspQryTradingAccount(Rec<CThostFtdcTradingAccountField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryInvestorPositionDetail:
        s->OnRspQryInvestorPositionDetail(Rec<CThostFtdcInvestorPositionDetailField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryInstrument:
        s->OnRspQryInstrument(Rec<CThostFtdcInstrumentField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryInstrumentCommissionRate:
        s->OnRspQryInstrumentCommissionRate(Rec<CThostFtdcInstrumentCommissionRateField>(f), Info(f), id,
                                            last);
        break;
      case Msg::kRspQryDepthMarketData:
        s->OnRspQryDepthMarketData(Rec<CThostFtdcDepthMarketDataField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryInvestor:
        s->OnRspQryInvestor(Rec<CThostFtdcInvestorField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryAccountregister:
        s->OnRspQryAccountregister(Rec<CThostFtdcAccountregisterField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryOrder:
        s->OnRspQryOrder(Rec<CThostFtdcOrderField>(f), Info(f), id, last);
        break;
      case Msg::kRspQryTrade:
        s->OnRspQryTrade(Rec<CThostFtdcTradeField>(f), Info(f), id, last);
        break;
      case Msg::kRspOrderInsert:
        s->OnRspOrderInsert(Rec<CThostFtdcInputOrderField>(f), Info(f), id, last);
        break;
      case Msg::kRspOrderAction:
        s->OnRspOrderAction(Rec<CThostFtdcInputOrderActionField>(f), Info(f), id, last);
        break;
      case Msg::kRtnOrder:
        s->OnRtnOrder(Rec<CThostFtdcOrderField>(f));
        break;
      case Msg::kRtnTrade:
        s->OnRtnTrade(Rec<CThostFtdcTradeField>(f));
        break;
      case Msg::kErrRtnOrderInsert:
        s->OnErrRtnOrderInsert(Rec<CThostFtdcInputOrderField>(f), Info(f));
        break;
      case Msg::kErrRtnOrderAction:
        s->OnErrRtnOrderAction(Rec<CThostFtdcOrderActionField>(f), Info(f));
        break;
      case Msg::kRtnInstrumentStatus:
        s->OnRtnInstrumentStatus(Rec<CThostFtdcInstrumentStatusField>(f));
        break;
      case Msg::kRtnFromBankToFutureByFuture:
        s->OnRtnFromBankToFutureByFuture(Rec<CThostFtdcRspTransferField>(f));
        break;
      case Msg::kRtnFromFutureToBankByFuture:
        s->OnRtnFromFutureToBankByFuture(Rec<CThostFtdcRspTransferField>(f));
        break;
      case Msg::kRspFromBankToFutureByFuture:
        s->OnRspFromBankToFutureByFuture(Rec<CThostFtdcReqTransferField>(f), Info(f), id, last);
        break;
      case Msg::kRspFromFutureToBankByFuture:
        s->OnRspFromFutureToBankByFuture(Rec<CThostFtdcReqTransferField>(f), Info(f), id, last);
        break;
      case Msg::kRspError:
        s->OnRspError(Info(f), id, last);
        break;
      default:
        break;
    }
  }

  const std::string flow_path_;
  // Guards the connection state, the limits and their counters, front_, spi_ and released_. It
  // must not be held while a callback runs, since Req* calls take it too.
  std::mutex mutex_;
  std::mutex write_mutex_;  // taken before mutex_, never after it
  std::condition_variable wake_;
  std::thread thread_;
  std::string front_;
  CThostFtdcTraderSpi* spi_ = nullptr;
  bool released_ = false;
  bool self_delete_ = false;
  // The live connection, or -1 between connections. Run sets and closes it; Release only shuts it
  // down.
  int fd_ = -1;
  // Narrower than fd_ >= 0: true only from the written subscribe frame until Serve has returned.
  bool connected_ = false;
  int unanswered_ = 0;
  RateWindow queries_;
  RateWindow inserts_;
  quorvel::simctp_wire::Hello hello_;
  quorvel::simctp_wire::Subscribe subscribe_;
  TThostFtdcDateType trading_day_ = {};
  // Holds the record of the frame being dispatched. Aligned to 8 so that records with double
  // fields can be read in place.
  alignas(8) char scratch_[1024] = {};
  CThostFtdcRspInfoField info_{};
};

}  // namespace

// The object lives on the heap and frees itself, so the caller ends it with Release and not with
// delete.
CThostFtdcTraderApi* CThostFtdcTraderApi::CreateFtdcTraderApi(const char* flow_path) {
  return new SimTraderApi(flow_path ? flow_path : "");
}

const char* CThostFtdcTraderApi::GetApiVersion() {
  return "quorvel-simctp 1.0";
}

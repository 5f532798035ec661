/*
 * Plays the broker's side of the connection for the trader API. Each connection has a thread in
 * ServeSession that reads frames and passes them to Handle, which holds mutex_ for the whole
 * request, so accounts, orders and counters change one request at a time. A client has to
 * authenticate, log in and confirm the settlement before its orders are taken. An accepted order
 * goes through MatchOrder and BookFill, either at once, from MatchLoop or by a manual Fill, and
 * the resulting returns go to every live session of the account and into its flow for replay at a
 * later login.
 */
#include "ctp_front/sim_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "zov/ascii_text.h"
#include "zov/text_encoding.h"
#include "zov/time_text.h"

namespace sandbox::ctp {

using quorvel::simctp_wire::CopyField;
using quorvel::simctp_wire::Frame;
using quorvel::simctp_wire::MakeFrame;
using quorvel::simctp_wire::Msg;

namespace {

// Error answers, as the front words them (UTF-8 here, GBK on the wire).
struct FrontError {
  int id;
  const char* text;
};
constexpr FrontError kNotAuthenticated{63, "CTP:客户端未认证"};
// Shares its number with kNotAuthenticated, as kBadPrice does with kBadField, so a client can tell
// these apart only by the text.
constexpr FrontError kBadAuthCode{63, "CTP:客户端认证失败"};
constexpr FrontError kBadLogin{3, "CTP:不合法的登录"};
constexpr FrontError kNotLoggedIn{9, "CTP:还没有登录"};
constexpr FrontError kNotConfirmed{42, "CTP:结算结果未确认"};
constexpr FrontError kNoInstrument{16, "CTP:找不到合约"};
constexpr FrontError kDuplicateRef{22, "CTP:报单重复"};
constexpr FrontError kBadField{15, "CTP:报单字段有误"};
constexpr FrontError kNoMoney{31, "CTP:资金不足"};
constexpr FrontError kOverClose{30, "CTP:平仓量超过持仓量"};
constexpr FrontError kNoOrder{25, "CTP:撤单找不到相应报单"};
constexpr FrontError kOrderDone{26, "CTP:报单已全成交或已撤销，不能再撤"};
constexpr FrontError kBadPrice{15, "CTP:报单价格超出涨跌停板"};
constexpr FrontError kBankNotSigned{126, "CTP:银期签约关系不存在"};
constexpr FrontError kBankPassword{127, "CTP:银行密码错误"};
constexpr FrontError kFundPassword{128, "CTP:资金密码错误"};
constexpr FrontError kBadTradeCode{129, "CTP:交易代码错误"};
constexpr FrontError kBadAmount{130, "CTP:转账金额错误"};
constexpr FrontError kOverWithdraw{131, "CTP:可取资金不足"};

CThostFtdcRspInfoField Info(const FrontError& error) {
  CThostFtdcRspInfoField info{};
  info.ErrorID = error.id;
  CopyField(info.ErrorMsg, zov::Utf8ToGbk(error.text));
  return info;
}

// ErrorID 0 stands for success: OnLogin tests for it, and the answer still carries the info block.
CThostFtdcRspInfoField Ok() {
  return CThostFtdcRspInfoField{};
}

// Order ids are padded with blanks on the wire, so both sides of a comparison go through this
// first.
std::string Trim(const char* text) {
  return std::string(zov::Trim(text, zov::kBlanks));
}

// The whole text has to be a number: "12" gives 12, while "12a", blank text and values too big for
// an int give the fallback.
int ParseInt(const std::string& text, int fallback) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : fallback;
  } catch (...) {
    return fallback;
  }
}

// A multiple of the tick, read back from its decimal text so it prints clean.
double RoundTo(double price, double tick) {
  // Counts the decimals the tick needs, rounds to the nearest tick and goes through text to drop
  // binary noise. For tick 0.05 the loop sees 0.05, 0.5 and 5, so 2 decimals; 3.147 is 62.94
  // ticks, rounded to 63, printed as "3.15". The cap of 10 ends the loop for a tick with no finite
  // decimal form.
  if (tick <= 0) return price;
  int decimals = 0;
  for (double t = tick; decimals < 10 && std::abs(t - std::round(t)) > 1e-8; t *= 10) ++decimals;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::round(price / tick) * tick);
  return std::strtod(buf, nullptr);
}

// Relies on the numbering of Msg: the answer to a request is the value right after it. A new
// request and its answer must be added as such a pair.
Msg AnswerOf(Msg request) {
  return static_cast<Msg>(static_cast<uint16_t>(request) + 1);
}

}  // namespace

std::string ExchangeClockText(int64_t wall_ms) {
  return zov::FormatLocalTime(wall_ms / 1000, "%H:%M:%S");  // the exchange's clock
}

// One connection. The thread in ServeSession closes fd, and others only shut it down. The object
// can outlive the connection inside held_inserts_, and fd is -1 by then.
struct SimFront::Session {
  int fd = -1;
  std::mutex write_mutex;
  // 0 until login. It then grows from login to login, so WaitForEarlierRequests can tell the older
  // of two connections by it.
  int session_id = 0;
  bool authenticated = false;
  std::string account_key;  // set at login
  // Highest order reference taken in this session. OnOrderInsert demands a higher one each time.
  int last_order_ref = 0;
  // Stays at restart when no subscribe frame arrives, so such a client gets the full replay.
  int private_mode = THOST_TERT_RESTART;
  std::atomic<bool> handling{false};  // a frame read and not yet taken
};

// An order of the day, also after it is filled or cancelled; OrderStatus tells whether it still
// rests.
struct SimFront::RestingOrder {
  CThostFtdcOrderField order{};
  CtpInstrument instrument;
  // Margin held for the part of an opening order that is not yet filled. It stays 0 for closing
  // orders and returns to 0 on a cancel.
  double frozen_margin = 0;
};

// State of one account, kept across connections. It is created by the first login or by
// SetUsedOrderRefs and brought to the current day by AccountOf.
struct SimFront::Account {
  CtpAccountSpec spec;
  int trading_day = 0;
  bool confirmed = false;
  // Highest reference used by any session today. A login is told this plus one, so a reconnecting
  // client can go on above it.
  int max_order_ref = 0;
  double deposit = 0;
  double withdraw = 0;
  double close_profit = 0;
  double commission = 0;
  // Held by pointer, so a RestingOrder keeps its address when the vector grows; OnOrderInsert uses
  // such a reference after the push_back.
  std::vector<std::unique_ptr<RestingOrder>> orders;  // every order of the day
  std::vector<CThostFtdcTradeField> trades;
  // One entry per opening fill, in the order of opening, which is also the order in which BookFill
  // closes them.
  std::vector<CThostFtdcInvestorPositionDetailField> details;
  std::vector<Frame> flow;  // the day's private returns, replayed after login
  // Weak, so the account does not keep a dead connection's object alive. owner_less keeps the
  // ordering stable after a session has expired, which the set needs.
  std::set<std::weak_ptr<Session>, std::owner_less<std::weak_ptr<Session>>> sessions;
  int transfer_serial = 0;
};

SimFront::SimFront(std::shared_ptr<ICtpMarket> market, std::shared_ptr<ICtpAccounts> accounts,
                   SimFrontOptions options)
    : market_(std::move(market)), accounts_(std::move(accounts)), options_(options) {
  if (options_.first_ids_after >= 0) {
    next_sys_id_ = next_trade_id_ = options_.first_ids_after;
  } else {
    // Seconds since midnight times 10000: a start at 09:30:00 gives 34200 and a counter of
    // 342000000, so the first order gets 342000001. A restart one second later begins 10000 ids
    // higher.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    next_sys_id_ = next_trade_id_ =
        (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * int64_t{10000};
  }
}

SimFront::~SimFront() {
  Stop();
}

// Binds, listens and starts the accepting and matching threads. Returns the port in use, or a
// failure with the socket closed and no thread started.
zov::Result<int> SimFront::Start(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return zov::Result<int>::Fail(-1, "socket failed");
  // SO_REUSEADDR lets a restarted front take the same port while connections of its earlier life
  // are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return zov::Result<int>::Fail(-1, "cannot listen on " + host + ":" + std::to_string(port));
  }
  // With port 0 the kernel picks a free one, so the actual number is read back before it is stored
  // and returned.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    std::lock_guard lock(mutex_);
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    stopping_ = false;
  }
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  match_thread_ = std::thread([this] { MatchLoop(); });
  return port_;
}

// Shuts down every socket to wake the blocked threads, then joins them. Joining happens without
// mutex_, because the threads need it to see stopping_ or to take themselves off sessions_. A
// second call finds nothing left to do.
void SimFront::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && listen_fd_ < 0) return;
    stopping_ = true;
    if (listen_fd_ >= 0) {
      ::shutdown(listen_fd_, SHUT_RDWR);
      ::close(listen_fd_);
      listen_fd_ = -1;
    }
    for (auto& s : sessions_) ::shutdown(s->fd, SHUT_RDWR);
  }
  // The accepting thread goes first: only it adds to session_threads_, so the list is complete
  // when it is swapped out below.
  if (accept_thread_.joinable()) accept_thread_.join();
  if (match_thread_.joinable()) match_thread_.join();
  {
    std::lock_guard lock(mutex_);
    threads.swap(session_threads_);
  }
  for (auto& t : threads) t.join();
}

void SimFront::AcceptLoop() {
  for (;;) {
    int listen_fd;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      listen_fd = listen_fd_;
    }
    // Waits without mutex_, or no request could be handled until the next client connects. Stop
    // ends the wait by shutting down the listening socket.
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto session = std::make_shared<Session>();
    session->fd = fd;
    std::lock_guard lock(mutex_);
    // Stop may have passed over sessions_ between the accept and this lock. A session added now
    // would not be shut down, and Stop would wait for its thread for as long as the client stays
    // connected.
    if (stopping_) {
      ::close(fd);
      return;
    }
    sessions_.push_back(session);
    session_threads_.emplace_back([this, session] { ServeSession(session); });
  }
}

void SimFront::ServeSession(std::shared_ptr<Session> session) {
  quorvel::simctp_wire::Hello hello;
  {
    std::lock_guard lock(mutex_);
    hello = options_.limits;
  }
  // The hello has to be the first frame, since the API gives up on any other. No account knows
  // this session yet, so nothing else writes to it.
  bool ok = quorvel::simctp_wire::WriteFrame(session->fd, MakeFrame(Msg::kHello, 0, &hello));
  Frame frame;
  while (ok && quorvel::simctp_wire::ReadFrame(session->fd, &frame)) {
    session->handling = true;
    // Waits before Handle takes mutex_, because the older connection needs that lock to work
    // through its own requests.
    if (frame.msg() == Msg::kReqQryOrder || frame.msg() == Msg::kReqQryTrade)
      WaitForEarlierRequests(*session);
    Handle(session, frame);
    session->handling = false;
  }
  std::lock_guard lock(mutex_);
  ::close(session->fd);
  // Marks the session as ended for those who still hold it. SendTo and Broadcast check this under
  // mutex_, so nothing is written to a number the system may have given out again.
  session->fd = -1;
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

// A front takes requests in the order they reach it: what an older connection of the account (a
// gateway killed a moment ago) had already sent is taken before the day's orders or trades are told.
// Only older ones: a busy younger connection never holds back an older one's backlog.
void SimFront::WaitForEarlierRequests(const Session& asker) {
  // Bounds the wait: a connection that keeps sending, or whose thread is stuck, delays the query
  // by about two seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    bool pending = false;
    {
      std::lock_guard lock(mutex_);
      for (const auto& other : sessions_) {
        if (other.get() == &asker || other->account_key.empty() || other->account_key != asker.account_key ||
            other->session_id >= asker.session_id)
          continue;
        // FIONREAD gives the bytes the kernel holds for a socket, which are requests sent but not
        // yet read; handling covers the one already read. An insert put aside by HoldInserts
        // counts as taken and is not waited for.
        int unread = 0;
        if (other->handling || (other->fd >= 0 && ::ioctl(other->fd, FIONREAD, &unread) == 0 && unread > 0))
          pending = true;
      }
    }
    if (!pending || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SimFront::MatchLoop() {
  int64_t waited = 0;
  for (;;) {
    int interval;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      interval = options_.match_interval_ms;
    }
    // Sleeps in short steps so that Stop is noticed within about 20 ms whatever the interval. At
    // 500 ms the orders are matched on every 25th step.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waited += 20;
    if (interval > 0 && waited >= interval) {
      waited = 0;
      // MatchNow takes mutex_ itself, and the lock is not recursive, so it has to be called
      // outside the block above.
      MatchNow();
    }
  }
}

// Runs under mutex_. The result of the write is dropped: the session's own thread notices a dead
// connection when it reads.
void SimFront::SendTo(Session& s, const Frame& frame) {
  // A held insert can be taken after its connection has ended. The order still counts, only the
  // direct answer has nowhere to go.
  if (s.fd < 0) return;
  std::lock_guard lock(s.write_mutex);
  quorvel::simctp_wire::WriteFrame(s.fd, frame);
}

void SimFront::Broadcast(Account& account, const Frame& frame, bool keep_in_flow) {
  // Stored even when no session is connected, so a fill that happens while the client is away
  // reaches it at the next login.
  if (keep_in_flow) account.flow.push_back(frame);
  for (auto it = account.sessions.begin(); it != account.sessions.end();) {
    if (auto s = it->lock(); s && s->fd >= 0) {
      SendTo(*s, frame);
      ++it;
    } else {
      it = account.sessions.erase(it);
    }
  }
}

// Returns the session's account, or null before login. The change of trading day happens here as
// well, on the first request that looks the account up on the new day, so handlers must use this
// and not search accounts_by_key_ themselves.
SimFront::Account* SimFront::AccountOf(const Session& s) {
  auto it = accounts_by_key_.find(s.account_key);
  if (it == accounts_by_key_.end()) return nullptr;
  Account& account = *it->second;
  const int day = market_->TradingDay();
  if (account.trading_day != day) {  // a new trading day starts clean, positions carried
    // The counters belong to all accounts, so only the first account to change over resets them.
    // ids_day_ keeps the next one from resetting them again in the middle of the day.
    if (account.trading_day != 0 && ids_day_ != day) {
      // Exchanges number orders and trades afresh every trading day.
      ids_day_ = day;
      next_sys_id_ = 0;
      next_trade_id_ = 0;
    }
    account.trading_day = day;
    account.confirmed = false;
    account.max_order_ref = 0;
    // Orders still resting lapse, and their frozen margin goes with them. The totals for deposits,
    // withdrawals, profit and commission stay, because RefreshProfit builds the balance from the
    // starting cash and those totals.
    account.orders.clear();
    account.trades.clear();
    account.flow.clear();
    // Only details closed in full are dropped. The others keep their OpenDate, and so count as
    // opened on an earlier day from now on.
    account.details.erase(std::remove_if(account.details.begin(), account.details.end(),
                                         [](const auto& d) { return d.Volume <= 0; }),
                          account.details.end());
    for (auto& d : account.details) d.CloseVolume = 0, d.CloseAmount = 0;
  }
  return &account;
}

std::optional<CtpInstrument> SimFront::InstrumentOf(const std::string& id) const {
  for (auto& i : market_->Instruments()) {
    if (i.id == id) return i;
  }
  return std::nullopt;
}

int SimFront::NextSessionId() {
  // Milliseconds since local midnight keep ids unique across restarts in a day.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const int since_midnight =
      (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + static_cast<int>(ms);
  // Strictly rising even within one millisecond: a login at 09:30:00.250 gets 34200251, and a
  // second one in the same millisecond gets 34200252.
  last_session_id_ = std::max(last_session_id_ + 1, since_midnight + 1);
  return last_session_id_;
}

// Takes one frame under mutex_. The order of the checks matters: the request is recorded first,
// then dropped if silent, then held if it is an insert, then answered from a script, and only what
// is left is really carried out.
void SimFront::Handle(const std::shared_ptr<Session>& session, const Frame& frame) {
  std::lock_guard lock(mutex_);
  const Msg msg = frame.msg();
  if (msg == Msg::kSubscribe) {
    if (auto* sub = frame.record<quorvel::simctp_wire::Subscribe>())
      session->private_mode = sub->private_mode;
    return;
  }
  // The info block, when flagged, comes first in the body. Skipping it leaves the bare record,
  // whose size ReceivedAs compares with the type asked for.
  const size_t info_size =
      (frame.header.flags & quorvel::simctp_wire::kHasInfo) ? sizeof(CThostFtdcRspInfoField) : 0;
  received_.push_back({msg, session->session_id, frame.header.request_id, frame.body.substr(info_size)});
  if (silent_) return;
  if (hold_inserts_ && msg == Msg::kReqOrderInsert) {
    // Held before the scripts are looked at, and released straight into OnOrderInsert, so a held
    // insert uses up no scripted error.
    held_inserts_.emplace_back(session, frame);
    return;
  }
  if (auto it = scripted_.find(frame.header.msg); it != scripted_.end() && !it->second.empty()) {
    // Copied out of the list, since the erase on the next line destroys the entry.
    auto [error_id, text] = it->second.front();
    it->second.erase(it->second.begin());
    CThostFtdcRspInfoField info{};
    info.ErrorID = error_id;
    CopyField(info.ErrorMsg, text);
    // Echoes the request's record behind the error under the answer's number. The request itself
    // is not carried out, so a scripted insert leaves no order and uses no reference.
    Frame answer = frame;
    answer.header.msg = static_cast<uint16_t>(AnswerOf(msg));
    answer.header.flags = quorvel::simctp_wire::kIsLast | quorvel::simctp_wire::kHasInfo;
    answer.body =
        std::string(reinterpret_cast<const char*>(&info), sizeof info) + frame.body.substr(info_size);
    if (!frame.body.empty()) answer.header.flags |= quorvel::simctp_wire::kHasRecord;
    answer.header.body_size = static_cast<uint32_t>(answer.body.size());
    SendTo(*session, answer);
    return;
  }
  switch (msg) {
    case Msg::kReqAuthenticate:
      OnAuthenticate(*session, frame);
      break;
    case Msg::kReqUserLogin: {
      OnLogin(*session, frame);
      break;
    }
    case Msg::kReqSettlementInfoConfirm:
      OnSettlementConfirm(*session, frame);
      break;
    case Msg::kReqOrderInsert:
      OnOrderInsert(*session, frame);
      break;
    case Msg::kReqOrderAction:
      OnOrderAction(*session, frame);
      break;
    case Msg::kReqFromBankToFutureByFuture:
      OnTransfer(*session, frame, true);
      break;
    case Msg::kReqFromFutureToBankByFuture:
      OnTransfer(*session, frame, false);
      break;
    case Msg::kReqUserLogout: {
      CThostFtdcUserLogoutField out{};
      SendTo(*session, MakeFrame(Msg::kRspUserLogout, frame.header.request_id, &out, nullptr));
      break;
    }
    default:
      // Everything not listed above ends here. Before login it gets the error for a missing login.
      OnQuery(*session, frame);
      break;
  }
}

// Marks the session as authenticated when both the app id and the code match those on record.
// OnLogin refuses without it, and a new connection has to do it again.
void SimFront::OnAuthenticate(Session& s, const Frame& f) {
  const auto* req = f.record<CThostFtdcReqAuthenticateField>();
  CThostFtdcRspAuthenticateField out{};
  if (!req) return;
  CopyField(out.BrokerID, req->BrokerID);
  CopyField(out.UserID, req->UserID);
  CopyField(out.AppID, req->AppID);
  const auto spec = accounts_->Find(req->BrokerID, req->UserID);
  CThostFtdcRspInfoField info = Ok();
  if (!spec || spec->app_id != req->AppID || spec->auth_code != req->AuthCode) {
    info = Info(kBadAuthCode);
  } else {
    s.authenticated = true;
  }
  SendTo(s, MakeFrame(Msg::kRspAuthenticate, f.header.request_id, &out, &info));
}

// Binds the session to its account, creating the account on first use, and then replays the day's
// returns if the client asked for a restart.
void SimFront::OnLogin(Session& s, const Frame& f) {
  const auto* req = f.record<CThostFtdcReqUserLoginField>();
  if (!req) return;
  CThostFtdcRspUserLoginField out{};
  CopyField(out.BrokerID, req->BrokerID);
  CopyField(out.UserID, req->UserID);
  CThostFtdcRspInfoField info = Ok();
  const auto spec = accounts_->Find(req->BrokerID, req->UserID);
  if (!s.authenticated) {
    info = Info(kNotAuthenticated);
  } else if (!spec || spec->password != req->Password) {
    info = Info(kBadLogin);
  }
  if (info.ErrorID != 0) {
    SendTo(s, MakeFrame(Msg::kRspUserLogin, f.header.request_id, &out, &info));
    return;
  }
  const std::string key = spec->broker_id + "/" + spec->user_id;
  auto& slot = accounts_by_key_[key];
  if (!slot) {
    slot = std::make_unique<Account>();
    // The data is copied once. Later logins check the password against accounts_ afresh, while
    // cash and banks stay as they were at creation.
    slot->spec = *spec;
  }
  s.account_key = key;
  // Must follow the assignment of account_key, by which AccountOf searches. The entry was just
  // made sure of, so the result is not null.
  Account& account = *AccountOf(s);
  s.session_id = NextSessionId();
  s.last_order_ref = 0;
  ++sessions_opened_;
  // Finds the shared pointer that belongs to s, because the account's set needs a weak pointer
  // made from it.
  for (auto& other : sessions_) {
    if (other.get() == &s) account.sessions.insert(other);
  }
  CopyField(out.TradingDay, std::to_string(account.trading_day));
  CopyField(out.LoginTime, market_->TimeNow());
  CopyField(out.SystemName, "quorvel-simctp");
  out.FrontID = options_.front_id;
  out.SessionID = s.session_id;
  // With references used up to 7 the client is told "8", the next one it can use.
  CopyField(out.MaxOrderRef, std::to_string(account.max_order_ref + 1));
  // Sent before the replay, so the client knows its FrontID and SessionID when the first old order
  // arrives. mutex_ is held throughout, so no new return can slip in between the old ones.
  SendTo(s, MakeFrame(Msg::kRspUserLogin, f.header.request_id, &out, &info));
  if (s.private_mode == THOST_TERT_RESTART) {
    for (const auto& frame : account.flow) SendTo(s, frame);
  }
}

void SimFront::OnSettlementConfirm(Session& s, const Frame& f) {
  const auto* req = f.record<CThostFtdcSettlementInfoConfirmField>();
  if (!req) return;
  CThostFtdcSettlementInfoConfirmField out = *req;
  Account* account = AccountOf(s);
  CThostFtdcRspInfoField info = account ? Ok() : Info(kNotLoggedIn);
  if (account) {
    // Opens the way for OnOrderInsert until AccountOf clears it on the next trading day.
    account->confirmed = true;
    CopyField(out.ConfirmDate, std::to_string(account->trading_day));
    CopyField(out.ConfirmTime, market_->TimeNow());
  }
  SendTo(s, MakeFrame(Msg::kRspSettlementInfoConfirm, f.header.request_id, &out, &info));
}

namespace {

// Sends a list answer: every record flagged, the last one with bIsLast; an
// empty list is one answer without a record.
template <typename T>
void SendList(const std::function<void(const Frame&)>& send, Msg msg, int request_id,
              const std::vector<T>& records) {
  if (records.empty()) {
    // The frame is needed even for no records: its last flag is what lets the API lower its count
    // of unanswered queries.
    send(MakeFrame<T>(msg, request_id, nullptr, nullptr, true));
    return;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    send(MakeFrame(msg, request_id, &records[i], nullptr, i + 1 == records.size()));
  }
}

}  // namespace

// Fills the whole funds record from the account's state. With cash 1000000, 2 lots bought at 3500,
// multiple 10, margin ratio 0.1, commission 7 and a last price of 3510, the profit is 10 * 10 * 2
// = 200 and the margin 7000. Balance is then 1000193 and Available 993193.
void SimFront::RefreshProfit(Account& account, CThostFtdcTradingAccountField* out) {
  double margin = 0, position_profit = 0, frozen = 0;
  for (auto& d : account.details) {
    if (d.Volume <= 0) continue;
    margin += d.Margin;
    const auto instrument = InstrumentOf(d.InstrumentID);
    const auto quote = market_->Quote(d.InstrumentID);
    // A position without an instrument or a usable price still ties up its margin but adds no
    // profit or loss.
    if (instrument && quote && quote->last > 0) {
      const double diff =
          d.Direction == THOST_FTDC_D_Buy ? quote->last - d.OpenPrice : d.OpenPrice - quote->last;
      position_profit += diff * instrument->multiple * d.Volume;
    }
  }
  for (auto& o : account.orders) frozen += o->frozen_margin;
  CopyField(out->BrokerID, account.spec.broker_id);
  CopyField(out->AccountID, account.spec.user_id);
  CopyField(out->CurrencyID, "CNY");
  CopyField(out->TradingDay, std::to_string(account.trading_day));
  out->PreBalance = account.spec.cash;
  out->Deposit = account.deposit;
  out->Withdraw = account.withdraw;
  out->CurrMargin = margin;
  out->FrozenMargin = frozen;
  out->Commission = account.commission;
  out->CloseProfit = account.close_profit;
  out->PositionProfit = position_profit;
  out->Balance = account.spec.cash + account.deposit - account.withdraw + account.close_profit +
                 position_profit - account.commission;
  out->Available = out->Balance - margin - frozen;
  // Available may fall below zero after losses, but the amount that can be withdrawn stops at 0.
  out->WithdrawQuota = std::max(0.0, out->Available);
}

std::vector<CThostFtdcInstrumentField> SimFront::InstrumentRecords() const {
  std::vector<CThostFtdcInstrumentField> out;
  for (auto& i : market_->Instruments()) {
    CThostFtdcInstrumentField r{};
    CopyField(r.InstrumentID, i.id);
    CopyField(r.ExchangeID, i.exchange);
    CopyField(r.ProductID, i.product);
    const std::string gbk = zov::Utf8ToGbk(i.name);
    size_t cut = 0;  // whole GBK characters only
    // Bytes from 0x81 up start a two-byte character. A name of 11 such characters has 22 bytes and
    // is cut after the tenth, at 20, so no half character is left at the end.
    while (cut < gbk.size() && cut + (static_cast<unsigned char>(gbk[cut]) >= 0x81 ? 2 : 1) <= 20) {
      cut += static_cast<unsigned char>(gbk[cut]) >= 0x81 ? 2 : 1;
    }
    CopyField(r.InstrumentName, gbk.substr(0, cut));
    r.ProductClass = '1';
    // What an exchange takes in one order, as the fronts report it for most contracts.
    r.MaxMarketOrderVolume = 200;
    r.MinMarketOrderVolume = 1;
    r.MaxLimitOrderVolume = 1000;
    r.MinLimitOrderVolume = 1;
    r.VolumeMultiple = i.multiple;
    r.PriceTick = i.tick;
    CopyField(r.ExpireDate, i.expire_date);
    r.IsTrading = 1;
    r.LongMarginRatio = i.long_margin_ratio;
    r.ShortMarginRatio = i.short_margin_ratio;
    out.push_back(r);
  }
  return out;
}

std::vector<CThostFtdcInstrumentCommissionRateField> SimFront::CommissionRecords(
    const Account* account, const std::string& wanted) const {
  std::map<std::string, std::string> products;  // product → exchange
  for (auto& i : market_->Instruments()) {
    // Rates belong to products, so contracts of one product fall together in the map. wanted may
    // name a contract or a product: either "rb2501" or "rb" gives a single record whose
    // InstrumentID is "rb".
    if (wanted.empty() || wanted == i.id || wanted == i.product) products[i.product] = i.exchange;
  }
  std::vector<CThostFtdcInstrumentCommissionRateField> out;
  for (auto& [product, exchange] : products) {
    const CtpRates rates = market_->RatesOf(product);
    CThostFtdcInstrumentCommissionRateField r{};
    CopyField(r.InstrumentID, product);
    CopyField(r.ExchangeID, exchange);
    CopyField(r.BrokerID, account->spec.broker_id);
    CopyField(r.InvestorID, account->spec.user_id);
    r.InvestorRange = '1';
    r.OpenRatioByMoney = rates.open_by_money;
    r.OpenRatioByVolume = rates.open_by_volume;
    r.CloseRatioByMoney = rates.close_by_money;
    r.CloseRatioByVolume = rates.close_by_volume;
    r.CloseTodayRatioByMoney = rates.close_today_by_money;
    r.CloseTodayRatioByVolume = rates.close_today_by_volume;
    out.push_back(r);
  }
  return out;
}

std::vector<CThostFtdcDepthMarketDataField> SimFront::DepthRecords(const Account* account,
                                                                   const std::string& wanted) const {
  std::vector<CThostFtdcDepthMarketDataField> out;
  for (auto& i : market_->Instruments()) {
    if (!wanted.empty() && wanted != i.id) continue;
    const auto q = market_->Quote(i.id);
    if (!q) continue;
    CThostFtdcDepthMarketDataField r{};
    CopyField(r.TradingDay, std::to_string(account->trading_day));
    CopyField(r.ActionDay, std::to_string(account->trading_day));
    CopyField(r.InstrumentID, i.id);
    CopyField(r.ExchangeID, i.exchange);
    r.LastPrice = q->last;
    // The limit prices need a base above 0: previous settlement, else previous close, else the
    // last price. OnOrderInsert uses the same rule, so the limits shown here are those it
    // enforces.
    const double base =
        q->pre_settlement > 0 ? q->pre_settlement : (q->pre_close > 0 ? q->pre_close : q->last);
    r.PreSettlementPrice = base;
    r.PreClosePrice = q->pre_close;
    r.OpenPrice = q->open;
    r.HighestPrice = q->high;
    r.LowestPrice = q->low;
    r.Volume = static_cast<int>(q->volume);
    r.Turnover = q->turnover;
    r.OpenInterest = q->open_interest;
    // For a base of 3501 and tick 1, 3746.07 and 3255.93 become limits of 3746 and 3256.
    r.UpperLimitPrice = RoundTo(base * 1.07, i.tick);
    r.LowerLimitPrice = RoundTo(base * 0.93, i.tick);
    CopyField(r.UpdateTime, q->update_time.empty() ? market_->TimeNow() : q->update_time);
    r.BidPrice1 = q->bid;
    r.BidVolume1 = 10;
    r.AskPrice1 = q->ask;
    r.AskVolume1 = 10;
    out.push_back(r);
  }
  return out;
}

// Answers queries for the session's own account only; the account is taken from the login and not
// from fields of the request.
void SimFront::OnQuery(Session& s, const Frame& f) {
  const int id = f.header.request_id;
  const Msg answer = AnswerOf(f.msg());
  auto send = [&](const Frame& frame) { SendTo(s, frame); };
  Account* account = AccountOf(s);
  if (!account) {
    const auto info = Info(kNotLoggedIn);
    // Built by hand because the record type differs from query to query and the error carries
    // none. It is marked last, so the API counts the query as answered.
    Frame frame;
    frame.header.msg = static_cast<uint16_t>(answer);
    frame.header.request_id = id;
    frame.header.flags = quorvel::simctp_wire::kIsLast | quorvel::simctp_wire::kHasInfo;
    frame.body.assign(reinterpret_cast<const char*>(&info), sizeof info);
    frame.header.body_size = static_cast<uint32_t>(frame.body.size());
    SendTo(s, frame);
    return;
  }
  switch (f.msg()) {
    case Msg::kReqQryTradingAccount: {
      CThostFtdcTradingAccountField out{};
      RefreshProfit(*account, &out);
      SendTo(s, MakeFrame(answer, id, &out));
      break;
    }
    case Msg::kReqQryInvestorPositionDetail: {
      std::vector<CThostFtdcInvestorPositionDetailField> out;
      // Details closed in full are included with Volume 0; they stay until the next trading day.
      for (auto& d : account->details) out.push_back(d);
      SendList(send, answer, id, out);
      break;
    }
    case Msg::kReqQryInstrument:
      SendList(send, answer, id, InstrumentRecords());
      break;
    case Msg::kReqQryInstrumentCommissionRate: {
      const auto* req = f.record<CThostFtdcQryInstrumentCommissionRateField>();
      const std::string wanted = req ? req->InstrumentID : "";
      SendList(send, answer, id, CommissionRecords(account, wanted));
      break;
    }
    case Msg::kReqQryDepthMarketData: {
      const auto* req = f.record<CThostFtdcQryDepthMarketDataField>();
      const std::string wanted = req ? req->InstrumentID : "";
      SendList(send, answer, id, DepthRecords(account, wanted));
      break;
    }
    case Msg::kReqQryInvestor: {
      CThostFtdcInvestorField out{};
      CopyField(out.InvestorID, account->spec.user_id);
      CopyField(out.BrokerID, account->spec.broker_id);
      CopyField(out.InvestorName, zov::Utf8ToGbk(account->spec.investor_name));
      out.IsActive = 1;
      SendTo(s, MakeFrame(answer, id, &out));
      break;
    }
    case Msg::kReqQryAccountregister: {
      std::vector<CThostFtdcAccountregisterField> out;
      for (auto& bank : account->spec.banks) {
        CThostFtdcAccountregisterField r{};
        CopyField(r.TradeDay, std::to_string(account->trading_day));
        CopyField(r.BankID, bank.bank_id);
        CopyField(r.BankBranchID, bank.branch_id);
        CopyField(r.BankAccount, bank.bank_account);
        CopyField(r.BrokerID, account->spec.broker_id);
        CopyField(r.AccountID, account->spec.user_id);
        CopyField(r.CustomerName, zov::Utf8ToGbk(bank.customer_name));
        CopyField(r.CurrencyID, "CNY");
        r.BankAccType = '1';
        out.push_back(r);
      }
      SendList(send, answer, id, out);
      break;
    }
    case Msg::kReqQryOrder: {
      const auto* req = f.record<CThostFtdcQryOrderField>();
      std::vector<CThostFtdcOrderField> out;
      for (auto& o : account->orders) {
        // A request without an instrument gets every order of the day, finished ones included.
        if (req && req->InstrumentID[0] && std::string(req->InstrumentID) != o->order.InstrumentID) continue;
        out.push_back(o->order);
      }
      SendList(send, answer, id, out);
      break;
    }
    case Msg::kReqQryTrade: {
      const auto* req = f.record<CThostFtdcQryTradeField>();
      std::vector<CThostFtdcTradeField> out;
      for (auto& t : account->trades) {
        if (req && req->InstrumentID[0] && std::string(req->InstrumentID) != t.InstrumentID) continue;
        out.push_back(t);
      }
      SendList(send, answer, id, out);
      break;
    }
    default:
      break;
  }
}

// Lots the order may close: matching positions less what other resting closes claim. On SHFE and
// INE, closing today's lots and closing older ones draw on separate stocks. With 5 older lots, 3
// opened today and a resting close-today for 2, a new close-today gets 3 - 2 = 1 and a plain close
// gets 5. Elsewhere all count together, giving 8 - 2 = 6.
int SimFront::AvailableToClose(Account& account, const RestingOrder& order) const {
  const auto& o = order.order;
  // A closing buy ends short positions and a closing sell ends long ones, so the position looked
  // for has the opposite direction.
  const char held = o.Direction == THOST_FTDC_D_Buy ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy;
  const bool shfe = order.instrument.exchange == "SHFE" || order.instrument.exchange == "INE";
  const char offset = o.CombOffsetFlag[0];
  const std::string today = std::to_string(account.trading_day);
  auto counts = [&](const CThostFtdcInvestorPositionDetailField& d) {
    if (d.Volume <= 0 || d.Direction != held || order.instrument.id != d.InstrumentID) return false;
    if (!shfe) return true;
    const bool opened_today = today == d.OpenDate;
    return offset == THOST_FTDC_OF_CloseToday ? opened_today : !opened_today;
  };
  int held_volume = 0;
  for (auto& d : account.details) {
    if (counts(d)) held_volume += d.Volume;
  }
  // Resting closes of the same kind already claim their part.
  for (auto& other : account.orders) {
    const auto& r = other->order;
    if (other.get() == &order || r.CombOffsetFlag[0] == THOST_FTDC_OF_Open || r.Direction != o.Direction)
      continue;
    if (r.OrderStatus != THOST_FTDC_OST_NoTradeQueueing && r.OrderStatus != THOST_FTDC_OST_PartTradedQueueing)
      continue;
    if (other->instrument.id != order.instrument.id) continue;
    const bool same_kind =
        !shfe || (r.CombOffsetFlag[0] == THOST_FTDC_OF_CloseToday) == (offset == THOST_FTDC_OF_CloseToday);
    // Only the unfilled rest is claimed; the filled part has already left the details.
    if (same_kind) held_volume -= r.VolumeTotal;
  }
  return held_volume;
}

// Checks the order, books it and may match it right away. Every refusal happens before the order
// joins account->orders, so a refused one leaves no order and no frozen margin.
void SimFront::OnOrderInsert(Session& s, const Frame& f) {
  const auto* req = f.record<CThostFtdcInputOrderField>();
  if (!req) return;
  const int id = f.header.request_id;
  // A refusal goes out twice, as the answer and as the error return, and only to the asking
  // session. Neither is kept for replay.
  auto reject = [&](const FrontError& error) {
    const auto info = Info(error);
    SendTo(s, MakeFrame(Msg::kRspOrderInsert, id, req, &info));
    SendTo(s, MakeFrame(Msg::kErrRtnOrderInsert, id, req, &info));
  };
  Account* account = AccountOf(s);
  if (!account) return reject(kNotLoggedIn);
  if (!account->confirmed) return reject(kNotConfirmed);
  // Text that is no number becomes -1, which is never above last_order_ref, so it is refused like
  // a repeated reference.
  const int ref = ParseInt(Trim(req->OrderRef), -1);
  if (ref <= s.last_order_ref) return reject(kDuplicateRef);
  // Used up before the remaining checks: an order refused for its price or for lack of funds needs
  // a higher reference when sent again.
  s.last_order_ref = ref;
  account->max_order_ref = std::max(account->max_order_ref, ref);
  const auto instrument = InstrumentOf(req->InstrumentID);
  if (!instrument) return reject(kNoInstrument);
  if (req->VolumeTotalOriginal <= 0 || req->LimitPrice <= 0 ||
      std::abs(RoundTo(req->LimitPrice, instrument->tick) - req->LimitPrice) > 1e-6) {
    return reject(kBadField);
  }
  // Without a quote, or with a base of 0, there is nothing to measure against and any price on a
  // tick passes.
  if (const auto q = market_->Quote(instrument->id)) {
    const double base =
        q->pre_settlement > 0 ? q->pre_settlement : (q->pre_close > 0 ? q->pre_close : q->last);
    if (base > 0 && (req->LimitPrice > RoundTo(base * 1.07, instrument->tick) + 1e-9 ||
                     req->LimitPrice < RoundTo(base * 0.93, instrument->tick) - 1e-9)) {
      return reject(kBadPrice);
    }
  }
  auto order = std::make_unique<RestingOrder>();
  order->instrument = *instrument;
  auto& o = order->order;
  CopyField(o.BrokerID, req->BrokerID);
  CopyField(o.InvestorID, req->InvestorID);
  CopyField(o.OrderRef, req->OrderRef);
  CopyField(o.UserID, req->UserID);
  o.OrderPriceType = req->OrderPriceType;
  o.Direction = req->Direction;
  std::memcpy(o.CombOffsetFlag, req->CombOffsetFlag, sizeof o.CombOffsetFlag);
  std::memcpy(o.CombHedgeFlag, req->CombHedgeFlag, sizeof o.CombHedgeFlag);
  o.LimitPrice = req->LimitPrice;
  o.VolumeTotalOriginal = req->VolumeTotalOriginal;
  o.TimeCondition = req->TimeCondition;
  o.VolumeCondition = req->VolumeCondition;
  o.RequestID = id;
  CopyField(o.ExchangeID, instrument->exchange);
  CopyField(o.InstrumentID, instrument->id);
  CopyField(o.TraderID, "simtrader01");
  char buf[32];
  // One counter in two layouts: id 42 becomes "000000000042" as local id and ten blanks followed
  // by 42 as system id. Lookups by system id therefore trim.
  std::snprintf(buf, sizeof buf, "%012lld", static_cast<long long>(++next_sys_id_));
  CopyField(o.OrderLocalID, buf);
  std::snprintf(buf, sizeof buf, "%12lld", static_cast<long long>(next_sys_id_));
  CopyField(o.OrderSysID, buf);
  CopyField(o.TradingDay, std::to_string(account->trading_day));
  CopyField(o.InsertDate, std::to_string(account->trading_day));
  CopyField(o.InsertTime, market_->TimeNow());
  o.FrontID = options_.front_id;
  o.SessionID = s.session_id;
  o.OrderSubmitStatus = '3';
  o.OrderStatus = THOST_FTDC_OST_NoTradeQueueing;
  o.VolumeTotal = o.VolumeTotalOriginal;
  CopyField(o.StatusMsg, zov::Utf8ToGbk("未成交"));
  const bool open = o.CombOffsetFlag[0] == THOST_FTDC_OF_Open;
  if (open) {
    // The order is not in account->orders yet, so Available does not already contain its own
    // margin.
    CThostFtdcTradingAccountField funds{};
    RefreshProfit(*account, &funds);
    const double ratio =
        o.Direction == THOST_FTDC_D_Buy ? instrument->long_margin_ratio : instrument->short_margin_ratio;
    // Frozen at the limit price: 2 lots at 3500 with multiple 10 and ratio 0.1 freeze 7000.
    order->frozen_margin = o.LimitPrice * o.VolumeTotalOriginal * instrument->multiple * ratio;
    if (order->frozen_margin > funds.Available + 1e-9) return reject(kNoMoney);
  } else if (AvailableToClose(*account, *order) < o.VolumeTotalOriginal) {
    return reject(kOverClose);
  }
  // Taken before the move. Only the pointer moves, so the reference stays valid.
  RestingOrder& placed = *order;
  account->orders.push_back(std::move(order));
  // Sent before matching, so the client sees the order queueing first even if it is filled at
  // once.
  Broadcast(*account, MakeFrame(Msg::kRtnOrder, 0, &placed.order), true);
  if (options_.auto_match) MatchOrder(*account, placed, std::nullopt);
}

void SimFront::MatchOrder(Account& account, RestingOrder& order,
                          std::optional<std::pair<int, double>> manual) {
  // Fills an order that still rests, either by hand or against the last price; finished orders are
  // passed over, so callers may hand in any order of the day.
  auto& o = order.order;
  if (o.OrderStatus != THOST_FTDC_OST_NoTradeQueueing && o.OrderStatus != THOST_FTDC_OST_PartTradedQueueing)
    return;
  int volume = 0;
  double price = 0;
  if (manual) {
    // A manual fill is cut to the open rest, but its price is not compared with the limit or the
    // market.
    volume = std::min(manual->first, o.VolumeTotal);
    price = manual->second;
  } else {
    const auto q = market_->Quote(order.instrument.id);
    if (!q || q->last <= 0) return;
    // A buy limited at 3500 fills when the last price is 3500 or lower. It then fills whole and at
    // the last price, so at 3498 the client pays 3498.
    const bool crosses =
        o.Direction == THOST_FTDC_D_Buy ? q->last <= o.LimitPrice + 1e-9 : q->last >= o.LimitPrice - 1e-9;
    if (!crosses) return;
    volume = o.VolumeTotal;
    price = q->last;
  }
  // Also stops a manual fill of zero or negative volume, so BookFill can count on 1 to VolumeTotal
  // lots.
  if (volume <= 0) return;
  BookFill(account, order, volume, price);
}

// Books one fill: releases frozen margin, updates the order, opens or closes position details,
// charges commission and tells the sessions. MatchOrder has already checked the status and the
// volume.
void SimFront::BookFill(Account& account, RestingOrder& order, int volume, double price) {
  auto& o = order.order;
  const auto& instrument = order.instrument;
  // Divides by the rest before this fill, so it must come before VolumeTotal is lowered. With 9000
  // frozen for 3 open lots, a fill of 1 releases 3000, and the last fill brings the amount to 0.
  const double frozen_per_lot = o.VolumeTotalOriginal > 0 ? order.frozen_margin / o.VolumeTotal : 0;
  order.frozen_margin -= frozen_per_lot * volume;
  o.VolumeTraded += volume;
  o.VolumeTotal -= volume;
  o.OrderStatus = o.VolumeTotal == 0 ? THOST_FTDC_OST_AllTraded : THOST_FTDC_OST_PartTradedQueueing;
  CopyField(o.StatusMsg, zov::Utf8ToGbk(o.VolumeTotal == 0 ? "全部成交" : "部分成交"));

  CThostFtdcTradeField t{};
  CopyField(t.BrokerID, o.BrokerID);
  CopyField(t.InvestorID, o.InvestorID);
  CopyField(t.OrderRef, o.OrderRef);
  CopyField(t.UserID, o.UserID);
  CopyField(t.ExchangeID, o.ExchangeID);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%20lld", static_cast<long long>(++next_trade_id_));
  CopyField(t.TradeID, buf);
  t.Direction = o.Direction;
  CopyField(t.OrderSysID, o.OrderSysID);
  t.OffsetFlag = o.CombOffsetFlag[0];
  t.HedgeFlag = o.CombHedgeFlag[0];
  t.Price = price;
  t.Volume = volume;
  CopyField(t.TradeDate, std::to_string(account.trading_day));
  CopyField(t.TradeTime, market_->TimeNow());
  CopyField(t.TraderID, o.TraderID);
  CopyField(t.OrderLocalID, o.OrderLocalID);
  CopyField(t.TradingDay, std::to_string(account.trading_day));
  CopyField(t.InstrumentID, o.InstrumentID);

  const CtpRates rates = market_->RatesOf(instrument.product);
  // Contract value of the fill: 2 lots at 3500 with multiple 10 make 70000, and at a money rate of
  // 0.0001 the commission is 7.
  const double money = price * volume * instrument.multiple;
  const std::string today = std::to_string(account.trading_day);
  if (t.OffsetFlag == THOST_FTDC_OF_Open) {
    account.commission += money * rates.open_by_money + volume * rates.open_by_volume;
    CThostFtdcInvestorPositionDetailField d{};
    CopyField(d.InstrumentID, instrument.id);
    CopyField(d.BrokerID, o.BrokerID);
    CopyField(d.InvestorID, o.InvestorID);
    d.HedgeFlag = '1';
    d.Direction = o.Direction;
    CopyField(d.OpenDate, today);
    CopyField(d.TradeID, t.TradeID);
    d.Volume = volume;
    d.OpenPrice = price;
    CopyField(d.TradingDay, today);
    CopyField(d.ExchangeID, instrument.exchange);
    const double ratio =
        o.Direction == THOST_FTDC_D_Buy ? instrument.long_margin_ratio : instrument.short_margin_ratio;
    // Margin follows the fill price, whereas the frozen amount followed the limit price, so a
    // better fill ties up less.
    d.Margin = money * ratio;
    d.ExchMargin = d.Margin;
    d.MarginRateByMoney = ratio;
    d.SettlementPrice = price;
    d.LastSettlementPrice = price;
    account.details.push_back(d);
  } else {
    const char held = o.Direction == THOST_FTDC_D_Buy ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy;
    const bool shfe = instrument.exchange == "SHFE" || instrument.exchange == "INE";
    const bool close_today = t.OffsetFlag == THOST_FTDC_OF_CloseToday;
    int left = volume;
    bool today_rate = false;
    // Closes the oldest details first. Closing 4 lots against details of 2 and 3 takes 2 from each
    // and leaves 1 in the second.
    for (auto& d : account.details) {
      if (left == 0) break;
      if (d.Volume <= 0 || d.Direction != held || instrument.id != d.InstrumentID) continue;
      const bool opened_today = today == d.OpenDate;
      // On SHFE and INE a close-today touches only lots opened today and any other close only
      // older ones, as AvailableToClose counted them.
      if (shfe && close_today != opened_today) continue;
      const int n = std::min(left, d.Volume);
      const double diff = held == THOST_FTDC_D_Buy ? price - d.OpenPrice : d.OpenPrice - price;
      account.close_profit += diff * n * instrument.multiple;
      d.CloseProfitByTrade += diff * n * instrument.multiple;
      // Must come before Volume is lowered. Closing 2 of 3 lots with 10500 margin takes off 7000
      // and leaves 3500 for the last one.
      d.Margin -= d.Margin * n / d.Volume;
      d.Volume -= n;
      d.CloseVolume += n;
      d.CloseAmount += price * n * instrument.multiple;
      today_rate = today_rate || opened_today;
      left -= n;
    }
    // The commission is not split by lot: one lot opened today puts the whole fill on the
    // close-today rates.
    if (today_rate) {
      account.commission += money * rates.close_today_by_money + volume * rates.close_today_by_volume;
    } else {
      account.commission += money * rates.close_by_money + volume * rates.close_by_volume;
    }
  }
  account.trades.push_back(t);
  // The order return goes first, then the trade. Both are kept, so a replay shows them in the same
  // order.
  Broadcast(account, MakeFrame(Msg::kRtnOrder, 0, &o), true);
  Broadcast(account, MakeFrame(Msg::kRtnTrade, 0, &t), true);
}

// Cancels a resting order named either by front, session and reference or by exchange and system
// id. Unlike an insert it may come from a later session, because the first form carries the
// session that placed the order.
void SimFront::OnOrderAction(Session& s, const Frame& f) {
  const auto* req = f.record<CThostFtdcInputOrderActionField>();
  if (!req) return;
  const int id = f.header.request_id;
  Account* account = AccountOf(s);
  CThostFtdcOrderActionField action{};
  CopyField(action.BrokerID, req->BrokerID);
  CopyField(action.InvestorID, req->InvestorID);
  action.OrderActionRef = req->OrderActionRef;
  CopyField(action.OrderRef, req->OrderRef);
  action.RequestID = id;
  action.FrontID = req->FrontID;
  action.SessionID = req->SessionID;
  CopyField(action.ExchangeID, req->ExchangeID);
  CopyField(action.OrderSysID, req->OrderSysID);
  action.ActionFlag = req->ActionFlag;
  CopyField(action.UserID, req->UserID);
  CopyField(action.InstrumentID, req->InstrumentID);
  auto reject = [&](const FrontError& error) {
    const auto info = Info(error);
    CopyField(action.StatusMsg, info.ErrorMsg);
    SendTo(s, MakeFrame(Msg::kRspOrderAction, id, req, &info));
    SendTo(s, MakeFrame(Msg::kErrRtnOrderAction, id, &action, &info));
  };
  if (!account) return reject(kNotLoggedIn);
  RestingOrder* found = nullptr;
  const std::string ref = Trim(req->OrderRef);
  const std::string sys = Trim(req->OrderSysID);
  for (auto& o : account->orders) {
    const auto& r = o->order;
    const bool by_ref =
        !ref.empty() && r.FrontID == req->FrontID && r.SessionID == req->SessionID && Trim(r.OrderRef) == ref;
    const bool by_sys =
        !sys.empty() && Trim(r.OrderSysID) == sys && std::string(r.ExchangeID) == req->ExchangeID;
    if (by_ref || by_sys) found = o.get();
  }
  if (!found) return reject(kNoOrder);
  auto& o = found->order;
  // A fill may have overtaken the cancel, in which case the client learns that the order is
  // already done.
  if (o.OrderStatus != THOST_FTDC_OST_NoTradeQueueing && o.OrderStatus != THOST_FTDC_OST_PartTradedQueueing) {
    return reject(kOrderDone);
  }
  // Frees the margin at once. Lots a closing order had claimed become free through the new status,
  // which AvailableToClose checks.
  found->frozen_margin = 0;
  o.OrderStatus = THOST_FTDC_OST_Canceled;
  CopyField(o.CancelTime, market_->TimeNow());
  CopyField(o.StatusMsg, zov::Utf8ToGbk("已撤单"));
  // A cancel that succeeds has no answer of its own; the order return with the cancelled status is
  // the confirmation.
  Broadcast(*account, MakeFrame(Msg::kRtnOrder, 0, &o), true);
}

// Moves money between a registered bank account and the futures account. A missing login or bank
// registration is answered to the asking session alone; from there on the result, good or bad,
// goes as a return to all sessions of the account.
void SimFront::OnTransfer(Session& s, const Frame& f, bool to_futures) {
  const auto* req = f.record<CThostFtdcReqTransferField>();
  if (!req) return;
  const int id = f.header.request_id;
  const Msg rsp = to_futures ? Msg::kRspFromBankToFutureByFuture : Msg::kRspFromFutureToBankByFuture;
  const Msg rtn = to_futures ? Msg::kRtnFromBankToFutureByFuture : Msg::kRtnFromFutureToBankByFuture;
  Account* account = AccountOf(s);
  if (!account) {
    const auto info = Info(kNotLoggedIn);
    return SendTo(s, MakeFrame(rsp, id, req, &info));
  }
  const CtpBankRegistration* bank = nullptr;
  for (auto& b : account->spec.banks) {
    if (b.bank_account == req->BankAccount && b.bank_id == req->BankID) bank = &b;
  }
  if (!bank) {
    const auto info = Info(kBankNotSigned);
    return SendTo(s, MakeFrame(rsp, id, req, &info));
  }
  // The first check that fails decides the error. Written as !(amount > 0), the amount check also
  // refuses NaN, and only a withdrawal is measured against WithdrawQuota.
  std::optional<FrontError> failure;
  CThostFtdcTradingAccountField funds{};
  RefreshProfit(*account, &funds);
  if (std::string(req->TradeCode) != (to_futures ? "202001" : "202002"))
    failure = kBadTradeCode;
  else if (bank->bank_password != req->BankPassWord)
    failure = kBankPassword;
  else if (account->spec.password != req->Password)
    failure = kFundPassword;
  else if (!(req->TradeAmount > 0))
    failure = kBadAmount;
  else if (!to_futures && req->TradeAmount > funds.WithdrawQuota + 1e-9)
    failure = kOverWithdraw;
  CThostFtdcRspTransferField out{};
  CopyField(out.TradeCode, req->TradeCode);
  CopyField(out.BankID, req->BankID);
  CopyField(out.BankBranchID, req->BankBranchID);
  CopyField(out.BrokerID, req->BrokerID);
  CopyField(out.TradeDate, std::to_string(account->trading_day));
  CopyField(out.TradeTime, market_->TimeNow());
  // Counted up for refused transfers as well. The first one gets bank serial "900001" and
  // FutureSerial 1, so out.FutureSerial must be set after this line.
  CopyField(out.BankSerial, std::to_string(900000 + ++account->transfer_serial));
  CopyField(out.BankAccount, req->BankAccount);
  CopyField(out.AccountID, req->AccountID);
  CopyField(out.UserID, req->UserID);
  CopyField(out.CurrencyID, req->CurrencyID);
  out.TradeAmount = req->TradeAmount;
  out.FutureSerial = account->transfer_serial;
  out.RequestID = id;
  if (failure) {
    out.ErrorID = failure->id;
    CopyField(out.ErrorMsg, zov::Utf8ToGbk(failure->text));
  } else if (to_futures) {
    account->deposit += req->TradeAmount;
  } else {
    account->withdraw += req->TradeAmount;
  }
  // Not kept in the flow, so a client that was away sees the effect only in its funds.
  Broadcast(*account, MakeFrame(rtn, 0, &out), false);
}

// Errors for one request kind queue up and are used in the order they were scripted, one per
// request. The text is converted here, since Handle copies it to the wire as it is.
void SimFront::ScriptError(Msg request, int error_id, const std::string& text, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i)
    scripted_[static_cast<uint16_t>(request)].push_back({error_id, zov::Utf8ToGbk(text)});
}

// Only shuts the sockets down. Each session's own thread then closes its descriptor and leaves
// sessions_, so the connections may still be listed when this returns.
void SimFront::DropConnections() {
  std::lock_guard lock(mutex_);
  for (auto& s : sessions_) {
    if (s->fd >= 0) ::shutdown(s->fd, SHUT_RDWR);
  }
}

void SimFront::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void SimFront::HoldInserts(bool hold) {
  std::lock_guard lock(mutex_);
  hold_inserts_ = hold;
  if (hold) return;
  // The lock is kept from here to the last insert, so a new one cannot overtake those released.
  auto held = std::move(held_inserts_);
  held_inserts_.clear();
  for (auto& [session, frame] : held) OnOrderInsert(*session, frame);
}

void SimFront::ReleaseHeldInserts(size_t count) {
  std::lock_guard lock(mutex_);
  // Asking for more than are held takes them all. New inserts are still put aside as long as
  // hold_inserts_ is set.
  count = std::min(count, held_inserts_.size());
  std::vector<std::pair<std::shared_ptr<Session>, quorvel::simctp_wire::Frame>> taken(
      std::make_move_iterator(held_inserts_.begin()), std::make_move_iterator(held_inserts_.begin() + count));
  held_inserts_.erase(held_inserts_.begin(), held_inserts_.begin() + count);
  for (auto& [session, frame] : taken) OnOrderInsert(*session, frame);
}

// Switching it on fills nothing by itself: resting orders wait for the next MatchNow, while new
// ones are matched on arrival.
void SimFront::SetAutoMatch(bool on) {
  std::lock_guard lock(mutex_);
  options_.auto_match = on;
}

void SimFront::SetLimits(const quorvel::simctp_wire::Hello& limits) {
  std::lock_guard lock(mutex_);
  options_.limits = limits;
}

bool SimFront::SetUsedOrderRefs(const std::string& broker_id, const std::string& user_id, int max_used) {
  std::lock_guard lock(mutex_);
  const auto spec = accounts_->Find(broker_id, user_id);
  if (!spec) return false;
  auto& slot = accounts_by_key_[broker_id + "/" + user_id];
  if (!slot) {
    slot = std::make_unique<Account>();
    slot->spec = *spec;
    // Without today's date the first login would see a change of day in AccountOf and set
    // max_order_ref back to 0.
    slot->trading_day = market_->TradingDay();
  }
  slot->max_order_ref = max_used;
  return true;
}

// Searches all accounts, since a system id does not tell whose order it is. Works whether or not
// automatic matching is on.
bool SimFront::Fill(const std::string& order_sys_id, int volume, double price) {
  std::lock_guard lock(mutex_);
  for (auto& [key, account] : accounts_by_key_) {
    for (auto& o : account->orders) {
      if (Trim(o->order.OrderSysID) != Trim(order_sys_id.c_str())) continue;
      const char status = o->order.OrderStatus;
      if (status != THOST_FTDC_OST_NoTradeQueueing && status != THOST_FTDC_OST_PartTradedQueueing)
        return false;
      MatchOrder(*account, *o, std::make_pair(volume, price));
      return true;
    }
  }
  return false;
}

void SimFront::MatchNow() {
  std::lock_guard lock(mutex_);
  if (!options_.auto_match) return;
  for (auto& [key, account] : accounts_by_key_) {
    for (auto& o : account->orders) MatchOrder(*account, *o, std::nullopt);
  }
}

// Returns a copy of everything received since the front was created, silent and held requests
// included; subscribe frames are left out.
std::vector<ReceivedRequest> SimFront::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Goes by user id alone, so accounts of the same user at different brokers are put together.
std::vector<CThostFtdcOrderField> SimFront::Orders(const std::string& user_id) const {
  std::lock_guard lock(mutex_);
  std::vector<CThostFtdcOrderField> out;
  for (auto& [key, account] : accounts_by_key_) {
    if (account->spec.user_id != user_id) continue;
    for (auto& o : account->orders) out.push_back(o->order);
  }
  return out;
}

std::vector<CThostFtdcTradeField> SimFront::Trades(const std::string& user_id) const {
  std::lock_guard lock(mutex_);
  std::vector<CThostFtdcTradeField> out;
  for (auto& [key, account] : accounts_by_key_) {
    if (account->spec.user_id == user_id)
      out.insert(out.end(), account->trades.begin(), account->trades.end());
  }
  return out;
}

// Counts successful logins, not connections: a client that connects without logging in does not
// raise it.
int SimFront::SessionsOpened() const {
  std::lock_guard lock(mutex_);
  return sessions_opened_;
}

}  // namespace sandbox::ctp

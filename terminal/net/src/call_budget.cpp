/*
 * Keeps one end time for a run of calls on a thread and remembers the first call that found its
 * peer dead. Constructing a budget makes it the thread's current one and destroying it puts the
 * outer one back, so budgets nest and must end in reverse order on the thread that made them. A
 * caller checks Failure(), shortens its timeout with Clip() and reports to NoteCallFailed(). Lent
 * can make the same budget current on another thread, so the failure sits behind a mutex.
 */
#include "net/call_budget.h"

#include <fmt/format.h>
#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace quorvel::net {
namespace {

thread_local CallBudget* t_current = nullptr;

}  // namespace

CallBudget::CallBudget(std::chrono::milliseconds total, const zov::IClock& clock)
    : clock_(clock), end_ms_(clock.SteadyMs() + total.count()), total_(total), outer_(t_current) {
  t_current = this;
}

CallBudget::~CallBudget() {
  t_current = outer_;
}

CallBudget* CallBudget::Current() {
  return t_current;
}

CallBudget::Lent::Lent(CallBudget* budget) : outer_(t_current) {
  t_current = budget;
}

CallBudget::Lent::~Lent() {
  t_current = outer_;
}

zov::Status CallBudget::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::string CallBudget::FailedCallText() const {
  std::lock_guard lock(mutex_);
  return failed_call_text_;
}

std::chrono::milliseconds CallBudget::Clip(std::chrono::milliseconds wanted) const {
  // Once the end has passed the remainder stays at 0 instead of going negative. With 3 s left, a
  // wanted 10 s becomes 3 s and a wanted 2 s stays 2 s.
  const int64_t left = std::max<int64_t>(0, end_ms_ - clock_.SteadyMs());
  return std::min(wanted, std::chrono::milliseconds(left));
}

namespace {
// The library names a peer "ipv4:127.0.0.1:19000"; the user gave the address.
std::string AddressOfPeer(const std::string& peer) {
  for (const char* scheme : {"ipv4:", "ipv6:"}) {
    if (peer.rfind(scheme, 0) == 0) return peer.substr(std::char_traits<char>::length(scheme));
  }
  return peer;
}
}  // namespace

void CallBudget::NoteCallFailed(int code, const std::string& peer, const std::string& message,
                                const std::string& said) {
  const auto status = static_cast<grpc::StatusCode>(code);
  // Just these two codes count as a dead peer; after any other code the budget lets further calls
  // go out.
  if (status != grpc::StatusCode::DEADLINE_EXCEEDED && status != grpc::StatusCode::UNAVAILABLE) return;
  std::lock_guard lock(mutex_);
  // The first failure wins, so the text stays that of the call that stopped the run.
  if (!failure_.ok()) return;
  const std::string who = peer.empty() ? std::string("服务") : "服务 " + AddressOfPeer(peer);
  const std::string text =
      clock_.SteadyMs() >= end_ms_
          ? fmt::format("{} 在启动总时限 {} 秒内未应答，其余启动请求不再发出", who, total_.count() / 1000)
      : !message.empty() ? fmt::format("{} {}，其余启动请求不再发出", who, message)
      : status == grpc::StatusCode::DEADLINE_EXCEEDED ? fmt::format("{} 未应答，其余启动请求不再发出", who)
                                                      : fmt::format("{} 无法连接，其余启动请求不再发出", who);
  spdlog::error("{}", text);
  failure_ = zov::Status::Fail(code, text);
  failed_call_text_ = said;
}

}  // namespace quorvel::net

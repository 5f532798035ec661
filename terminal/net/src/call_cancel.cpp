/*
 * Lets one thread cancel gRPC calls that another has in flight: a Scope sets the thread's current
 * CallCancel, and a call registers its context between Enter and Leave. The shared mutex means a
 * call is either refused at Enter or found in the set by Cancel.
 */
#include "net/call_cancel.h"

#include <grpcpp/grpcpp.h>

#include <utility>

namespace quorvel::net {
namespace {

thread_local std::shared_ptr<CallCancel> t_current;

}  // namespace

void CallCancel::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  // Holding the lock here makes Leave wait, so a context cannot be destroyed while TryCancel uses
  // it.
  for (grpc::ClientContext* context : calls_) context->TryCancel();
}

bool CallCancel::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool CallCancel::Enter(grpc::ClientContext* context) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  calls_.insert(context);
  return true;
}

void CallCancel::Leave(grpc::ClientContext* context) {
  std::lock_guard lock(mutex_);
  calls_.erase(context);
}

CallCancel::Scope::Scope(std::shared_ptr<CallCancel> cancel) : outer_(std::move(t_current)) {
  t_current = std::move(cancel);
}

CallCancel::Scope::~Scope() {
  t_current = std::move(outer_);
}

CallCancel* CallCancel::Current() {
  return t_current.get();
}

}  // namespace quorvel::net

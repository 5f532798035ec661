#pragma once
// Calls that another thread can end: a login waiting on a silent server must
// not hold the program when the user closes the dialog or the system asks it
// to stop. The calls a thread makes while a Scope of a CallCancel is up are
// cancelled by its Cancel (from any thread); once cancelled, further calls
// fail at once.

#include <memory>
#include <mutex>
#include <set>

namespace grpc {
class ClientContext;
}

namespace quorvel::net {

class CallCancel {
 public:
  CallCancel() = default;
  CallCancel(const CallCancel&) = delete;
  CallCancel& operator=(const CallCancel&) = delete;

  // Any thread: ends the calls in flight and refuses the next ones.
  void Cancel();
  bool Cancelled() const;

  // Installs `cancel` for the calls this thread makes until it goes.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<CallCancel> cancel);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<CallCancel> outer_;
  };

  // The one installed on this thread; null outside a Scope.
  static CallCancel* Current();

  // One call's context, known to the canceller while the call runs. False
  // when the canceller was cancelled already: the call is not to be made.
  bool Enter(grpc::ClientContext* context);
  void Leave(grpc::ClientContext* context);

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::set<grpc::ClientContext*> calls_;
};

}  // namespace quorvel::net

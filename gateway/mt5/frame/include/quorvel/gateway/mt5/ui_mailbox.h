#pragma once
// UiMailbox: how a worker thread hands its result to a window. The result
// runs on the UI thread through the window's own event queue, so it needs
// neither the application object (gone when the program exits under a
// worker) nor a window already closed: the window closes the mailbox from
// its destructor, and a result posted after that is dropped.

#include <wx/event.h>

#include <memory>
#include <mutex>
#include <utility>

namespace quorvel::gateway::mt5 {

class UiMailbox {
 public:
  explicit UiMailbox(wxEvtHandler* owner) : owner_(owner) {}

  // Any thread. False when the window has closed.
  template <typename Fn>
  bool Post(Fn fn) {
    std::lock_guard lock(mutex_);
    if (owner_ == nullptr) return false;
    owner_->CallAfter(std::move(fn));
    return true;
  }
  // UI thread, from the window's destructor.
  void Close() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }

 private:
  std::mutex mutex_;
  wxEvtHandler* owner_;
};

}  // namespace quorvel::gateway::mt5

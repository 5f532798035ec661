#pragma once
// Routes the posted messages WM_USER+101 … WM_USER+141 to one handler per
// number. A number without a handler yet is still taken: the message queue
// frees its record, and the result is 0.

#include <array>
#include <memory>

#include "zov/uikit/ui_types.h"

namespace quorvel::mainframe {

inline constexpr zov::uikit::UINT kFirstPostedMessage = 0x0400 + 101;
inline constexpr zov::uikit::UINT kLastPostedMessage = 0x0400 + 141;

class IPostedMessageHandler {
 public:
  virtual ~IPostedMessageHandler() = default;
  // UI thread. Takes the record with TakePostedPayload when it keeps it.
  virtual zov::uikit::LRESULT Handle(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                     zov::uikit::LPARAM lparam) = 0;
};

class CustomMessageRouter {
 public:
  static bool Routes(zov::uikit::UINT msg) { return msg >= kFirstPostedMessage && msg <= kLastPostedMessage; }

  // One handler per number: false (and nothing changes) when the number is
  // outside the range or already has one.
  bool Register(zov::uikit::UINT msg, std::shared_ptr<IPostedMessageHandler> handler);
  // Replaces the number's handler (an area extending the one it found).
  void Replace(zov::uikit::UINT msg, std::shared_ptr<IPostedMessageHandler> handler);
  IPostedMessageHandler* Find(zov::uikit::UINT msg) const;

  // For a routed number: handled, the handler's result or 0.
  zov::uikit::LRESULT Dispatch(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                               bool& handled);

 private:
  std::array<std::shared_ptr<IPostedMessageHandler>, kLastPostedMessage - kFirstPostedMessage + 1>
      handlers_{};
};

// A handler from a callable, for small handlers.
template <typename Fn>
class FunctionMessageHandler final : public IPostedMessageHandler {
 public:
  explicit FunctionMessageHandler(Fn fn) : fn_(std::move(fn)) {}
  zov::uikit::LRESULT Handle(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                             zov::uikit::LPARAM lparam) override {
    return fn_(msg, wparam, lparam);
  }

 private:
  Fn fn_;
};

template <typename Fn>
std::shared_ptr<IPostedMessageHandler> MakeMessageHandler(Fn fn) {
  return std::make_shared<FunctionMessageHandler<Fn>>(std::move(fn));
}

}  // namespace quorvel::mainframe

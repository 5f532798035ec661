#pragma once
// Marks where an object passes between threads through a library whose own
// locking the thread sanitizer cannot see (Debian's gRPC locks with Abseil's
// futex-based mutex): HandOff before giving the object to the library,
// TakeOver where the library gives it back on another thread. Without the
// sanitizer both are empty.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace zov {

inline void HandOff([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(object));
#endif
}

inline void TakeOver([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(object));
#endif
}

// Hands the object off when the scope ends: a library callback whose
// library runs the next callback on another thread once this one returns.
class HandOffOnReturn {
 public:
  explicit HandOffOnReturn(const void* object) : object_(object) {}
  ~HandOffOnReturn() { HandOff(object_); }
  HandOffOnReturn(const HandOffOnReturn&) = delete;
  HandOffOnReturn& operator=(const HandOffOnReturn&) = delete;

 private:
  const void* object_;
};

}  // namespace zov

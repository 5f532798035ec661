/*
 * Blocks SIGPIPE in the calling thread around each write, so that a vanished reader shows up as
 * EPIPE and not as a signal.
 */
#include "pipe_io.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace zov::os {

ssize_t WriteSomeNoSigpipe(int fd, const void* data, size_t size) {
  // Block SIGPIPE for this thread only, and swallow one we caused.
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  // A SIGPIPE pending before our write is not ours to consume.
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  // Must run before the old mask returns, or the pending signal would be delivered then.
  if (n < 0 && saved == EPIPE && !was_pending) {
    timespec zero{0, 0};
    while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  // Callers read errno, which the calls above may have changed.
  errno = saved;
  return n;
}

Status WriteAllNoSigpipe(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = WriteSomeNoSigpipe(fd, data.data() + done, data.size() - done);
    if (n < 0) return Status::Fail(errno, std::string("write failed: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

}  // namespace zov::os

#pragma once
// Writes to pipes whose reader may be gone, without SIGPIPE killing us.

#include <sys/types.h>
#include <zov/result.h>

#include <cstddef>
#include <string>

namespace zov::os {

// One write(2); -1 with errno EPIPE when the reader has gone.
ssize_t WriteSomeNoSigpipe(int fd, const void* data, size_t size);
// Writes everything (retrying short writes and EINTR).
Status WriteAllNoSigpipe(int fd, const std::string& data);

}  // namespace zov::os

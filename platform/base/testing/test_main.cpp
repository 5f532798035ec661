// Test main of every test program: results that depend on local time are
// pinned to China time, whatever the machine is set to; the log is set up
// before any thread starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "zov/testing/log_capture.h"

int main(int argc, char** argv) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  std::setlocale(LC_ALL, "C.UTF-8");
  // spdlog's registry and the default logger are built here, before any
  // test starts a thread, and never swapped again (log captures are sinks).
  zov::testing::CaptureDispatch();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

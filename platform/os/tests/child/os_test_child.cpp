// A small program the process and crash tests start. The first argument
// picks what it does.
#include <signal.h>
#include <unistd.h>
#include <zov/os/crash_handler.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

volatile int* null_pointer = nullptr;

// The crash is the point: a sanitizer build must neither report the store as
// undefined behaviour nor catch the signal before the crash handler does.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void Crash() {
  *null_pointer = 1;
}

int Usage() {
  std::fputs(
      "usage: os_test_child exit N | echo | env NAME | cwd | sleep MS | ignore-term MS | "
      "grandchild MS | crash LOG_PATH CRASH_DIR | out-err\n",
      stderr);
  return 2;
}

}  // namespace

// Read by the address sanitizer's runtime when the build has it; unused otherwise.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_abort=0";
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string mode = argv[1];
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "echo") {  // stdin to stdout, upper-cased
    int c;
    while ((c = std::getchar()) != EOF) std::putchar(c >= 'a' && c <= 'z' ? c - 32 : c);
    return 0;
  }
  if (mode == "env" && argc > 2) {
    const char* value = std::getenv(argv[2]);
    std::fputs(value ? value : "<unset>", stdout);
    return 0;
  }
  if (mode == "cwd") {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return 1;
    std::fputs(buffer, stdout);
    return 0;
  }
  if (mode == "sleep" && argc > 2) {
    std::puts("ready");
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == "ignore-term" && argc > 2) {
    signal(SIGTERM, SIG_IGN);
    std::puts("ready");
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == "grandchild" && argc > 2) {  // prints the grandchild's pid, then sleeps
    pid_t pid = fork();
    if (pid == 0) {
      usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
      _exit(0);
    }
    std::printf("%d\n", pid);
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == "out-err") {
    std::fputs("to-out", stdout);
    std::fflush(stdout);
    std::fputs("to-err", stderr);
    return 3;
  }
  if (mode == "crash" && argc > 3) {  // crash LOG_PATH DUMP_DIR [abort|unlabelled]
    zov::os::CrashHandlerOptions options;
    options.log_path = argv[2];
    options.dump_dir = argv[3];
    zov::os::InstallCrashHandler(options);
    std::string variant = argc > 4 ? argv[4] : "";
    if (variant != "unlabelled") zov::os::SetCrashContext("test.before-crash", 42);
    if (variant == "abort") std::abort();
    Crash();
    return 0;
  }
  if (mode == "segv") {
    Crash();
    return 0;
  }
  return Usage();
}

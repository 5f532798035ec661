/*
 * Turns a fatal signal into log lines and a dump file, then lets the process die of that signal.
 * InstallCrashHandler fills the static configuration, warms up backtrace() and registers the
 * handler; on a crash the handler takes the time, loads the memory map, writes the log lines and
 * then the dump. Text is built in fixed-size line buffers and sent with plain write calls. The map
 * has to be loaded before an address can be turned into module and offset. The stage and strategy
 * id are atomics, so program threads can set them while the handler reads them.
 */
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <zov/os/crash_handler.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zov::os {
namespace {

// Everything the handler reads lives in fixed static storage, filled at
// install time, so that the handler neither allocates nor locks.
constexpr size_t kPathMax = 2048;
constexpr int kMaxFrames = 32;
constexpr size_t kMapsMax = 512 * 1024;
constexpr size_t kMaxModules = 4096;
constexpr size_t kStackDumpBytes = 16 * 1024;
// Has to hold the handler's nested calls: up to three 4 KiB line buffers at once, two path buffers
// of about 2 KiB and whatever backtrace() needs.
constexpr size_t kAltStackBytes = 256 * 1024;

struct CrashConfig {
  char log_path[kPathMax];
  int log_fd;
  char dump_dir[kPathMax];
  bool copy_to_stderr;
  long utc_offset_s;  // local time offset, taken at install time
};

// Written at install time before the handlers are registered, and read by the handler without a
// lock.
CrashConfig g_config{};
std::atomic<bool> g_installed{false};
// 0, or the id of the thread that writes the report. It is never set back, so one process writes
// at most one report.
std::atomic<int> g_in_handler{0};
std::atomic<const char*> g_stage{nullptr};
std::atomic<int> g_strategy_id{0};

// Raw text of the memory map. The mappings point into it, so it must stay unchanged until the dump
// is finished.
char g_maps[kMapsMax];
struct Mapping {
  uintptr_t start;
  uintptr_t end;
  const char* path;  // into g_maps, NUL-ended; null for anonymous memory
};
Mapping g_mappings[kMaxModules];
size_t g_mapping_count = 0;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// A line buffer with async-signal-safe formatting.
class LineWriter {
 public:
  // Accepts null as empty text. Once the 4096 bytes are full, the rest is dropped without notice,
  // so long output has to be flushed in pieces.
  void Text(const char* text) {
    while (text && *text && size_ < sizeof buffer_) buffer_[size_++] = *text++;
  }
  void Char(char c) {
    if (size_ < sizeof buffer_) buffer_[size_++] = c;
  }
  void Unsigned(unsigned long long value, int base = 10, int min_digits = 1, bool upper = false) {
    char digits[32];
    int count = 0;
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are emitted in reverse. The do loop makes zero print as
    // "0", and min_digits pads on the left: 7 with two digits gives "07".
    do {
      digits[count++] = alphabet[value % base];
      value /= base;
    } while (value && count < 32);
    while (count < min_digits && count < 32) digits[count++] = '0';
    while (count) Char(digits[--count]);
  }
  void Signed(long long value) {
    if (value < 0) {
      Char('-');
      // Adding 1 before negating keeps the smallest long long from overflowing: -5 becomes 4, then
      // 5.
      Unsigned(static_cast<unsigned long long>(-(value + 1)) + 1);
    } else {
      Unsigned(static_cast<unsigned long long>(value));
    }
  }
  void Hex(uintptr_t value) {
    Text("0x");
    Unsigned(value, 16, 1, true);
  }
  // Leaves the buffer as it is, so the same line can go to a second descriptor. Continues after
  // partial writes and interruptions, gives up on other errors, and writes nothing to a negative
  // descriptor.
  void FlushTo(int fd) const {
    size_t done = 0;
    while (fd >= 0 && done < size_) {
      ssize_t n = ::write(fd, buffer_ + done, size_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void Clear() { size_ = 0; }
  size_t CopyTo(char* out, size_t out_size) const {
    // The extra byte is for the ending NUL; text that does not fit is refused whole, not cut.
    if (size_ + 1 > out_size) return 0;
    std::memcpy(out, buffer_, size_);
    out[size_] = '\0';
    return size_;
  }

 private:
  char buffer_[4096];
  size_t size_ = 0;
};

struct CivilTime {
  int year, month, day, hour, minute, second, millisecond;
};

// Works out the local date with arithmetic alone, from the offset saved at install time, because
// localtime_r() may take a lock and is not async-signal-safe.
CivilTime LocalNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long secs = static_cast<long long>(now.tv_sec) + g_config.utc_offset_s;
  long long days = secs / 86400;
  long long rest = secs % 86400;
  // Division rounds toward zero, so times before the epoch need a correction: -1 s gives day 0 and
  // rest -1, which becomes day -1 and second 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to civil date (proleptic Gregorian).
  days += 719468;
  // Days now count from 1 March of year 0, in eras of 146097 days (400 years). Starting years in
  // March puts the leap day last. For 1970-01-01, days is 719468, era 4, doe 135080, yoe 369, doy
  // 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1.
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long doe = days - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  CivilTime t{};
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return t;
}

// Starts each log line of a report. The handler passes the same time throughout, so all lines of
// one crash carry one stamp.
void Stamp(LineWriter& line, const CivilTime& t) {
  line.Char('[');
  line.Unsigned(t.year, 10, 4);
  line.Char('-');
  line.Unsigned(t.month, 10, 2);
  line.Char('-');
  line.Unsigned(t.day, 10, 2);
  line.Char(' ');
  line.Unsigned(t.hour, 10, 2);
  line.Char(':');
  line.Unsigned(t.minute, 10, 2);
  line.Char(':');
  line.Unsigned(t.second, 10, 2);
  line.Char('.');
  line.Unsigned(t.millisecond, 10, 3);
  line.Text("] [error] [CRASH] ");
}

// Moves the caller's pointer past the digits and stops at the first other character; with no digit
// it returns 0 and the pointer stays put.
uintptr_t ParseHex(const char*& p) {
  uintptr_t value = 0;
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9')
      value = value * 16 + (c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + (c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + (c - 'A' + 10);
    else
      return value;
  }
}

// Reads /proc/self/maps with plain system calls and splits it into mappings.
void LoadMappings() {
  // If the map cannot be opened the count stays 0, and each address is then reported as
  // unresolved; the report itself goes on.
  g_mapping_count = 0;
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t size = 0;
  // One read may return only part of the map, so it repeats until the end or a full buffer. One
  // byte is kept free for the NUL.
  while (size < kMapsMax - 1) {
    ssize_t n = ::read(fd, g_maps + size, kMapsMax - 1 - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  g_maps[size] = '\0';
  char* line = g_maps;
  while (*line && g_mapping_count < kMaxModules) {
    char* end = std::strchr(line, '\n');
    // Ending the line in place turns its path into a C string without copying it.
    if (end) *end = '\0';
    // start-end perms offset dev inode   path
    const char* p = line;
    Mapping m{};
    m.start = ParseHex(p);
    if (*p == '-') ++p;
    m.end = ParseHex(p);
    int field = 0;
    // For "1000-2000 r-xp 00000000 08:01 42 /lib/a.so" the pointer stands after 2000 here, and
    // after four fields only the path is left.
    while (*p && field < 4) {  // skip perms, offset, dev, inode
      while (*p == ' ') ++p;
      while (*p && *p != ' ') ++p;
      ++field;
    }
    while (*p == ' ') ++p;
    // Names such as [heap] and [stack] do not begin with '/', so they count as having no module.
    m.path = (*p == '/') ? p : nullptr;
    g_mappings[g_mapping_count++] = m;
    if (!end) break;
    line = end + 1;
  }
}

// The module holding `address`: its path and load base (start of its first
// mapping). False for anonymous memory.
bool FindModule(uintptr_t address, const char** path, uintptr_t* base) {
  for (size_t idx = 0; idx < g_mapping_count; ++idx) {
    const Mapping& m = g_mappings[idx];
    // The end address is exclusive: it already belongs to whatever is mapped next.
    if (address < m.start || address >= m.end) continue;
    if (!m.path) return false;
    *path = m.path;
    *base = m.start;
    // A module usually has several mappings, and offsets count from its first. With the same path
    // at 0x1000 and 0x3000, address 0x3500 gets base 0x1000 and so offset 0x2500. Paths are
    // compared as text because each line has its own copy.
    for (size_t prev = 0; prev < idx; ++prev) {
      if (g_mappings[prev].path && std::strcmp(g_mappings[prev].path, m.path) == 0) {
        *base = g_mappings[prev].start;
        break;
      }
    }
    return true;
  }
  return false;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // A path that ends in '/' is returned whole instead of as an empty name.
  return (slash && slash[1]) ? slash + 1 : path;
}

// Covers the signals in kSignals; one added there without a case here would be logged as "?".
const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGSYS:
      return "SIGSYS";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "?";
  }
}

// The address at which the signal interrupted the thread, from the saved registers. 0 without a
// context or on another architecture, which the log then shows as unresolved.
uintptr_t ProgramCounter(const void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// The interrupted thread's own stack pointer, not the handler's, which may be running on the
// alternate stack. 0 makes the dump leave out the stack bytes.
uintptr_t StackPointer(const void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
}

void MakeFolders(const char* dir) {
  char path[kPathMax];
  size_t len = std::strlen(dir);
  if (len == 0 || len >= sizeof path) return;
  std::memcpy(path, dir, len + 1);
  // Cuts the path at each '/' and at its end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips
  // the root, and running up to len includes the last folder.
  for (size_t idx = 1; idx <= len; ++idx) {
    if (path[idx] == '/' || path[idx] == '\0') {
      char saved = path[idx];
      path[idx] = '\0';
      ::mkdir(path, 0755);  // an existing folder is fine
      path[idx] = saved;
    }
  }
}

void WriteFrameLine(LineWriter& line, int index, uintptr_t address) {
  const char* path = nullptr;
  uintptr_t base = 0;
  line.Text("  #");
  line.Unsigned(static_cast<unsigned>(index));
  line.Char(' ');
  // A resolved address prints as file name plus offset, which stays the same between runs even
  // when the module is loaded elsewhere. The absolute address follows in either case.
  if (FindModule(address, &path, &base)) {
    line.Text(BaseName(path));
    line.Text("+");
    line.Hex(address - base);
  } else {
    line.Text("?+0x0");
  }
  line.Text(" (");
  line.Hex(address);
  line.Text(")\n");
}

// The raw stack bytes go straight to the kernel: they include whatever a
// sanitizer keeps between frames, which its own write() check would refuse.
void WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (fd >= 0 && size > 0) {
    ssize_t n = static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// The dump: what we know of the crash as text, then the memory map and the
// raw bytes of the faulting thread's stack from its stack pointer up.
void WriteDump(int fd, int sig, const siginfo_t* info, const void* context, void* const* frames,
               int frame_count, const CivilTime& t) {
  LineWriter line;
  line.Text("quorvel crash dump 1\npid=");
  line.Unsigned(static_cast<unsigned long>(::getpid()));
  line.Text("\ntid=");
  line.Unsigned(static_cast<unsigned long>(::syscall(SYS_gettid)));
  line.Text("\nsignal=");
  line.Unsigned(static_cast<unsigned>(sig));
  line.Char(' ');
  line.Text(SignalName(sig));
  line.Text("\nsi_code=");
  line.Signed(info ? info->si_code : 0);
  line.Text("\nfault_addr=");
  line.Hex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  line.Text("\npc=");
  line.Hex(ProgramCounter(context));
  line.Text("\nsp=");
  line.Hex(StackPointer(context));
  line.Text("\nstage=");
  line.Text(CrashStage());
  line.Text("\nstrategy_id=");
  line.Signed(CrashStrategyId());
  line.Text("\ntime=");
  line.Unsigned(t.year, 10, 4);
  line.Char('-');
  line.Unsigned(t.month, 10, 2);
  line.Char('-');
  line.Unsigned(t.day, 10, 2);
  line.Char(' ');
  line.Unsigned(t.hour, 10, 2);
  line.Char(':');
  line.Unsigned(t.minute, 10, 2);
  line.Char(':');
  line.Unsigned(t.second, 10, 2);
  line.Text("\n");
#if defined(__x86_64__)
  if (context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    line.Text("registers:");
    for (int reg = 0; reg < NGREG; ++reg) {
      line.Char(' ');
      line.Hex(static_cast<uintptr_t>(uc->uc_mcontext.gregs[reg]));
    }
    line.Text("\n");
  }
#endif
  line.Text("frames:\n");
  // The header goes out before the frames, and each later line is cleared and flushed by itself,
  // so the fixed buffer does not fill up over a long map.
  line.FlushTo(fd);
  for (int idx = 0; idx < frame_count; ++idx) {
    line.Clear();
    WriteFrameLine(line, idx, reinterpret_cast<uintptr_t>(frames[idx]));
    line.FlushTo(fd);
  }
  static const char kMapsHeader[] = "maps:\n";
  WriteAll(fd, kMapsHeader, sizeof kMapsHeader - 1);
  for (size_t idx = 0; idx < g_mapping_count; ++idx) {
    line.Clear();
    line.Hex(g_mappings[idx].start);
    line.Char('-');
    line.Hex(g_mappings[idx].end);
    line.Char(' ');
    line.Text(g_mappings[idx].path ? g_mappings[idx].path : "");
    line.Char('\n');
    line.FlushTo(fd);
  }
  uintptr_t sp = StackPointer(context);
  // Looks for the mapping that holds the stack pointer; when there is none, the dump simply ends
  // after the map.
  for (size_t idx = 0; sp && idx < g_mapping_count; ++idx) {
    const Mapping& m = g_mappings[idx];
    if (sp < m.start || sp >= m.end) continue;
    // Stops at the end of the mapping, as the memory beyond it may not be readable: with 4096
    // bytes left it writes 4096, not 16384. Stacks grow downward, so the frames in use lie from
    // the stack pointer up.
    size_t bytes = m.end - sp < kStackDumpBytes ? m.end - sp : kStackDumpBytes;
    line.Clear();
    // The byte count is written as text first, so a reader of the dump knows how much raw data
    // follows.
    line.Text("stack ");
    line.Unsigned(bytes);
    line.Text(" bytes:\n");
    line.FlushTo(fd);
    WriteAll(fd, reinterpret_cast<const void*>(sp), bytes);
    break;
  }
}

void CrashSignalHandler(int sig, siginfo_t* info, void* context) {
  const int tid = static_cast<int>(::syscall(SYS_gettid));
  int expected = 0;
  // The first thread to swap 0 for its id writes the report. When the swap fails, expected holds
  // the owner's id, which tells a second fault in the same thread from a crash in another one.
  if (!g_in_handler.compare_exchange_strong(expected, tid)) {
    if (expected != tid) {
      // Another thread is writing its report and will end the process.
      timespec pause{0, 50 * 1000 * 1000};
      // Waits up to 200 * 50 ms = 10 s, during which the reporting thread normally ends the
      // process.
      for (int tries = 0; tries < 200; ++tries) ::nanosleep(&pause, nullptr);
    }
    // A fault inside the handler itself, or a report that never finished.
    ::signal(sig, SIG_DFL);
    ::syscall(SYS_tgkill, ::getpid(), tid, sig);
    // The signal just sent is blocked while its handler runs, so the default action takes effect
    // after this return.
    return;
  }
  int saved_errno = errno;
  const CivilTime t = LocalNow();
  LoadMappings();

  int log_fd = g_config.log_fd;
  bool close_log = false;
  // A descriptor given by the caller wins over the path. Append mode puts the lines after what the
  // logger has already written.
  if (log_fd < 0 && g_config.log_path[0]) {
    log_fd = ::open(g_config.log_path, O_WRONLY | O_APPEND | O_CLOEXEC);
    close_log = log_fd >= 0;
  }
  auto emit = [&](const LineWriter& line) {
    line.FlushTo(log_fd);
    if (g_config.copy_to_stderr) line.FlushTo(2);
  };

  uintptr_t pc = ProgramCounter(context);
  // The address means something for faults such as SIGSEGV; for a signal sent by a program, the
  // logged code tells the difference.
  uintptr_t fault_addr = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  LineWriter line;
  Stamp(line, t);
  line.Text("Unhandled signal ");
  line.Text(SignalName(sig));
  line.Text(" sig=");
  line.Unsigned(static_cast<unsigned>(sig));
  line.Text(" code=");
  line.Signed(info ? info->si_code : 0);
  line.Text(" addr=");
  line.Hex(fault_addr);
  line.Text(" pc=");
  line.Hex(pc);
  line.Text(" stage=\"");
  line.Text(CrashStage());
  line.Text("\" strategy_id=");
  line.Signed(CrashStrategyId());
  line.Text(" tid=");
  line.Unsigned(static_cast<unsigned long>(::syscall(SYS_gettid)));
  line.Char('\n');
  emit(line);

  const char* module = nullptr;
  uintptr_t base = 0;
  line.Clear();
  Stamp(line, t);
  // This line gives the module's full path, while the frame lines below shorten it to the file
  // name.
  if (FindModule(pc, &module, &base)) {
    line.Text("fault module=");
    line.Text(module);
    line.Text(" base=");
    line.Hex(base);
    line.Text(" offset=");
    line.Hex(pc - base);
  } else {
    line.Text("fault module unresolved for addr=");
    line.Hex(pc);
  }
  line.Char('\n');
  emit(line);

  // backtrace() was warmed up at install time, so it does not load anything now.
  void* frames[kMaxFrames];
  // The trace is taken inside the handler, so its first entries are the handler and the signal
  // return; the crashed code comes after them.
  int frame_count = ::backtrace(frames, kMaxFrames);
  for (int idx = 0; idx < frame_count; ++idx) {
    line.Clear();
    Stamp(line, t);
    WriteFrameLine(line, idx, reinterpret_cast<uintptr_t>(frames[idx]));
    emit(line);
  }

  // The dump comes after the log lines, so a full disk or a second fault here does not cost the
  // stack trace already logged.
  if (g_config.dump_dir[0]) {
    MakeFolders(g_config.dump_dir);
    // The extra 64 bytes hold the '/', a name of up to 48 characters with a 20-digit process id,
    // and the NUL.
    char path[kPathMax + 64];
    size_t dir_len = std::strlen(g_config.dump_dir);
    std::memcpy(path, g_config.dump_dir, dir_len);
    path[dir_len] = '/';
    if (FormatCrashDumpName(t.year, t.month, t.day, t.hour, t.minute, t.second,
                            static_cast<unsigned long>(::getpid()), path + dir_len + 1,
                            sizeof path - dir_len - 1) > 0) {
      // Mode 0600 because the dump contains raw stack memory, which can hold private data.
      int dump_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (dump_fd >= 0) {
        WriteDump(dump_fd, sig, info, context, frames, frame_count, t);
        ::close(dump_fd);
        line.Clear();
        Stamp(line, t);
        line.Text("minidump written: ");
        line.Text(path);
        line.Char('\n');
        emit(line);
      }
    }
  }
  // Only a descriptor opened here is closed; the caller's stays open and is synced to disk
  // instead.
  if (close_log)
    ::close(log_fd);
  else if (log_fd >= 0)
    ::fsync(log_fd);

  // Die of the same signal: the default action runs once the handler returns
  // (a fault re-executes and faults again; a sent signal is pending).
  ::signal(sig, SIG_DFL);
  ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), sig);
  errno = saved_errno;
}

// Cuts text that is too long to size - 1 bytes and always adds the NUL, which the handler relies
// on when it measures the paths.
void CopyText(char* out, size_t size, const std::string& text) {
  size_t len = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), len);
  out[len] = '\0';
}

}  // namespace

void SetCrashContext(const char* stage, int strategy_id) {
  // Keeps the pointer, not the text, so the handler can read it without a lock as long as the
  // literal exists.
  if (stage) g_stage.store(stage, std::memory_order_relaxed);
  if (strategy_id >= 0) g_strategy_id.store(strategy_id, std::memory_order_relaxed);
}

const char* CrashStage() {
  const char* stage = g_stage.load(std::memory_order_relaxed);
  return stage ? stage : "";
}

int CrashStrategyId() {
  return g_strategy_id.load(std::memory_order_relaxed);
}

// Goes through LineWriter instead of snprintf(), which is not on the async-signal-safe list. Date
// and time parts are padded with zeros, the process id is not.
size_t FormatCrashDumpName(int year, int month, int day, int hour, int minute, int second, unsigned long pid,
                           char* out, size_t out_size) {
  LineWriter line;
  line.Text("quorvel_");
  line.Unsigned(static_cast<unsigned>(year), 10, 4);
  line.Unsigned(static_cast<unsigned>(month), 10, 2);
  line.Unsigned(static_cast<unsigned>(day), 10, 2);
  line.Char('_');
  line.Unsigned(static_cast<unsigned>(hour), 10, 2);
  line.Unsigned(static_cast<unsigned>(minute), 10, 2);
  line.Unsigned(static_cast<unsigned>(second), 10, 2);
  line.Char('_');
  line.Unsigned(pid);
  line.Text(".dmp");
  return line.CopyTo(out, out_size);
}

void InstallCrashHandler(const CrashHandlerOptions& options) {
  // Settings first, handlers after: the handler may run the moment it is set.
  CopyText(g_config.log_path, sizeof g_config.log_path, options.log_path);
  CopyText(g_config.dump_dir, sizeof g_config.dump_dir, options.dump_dir);
  g_config.log_fd = options.log_fd;
  g_config.copy_to_stderr = options.copy_to_stderr;
  time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  // Stamps use the offset in force at install time, also after a later daylight-saving change.
  g_config.utc_offset_s = local.tm_gmtoff;

  // The first backtrace() loads the unwinder; do it here, not in the handler.
  void* warm[2];
  ::backtrace(warm, 2);

  // Allocated on the first call and kept for good, since the kernel may switch to it at any time;
  // installing again reuses it. If the allocation fails, the handlers are still installed and run
  // on the normal stack.
  static char* alt_stack = static_cast<char*>(std::malloc(kAltStackBytes));
  if (alt_stack) {
    stack_t stack{};
    stack.ss_sp = alt_stack;
    stack.ss_size = kAltStackBytes;
    ::sigaltstack(&stack, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = CrashSignalHandler;
  // SA_SIGINFO selects the three-argument handler. SA_ONSTACK moves it to the alternate stack;
  // after a stack overflow there would be no room left to run it otherwise.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // Other fatal signals stay unblocked during the handler, so a different fault inside it enters
  // the handler again and is ended by the thread-id check there.
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
  g_installed = true;
}

}  // namespace zov::os

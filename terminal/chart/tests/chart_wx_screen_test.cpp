// chart-render's wx window under Xvfb, read from the X server's own pixels and
// driven through it with xdotool: candle colours on the screen, a wheel step
// and a double click delivered as real pointer events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/theme_palette.h"
#include "chart_test_support.h"
#include "screen_capture.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::chart {
namespace {

using namespace std::chrono_literals;
using zov::testing::HaveTool;

// Runs one xdotool command to its end and returns what it printed. A run that fails gives an empty
// string, the same as a command that printed nothing, so callers check the content.
std::string Xdo(std::vector<std::string> args, const std::string& display) {
  zov::os::SpawnOptions options;
  options.argv = {"xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env_set = {{"DISPLAY", display}};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto run = zov::os::Process::Run(std::move(options), "", 10'000);
  return run ? run->out : std::string();
}

// Tests the condition before the clock, so it runs at least once, and once more after the sleep
// that crosses the limit. Time spent inside done() counts towards the limit too.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

using testing::ScreenRect;

// `xdotool getwindowgeometry --shell` answers X=, Y=, WIDTH=, HEIGHT= lines.
ScreenRect WindowRect(const std::string& window, const std::string& display) {
  // "WIDTH=800" becomes fields["WIDTH"] = 800, and lines without '=' are passed over. A field that
  // never came reads as 0 below, since operator[] inserts it, so a failed xdotool call shows up as
  // a 0x0 window.
  std::map<std::string, int> fields;
  std::istringstream lines(Xdo({"getwindowgeometry", "--shell", window}, display));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return {fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"]};
}

// Runs the real program from start to exit: write bars, spawn it, find its window, count colours,
// send input, stop it and read its dump. Without xdotool or Xvfb the test is skipped, not failed.
TEST(ChartWxScreenTest, CandlesOnScreenAndWheelAndDoubleClickThroughTheXServer) {
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "no Xvfb";
  const std::string d = xvfb.display();
  // The process id keeps test runs that overlap from sharing a directory.
  const auto dir = std::filesystem::temp_directory_path() / ("chart_wx_screen_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string csv = (dir / "bars.csv").string();
  {
    // The inner scope closes the stream, so the bars are flushed to disk before the program is
    // spawned and reads them.
    std::ofstream out(csv);
    for (const auto& bar : testing::WalkBars(300)) {
      out << bar.time << ',' << bar.open << ',' << bar.high << ',' << bar.low << ',' << bar.close << ','
          << bar.volume << '\n';
    }
  }
  const std::string png = (dir / "last.png").string(), dump = (dir / "dump.txt").string();
  zov::os::SpawnOptions options;
  // Zoom starts at 5; the single wheel step below has to bring it to 6, which the dump confirms at
  // the end.
  options.argv = {CHART_RENDER_PROGRAM, png, "800x500", "--csv", csv, "--zoom", "5", "--wx", "--dump", dump};
  options.env_set = {{"DISPLAY", d}};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto program = zov::os::Process::Spawn(options);
  ASSERT_TRUE(program.ok()) << program.message();

  std::string window;
  ASSERT_TRUE(WaitUntil(
      [&] {
        window = Xdo({"search", "--onlyvisible", "--name", "^chart$"}, d);
        // The search may print several ids, one per line; the first is kept. With no newline, find
        // gives npos and the whole string stays.
        window = window.substr(0, window.find('\n'));
        return !window.empty();
      },
      30s));
  const ScreenRect rect = WindowRect(window, d);
  ASSERT_EQ(rect.width, 800);
  ASSERT_EQ(rect.height, 500);

  app::ThemePalette palette;
  app::SelectThemePalette(0, palette);
  // Dropping the top byte gives the 0xRRGGBB form in which the counts are keyed.
  const uint32_t rise = palette.barRise & 0xFFFFFF, fall = palette.barFall & 0xFFFFFF;
  // The value label beside the cross-hair is a 120x20 box of this colour.
  const uint32_t label = 0x44CEF6;
  std::map<uint32_t, int> seen;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // A window can be visible before its first frame is drawn, so the pixels are polled until
        // both candle colours show up.
        seen = testing::CountScreenColours(d, rect, {rise, fall, label});
        return seen[rise] > 100 && seen[fall] > 100;
      },
      20s))
      << "rise " << seen[rise] << ", fall " << seen[fall];
  // No label before the double click proves that the pixels counted later come from it.
  EXPECT_EQ(seen[label], 0);

  // One wheel step up, then a double click, in the main pane.
  Xdo({"mousemove", "--window", window, "--sync", "300", "150"}, d);
  // X reports a wheel step up as a press of button 4.
  Xdo({"click", "4"}, d);
  // Leaves the program time to handle the wheel step before the clicks arrive.
  std::this_thread::sleep_for(300ms);
  // Two presses of button 1, 60 ms apart, are close enough to count as a double click.
  Xdo({"click", "--repeat", "2", "--delay", "60", "1"}, d);
  EXPECT_TRUE(WaitUntil(
      [&] {
        seen = testing::CountScreenColours(d, rect, {rise, fall, label});
        // The box covers 120 * 20 = 2400 pixels; asking for 1000 leaves room for the text drawn
        // over it.
        return seen[label] > 1000;
      },
      20s))
      << "label pixels " << seen[label];
  EXPECT_GT(seen[rise], 100);

  // The program has to turn SIGTERM into a normal exit with a good status. The dump is read after
  // that, so it cannot be caught half written.
  ASSERT_TRUE(program->Signal(SIGTERM).ok());
  const auto status = program->WaitFor(20'000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << ", signal " << status->signal;
  std::ifstream in(dump);
  std::string zoom_line;
  for (std::string line; std::getline(in, line);) {
    // Keeps the last "zoom " line, should the dump hold more than one.
    if (line.rfind("zoom ", 0) == 0) zoom_line = line;
  }
  // The 13 characters take in the blank after the 6, so a level such as 60 would not pass.
  EXPECT_EQ(zoom_line.substr(0, 13), "zoom level=6 ") << zoom_line;
  // With an error code, a failed removal does not throw and so cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace quorvel::chart

// The preview program as the README runs it.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "widget_gallery.h"
#include "wx_test_env.h"
#include "zov/os/process.h"

namespace {

TEST(GatewayWidgetsRender, DrawsBothPalettesIntoOnePng) {
  QUORVEL_REQUIRE_GUI();
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  if (binary_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  const std::string program = std::string(binary_dir) + "/bin/gateway-widgets-render";
  const std::string out = ::testing::TempDir() + "gateway_widgets.png";
  std::filesystem::remove(out);
  // The README's command; on the test's own display when xvfb-run is missing.
  const bool have_xvfb_run = std::filesystem::exists("/usr/bin/xvfb-run");
  zov::os::SpawnOptions options;
  if (have_xvfb_run) options.argv = {"xvfb-run", "-a"};
  options.argv.push_back(program);
  options.argv.push_back(out);
  options.stdout_mode = zov::os::StdioMode::kNull;
  auto run = zov::os::Process::Run(std::move(options), "", 60'000);
  ASSERT_TRUE(run.ok()) << run.message();
  ASSERT_TRUE(run->status.ok()) << program << " " << out;
  wxImage sheet;
  ASSERT_TRUE(sheet.LoadFile(wxString::FromUTF8(out), wxBITMAP_TYPE_PNG));
  const int half = sheet.GetHeight() / 2;
  ASSERT_GT(half, 300);
  // The order page's empty area: #242426 in the dark half, light in the other.
  EXPECT_EQ(sheet.GetRed(600, 300), 0x24);
  EXPECT_EQ(sheet.GetGreen(600, 300), 0x24);
  EXPECT_GT(sheet.GetRed(600, half + 300), 0xE0);
  // Both halves show the red of a positive and the green of a negative cell.
  for (int top : {0, half}) {
    SCOPED_TRACE(top);
    const wxRect area(0, top, sheet.GetWidth(), half);
    EXPECT_GT(quorvel::gateway::CountPixels(sheet, wxColour("#D73030"), area), 3);
    EXPECT_GT(quorvel::gateway::CountPixels(sheet, wxColour("#008A48"), area), 3);
    EXPECT_GT(quorvel::gateway::CountPixels(sheet, wxColour(255, 165, 0), area), 3)
        << "the warning line of the log";
  }
}

}  // namespace

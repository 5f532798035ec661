// The preview program as the README runs it, on the test's Xvfb display.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "widget_gallery.h"
#include "wx_test_env.h"

namespace {

TEST(GatewayWidgetsRender, DrawsBothPalettesIntoOnePng) {
  QUORVEL_REQUIRE_GUI();
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  if (binary_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  const std::string program = std::string(binary_dir) + "/bin/gateway-widgets-render";
  const std::string out = ::testing::TempDir() + "gateway_widgets.png";
  std::filesystem::remove(out);
  ASSERT_EQ(std::system((program + " " + out + " > /dev/null").c_str()), 0);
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
    EXPECT_GT(quorvel::gateway::CountPixels(sheet, wxColour(255, 165, 0), area), 3) << "the warning line of the log";
  }
}

}  // namespace

// The preview program as the README runs it, on the test's Xvfb display.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
  // Both halves show the red of a positive cell somewhere.
  auto count_red = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < sheet.GetWidth(); ++x) {
        n += sheet.GetRed(x, y) == 0xD7 && sheet.GetGreen(x, y) == 0x30 && sheet.GetBlue(x, y) == 0x30;
      }
    }
    return n;
  };
  EXPECT_GT(count_red(0, half), 3);
  EXPECT_GT(count_red(half, 2 * half), 3);
}

}  // namespace

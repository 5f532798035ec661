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
  // Both halves show the red of a positive and the green of a negative cell.
  auto count = [&](int y0, int y1, unsigned char r, unsigned char g, unsigned char b) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < sheet.GetWidth(); ++x) {
        n += sheet.GetRed(x, y) == r && sheet.GetGreen(x, y) == g && sheet.GetBlue(x, y) == b;
      }
    }
    return n;
  };
  for (int top : {0, half}) {
    SCOPED_TRACE(top);
    EXPECT_GT(count(top, top + half, 0xD7, 0x30, 0x30), 3);
    EXPECT_GT(count(top, top + half, 0x00, 0x8A, 0x48), 3);
    EXPECT_GT(count(top, top + half, 0xFF, 0xA5, 0x00), 3) << "the warning line of the log";
  }
}

}  // namespace

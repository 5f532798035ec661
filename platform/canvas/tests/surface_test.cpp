#include "zov/canvas/surface.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "zov/canvas/canvas.h"

namespace zov::canvas {
namespace {

TEST(SurfaceTest, CreateRejectsSizesOutsideTheRange) {
  struct Row {
    const char* name;
    int w, h;
    bool ok;
  } rows[] = {
      {"normal", 16, 9, true},     {"one pixel", 1, 1, true},     {"zero width", 0, 10, false},
      {"negative", 10, -1, false}, {"too wide", 40000, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<Surface> s = Surface::Create(row.w, row.h);
    EXPECT_EQ(s.ok(), row.ok) << s.message();
    if (s.ok()) {
      EXPECT_EQ(s->width(), row.w);
      EXPECT_EQ(s->height(), row.h);
      EXPECT_EQ(s->PixelAt(0, 0), kTransparent);
    } else {
      EXPECT_NE(s.message().find(std::to_string(row.w)), std::string::npos) << s.message();
    }
  }
}

// Pages of `s`'s pixels the system backs with memory, and all its pages.
std::pair<size_t, size_t> ResidentPages(const Surface& s) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(s.data()) & ~(page - 1);
  const auto end = reinterpret_cast<uintptr_t>(s.data()) + size_t(s.stride_bytes()) * size_t(s.height());
  std::vector<unsigned char> in((end - begin + page - 1) / page);
  if (::mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return {0, 0};
  size_t resident = 0;
  for (unsigned char flag : in) resident += flag & 1;
  return {resident, in.size()};
}

// A window-sized surface is window-sized again and again (each window's
// buffer, each chart's kept layers). Under the terminal's allocator settings
// (blocks up to 32 MB kept in the heap, 512 MB of free heap kept) the pixels
// of one let go stayed in the process, and the next one was written over whole
// to clear it; a surface starts on pages nobody has touched, and its memory
// goes back to the system with it.
TEST(SurfaceTest, AWindowSizedSurfaceStartsOnUntouchedPages) {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  for (int round = 0; round < 3; ++round) {
    Surface s(1920, 1080);
    ASSERT_FALSE(s.IsNull());
    const auto [resident, pages] = ResidentPages(s);
    ASSERT_GT(pages, 0u);
    EXPECT_LT(resident, pages / 10) << "round " << round;
    EXPECT_EQ(s.PixelAt(1919, 1079), kTransparent);
    s.Erase(kBlack);
    EXPECT_EQ(ResidentPages(s).first, pages);
  }
}

TEST(SurfaceTest, NullSurfaceIgnoresDrawing) {
  Surface empty;
  EXPECT_TRUE(empty.IsNull());
  Canvas canvas(empty);
  canvas.DrawRect({0, 0, 10, 10}, Paint::Fill(kBlack));
  canvas.DrawText("abc", 0, 10, FontSpec{}, kBlack);
  EXPECT_EQ(empty.PixelAt(0, 0), 0u);
  EXPECT_FALSE(empty.EncodePng().ok());
}

TEST(SurfaceTest, EraseStoresPremultipliedAndReadsBackStraight) {
  Surface s(4, 3);
  s.Erase(0x80FF0000);
  EXPECT_EQ(s.RawPixelAt(3, 2), 0x80800000u);  // red premultiplied by 128/255
  EXPECT_EQ(s.PixelAt(3, 2), 0x80FF0000u);
  EXPECT_EQ(s.PixelAt(4, 0), 0u) << "outside reads as transparent";
  s.Clear();
  EXPECT_EQ(s.RawPixelAt(0, 0), 0u);
}

TEST(SurfaceTest, CloneIsIndependent) {
  Surface s(2, 2);
  s.Erase(0xFF112233);
  Surface copy = s.Clone();
  s.Erase(kWhite);
  EXPECT_EQ(copy.PixelAt(1, 1), 0xFF112233u);
}

TEST(SurfaceTest, PngRoundTripKeepsPixels) {
  Surface s(5, 4);
  s.Erase(0xFF204080);
  {
    Canvas canvas(s);
    canvas.DrawRect({1, 1, 3, 3}, Paint::Fill(0x80FFFFFF, false));
    canvas.DrawRect({4, 0, 5, 1}, Paint::Fill(kTransparent, false));
    canvas.Save();
    canvas.ClipRect({4, 0, 5, 1});
    canvas.Clear(kTransparent);
    canvas.Restore();
  }
  Result<std::vector<uint8_t>> png = s.EncodePng();
  ASSERT_TRUE(png.ok()) << png.message();
  Result<Surface> back = Surface::DecodePng(*png);
  ASSERT_TRUE(back.ok()) << back.message();
  ASSERT_EQ(back->width(), 5);
  ASSERT_EQ(back->height(), 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(back->RawPixelAt(x, y), s.RawPixelAt(x, y)) << x << "," << y;
    }
  }

  // Named per process: other runs of this test may share the temp folder.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("canvas_surface_test-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(s.WritePng(file.string()).ok());
  Result<Surface> loaded = Surface::LoadPng(file.string());
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(loaded->PixelAt(2, 2), s.PixelAt(2, 2));
  std::filesystem::remove(file);
}

TEST(SurfaceTest, BadPngInputFailsWithAMessage) {
  std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
  Result<Surface> decoded = Surface::DecodePng(junk);
  EXPECT_FALSE(decoded.ok());
  EXPECT_NE(decoded.message().find("PNG"), std::string::npos);

  Result<Surface> missing = Surface::LoadPng("/nonexistent/dir/x.png");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("/nonexistent/dir/x.png"), std::string::npos);

  Surface s(2, 2);
  EXPECT_FALSE(s.WritePng("/nonexistent/dir/out.png").ok());
}

}  // namespace
}  // namespace zov::canvas

// JPEG decoding: colour and grey images come out opaque RGB; damaged bytes
// give an error, never a crash; DecodeImage picks the format by its bytes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zov/canvas/surface.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace zov::canvas {
namespace {

// Left half red, right half blue (colour), or a left-to-right ramp (grey).
std::vector<uint8_t> EncodeJpeg(int width, int height, bool grey) {
  jpeg_compress_struct info{};
  // jpeg_std_error fills this struct and info keeps a pointer to it, so it must live until
  // jpeg_destroy_compress. It is set before jpeg_create_compress because that call already reports
  // errors through it.
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from null and zero makes libjpeg allocate the buffer itself. The pointer and size are
  // final only after jpeg_finish_compress, and the memory is ours to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality comes after because the
  // defaults reset the quantisation tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(width * info.input_components);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      if (grey) {
        // For width 64, x = 0 gives 0 and x = 63 gives 63 * 255 / 63 = 255. The width must be at
        // least 2, since the divisor is width - 1.
        row[x] = static_cast<uint8_t>(x * 255 / (width - 1));
      } else {
        const bool left = x < width / 2;
        row[x * 3] = left ? 230 : 20;
        row[x * 3 + 1] = 20;
        row[x * 3 + 2] = left ? 20 : 230;
      }
    }
    JSAMPROW line = row.data();
    // Each call advances info.next_scanline, which is what ends the loop.
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

// The tolerance is added on both sides instead of subtracted, because 0 - 12 would wrap round in
// unsigned arithmetic.
bool Near(uint32_t value, uint32_t expected) {
  return value + 12 >= expected && value <= expected + 12;
}

TEST(JpegDecodeTest, ColourAndGreyImagesDecodeOpaque) {
  auto colour = Surface::DecodeJpeg(EncodeJpeg(32, 16, false));
  ASSERT_TRUE(colour.ok()) << colour.message();
  EXPECT_EQ(colour->width(), 32);
  EXPECT_EQ(colour->height(), 16);
  // Columns 4 and 28 lie well inside their halves; lossy coding may blend colours near the edge at
  // x = 16.
  Color left = colour->PixelAt(4, 8);
  Color right = colour->PixelAt(28, 8);
  EXPECT_EQ(left >> 24, 0xFFu);
  EXPECT_TRUE(Near((left >> 16) & 0xFF, 230) && Near(left & 0xFF, 20)) << std::hex << left;
  EXPECT_TRUE(Near((right >> 16) & 0xFF, 20) && Near(right & 0xFF, 230)) << std::hex << right;

  auto grey = Surface::DecodeImage(EncodeJpeg(64, 4, true));
  ASSERT_TRUE(grey.ok()) << grey.message();
  Color dark = grey->PixelAt(0, 1);
  Color light = grey->PixelAt(63, 1);
  EXPECT_TRUE(Near((dark >> 16) & 0xFF, 0) && Near(dark & 0xFF, 0)) << std::hex << dark;
  EXPECT_TRUE(Near((light >> 8) & 0xFF, 255)) << std::hex << light;
}

TEST(JpegDecodeTest, DamagedBytesAreAnErrorAndPngStillDecodes) {
  // The first 20 bytes of this image make the "header only" row: it begins like a real JPEG but
  // ends before any pixel data.
  std::vector<uint8_t> bytes = EncodeJpeg(32, 16, false);
  struct Row {
    const char* name;
    std::vector<uint8_t> data;
  } rows[] = {
      {"empty", {}},
      {"not a jpeg", {'h', 'e', 'l', 'l', 'o'}},
      {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Surface::DecodeJpeg(row.data).ok());
  }
  auto png = Surface::Create(3, 2);
  ASSERT_TRUE(png.ok());
  png->Erase(0xFF336699);
  auto encoded = png->EncodePng();
  ASSERT_TRUE(encoded.ok());
  auto decoded = Surface::DecodeImage(*encoded);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->PixelAt(1, 1), 0xFF336699u);
}

}  // namespace
}  // namespace zov::canvas

// JPEG decoding through libjpeg (Debian's libjpeg-turbo). libjpeg reports
// fatal errors through a callback that must not return, so the decoder jumps
// back to the entry with longjmp; nothing with a destructor lives across it.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "zov/canvas/surface.h"

namespace zov::canvas {
namespace {

constexpr int kMaxSide = 16384;  // larger images are refused before any allocation

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnFatalError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings are not printed to stderr

}  // namespace

Result<Surface> Surface::DecodeJpeg(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    return Result<Surface>::Fail(3, "not a JPEG image");
  }
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.output_message = OnMessage;
  // Kept outside the jump: written after the decoder is set up.
  Surface* volatile out = nullptr;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    delete out;
    return Result<Surface>::Fail(3, std::string("not a readable JPEG image (") + errors.message + ")");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space =
      info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    jpeg_destroy_decompress(&info);
    return Result<Surface>::Fail(3, "JPEG image of unsupported size");
  }
  out = new Surface(width, height);
  if (out->IsNull()) {
    jpeg_destroy_decompress(&info);
    delete out;
    return Result<Surface>::Fail(
        2, "no memory for a " + std::to_string(width) + "x" + std::to_string(height) + " image");
  }
  const int channels = info.output_components;
  JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width * channels), 1);
  uint8_t* base = out->data();
  const int stride = out->stride_bytes();
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, line, 1);
    auto* row = reinterpret_cast<uint32_t*>(base + y * stride);
    const JSAMPLE* src = line[0];
    for (int x = 0; x < width; ++x) {
      uint32_t r = 0;
      uint32_t g = 0;
      uint32_t b = 0;
      if (channels == 4) {  // Adobe CMYK JPEGs store inverted values
        const uint32_t k = src[x * 4 + 3];
        r = src[x * 4] * k / 255;
        g = src[x * 4 + 1] * k / 255;
        b = src[x * 4 + 2] * k / 255;
      } else if (channels == 3) {
        r = src[x * 3];
        g = src[x * 3 + 1];
        b = src[x * 3 + 2];
      } else {
        r = g = b = src[x];
      }
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out->MarkDirty();
  Surface result = std::move(*out);
  delete out;
  return result;
}

Result<Surface> Surface::DecodeImage(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return DecodeJpeg(bytes);
  return DecodePng(bytes);
}

}  // namespace zov::canvas

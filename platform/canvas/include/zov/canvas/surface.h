#pragma once
// A raster surface: 32-bit ARGB, premultiplied alpha, native byte order (on
// little-endian machines bytes run B, G, R, A), rows top-down. Move-only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zov/canvas/color.h"
#include "zov/result.h"

namespace zov::canvas {

class Surface {
 public:
  // An empty surface (IsNull() is true); drawing on it does nothing.
  Surface();
  // Pixels cleared to transparent; IsNull() when the size is not positive or
  // memory ran out.
  Surface(int width, int height);
  ~Surface();
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Like the constructor, with a message that says why it failed.
  static Result<Surface> Create(int width, int height);
  // PNG decoding; the skin reads images from an archive, so bytes come first.
  static Result<Surface> DecodePng(std::span<const uint8_t> bytes);
  static Result<Surface> LoadPng(const std::string& path);
  // Baseline and progressive JPEG (libjpeg); grey and CMYK come out as RGB, opaque.
  static Result<Surface> DecodeJpeg(std::span<const uint8_t> bytes);
  // PNG or JPEG, chosen by the leading bytes.
  static Result<Surface> DecodeImage(std::span<const uint8_t> bytes);

  bool IsNull() const;
  int width() const;
  int height() const;
  int stride_bytes() const;

  // Every pixel set to the colour (source copy, no blending).
  void Erase(Color color);
  // Every pixel transparent.
  void Clear() { Erase(kTransparent); }
  Surface Clone() const;

  // Straight-alpha ARGB of one pixel (0 outside); for tests and hit tests.
  Color PixelAt(int x, int y) const;
  // Premultiplied native pixel, as stored.
  uint32_t RawPixelAt(int x, int y) const;

  // Direct pixel access. Call MarkDirty() after writing through data() so that
  // later drawing sees the change.
  const uint8_t* data() const;
  uint8_t* data();
  const uint32_t* Row(int y) const { return reinterpret_cast<const uint32_t*>(data() + y * stride_bytes()); }
  void MarkDirty();

  Result<std::vector<uint8_t>> EncodePng() const;
  Status WritePng(const std::string& path) const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zov::canvas

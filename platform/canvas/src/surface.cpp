/*
 * Keeps ARGB32 pixels in Cairo image surfaces and converts them to and from PNG. A null impl_
 * stands for the empty surface: the constructor leaves it so on failure, and the accessors answer
 * it with zero or null. Create and DecodePng turn that state into an error code and message.
 * Direct pixel access follows Cairo's protocol, a flush before touching the memory and a dirty
 * mark after writing. PNG data passes through the two chunk callbacks, so the file functions only
 * move whole byte vectors.
 */
#include "zov/canvas/surface.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <cstring>
#include <fstream>
#include <iterator>

#include "pixel_ops.h"
#include "surface_impl.h"

namespace zov::canvas {

using detail::Premultiply;
using detail::Unpremultiply;

namespace {

constexpr int kMaxSide = 32767;  // Cairo's limit for image surfaces

// Cursor over the caller's bytes, passed to ReadPngChunk as its closure. The bytes are borrowed,
// and pos never moves past their end.
struct PngReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

cairo_status_t ReadPngChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // Comparing the room left, rather than pos + length, cannot wrap around. A PNG cut short ends in
  // a read error with nothing copied.
  if (reader->bytes.size() - reader->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->pos, length);
  reader->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePngChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

#if __has_include(<sys/mman.h>)
// Pixels of large surfaces live on pages mapped for them alone. From the heap
// (where a program's allocator settings may keep blocks of any size, and their
// memory after they are freed) a new surface's pixels were written over whole
// to clear them and stayed in the process after it was let go; mapped pages
// start zero (transparent) and untouched, so rows nobody draws cost nothing,
// and they go back to the system with the surface.
constexpr size_t kOwnPagesFrom = 256 * 1024;

// What munmap needs to release the pages. The surface owns this record through its user data.
struct MappedPixels {
  void* data;
  size_t bytes;
};
// Cairo identifies user data by the address of the key, so this one object must be used and its
// contents do not matter.
const cairo_user_data_key_t kMappedPixelsKey{};

void UnmapPixels(void* closure) {
  auto* pixels = static_cast<MappedPixels*>(closure);
  ::munmap(pixels->data, pixels->bytes);
  delete pixels;
}

// An ARGB32 image surface on pages of its own; null when it is small or the mapping fails.
cairo_surface_t* CreateOnOwnPages(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return nullptr;
  // Widened before multiplying: 32767 rows of 131068 bytes come to 4294705156, more than an int
  // holds. As for the threshold, 256x256 takes exactly 262144 bytes and is mapped, while 255x256
  // takes 261120 and is not.
  const size_t bytes = size_t(stride) * size_t(height);
  if (bytes < kOwnPagesFrom) return nullptr;
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data),
                                                           CAIRO_FORMAT_ARGB32, width, height, stride);
  // Cairo does not take over memory given to create_for_data, so the pages are tied to the surface
  // as user data and UnmapPixels runs when its last reference goes.
  auto* pixels = new MappedPixels{data, bytes};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kMappedPixelsKey, pixels, &UnmapPixels) != CAIRO_STATUS_SUCCESS) {
    // The callback was not attached on this branch, so destroying the surface leaves the pages
    // mapped and they are released by hand, after the surface that points at them.
    cairo_surface_destroy(s);
    UnmapPixels(pixels);
    return nullptr;
  }
  return s;
}
#else
cairo_surface_t* CreateOnOwnPages(int, int) {
  return nullptr;
}
#endif

}  // namespace

Surface::Surface() = default;

Surface::Surface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  // Null here only means that pages of its own were not used; Cairo then allocates the pixels,
  // also zeroed. Cairo reports its own failure through the status of a non-null surface.
  cairo_surface_t* s = CreateOnOwnPages(width, height);
  if (s == nullptr) s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  impl_ = std::make_unique<Impl>();
  impl_->surface = s;
}

// Defined where Impl is complete, since destroying it needs the full type. Moving from a surface
// leaves it null.
Surface::~Surface() = default;
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;

Result<Surface> Surface::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    return Result<Surface>::Fail(
        1, "surface size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1..32767");
  }
  // The sizes were checked above, so a null surface at this point means the allocation failed,
  // which keeps codes 1 and 2 apart.
  Surface s(width, height);
  if (s.IsNull()) {
    return Result<Surface>::Fail(
        2, "no memory for a " + std::to_string(width) + "x" + std::to_string(height) + " surface");
  }
  return s;
}

Result<Surface> Surface::DecodePng(std::span<const uint8_t> bytes) {
  PngReader reader{bytes, 0};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(&ReadPngChunk, &reader);
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(png));
    cairo_surface_destroy(png);
    return Result<Surface>::Fail(3, "not a readable PNG image (" + why + ")");
  }
  int w = cairo_image_surface_get_width(png);
  int h = cairo_image_surface_get_height(png);
  Surface out(w, h);
  if (out.IsNull()) {
    cairo_surface_destroy(png);
    return Result<Surface>::Fail(2,
                                 "no memory for a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  }
  // PNGs without alpha decode as RGB24; copying through Cairo gives ARGB32
  // with opaque alpha either way.
  cairo_t* cr = cairo_create(out.impl_->surface);
  // SOURCE replaces colour and alpha together instead of blending the image over what is there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  cairo_surface_flush(out.impl_->surface);
  return out;
}

Result<Surface> Surface::LoadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<Surface>::Fail(4, "cannot open image file \"" + path + "\"");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<Surface> decoded = DecodePng(bytes);
  // Keeps the decoder's code and puts the path before its message, so callers can still tell the
  // causes apart.
  if (!decoded.ok()) return Result<Surface>::Fail(decoded.code(), "\"" + path + "\": " + decoded.message());
  return decoded;
}

bool Surface::IsNull() const {
  return impl_ == nullptr;
}
int Surface::width() const {
  return impl_ ? cairo_image_surface_get_width(impl_->surface) : 0;
}
int Surface::height() const {
  return impl_ ? cairo_image_surface_get_height(impl_->surface) : 0;
}
int Surface::stride_bytes() const {
  return impl_ ? cairo_image_surface_get_stride(impl_->surface) : 0;
}

// Overwrites every pixel with the premultiplied colour, without blending, and takes no account of
// any canvas's clip.
void Surface::Erase(Color color) {
  if (!impl_) return;
  cairo_surface_flush(impl_->surface);
  uint32_t value = Premultiply(color);
  uint8_t* base = cairo_image_surface_get_data(impl_->surface);
  int stride = stride_bytes();
  int w = width();
  for (int y = 0; y < height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + y * stride);
    std::fill(row, row + w, value);
  }
  cairo_surface_mark_dirty(impl_->surface);
}

Surface Surface::Clone() const {
  if (!impl_) return Surface();
  Surface copy(width(), height());
  if (copy.IsNull()) return copy;
  cairo_surface_flush(impl_->surface);
  // Both surfaces have the same width and format, so their rows line up and one copy moves them
  // all.
  std::memcpy(copy.data(), data(), size_t(stride_bytes()) * height());
  copy.MarkDirty();
  return copy;
}

// Gives the stored premultiplied value: half-transparent red, 0x80FF0000, is held as 0x80800000.
// Coordinates outside the surface give 0, which reads the same as a transparent pixel.
uint32_t Surface::RawPixelAt(int x, int y) const {
  if (!impl_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  cairo_surface_flush(impl_->surface);
  return Row(y)[x];
}

Color Surface::PixelAt(int x, int y) const {
  return Unpremultiply(RawPixelAt(x, y));
}

const uint8_t* Surface::data() const {
  if (!impl_) return nullptr;
  cairo_surface_flush(impl_->surface);
  return cairo_image_surface_get_data(impl_->surface);
}

// After writing through this pointer, call MarkDirty so that Cairo drops anything it derived from
// the old pixels.
uint8_t* Surface::data() {
  if (!impl_) return nullptr;
  cairo_surface_flush(impl_->surface);
  return cairo_image_surface_get_data(impl_->surface);
}

void Surface::MarkDirty() {
  if (impl_) cairo_surface_mark_dirty(impl_->surface);
}

Result<std::vector<uint8_t>> Surface::EncodePng() const {
  if (!impl_) return Result<std::vector<uint8_t>>::Fail(5, "cannot write an empty surface as PNG");
  std::vector<uint8_t> out;
  cairo_status_t st = cairo_surface_write_to_png_stream(impl_->surface, &WritePngChunk, &out);
  if (st != CAIRO_STATUS_SUCCESS) {
    return Result<std::vector<uint8_t>>::Fail(
        6, std::string("PNG encoding failed: ") + cairo_status_to_string(st));
  }
  return out;
}

Status Surface::WritePng(const std::string& path) const {
  // Encoding comes before the file is opened, because opening truncates it; a failed encoding
  // leaves an existing file as it was.
  Result<std::vector<uint8_t>> png = EncodePng();
  if (!png.ok()) return Status::Fail(png.code(), png.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Status::Fail(7, "cannot create \"" + path + "\"");
  out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  // Buffered bytes may reach the disk only on close, so the stream is tested again afterwards to
  // catch a late write error.
  out.close();
  if (!out) return Status::Fail(8, "cannot write \"" + path + "\"");
  return Status::Ok();
}

}  // namespace zov::canvas

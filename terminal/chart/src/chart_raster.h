#pragma once
// Anti-aliased thin lines, small discs and rings and column-aligned band
// strips written straight into the frame's pixels. A frame holds thousands
// of these; the general path rasteriser spends milliseconds on each long
// line, this spends microseconds. Coordinates are the canvas's user
// coordinates; the canvas's translation and clip box apply.
#include <cstdint>
#include <span>
#include <vector>

#include "zov/canvas/canvas.h"

namespace quorvel::chart {

class ChartRaster {
 public:
  explicit ChartRaster(zov::canvas::Canvas& canvas);
  ~ChartRaster();
  ChartRaster(const ChartRaster&) = delete;
  ChartRaster& operator=(const ChartRaster&) = delete;

  // Where a dash pattern stands: the length index and what is left of it.
  struct DashPhase {
    size_t index = 0;
    float left = 0;
  };
  // A line up to 5 px wide through the points, solid or dashed (on, off, ... lengths).
  // A dashed line starts at `start` when given, else at the pattern's start, and
  // leaves in `phases` (when given) where the pattern stood at each point, so
  // that a later call may draw the line from any point on alike.
  void Polyline(std::span<const zov::canvas::PointF> points, uint32_t color, float width,
                std::span<const float> dash = {}, const DashPhase* start = nullptr,
                std::vector<DashPhase>* phases = nullptr);
  void FillDisc(float cx, float cy, float radius, uint32_t color);
  // A 1 px ring centred on the radius.
  void StrokeRing(float cx, float cy, float radius, uint32_t color);
  // Up to four discs (FillDisc) and rings (StrokeRing) stacked on one centre,
  // drawn in order; the same pixels as the single calls. Repeated at many centres of
  // one sub-pixel phase, the coverage is worked out once.
  struct DotLayer {
    float radius;
    bool ring;
    uint32_t color;
  };
  void StackedDot(float cx, float cy, std::span<const DotLayer> layers);
  // A filled triangle: anti-aliased by the exact share of each pixel it
  // covers, or hard-edged by whether it holds the pixel's centre.
  void FillTriangle(zov::canvas::PointF a, zov::canvas::PointF b, zov::canvas::PointF c, uint32_t color,
                    bool anti_alias);
  // The area between an upper and a lower edge from column x0 to x1 (x0 < x1),
  // each edge straight between its two ends.
  void FillStrip(float x0, float upper0, float lower0, float x1, float upper1, float lower1, uint32_t color);

 private:
  uint32_t* PixelAt(int x, int y) const {
    return reinterpret_cast<uint32_t*>(pixels_ + static_cast<ptrdiff_t>(y) * stride_) + x;
  }
  // One segment's walk, in the walk's own axes (x the major one).
  struct SegmentWalk {
    float x0, y0, gradient, step, w;
    int first, end;  // major-axis pixels walked
    int major_lo, major_hi, minor_lo, minor_hi;
  };
  struct LineInk;
  void Segment(float x0, float y0, float x1, float y1, float weight, bool last, const LineInk& ink);
  bool WalkInside(const SegmentWalk& walk) const;
  template <bool kDashed>
  void PolylineWalk(std::span<const zov::canvas::PointF> points, float weight, DashPhase* phases);
  template <bool kDashed>
  void InsideSegment(float x0, float y0, float x1, float y1, float weight, bool last, const LineInk& ink);
  template <bool kSteep, bool kDashed, bool kInside>
  void WalkSegment(const SegmentWalk& walk, const LineInk& ink);
  template <bool kSteep, bool kDashed, bool kInside>
  void WalkRows(const SegmentWalk& walk, const LineInk& ink);
  template <bool kSteep, bool kDashed, bool kInside, typename Cursor>
  void WalkThinRows(const SegmentWalk& walk, const LineInk& ink, Cursor& dash);
  template <bool kSteep, bool kDashed, bool kInside, typename Cursor>
  void WalkWideRows(const SegmentWalk& walk, const LineInk& ink, Cursor& dash);
  struct DashCursor;
  struct SolidCursor;

  // StackedDot's alphas per layer over a square around the centre's pixel,
  // for the phase and layers they were worked out for.
  struct DotStamp {
    float fx = -1, fy = -1;
    std::vector<DotLayer> layers;
    int reach = 0;                         // the square runs from -reach to +reach pixels
    std::vector<uint8_t> alphas;           // layer-major, row by row; 0 leaves the pixel
    std::vector<int> row_first, row_last;  // per row, the columns any layer touches
    // Layer by layer, each row's touched columns: the first one as an offset
    // from the centre's pixel, how many, and where their alphas start.
    struct Run {
      ptrdiff_t offset;
      uint32_t layer;
      int count;
      size_t alphas;
    };
    std::vector<Run> runs;
  };
  void BuildDotStamp(float fx, float fy, std::span<const DotLayer> layers);

  DotStamp stamp_;
  zov::canvas::Surface* surface_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int stride_ = 0;
  float tx_ = 0, ty_ = 0;
  int clip_left_ = 0, clip_top_ = 0, clip_right_ = 0, clip_bottom_ = 0;
  std::span<const float> dash_;
  size_t dash_index_ = 0;
  float dash_left_ = 0;
  uint32_t color_ = 0;
};

}  // namespace quorvel::chart

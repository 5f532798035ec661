#!/bin/sh
# The kit's 2,051-control render beside the plain Cairo + Pango peer, in one run.
# usage: bench/compare/kit_render_side_by_side.sh [build dir] [min time, s]
set -eu
build=${1:-build}
min_time=${2:-1}
ours=$("$build/bench/uikit_bench" --benchmark_filter='^BM_Render$' --benchmark_min_time="$min_time" \
  --benchmark_format=csv 2>/dev/null | awk -F, '/^"BM_Render"/ {print $4}')
peer=$("$build/bench/cairo_pango_grid_bench" --benchmark_min_time="$min_time" \
  --benchmark_format=csv 2>/dev/null | awk -F, '/^"BM_CairoPangoGrid"/ {print $4}')
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v o="$ours" -v p="$peer" 'BEGIN { printf "frame ms (CPU): ours %.3f, Cairo+Pango %.3f, ours/peer speed %.2fx\n", o, p, p / o }'

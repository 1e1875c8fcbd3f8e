// One whole saver frame — the background fill, every hole, and the copy of the screen image into
// the presentation buffer — beside a memcpy of one frame's bytes, at 1920 × 1080 with 11 × 6
// holes and at 3840 × 2160 with 22 × 12 holes. Goals: 3× the memcpy at 1080p, 2.5× at 4K.
// "Literal" runs the fill and the five transfers per hole as written; "Frame" is the saver's
// frame painter, which produces the same pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/min_time_reporter.h"
#include "platform/raster/raster.h"
#include "saver/frame_painter.h"
#include "saver/hole_grid.h"

namespace {

using namespace nubika::raster;
using namespace nubika::saver;

MemorySurface Make(int w, int h) {
  return std::move(MemorySurface::Create(PixelFormat::Display32, w, h)).value();
}

// Everything needed to draw at one screen size. Members are built in declaration order, so display
// must stay before presented, which takes its size from it.
struct Screen {
  int width, height;
  MemorySurface display, pic_base, master, hole, mask;
  std::vector<std::uint8_t> presented;
  std::vector<HoleCell> cells;
  FramePainter painter;

  Screen(int w, int h, int across, int down)
      : width(w),
        height(h),
        display(Make(w, h)),
        pic_base(Make(w, h)),
        master(Make(kHoleSize, kHoleSize)),
        hole(Make(kHoleSize, kHoleSize)),
        mask(Make(kHoleSize, kHoleSize)),
        presented(display.own_bitmap().size_bytes()) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pic_base.own_bitmap().SetPixel(x, y, Rgb(x, y, x ^ y));
    for (int y = 0; y < kHoleSize; ++y)
      for (int x = 0; x < kHoleSize; ++x) {
        // Pixel centres in doubled units, measured from the middle of the hole. Inside the circle
        // the mask is black, where the picture shows; outside it is white, where the display is
        // kept.
        const int dx = 2 * x + 1 - kHoleSize, dy = 2 * y + 1 - kHoleSize;
        mask.own_bitmap().SetPixel(x, y, dx * dx + dy * dy <= kHoleSize * kHoleSize ? 0 : 0xFFFFFF);
      }
    ClockSeededRandom random(42);
    // The cells are laid out once per screen and then carried from frame to frame, so the
    // benchmarks of one size share them.
    cells = InitHoleCells(LayOutGrid(w, h, across, down), w, h, across, down, random);
  }
  // The braces fill HoleSurfaces by position, so this order must follow its members.
  HoleSurfaces Surfaces() { return {display, pic_base, master, hole, mask}; }
  // Copies the whole display image. This is also all that the baseline BM_MemcpyFrame does, so a
  // frame's ratio includes one such copy.
  void Present() { std::memcpy(presented.data(), display.own_bitmap().pixels(), presented.size()); }
};

// Index 0 is 1080p and 1 is 4K; no other value is valid. Each screen is built on first use, before
// the timed loop starts, and a size that is filtered out is never allocated.
Screen& Get(int which) {
  static std::unique_ptr<Screen> screens[2];
  if (!screens[which])
    screens[which] = which == 0 ? std::make_unique<Screen>(1920, 1080, 11, 6)
                                : std::make_unique<Screen>(3840, 2160, 22, 12);
  return *screens[which];
}

constexpr Colour kBack = Rgb(0, 0, 0);

// The fill must come before the holes, because it covers the whole display and would erase them.
// Presenting follows once the image is complete.
void BM_Literal(benchmark::State& state) {
  Screen& s = Get(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    FillRect(s.display, {0, 0, s.width, s.height}, kBack);
    HoleSurfaces surfaces = s.Surfaces();
    for (const HoleCell& c : s.cells)
      PaintHoleTransfers(surfaces, c);
    s.Present();
    MoveHoleWindows(s.cells, s.width, s.height);
    benchmark::ClobberMemory();
  }
}

// Presents and moves the windows just as BM_Literal does, so the two differ only in how the
// display is painted. The painter belongs to the Screen and lives on from one iteration to the
// next.
void BM_Frame(benchmark::State& state) {
  Screen& s = Get(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    HoleSurfaces surfaces = s.Surfaces();
    s.painter.DrawFrame(surfaces, kBack, s.cells);
    s.Present();
    MoveHoleWindows(s.cells, s.width, s.height);
    benchmark::ClobberMemory();
  }
}

void BM_MemcpyFrame(benchmark::State& state) {
  Screen& s = Get(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.Present();
    benchmark::ClobberMemory();
  }
}

// Each Arg becomes a suffix of the benchmark's name, "/0" or "/1", which main rebuilds to find the
// results. All three share one unit because main divides their times.
BENCHMARK(BM_MemcpyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Literal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  nubika::bench::MinTimeReporter reporter;
  nubika::bench::RunBenchmarks(argc, argv, reporter);
  std::printf("\nratios of the fastest runs to one memcpy of the frame\n");
  const char* sizes[2] = {"1080p, 11 x 6", "4K, 22 x 12"};
  const double goals[2] = {3.0, 2.5};
  for (int i = 0; i < 2; ++i) {
    std::string arg = "/";
    arg += std::to_string(i);
    const double base = reporter.Fastest("BM_MemcpyFrame" + arg);
    // Without a baseline there is nothing to divide by, so the size is skipped.
    if (base <= 0) continue;
    const double literal = reporter.Fastest("BM_Literal" + arg) / base;
    const double frame = reporter.Fastest("BM_Frame" + arg) / base;
    // Only the frame painter is judged; the literal ratio is printed for comparison. With a memcpy
    // of 1000 µs and a frame of 2400 µs the ratio is 2.40, within the 1080p goal of 3.0.
    std::printf("%-14s literal %5.2f   frame %5.2f  (goal <= %.1f) %s\n", sizes[i], literal, frame,
                goals[i], frame <= goals[i] ? "ok" : "MISSED");
  }
  return 0;
}

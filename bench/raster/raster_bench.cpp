// Raster engine speed at full-HD, each measurement beside the plain memory operation that moves
// the same bytes, and the ratios printed at the end:
//   fill of the 1920 × 1080 window image        vs memset of its bytes      (goal <= 1.3)
//   each raster operation on a 170 × 170 block   vs memcpy of its 170 rows   (SRCCOPY goal <= 1.5)
//   the saver's five-transfer hole sequence       vs one memcpy of the block  (goal <= 6)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/min_time_reporter.h"
#include "platform/raster/raster.h"

namespace {

using namespace nubika::raster;

constexpr int kScreenW = 1920, kScreenH = 1080, kHole = 170;

// The surface is moved out of the creation result, so no pixels are copied.
MemorySurface Make(int w, int h) {
  return std::move(MemorySurface::Create(PixelFormat::Display32, w, h)).value();
}

// The surfaces shared by the benchmarks. The constructor fills only the picture and the mask:
// black inside a disc, white outside it.
struct Screens {
  MemorySurface display = Make(kScreenW, kScreenH);
  MemorySurface pic_base = Make(kScreenW, kScreenH);
  MemorySurface master = Make(kHole, kHole);
  MemorySurface hole = Make(kHole, kHole);
  MemorySurface mask = Make(kHole, kHole);
  Screens() {
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x)
        pic_base.own_bitmap().SetPixel(x, y, Rgb(x, y, x ^ y));
    for (int y = 0; y < kHole; ++y)
      for (int x = 0; x < kHole; ++x) {
        // Doubled coordinates put the centre between the middle pixels without fractions. At x =
        // 0, y = 85 the sum is 169 * 169 + 1 = 28562, within 170 * 170 = 28900, so the disc
        // reaches the edge; the corner gives 57122 and stays white.
        const int dx = 2 * x + 1 - kHole, dy = 2 * y + 1 - kHole;
        mask.own_bitmap().SetPixel(x, y, dx * dx + dy * dy <= kHole * kHole ? 0 : 0xFFFFFF);
      }
  }
};

// One instance serves all benchmarks, so each finds the display as the one before left it.
Screens& Shared() {
  static Screens screens;
  return screens;
}

void BM_FillScreen(benchmark::State& state) {
  Screens& s = Shared();
  Colour c = Rgb(0x10, 0x20, 0x30);
  for (auto _ : state) {
    FillRect(s.display, {0, 0, kScreenW, kScreenH}, c);
    benchmark::ClobberMemory();
    // Alternating between two colours makes each fill change the pixels, and ClobberMemory makes
    // the compiler treat the stores as seen.
    c ^= 1;
  }
  // The iteration count is 64 bits wide and stands first, so the whole product is computed in 64
  // bits. One frame is 8294400 bytes.
  state.SetBytesProcessed(state.iterations() * kScreenW * kScreenH * 4);
}
BENCHMARK(BM_FillScreen);

void BM_MemsetScreen(benchmark::State& state) {
  Screens& s = Shared();
  int v = 0x10;
  for (auto _ : state) {
    std::memset(s.display.own_bitmap().pixels(), v, s.display.own_bitmap().size_bytes());
    benchmark::ClobberMemory();
    v ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * kScreenW * kScreenH * 4);
}
BENCHMARK(BM_MemsetScreen);

// The operation is a template argument, so each instance passes BitBlt a compile-time constant.
template <RasterOp Op>
void BM_Block(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    BitBlt(s.display, 700, 400, kHole, kHole, s.pic_base, 123, 456, Op);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kHole * kHole * 4);
}
// These explicit names are the ones main looks up; renaming one here makes its ratio line
// disappear.
BENCHMARK(BM_Block<SRCCOPY>)->Name("BM_Block/SRCCOPY");
BENCHMARK(BM_Block<SRCAND>)->Name("BM_Block/SRCAND");
BENCHMARK(BM_Block<SRCPAINT>)->Name("BM_Block/SRCPAINT");
BENCHMARK(BM_Block<SRCINVERT>)->Name("BM_Block/SRCINVERT");
BENCHMARK(BM_Block<MERGEPAINT>)->Name("BM_Block/MERGEPAINT");

void BM_MemcpyRows(benchmark::State& state) {
  Screens& s = Shared();
  Bitmap& d = s.display.own_bitmap();
  const Bitmap& src = s.pic_base.own_bitmap();
  for (auto _ : state) {
    for (int y = 0; y < kHole; ++y)
      std::memcpy(d.Row(400 + y) + 4 * 700, src.Row(456 + y) + 4 * 123, 4 * kHole);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kHole * kHole * 4);
}
BENCHMARK(BM_MemcpyRows);

// Draws one hole: copy the picture window, turn the disc in the hole image white, keep the picture
// only there, black out the disc on the display, then XOR the hole in.
void BM_HoleSequence(benchmark::State& state) {
  Screens& s = Shared();
  int wx = 0;
  for (auto _ : state) {
    BitBlt(s.master, 0, 0, kHole, kHole, s.pic_base, 300 + wx, 200, SRCCOPY);
    // MERGEPAINT ORs in the inverted mask: black mask pixels set the hole to white, white ones
    // leave it alone. The hole must be black outside the disc, or the final XOR would alter the
    // display there.
    BitBlt(s.hole, 0, 0, kHole, kHole, s.mask, 0, 0, MERGEPAINT);
    BitBlt(s.hole, 0, 0, kHole, kHole, s.master, 0, 0, SRCAND);
    BitBlt(s.display, 867, 429, kHole, kHole, s.mask, 0, 0, SRCAND);
    BitBlt(s.display, 867, 429, kHole, kHole, s.hole, 0, 0, SRCINVERT);
    benchmark::ClobberMemory();
    // Moves the source window so that its alignment varies. As 5 is odd, the offset visits all 64
    // values from 0 to 63 before repeating; 60 is followed by 65 & 63 = 1.
    wx = (wx + 5) & 63;
  }
  state.SetBytesProcessed(state.iterations() * kHole * kHole * 4);
}
BENCHMARK(BM_HoleSequence);

void BM_MemcpyBlock(benchmark::State& state) {
  Screens& s = Shared();
  // Two contiguous blocks of 115600 bytes, unlike BM_MemcpyRows, whose 680-byte rows lie a full
  // screen row apart.
  std::vector<std::uint8_t> from(kHole * kHole * 4, 1), to(kHole * kHole * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  (void)s;
  state.SetBytesProcessed(state.iterations() * kHole * kHole * 4);
}
BENCHMARK(BM_MemcpyBlock);

}  // namespace

int main(int argc, char** argv) {
  nubika::bench::MinTimeReporter reporter;
  nubika::bench::RunBenchmarks(argc, argv, reporter);
  // Both cases must use the same time unit, since the plain numbers are divided. A case that did
  // not run, for instance because of a filter, reads as 0 and its line is left out.
  auto ratio = [&](const std::string& what, const std::string& base, double goal) {
    const double a = reporter.Fastest(what), b = reporter.Fastest(base);
    if (a <= 0 || b <= 0) return;
    const double q = a / b;
    std::printf("%-22s / %-16s = %5.2f  (goal <= %.1f) %s\n", what.c_str(), base.c_str(), q, goal,
                q <= goal ? "ok" : "MISSED");
  };
  std::printf("\nratios of the fastest runs\n");
  ratio("BM_FillScreen", "BM_MemsetScreen", 1.3);
  for (const char* op : {"SRCCOPY", "SRCAND", "SRCPAINT", "SRCINVERT", "MERGEPAINT"}) {
    std::string name = "BM_Block/";
    name += op;
    // Only the plain copy is held to 1.5; the operations that also read the destination are
    // allowed 3.0. A missed goal is printed but does not change the exit status.
    ratio(name, "BM_MemcpyRows", std::string(op) == "SRCCOPY" ? 1.5 : 3.0);
  }
  ratio("BM_HoleSequence", "BM_MemcpyBlock", 6.0);
  return 0;
}

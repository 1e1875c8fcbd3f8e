/*
 * Holds the one-pass PaintHole to the result of PaintHoleTransfers, then checks pictures whose
 * colours can be worked out by hand. A Scene owns the five surfaces and lends them out through
 * HoleSurfaces, so it must outlive that view, and the painted pixels are read back from the Scene
 * itself. The comparison runs both painters on identical random contents.
 */
#include "saver/hole_painter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/raster/raster.h"

namespace nubika::saver {
namespace {

using namespace raster;

MemorySurface Make(int w, int h) {
  return std::move(MemorySurface::Create(PixelFormat::Display32, w, h)).value();
}

// Random bytes everywhere, the padding byte included, so that the one-pass painter must match
// the transfers in every bit, not only on well-behaved pictures.
void Scramble(Bitmap& b, std::uint64_t& state) {
  for (std::size_t i = 0; i + 4 <= b.size_bytes(); i += 4) {
    // Unsigned overflow wraps, which makes this a generator modulo 2^64. Its high half is used
    // because the low bits repeat after short periods. The state is the caller's, so the next
    // bitmap continues the sequence.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto v = static_cast<std::uint32_t>(state >> 32);
    std::memcpy(b.pixels() + i, &v, 4);
  }
}

struct Scene {
  MemorySurface display, pic_base, master, hole, mask;
  Scene(int screen_w, int screen_h, int pic_w, int pic_h)
      : display(Make(screen_w, screen_h)),
        pic_base(Make(pic_w, pic_h)),
        master(Make(kHoleSize, kHoleSize)),
        hole(Make(kHoleSize, kHoleSize)),
        mask(Make(kHoleSize, kHoleSize)) {}
  HoleSurfaces Surfaces() { return {display, pic_base, master, hole, mask}; }
};

::testing::AssertionResult SameBytes(const Bitmap& a, const Bitmap& b, const char* what) {
  if (a.size_bytes() == b.size_bytes() && std::memcmp(a.pixels(), b.pixels(), a.size_bytes()) == 0)
    return ::testing::AssertionSuccess();
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::memcmp(a.Row(y) + 4 * x, b.Row(y) + 4 * x, 4) != 0)
        return ::testing::AssertionFailure() << what << " differs first at " << x << "," << y;
  // Reached when the pixels agree and the difference lies in bytes outside them.
  return ::testing::AssertionFailure() << what << " differs";
}

TEST(PaintHole, OnePassEqualsTheFiveTransfersByteForByte) {
  struct Case {
    float wx, wy;
    int left, top;
  };
  // Besides a plain case these cover a window flush with the picture's far corner (854 + 170 =
  // 1024), windows partly or wholly outside the picture, and holes cut by the screen edge or
  // entirely off it.
  const Case cases[] = {
      {100, 50, 87, 129},   {0, 0, 0, 0},           {-6, -5, 767, 469},   {854, 598, -25, 300},
      {860, 600, 900, 700}, {-200, 10, -160, -160}, {5000, 5000, 10, 10}, {3, 4, 2000, 2000},
  };
  for (const Case& c : cases) {
    Scene fused(1024, 768, 1024, 768), reference(1024, 768, 1024, 768);
    // Both scenes start from the same random bytes.
    std::uint64_t a = static_cast<std::uint64_t>(c.wx * 7 + c.wy + 1e4), b = a;
    // Both scenes must be filled in the same order, since each bitmap depends on the state the
    // previous one left. The 1e4 keeps the seed positive: for the window at -200, 10 it is -1400 +
    // 10 + 10000 = 8610, and converting a negative floating value to an unsigned type is
    // undefined.
    for (Bitmap* bm :
         {&fused.display.own_bitmap(), &fused.pic_base.own_bitmap(), &fused.master.own_bitmap(),
          &fused.hole.own_bitmap(), &fused.mask.own_bitmap()})
      Scramble(*bm, a);
    for (Bitmap* bm : {&reference.display.own_bitmap(), &reference.pic_base.own_bitmap(),
                       &reference.master.own_bitmap(), &reference.hole.own_bitmap(),
                       &reference.mask.own_bitmap()})
      Scramble(*bm, b);
    const HoleCell cell{
        c.wx, c.wy, 5, 3, static_cast<std::int16_t>(c.left), static_cast<std::int16_t>(c.top)};
    HoleSurfaces fs = fused.Surfaces(), rs = reference.Surfaces();
    PaintHole(fs, cell);
    PaintHoleTransfers(rs, cell);
    EXPECT_TRUE(SameBytes(fused.display.own_bitmap(), reference.display.own_bitmap(), "Display"))
        << "window " << c.wx << "," << c.wy << " hole " << c.left << "," << c.top;
    // The work surfaces count too: the single pass must leave in them what the transfers leave.
    EXPECT_TRUE(SameBytes(fused.master.own_bitmap(), reference.master.own_bitmap(), "Master"));
    EXPECT_TRUE(SameBytes(fused.hole.own_bitmap(), reference.hole.own_bitmap(), "Pic_B(0)"));
  }
}

TEST(PaintHole, ShowsTheWindowThroughTheDiscOverTheBackground) {
  Scene s(400, 300, 400, 300);
  const Colour back = Rgb(10, 20, 30);
  FillRect(s.display, {0, 0, 400, 300}, back);
  // Each pixel's colour encodes its position, so a shifted window shows up. The window at 30, 40
  // reads values up to 199 and 209, which fit in a byte.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      s.pic_base.own_bitmap().SetPixel(x, y, Rgb(x, y, 200));
  auto in_disc = [](int x, int y) {
    // Doubled coordinates keep pixel centres whole. For x = 0, y = 85 and a size of 170, 169² + 1²
    // = 28562 is within 170² = 28900; for the corner, 2 × 169² = 57122 is not.
    const int dx = 2 * x + 1 - kHoleSize, dy = 2 * y + 1 - kHoleSize;
    return dx * dx + dy * dy <= kHoleSize * kHoleSize;
  };
  for (int y = 0; y < kHoleSize; ++y)
    for (int x = 0; x < kHoleSize; ++x)
      s.mask.own_bitmap().SetPixel(x, y, in_disc(x, y) ? Rgb(0, 0, 0) : Rgb(255, 255, 255));
  HoleSurfaces surfaces = s.Surfaces();
  PaintHole(surfaces, HoleCell{30, 40, 5, 3, 200, 100});
  for (int y = 0; y < kHoleSize; ++y)
    for (int x = 0; x < kHoleSize; ++x) {
      if (200 + x >= 400 || 100 + y >= 300) continue;
      const Colour want = in_disc(x, y) ? Rgb(30 + x, 40 + y, 200) : back;
      ASSERT_EQ(s.display.own_bitmap().GetPixel(200 + x, 100 + y), want) << x << "," << y;
    }
}

TEST(PaintHole, FallsBackToTheTransfersForOtherSurfaces) {
  // A 24-bit picture surface is not what the one-pass painter reads; the result must still be
  // the transfers' result.
  MemorySurface display = Make(300, 200), master = Make(kHoleSize, kHoleSize),
                hole = Make(kHoleSize, kHoleSize), mask = Make(kHoleSize, kHoleSize);
  MemorySurface pic = std::move(MemorySurface::Create(PixelFormat::Dib24, 300, 200)).value();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      pic.own_bitmap().SetPixel(x, y, Rgb(x, y, 7));
  HoleSurfaces s{display, pic, master, hole, mask};
  // The mask stays as created, so the expected picture colour, 10 + 85 = 95, relies on a new
  // surface being black, which lets the window through.
  PaintHole(s, HoleCell{10, 10, 5, 3, 0, 0});
  EXPECT_EQ(display.own_bitmap().GetPixel(85, 85), Rgb(95, 95, 7));
}

}  // namespace
}  // namespace nubika::saver

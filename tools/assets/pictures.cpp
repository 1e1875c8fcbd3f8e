/*
 * Computes pictures from formulas and hands them back as named, fully encoded files. A scene is a
 * function from pixel position to colour that Render samples into a canvas, while Indexed turns a
 * function of position into palette indexes. The metafile pictures are lists of shapes sent to a
 * WmfWriter, so there the order of calls decides what covers what. Random placement uses fixed
 * seeds and a fixed order of draws, so changing either moves the shapes.
 */
#include "pictures.h"

#include <cmath>
#include <functional>

namespace nubika::assets {

namespace {

constexpr int kMaskSide = 170;
constexpr int kMaskBlackPixels = 22412;

using Scene = std::function<Colourf(double x, double y)>;

// Renders a scene with n × n samples per pixel (smooth edges on shapes).
Canvas Render(int width, int height, int n, const Scene& scene) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Colourf sum;
      for (int j = 0; j < n; ++j) {
        // Samples sit at the centres of an n × n grid inside the pixel: n = 2 gives offsets 0.25
        // and 0.75, n = 1 the pixel centre.
        for (int i = 0; i < n; ++i)
          sum = sum + scene(x + (i + 0.5) / n, y + (j + 0.5) / n);
      }
      canvas.at(x, y) = ToRgb(sum * (1.0 / (n * n)));
    }
  }
  return canvas;
}

// A colour ramp through evenly spaced stops, t in [0, 1].
Colourf Ramp(std::initializer_list<std::uint32_t> stops, double t) {
  const std::vector<std::uint32_t> s(stops);
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(s.size() - 1);
  // With five stops, t = 0.6 becomes 2.4 and mixes stops 2 and 3 at 0.4. The cap is for t = 1,
  // which becomes 4: i stays 3, with a full share of stop 4. At least two stops are needed.
  const std::size_t i = std::min(static_cast<std::size_t>(t), s.size() - 2);
  return Mix(Hex(s[i]), Hex(s[i + 1]), t - static_cast<double>(i));
}

// Gives a repeatable value in [0, 1) for a pair of integers, using wrapping unsigned arithmetic.
// The two factors differ, so Aurora can swap x and y to get a second value.
double Hash(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0;
}

// Evening over hills: a violet-to-gold sky, a low sun with its glow, four ridges fading into
// the haze, and a lake that mirrors the sky.
Scene Sunset(double w, double h) {
  // w and h are captured by value because the returned scene is called after this function has
  // ended.
  return [w, h](double x, double y) {
    const double u = x / w, v = y / h;
    const double horizon = 0.68;
    const auto sky = [&](double vv) {
      return Ramp({0x1B1F5E, 0x4B2C83, 0xA2479A, 0xFF7E5F, 0xFFC46B}, vv / horizon);
    };
    const double sunX = 0.66, sunY = 0.52, sunR = 0.055;
    const auto sunlit = [&](double uu, double vv, Colourf base) {
      // Distances are in units of the picture height, which keeps the sun round: at 1280 × 800 a
      // step of 0.1 in u counts as 0.16, 128 pixels either way.
      const double dx = (uu - sunX) * w / h, dy = vv - sunY;
      const double d = std::sqrt(dx * dx + dy * dy);
      Colourf c = base + Hex(0xFFB36B) * (0.55 * std::exp(-d / 0.12));
      // The edges are passed high to low, so the step falls: 1 inside the disc, 0 outside, with a
      // soft rim 0.004 wide.
      const double disc = SmoothStep(sunR + 0.002, sunR - 0.002, d);
      return Mix(c, Hex(0xFFF4D0), disc);
    };
    // Ridges from far to near: base height, amplitude, colour.
    struct Ridge {
      double base, amp, f1, f2, phase;
      std::uint32_t colour;
    };
    static constexpr Ridge kRidges[] = {
        {0.56, 0.07, 5.0, 13.0, 0.3, 0x9A5C9E},
        {0.60, 0.06, 7.0, 17.0, 1.7, 0x74407F},
        {0.64, 0.05, 4.0, 23.0, 2.9, 0x4E2B66},
        {0.675, 0.03, 9.0, 31.0, 4.1, 0x2E1B47},
    };
    if (v < horizon) {
      Colourf c = sunlit(u, v, sky(v));
      // Far to near, since each ridge paints over those before it. A little of what lies behind
      // shows through, fading to none at the horizon.
      for (const Ridge& r : kRidges) {
        const double ridge = r.base - r.amp * (0.6 * std::sin(u * r.f1 + r.phase) +
                                               0.4 * std::sin(u * r.f2 + 2 * r.phase));
        if (v > ridge) c = Mix(Hex(r.colour), c, 0.15 * (horizon - v) / horizon);
      }
      return c;
    }
    // The lake: the sky mirrored, darker, rippled.
    const double depth = (v - horizon) / (1 - horizon);
    const double ripple = 0.004 * std::sin(v * 900 * (0.3 + depth)) * (0.5 + depth);
    // Mirrors v at the horizon, squeezed by 1.6: without the ripple, v = 0.78 looks up 0.68 - 0.16
    // = 0.52, the height of the sun. The ridges get no reflection, as only sky and sunlit are used
    // here.
    const double mv = std::clamp(horizon - (v - horizon) * 1.6 + ripple, 0.0, horizon);
    Colourf c = sunlit(u + ripple, mv, sky(mv)) * (0.78 - 0.25 * depth);
    return c + Hex(0x101030) * depth;
  };
}

// Soft bands of colour flowing into each other.
Scene Plasma(double w, double h) {
  return [w, h](double x, double y) {
    const double u = x / w * 4, v = y / h * 6;
    const double f = std::sin(u * 1.3 + 0.4) + std::sin(v * 0.9 + u * 0.5) +
                     std::sin(std::sqrt((u - 2) * (u - 2) + (v - 2.5) * (v - 2.5)) * 2.2) +
                     std::sin((u + v) * 0.7 + 1.1);
    return Hsv(0.55 + f * 0.12, 0.62, 0.96);
  };
}

// Northern lights over snowy hills under stars.
Scene Aurora(double w, double h) {
  return [w, h](double x, double y) {
    const double u = x / w, v = y / h;
    Colourf c = Ramp({0x02061A, 0x071A3A, 0x0E3358}, v);
    // About one pixel in 400 becomes a star. The casts give every sample within a pixel the same
    // answer, and the swapped arguments give the brightness.
    if (Hash(static_cast<int>(x), static_cast<int>(y)) > 0.9975 && v < 0.7)
      c = Mix(c, Hex(0xFFFFFF), 0.5 + 0.5 * Hash(static_cast<int>(y), static_cast<int>(x)));
    for (int k = 0; k < 2; ++k) {
      const double centre =
          0.32 + 0.1 * k + 0.07 * std::sin(u * 5 + k * 2.1) + 0.03 * std::sin(u * 13 + k);
      const double dv = v - centre;
      const double curtain = 0.6 + 0.4 * std::sin(u * 60 + 4 * std::sin(u * 7 + k));
      // y grows downwards, so a negative dv is above the curtain's centre. The glow falls to 1/e
      // after about 0.11 of the height upwards but 0.035 downwards, which makes the lower edge
      // sharper.
      const double glow = dv < 0 ? std::exp(-dv * dv / 0.012) : std::exp(-dv * dv / 0.0012);
      const Colourf tint = Mix(Hex(0x3CFFA0), Hex(0xB060FF), SmoothStep(0.0, -0.15, dv));
      c = c + tint * (glow * curtain * (k == 0 ? 0.8 : 0.5));
    }
    const double hill = 0.8 - 0.05 * std::sin(u * 4 + 0.5) - 0.03 * std::sin(u * 11);
    if (v > hill) c = Mix(Hex(0xC8D8F0), Hex(0x6A7FA8), std::clamp((v - hill) * 3, 0.0, 1.0));
    return c;
  };
}

// Palette of `n` entries running smoothly through the stops and back (a cycle).
std::vector<Rgb> CyclePalette(std::initializer_list<std::uint32_t> stops) {
  std::vector<std::uint32_t> s(stops);
  // Repeating the first stop closes the cycle: six stops make six segments. Entry 255 sits at 255
  // / 256 × 6 = 5.98, so k + 1 stays inside the list and the step back to entry 0 shows no jump.
  s.push_back(s.front());
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 256; ++i) {
    const double t = i / 256.0 * static_cast<double>(s.size() - 1);
    const std::size_t k = static_cast<std::size_t>(t);
    palette[static_cast<std::size_t>(i)] =
        ToRgb(Mix(Hex(s[k]), Hex(s[k + 1]), t - static_cast<double>(k)));
  }
  return palette;
}

// Every pixel takes the palette entry of f(x, y), counted in turns of the palette.
IndexedCanvas Indexed(int width, int height, std::vector<Rgb> palette,
                      const std::function<double(double, double)>& f) {
  IndexedCanvas canvas(width, height);
  canvas.palette = std::move(palette);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double t = f(x + 0.5, y + 0.5);
      // Keeps the fraction, also for negative values: -0.25 becomes 0.75, which is index 192.
      t -= std::floor(t);
      // A tiny negative t can round to exactly 1 above; the minimum then gives index 255, where
      // 256 would not fit the byte.
      canvas.indexes[std::size_t(y) * width + x] =
          static_cast<std::uint8_t>(std::min(255.0, t * 256));
    }
  }
  return canvas;
}

// A rosette: rings bent by a six-fold wave.
IndexedCanvas Kaleidoscope(int side) {
  return Indexed(side, side,
                 CyclePalette({0xFF5E7E, 0xFFB35E, 0xFFF08A, 0x6EE7A0, 0x5EC8FF, 0x8F7BFF}),
                 [side](double x, double y) {
                   const double dx = x - side / 2.0, dy = y - side / 2.0;
                   const double r = std::sqrt(dx * dx + dy * dy) / side;
                   // The angle jumps by a full turn at the negative x axis. It is only used
                   // multiplied by 6 and 12, whole numbers, so the sines meet there without a
                   // seam.
                   const double a = std::atan2(dy, dx);
                   return r * 3.2 + 0.18 * std::sin(6 * a + r * 14) + 0.05 * std::sin(12 * a);
                 });
}

// Sand dunes at dusk: long waves of warm colour.
IndexedCanvas Dunes(int width, int height) {
  return Indexed(
      width, height, CyclePalette({0xFFD27F, 0xFF9F6B, 0xE0607E, 0x8C4A9E, 0xE0607E, 0xFF9F6B}),
      [width, height](double x, double y) {
        const double u = x / width, v = y / height;
        return v * 1.6 + 0.12 * std::sin(u * 9 + v * 3) + 0.06 * std::sin(u * 23 - v * 5);
      });
}

// Teal and coral stripes tilted by a breeze: a small 256-colour BMP in portrait.
IndexedCanvas Ribbons(int width, int height) {
  return Indexed(width, height,
                 CyclePalette({0x2EC4B6, 0xCBF3F0, 0xFFBF69, 0xFF9F1C, 0xE71D36, 0x6A4C93}),
                 [width, height](double x, double y) {
                   const double u = x / width, v = y / height;
                   return (u * 0.8 + v * 1.4) + 0.08 * std::sin(v * 12 + u * 4);
                 });
}

Rgb ToRgbHex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

// Sky bands from top to bottom, as rectangles (a metafile has no gradients).
void SkyBands(WmfWriter& wmf, int width, int top, int bottom,
              std::initializer_list<std::uint32_t> stops, int bands) {
  // The null pen stays selected after the return; Composition and Balloons rely on that for shapes
  // without outlines.
  wmf.NoPen();
  for (int i = 0; i < bands; ++i) {
    wmf.Brush(ToRgb(Ramp(stops, (i + 0.5) / bands)));
    // Both edges come from the same formula, so a band ends where the next starts: 40 bands over
    // 380 units give 0 to 9, then 9 to 19. The extra unit on each rectangle overlaps the seams.
    const int y0 = top + (bottom - top) * i / bands, y1 = top + (bottom - top) * (i + 1) / bands;
    wmf.Rectangle(-1, y0, width + 1, y1 + 1);
  }
}

// A geometric composition: a warm sky, a large sun, mountains, a row of coloured discs and a
// chequer of tiles.
Bytes Composition() {
  constexpr int w = 800, h = 600;
  WmfWriter wmf(w, h);
  SkyBands(wmf, w, 0, 380, {0xFFE3B3, 0xFFB385, 0xF0788C}, 40);
  wmf.Brush(ToRgbHex(0xFFF2A8));
  wmf.Ellipse(470, 70, 690, 290);
  const std::uint32_t mountains[] = {0x7B5EA7, 0x4C3F91, 0x2D2A6E};
  for (int k = 0; k < 3; ++k) {
    wmf.Brush(ToRgbHex(mountains[k]));
    std::vector<std::pair<int, int>> pts = {{-10, 400}};
    // Odd points are peaks and even ones valleys. Each nearer range is 45 lower; the lowest
    // valley, 300 + 90 = 390, still lies above the tiles at 400.
    for (int i = 0; i <= 8; ++i)
      pts.push_back({i * 100 - 10 + k * 35, (i % 2 ? 170 : 300) + k * 45});
    pts.push_back({810, 400});
    wmf.Polygon(pts);
  }
  const std::uint32_t tiles[] = {0x2EC4B6, 0xFF9F1C, 0xE71D36, 0xFFBF69, 0x3A86FF, 0x8338EC};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 16; ++col) {
      // Stepping by 2 gives a row three colours, and 5 per row switches to the other three, so
      // tiles that share an edge differ.
      wmf.Brush(ToRgbHex(tiles[(row * 5 + col * 2) % 6]));
      wmf.Rectangle(col * 50, 400 + row * 50, col * 50 + 50, 450 + row * 50);
    }
  }
  // Selected after the tiles, so that only the discs get a white outline.
  wmf.SolidPen(ToRgbHex(0xFFFFFF), 3);
  for (int i = 0; i < 7; ++i) {
    wmf.Brush(ToRgbHex(tiles[i % 6]));
    wmf.Ellipse(40 + i * 110, 470, 110 + i * 110, 540);
  }
  return wmf.Finish();
}

// Hot-air balloons drifting among clouds, in portrait.
Bytes Balloons() {
  constexpr int w = 480, h = 720;
  WmfWriter wmf(w, h);
  SkyBands(wmf, w, 0, h, {0x5EB8FF, 0x9AD5FF, 0xFFE0C2}, 48);
  Lcg random(7);
  wmf.Brush(ToRgbHex(0xFFFFFF));
  for (int c = 0; c < 6; ++c) {
    const int cx = static_cast<int>(random.Range(20, 460)),
              cy = static_cast<int>(random.Range(60, 680));
    for (int p = 0; p < 4; ++p) {
      const int r = static_cast<int>(random.Range(22, 40));
      const int ox = p * 26 - 39;
      wmf.Ellipse(cx + ox - r, cy - r / 2 - (p % 2) * 12, cx + ox + r, cy + r / 2);
    }
  }
  struct Balloon {
    int x, y, r;
    std::uint32_t a, b;
  };
  const Balloon balloons[] = {{140, 210, 70, 0xE71D36, 0xFFBF69},
                              {340, 120, 45, 0x3A86FF, 0xFFFFFF},
                              {330, 470, 60, 0x8338EC, 0x2EC4B6},
                              {110, 560, 32, 0xFF9F1C, 0xE71D36}};
  for (const Balloon& b : balloons) {
    // The basket of the balloon before this one left a brown pen selected.
    wmf.NoPen();
    wmf.Brush(ToRgbHex(b.a));
    wmf.Ellipse(b.x - b.r, b.y - b.r, b.x + b.r, b.y + b.r * 11 / 10);
    wmf.Brush(ToRgbHex(b.b));
    wmf.Ellipse(b.x - b.r / 3, b.y - b.r, b.x + b.r / 3, b.y + b.r * 11 / 10);
    wmf.Brush(ToRgbHex(b.a));
    wmf.Polygon({{b.x - b.r * 7 / 10, b.y + b.r * 7 / 10},
                 {b.x + b.r * 7 / 10, b.y + b.r * 7 / 10},
                 {b.x + b.r / 5, b.y + b.r * 3 / 2},
                 {b.x - b.r / 5, b.y + b.r * 3 / 2}});
    wmf.SolidPen(ToRgbHex(0x5A3E2B), 2);
    wmf.Brush(ToRgbHex(0x8B5E3C));
    wmf.Rectangle(b.x - b.r / 5, b.y + b.r * 3 / 2 + 4, b.x + b.r / 5, b.y + b.r * 3 / 2 + b.r / 3);
  }
  return wmf.Finish();
}

}  // namespace

IndexedCanvas HoleMask() {
  // Pixel centres lie at half-integers, so their squared distances from the centre are never
  // whole numbers: a whole-number threshold decides every pixel without ties.
  const double c = kMaskSide / 2.0;
  const auto count = [&](int threshold) {
    int n = 0;
    for (int y = 0; y < kMaskSide; ++y)
      for (int x = 0; x < kMaskSide; ++x) {
        const double dx = x + 0.5 - c, dy = y + 0.5 - c;
        n += dx * dx + dy * dy < threshold;
      }
    return n;
  };
  // Starts below the answer, as π × 6800 is about 21363 pixels, so counting up finds the smallest
  // threshold that reaches the target. The target is below the square's 28900 pixels, so the loop
  // ends.
  int threshold = 6800;
  while (count(threshold) < kMaskBlackPixels)
    ++threshold;
  IndexedCanvas mask(kMaskSide, kMaskSide);
  mask.palette[0] = {0, 0, 0};
  mask.palette[1] = {255, 255, 255};
  for (int y = 0; y < kMaskSide; ++y)
    for (int x = 0; x < kMaskSide; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      mask.indexes[std::size_t(y) * kMaskSide + x] = dx * dx + dy * dy < threshold ? 0 : 1;
    }
  return mask;
}

std::vector<GeneratedFile> BuiltInPictures() {
  std::vector<GeneratedFile> files;
  files.push_back({"hole_mask.bmp", WriteBmp8(HoleMask())});

  // The preview: the saver on a 1024 × 768 screen shrunk to 152 × 112, every hole looking at
  // its own piece of a colourful picture.
  constexpr int kW = 152, kH = 112;
  constexpr double sx = kW / 1024.0, sy = kH / 768.0;
  const Scene landscape = Plasma(1024, 768);
  Lcg random(20261218);
  struct Hole {
    double cx, cy, wx, wy;
  };
  std::vector<Hole> holes;
  // Five holes of 170 leave 87 units at either side of 1024, and three leave 129 above and below
  // in 768.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 5; ++col)
      holes.push_back({(87 + 85 + 170 * col) * sx, (129 + 85 + 170 * row) * sy,
                       random.Range(0, 1024 - 170), random.Range(0, 768 - 170)});
  const double radius = 85 * sx, radiusY = 85 * sy;
  const Scene preview = [&](double x, double y) {
    for (const Hole& h : holes) {
      const double dx = (x - h.cx) / radius, dy = (y - h.cy) / radiusY;
      // dx and dy are fractions of the radius, so 85 times them is the offset from the middle of
      // the hole's 170-unit window. The range drawn for the window's corner keeps it inside the
      // 1024 × 768 landscape.
      if (dx * dx + dy * dy < 1) return landscape(h.wx + 85 + dx * 85, h.wy + 85 + dy * 85);
    }
    return Colourf{};
  };
  files.push_back({"preview.jpg", WriteJpeg(Render(kW, kH, 4, preview), 92)});
  return files;
}

std::vector<GeneratedFile> DemoPictures() {
  std::vector<GeneratedFile> files;
  // Scene and Render get the same size: the scenes divide by it, so a mismatch would crop the
  // picture or run past its edges.
  files.push_back(
      {"demo/evening_lake_1280x800.jpg", WriteJpeg(Render(1280, 800, 2, Sunset(1280, 800)), 88)});
  files.push_back(
      {"demo/colour_flow_720x1080.jpg", WriteJpeg(Render(720, 1080, 1, Plasma(720, 1080)), 88)});
  files.push_back(
      {"demo/northern_lights_640x480.bmp", WriteBmp24(Render(640, 480, 1, Aurora(640, 480)))});
  files.push_back({"demo/ribbons_360x540.bmp", WriteBmp8(Ribbons(360, 540))});
  files.push_back({"demo/rosette_600x600.gif", WriteGif(Kaleidoscope(600))});
  files.push_back({"demo/dunes_900x400.gif", WriteGif(Dunes(900, 400))});
  files.push_back({"demo/composition_800x600.wmf", Composition()});
  files.push_back({"demo/balloons_480x720.wmf", Balloons()});
  return files;
}

}  // namespace nubika::assets

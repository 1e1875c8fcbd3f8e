// A plain 24-bit picture for the generator to paint into, and the colour arithmetic it paints
// with. Coordinates are top-down; the writers turn rows around where a format wants them so.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nubika::assets {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Linear colour with components in [0, 1], for mixing before rounding to bytes.
struct Colourf {
  double r = 0;
  double g = 0;
  double b = 0;
};

inline Colourf operator+(Colourf a, Colourf b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Colourf operator*(Colourf a, double k) {
  return {a.r * k, a.g * k, a.b * k};
}
inline Colourf Mix(Colourf a, Colourf b, double t) {
  return a * (1 - t) + b * t;
}
inline Colourf Hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
inline std::uint8_t ToByte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
inline Rgb ToRgb(Colourf c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}
// Hue in turns (any real number), saturation and value in [0, 1].
inline Colourf Hsv(double hue, double s, double v) {
  hue -= std::floor(hue);
  const double h = hue * 6;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}
inline double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row from the top

  Canvas(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// An 8-bit picture: indexes into its own table of up to 256 colours.
struct IndexedCanvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indexes;  // row by row from the top
  std::vector<Rgb> palette;           // 256 entries

  IndexedCanvas(int w, int h) : width(w), height(h), indexes(std::size_t(w) * h), palette(256) {}
};

// A small deterministic generator, so that the pictures come out the same on every machine.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  double Next() {  // [0, 1)
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0;
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  std::uint32_t state_;
};

}  // namespace nubika::assets

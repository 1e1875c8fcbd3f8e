#include "saver/frame_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/raster/fill.h"

namespace nubika::saver {
namespace {

bool SquaresDisjoint(std::span<const HoleCell> cells) {
  // Sorted by top, then left: two squares can overlap only if their tops differ by less than a
  // hole, which the scan below stops at.
  std::vector<std::pair<int, int>> squares;
  squares.reserve(cells.size());
  for (const HoleCell& c : cells)
    squares.emplace_back(c.HoleTop, c.HoleLeft);
  std::sort(squares.begin(), squares.end());
  for (std::size_t i = 0; i < squares.size(); ++i)
    for (std::size_t j = i + 1; j < squares.size(); ++j) {
      if (squares[j].first - squares[i].first >= kHoleSize) break;
      if (std::abs(squares[j].second - squares[i].second) < kHoleSize) return false;
    }
  return true;
}

std::uint32_t Colour24(std::uint32_t v) {
  return v & 0x00FFFFFFu;
}

// A copy that leaves the padding byte clear, as the transfers' raster operations do.
void CopyColours(std::uint32_t* d, const std::uint32_t* s, int n) {
  for (int i = 0; i < n; ++i)
    d[i] = s[i] & 0x00FFFFFFu;
}

}  // namespace

bool FramePainter::PrepareDiscRuns(HoleSurfaces& s) {
  const raster::Bitmap& mask = *s.Pic_B1.bitmap();
  const raster::Bitmap& hole = *s.Pic_B0.bitmap();
  runs_.assign(kHoleSize, {0, 0});
  for (int y = 0; y < kHoleSize; ++y) {
    const auto* k = reinterpret_cast<const std::uint32_t*>(mask.Row(y));
    const auto* h = reinterpret_cast<const std::uint32_t*>(hole.Row(y));
    int x = 0;
    while (x < kHoleSize && Colour24(k[x]) == 0x00FFFFFFu)
      ++x;
    const int first = x;
    while (x < kHoleSize && Colour24(k[x]) == 0)
      ++x;
    const int last = x;
    while (x < kHoleSize && Colour24(k[x]) == 0x00FFFFFFu)
      ++x;
    if (x != kHoleSize) return false;  // not a black run on white
    for (int i = 0; i < kHoleSize; ++i)
      if ((i < first || i >= last) && Colour24(h[i]) != 0) return false;
    runs_[y] = {first, last};
  }
  return true;
}

void FramePainter::DrawDiscs(HoleSurfaces& s, std::span<const HoleCell> cells) {
  raster::Bitmap& display = *s.Display.bitmap();
  const raster::Bitmap& base = *s.Pic_Base.bitmap();
  raster::Bitmap& master = *s.Master.bitmap();
  raster::Bitmap& hole = *s.Pic_B0.bitmap();
  auto master_row = [&](int y) { return reinterpret_cast<std::uint32_t*>(master.Row(y)); };

  // Master rows that the last hole took whole from the picture are not copied at once: the row
  // of the picture is remembered and copied when a later hole needs Master's own pixels there,
  // or at the end of the frame.
  const std::uint32_t* deferred[kHoleSize] = {};
  auto settle = [&](int y) {
    if (deferred[y]) std::memcpy(master_row(y), deferred[y], 4 * kHoleSize);
    deferred[y] = nullptr;
  };

  for (const HoleCell& cell : cells) {
    const HoleClip c =
        ClipHole(cell, base.width(), base.height(), display.width(), display.height());
    const std::int64_t wx = c.window_x, wy = c.window_y;
    const int left = cell.HoleLeft, top = cell.HoleTop;

    for (int y = 0; y < kHoleSize; ++y) {
      // The picture's and the screen's rows lie a full row apart in memory; fetch a few rows
      // ahead so that the copy below does not wait for each one.
      constexpr int kAhead = 4;
      if (c.copies_row(y + kAhead)) {
        const auto* ahead = base.Row(static_cast<int>(wy + y + kAhead)) + 4 * (wx + c.copy_x0);
        for (int b = 0; b < 4 * (c.copy_x1 - c.copy_x0); b += 64)
          __builtin_prefetch(ahead + b);
      }
      if (y + kAhead >= c.show_y0 && y + kAhead < c.show_y1) {
        const int x0 = std::max(runs_[y + kAhead].first, c.show_x0);
        const int x1 = std::min(runs_[y + kAhead].second, c.show_x1);
        const auto* ahead = display.Row(top + y + kAhead) + 4 * (left + x0);
        for (int b = 0; b < 4 * (x1 - x0); b += 64)
          __builtin_prefetch(ahead + b, 1);
      }
      // This hole's Master row: the picture's row where the window lies on the picture.
      const std::uint32_t* m = deferred[y] ? deferred[y] : master_row(y);
      if (c.copies_row(y)) {
        const auto* p =
            reinterpret_cast<const std::uint32_t*>(base.Row(static_cast<int>(wy + y))) + wx;
        if (c.copy_x0 == 0 && c.copy_x1 == kHoleSize) {
          deferred[y] = p;
          m = p;
        } else {
          settle(y);
          std::memcpy(master_row(y) + c.copy_x0, p + c.copy_x0,
                      4 * static_cast<std::size_t>(c.copy_x1 - c.copy_x0));
          m = master_row(y);
        }
      }
      if (y < c.show_y0 || y >= c.show_y1) continue;
      const int x0 = std::max(runs_[y].first, c.show_x0), x1 = std::min(runs_[y].second, c.show_x1);
      if (x0 < x1)
        CopyColours(reinterpret_cast<std::uint32_t*>(display.Row(top + y)) + left + x0, m + x0,
                    x1 - x0);
    }
  }

  for (int y = 0; y < kHoleSize; ++y)
    settle(y);
  // Pic_B(0) after the last hole: Master's colours inside the disc, black outside.
  if (!cells.empty())
    for (int y = 0; y < kHoleSize; ++y) {
      auto* h = reinterpret_cast<std::uint32_t*>(hole.Row(y));
      const std::uint32_t* m = master_row(y);
      for (int x = 0; x < kHoleSize; ++x)
        h[x] = (x >= runs_[y].first && x < runs_[y].second) ? Colour24(m[x]) : 0;
    }
}

bool FramePainter::SameLayout(const raster::Bitmap* display, raster::Colour background,
                              std::span<const HoleCell> cells) const {
  if (display != display_ || background != background_ || cells.size() != squares_.size())
    return false;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i].HoleLeft != squares_[i].first || cells[i].HoleTop != squares_[i].second)
      return false;
  return true;
}

void FramePainter::DrawFrame(HoleSurfaces& s, raster::Colour background,
                             std::span<const HoleCell> cells) {
  const raster::Rect whole{0, 0, s.Display.width(), s.Display.height()};
  if (!CanPaintInOnePass(s)) {
    clean_ = false;
    raster::FillRect(s.Display, whole, background);
    for (const HoleCell& cell : cells)
      PaintHoleTransfers(s, cell);
    return;
  }
  if (!SameLayout(s.Display.bitmap(), background, cells)) {
    clean_ = false;
    display_ = s.Display.bitmap();
    background_ = background;
    squares_.clear();
    for (const HoleCell& c : cells)
      squares_.emplace_back(c.HoleLeft, c.HoleTop);
    disjoint_ = SquaresDisjoint(cells);
  }
  if (!clean_) discs_ = disjoint_ && PrepareDiscRuns(s);
  if (!disjoint_) {
    raster::FillRect(s.Display, whole, background);
    for (const HoleCell& cell : cells)
      PaintHole(s, cell);
    clean_ = false;
    return;
  }
  // Every square is painted whole over the background below, so only the area outside the
  // squares relies on the fill, and it keeps it from the last frame.
  if (!clean_) raster::FillRect(s.Display, whole, background);
  if (discs_) {
    DrawDiscs(s, cells);
  } else {
    for (const HoleCell& cell : cells)
      PaintHoleOverBackground(s, cell, background);
  }
  clean_ = true;
}

}  // namespace nubika::saver

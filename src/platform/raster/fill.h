// Fills: solid rectangles, stock brushes, two-colour gradients and three-dimensional edges.
#pragma once

#include <cstdint>
#include <span>

#include "platform/raster/surface.h"

namespace nubika::raster {

enum class StockBrush : int {
  WHITE_BRUSH = 0,
  BLACK_BRUSH = 4,
};
inline constexpr StockBrush WHITE_BRUSH = StockBrush::WHITE_BRUSH;
inline constexpr StockBrush BLACK_BRUSH = StockBrush::BLACK_BRUSH;

constexpr Colour StockBrushColour(StockBrush brush) {
  return brush == StockBrush::BLACK_BRUSH ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
}

// Every pixel of the rectangle (clipped to the surface) takes the colour; an indexed bitmap takes
// the nearest table entry. False when nothing is selected.
bool FillRect(Surface& surface, const Rect& rect, Colour colour);
bool FillRect(Surface& surface, const Rect& rect, StockBrush brush);

// Gradient vertices with 16-bit colour channels (the high byte is the 8-bit colour).
struct TriVertex {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t Red = 0;
  std::uint16_t Green = 0;
  std::uint16_t Blue = 0;
  std::uint16_t Alpha = 0;
};

struct GradientRect {
  std::uint32_t UpperLeft = 0;   // index of a vertex
  std::uint32_t LowerRight = 0;  // index of the other vertex
};

enum class GradientMode : std::uint32_t {
  GRADIENT_FILL_RECT_H = 0,  // colour changes from left to right
  GRADIENT_FILL_RECT_V = 1,  // colour changes from top to bottom
};
inline constexpr GradientMode GRADIENT_FILL_RECT_H = GradientMode::GRADIENT_FILL_RECT_H;
inline constexpr GradientMode GRADIENT_FILL_RECT_V = GradientMode::GRADIENT_FILL_RECT_V;

// Fills each rectangle spanned by two vertices, both vertices' rows and columns included. In the
// vertical mode the row at the smaller y has the colour of the vertex there and the row at the
// larger y the colour of the other vertex; rows between are interpolated linearly per channel.
// The horizontal mode does the same across columns. False on a vertex index out of range.
bool GradientFill(Surface& surface, std::span<const TriVertex> vertices,
                  std::span<const GradientRect> rects, GradientMode mode);

// Edge kinds and side flags for DrawEdge.
inline constexpr std::uint32_t BDR_RAISEDOUTER = 0x0001;
inline constexpr std::uint32_t BDR_SUNKENOUTER = 0x0002;
inline constexpr std::uint32_t BDR_RAISEDINNER = 0x0004;
inline constexpr std::uint32_t BDR_SUNKENINNER = 0x0008;
inline constexpr std::uint32_t EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;  // 5
inline constexpr std::uint32_t EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;  // 10
inline constexpr std::uint32_t EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;  // 6
inline constexpr std::uint32_t EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;    // 9

inline constexpr std::uint32_t BF_LEFT = 0x0001;
inline constexpr std::uint32_t BF_TOP = 0x0002;
inline constexpr std::uint32_t BF_RIGHT = 0x0004;
inline constexpr std::uint32_t BF_BOTTOM = 0x0008;
inline constexpr std::uint32_t BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;  // 15
inline constexpr std::uint32_t BF_MIDDLE = 0x0800;  // also fill the inside with the face colour
inline constexpr std::uint32_t BF_ADJUST = 0x2000;  // shrink the rectangle by the edge drawn

// The four shades of a three-dimensional edge, and the face colour for BF_MIDDLE. The defaults
// are the light beige scheme the dialog and its buttons are drawn in.
struct EdgeColours {
  Colour light = Rgb(241, 239, 226);        // outer top-left of a raised edge
  Colour highlight = Rgb(255, 255, 255);    // inner top-left of a raised edge
  Colour shadow = Rgb(172, 168, 153);       // inner bottom-right of a raised edge
  Colour dark_shadow = Rgb(113, 111, 100);  // outer bottom-right of a raised edge
  Colour face = Rgb(236, 233, 216);
};

// Draws an edge of the given kind (an outer and/or an inner one-pixel line) along the chosen
// sides of the rectangle. The top and left lines stop one pixel short of the far corner, which
// belongs to the bottom and right lines. With BF_ADJUST the rectangle is shrunk accordingly.
// False when nothing is selected or the kind has neither an outer nor an inner edge.
bool DrawEdge(Surface& surface, Rect& rect, std::uint32_t edge, std::uint32_t flags,
              const EdgeColours& colours = EdgeColours{});

}  // namespace nubika::raster

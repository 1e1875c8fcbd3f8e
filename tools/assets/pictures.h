// The pictures the generator makes: the built-in ones the program embeds, and the demo set.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "writers.h"

namespace nubika::assets {

struct GeneratedFile {
  std::string name;  // path below the output folder
  Bytes bytes;
};

// hole_mask.bmp (170 × 170, 256 colours: a black inscribed disc on white) and preview.jpg
// (152 × 112: the saver's look, five by three holes on black).
std::vector<GeneratedFile> BuiltInPictures();
// The demo pictures, below "demo/": landscapes and portraits in BMP, GIF, JPEG and WMF.
std::vector<GeneratedFile> DemoPictures();

// The hole mask: a disc of `black` pixels inscribed in a 170 × 170 square, everything else white.
// Its radius is the smallest that gives at least 22412 black pixels.
IndexedCanvas HoleMask();

}  // namespace nubika::assets

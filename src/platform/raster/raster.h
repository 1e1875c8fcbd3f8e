// The raster engine: bitmaps, surfaces, transfers and fills. Include this for all of it.
#pragma once

#include "platform/raster/bitmap.h"
#include "platform/raster/colour.h"
#include "platform/raster/fill.h"
#include "platform/raster/surface.h"
#include "platform/raster/transfer.h"

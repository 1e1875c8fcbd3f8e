// The built-in pictures, embedded into the program at build time from the files in assets/.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nubika::assets {

// The bytes of a built-in file by its name in assets/ ("hole_mask.bmp", "preview.jpg"); empty
// when there is none of that name.
std::span<const std::uint8_t> EmbeddedAsset(std::string_view name);

}  // namespace nubika::assets

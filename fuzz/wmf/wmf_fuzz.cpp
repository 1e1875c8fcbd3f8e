// Feeds arbitrary bytes to the metafile decoder: it must return a picture or an error, within
// bounded memory and time, for every input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/picture/wmf/wmf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)nubika::picture::LooksLikeWmf(bytes);
  auto picture = nubika::picture::DecodeWmf(bytes);
  if (picture.ok() && !picture->mask.empty() &&
      (picture->mask.width() != picture->colour.width() ||
       picture->mask.height() != picture->colour.height()))
    __builtin_trap();  // the mask must cover the picture exactly
  return 0;
}

// GIF decoder fuzz target.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "platform/picture/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nubika::picture;
  const std::span<const std::uint8_t> bytes(data, size);
  auto header = ReadGifHeader(bytes);
  // 2048 × 2048 is exactly the limit and is still decoded; one more column is skipped. Unreadable
  // headers go on to DecodeGif regardless.
  if (header && std::int64_t{header->width} * header->height > fuzz::kMaxFuzzPixels) return 0;
  auto image = DecodeGif(bytes);
  if (image) fuzz::Touch(*image);
  return 0;
}

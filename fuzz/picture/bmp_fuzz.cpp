// BMP decoder fuzz target.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "platform/picture/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nubika::picture;
  const std::span<const std::uint8_t> bytes(data, size);
  auto header = ReadBmpHeader(bytes);
  // The product is taken in 64 bits so that large sides cannot overflow. Bytes without a readable
  // header still go on to DecodeBmp, to exercise its failure paths.
  if (header && std::int64_t{header->width} * header->height > fuzz::kMaxFuzzPixels) return 0;
  auto image = DecodeBmp(bytes);
  if (image) fuzz::Touch(*image);
  return 0;
}

// LZW decoder fuzz target: the first byte picks the minimum code size and the second the output
// size (in units of 64 pixels, plus one), the rest is the code stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nubika::picture;
  if (size < 2) return 0;
  const int min_code_size = data[0] % 13;
  std::vector<std::uint8_t> out(std::size_t{data[1]} * 64 + 1);
  auto result = DecodeLzw(min_code_size, {data + 2, size - 2}, out);
  if (result && result->written > out.size()) __builtin_trap();
  return 0;
}

// LZW decoding, built for speed because the noise-like worst case makes the decoder, not the
// copy afterwards, the cost of opening a GIF.
//
// Every string in the table is already somewhere in the output: an entry made after code c at
// output position p is "the previous string plus the first byte of c's string", which is exactly
// the bytes from the previous string's start up to p + 1. So the table keeps, per code, a pointer
// to where its string lies (in the output, or in a constant table of one-byte roots) and its
// length, and decoding a code is one forward copy. The copy moves 16 bytes at a time while the
// output has room to spare, so short strings (the common case) cost one load and one store and no
// length-dependent branches; the tail of the output takes an exact copy instead.
#include "platform/picture/lzw.h"

#include <array>
#include <bit>
#include <cstring>

namespace nubika::picture {
namespace {

constexpr unsigned kMaxCodes = 4096;
constexpr unsigned kMaxWidth = 12;
constexpr std::size_t kChunk = 16;

// One-byte strings of the root codes; roots beyond 255 (minimum code sizes above 8) keep their
// low byte, as an 8-bit index cannot hold more. The tail gives the 16-byte copies room to read.
constexpr std::size_t kRootCount = std::size_t{1} << kLzwMinCodeSizeHigh;
constexpr std::array<std::uint8_t, kRootCount + kChunk> MakeRoots() {
  std::array<std::uint8_t, kRootCount + kChunk> roots{};
  for (std::size_t i = 0; i < kRootCount; ++i)
    roots[i] = static_cast<std::uint8_t>(i);
  return roots;
}
constexpr std::array<std::uint8_t, kRootCount + kChunk> kRoots = MakeRoots();

// Copies n >= 1 bytes in whole chunks; the caller guarantees room for the overshoot. Source and
// destination may lie closer than a chunk (the source always ends at or before the destination
// starts, so the bytes that matter are read before anything overwrites them); each chunk goes
// through a register so that the copy is well defined even then.
inline void CopyChunks(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
  do {
    std::uint8_t chunk[kChunk];
    std::memcpy(chunk, src + i, kChunk);
    std::memcpy(dst + i, chunk, kChunk);
    i += kChunk;
  } while (i < n);
}

}  // namespace

Result<LzwResult> DecodeLzw(int min_code_size, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> out) {
  if (min_code_size < kLzwMinCodeSizeLow || min_code_size > kLzwMinCodeSizeHigh)
    return Error{ErrorCode::Malformed, "LZW minimum code size out of range"};

  const unsigned clear = 1u << min_code_size;
  const unsigned end_code = clear + 1;
  const unsigned first_free = clear + 2;

  const std::uint8_t* source[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  for (unsigned i = 0; i < clear; ++i) {
    source[i] = &kRoots[i];
    length[i] = 1;
  }

  unsigned width = static_cast<unsigned>(min_code_size) + 1;
  std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  unsigned next = first_free;
  std::size_t prev_pos = 0;
  std::size_t prev_len = 0;  // 0: no previous string (at the start and after a clear)

  std::uint8_t* const o = out.data();
  const std::size_t capacity = out.size();
  std::size_t pos = 0;

  const std::uint8_t* in = data.data();
  const std::uint8_t* const in_end = in + data.size();
  std::uint64_t bits = 0;
  unsigned nbits = 0;

  for (;;) {
    if (nbits < width) {
      if (in_end - in >= 8) {
        // Branch-free refill: top the buffer up to 56..63 bits with one unaligned load.
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        bits |= word << nbits;
        in += (63 - nbits) >> 3;
        nbits |= 56;
      } else {
        while (nbits <= 56 && in < in_end) {
          bits |= std::uint64_t{*in++} << nbits;
          nbits += 8;
        }
        if (nbits < width) return LzwResult{pos, LzwStop::DataEnded};
      }
    }
    const auto code = static_cast<unsigned>(bits & mask);
    bits >>= width;
    nbits -= width;

    if (code - clear < 2u) [[unlikely]] {
      if (code == end_code) return LzwResult{pos, LzwStop::EndCode};
      width = static_cast<unsigned>(min_code_size) + 1;
      mask = (std::uint64_t{1} << width) - 1;
      next = first_free;
      prev_len = 0;
      continue;
    }

    const std::uint8_t* src;
    std::size_t n;
    if (code < next) [[likely]] {
      src = source[code];
      n = length[code];
    } else if (code == next && prev_len != 0) {
      // The code being defined right now: the previous string plus its own first byte.
      src = o + prev_pos;
      n = prev_len + 1;
    } else {
      return LzwResult{pos, LzwStop::InvalidCode};
    }

    if (pos + n + kChunk <= capacity) [[likely]] {
      CopyChunks(o + pos, src, n);
    } else {
      const std::size_t room = capacity - pos;
      const std::size_t take = n < room ? n : room;
      std::memmove(o + pos, src, take);
      if (take < n) return LzwResult{capacity, LzwStop::OutputFull};
    }
    if (code == next) o[pos + n - 1] = o[prev_pos];

    if (prev_len != 0 && next < kMaxCodes) {
      source[next] = o + prev_pos;
      length[next] = static_cast<std::uint16_t>(prev_len + 1);
      ++next;
      // At least, not equal: with a minimum code size of 1 the first free entry (4) already
      // needs a wider code.
      if (next >= (1u << width) && width < kMaxWidth) {
        ++width;
        mask = (std::uint64_t{1} << width) - 1;
      }
    }
    prev_pos = pos;
    prev_len = n;
    pos += n;
    if (pos == capacity) return LzwResult{pos, LzwStop::OutputFull};
  }
}

}  // namespace nubika::picture

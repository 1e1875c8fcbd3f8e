// The two headers a metafile can start with, and the natural size they give.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/result.h"

namespace nubika::picture::wmf {

// The placeable header, 22 bytes before the metafile proper:
//   u32 key 0x9AC6CDD7, u16 handle (0 on disk),
//   i16 left, top, right, bottom (the picture's box in logical units),
//   u16 units per inch, u32 reserved (0), u16 checksum (XOR of the ten words before it).
struct PlaceableHeader {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  std::uint16_t units_per_inch = 0;
  bool checksum_ok = false;
};

// The metafile header, 18 bytes:
//   u16 type (1 in memory, 2 on disk), u16 header size in 16-bit words (9),
//   u16 version (0x0100 or 0x0300), u32 file size in words, u16 number of objects,
//   u32 largest record in words, u16 number of members (unused, 0).
struct MetaHeader {
  std::uint16_t type = 0;
  std::uint16_t header_words = 0;
  std::uint16_t version = 0;
  std::uint32_t size_words = 0;
  std::uint16_t object_count = 0;
  std::uint32_t max_record_words = 0;
};

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableHeaderBytes = 22;
inline constexpr std::size_t kMetaHeaderBytes = 18;

struct Header {
  std::optional<PlaceableHeader> placeable;
  MetaHeader meta;
  // Offset of the first record (after both headers).
  std::size_t records_offset = 0;
};

// Reads and checks the headers. Fails with Truncated when the bytes end inside them and with
// Malformed when they are not a metafile's (wrong key, type, header size or version).
Result<Header> ReadHeader(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture::wmf

/*
 * Finds the orientation in an APP1 payload by scanning the first directory of the TIFF data behind
 * the signature. ReadOrientation reports damage as an error, and ExifOrientation turns that error
 * into Normal, so callers need no failure path.
 */
#include "platform/picture/exif.h"

#include <cstring>

#include "platform/picture/byte_reader.h"

namespace nubika::picture {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// Reads IFD0 of the TIFF structure that follows the Exif signature.
Result<Orientation> ReadOrientation(std::span<const std::uint8_t> tiff) {
  ByteReader reader(tiff);
  NUBIKA_TRY(const std::uint16_t order, reader.U16LE());
  // The two bytes of either mark are equal, so reading them little-endian works before the order
  // is known.
  const bool big = order == 0x4D4D;  // "MM"
  if (!big && order != 0x4949) return Error{ErrorCode::Malformed, "bad TIFF byte order"};
  auto u16 = [&]() { return big ? reader.U16BE() : reader.U16LE(); };
  auto u32 = [&]() { return big ? reader.U32BE() : reader.U32LE(); };
  NUBIKA_TRY(const std::uint16_t magic, u16());
  if (magic != 42) return Error{ErrorCode::Malformed, "bad TIFF magic"};
  NUBIKA_TRY(const std::uint32_t ifd, u32());
  // The offset counts from the byte order mark, so the span must begin there; that is why the
  // caller cuts off the six signature bytes.
  NUBIKA_TRY_STATUS(reader.Seek(ifd));
  NUBIKA_TRY(const std::uint16_t entries, u16());
  for (std::uint16_t i = 0; i < entries; ++i) {
    NUBIKA_TRY(const std::uint16_t tag, u16());
    NUBIKA_TRY(const std::uint16_t type, u16());
    NUBIKA_TRY(const std::uint32_t count, u32());
    if (tag == kOrientationTag && type == kTypeShort && count == 1) {
      // A SHORT value sits in the first two bytes of the value field.
      NUBIKA_TRY(const std::uint16_t value, u16());
      if (value >= 1 && value <= 8) return static_cast<Orientation>(value);
      return Orientation::Normal;
    }
    // Tag, type and count took 8 bytes; skipping the 4-byte value field reaches the next 12-byte
    // entry.
    NUBIKA_TRY_STATUS(reader.Skip(4));
  }
  return Orientation::Normal;
}

}  // namespace

Orientation ExifOrientation(std::span<const std::uint8_t> app1) {
  static constexpr std::uint8_t kSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < sizeof kSignature || std::memcmp(app1.data(), kSignature, 6) != 0)
    return Orientation::Normal;
  auto orientation = ReadOrientation(app1.subspan(6));
  return orientation ? *orientation : Orientation::Normal;
}

}  // namespace nubika::picture

/*
 * Tells from the first bytes whether data is a metafile, and decodes one in two passes over the
 * same bytes: measuring at 96 dots per inch, then rendering at the measured size.
 */
#include "platform/picture/wmf/wmf.h"

#include "platform/picture/wmf/byte_reader.h"
#include "platform/picture/wmf/header.h"
#include "platform/picture/wmf/player.h"

namespace nubika::picture {

bool LooksLikeWmf(std::span<const std::uint8_t> bytes) {
  wmf::ByteReader in(bytes);
  if (in.U32() == wmf::kPlaceableKey) return true;
  // A fresh reader starts at the first byte again.
  wmf::ByteReader meta(bytes);
  const std::uint16_t type = meta.U16();
  const std::uint16_t header_words = meta.U16();
  const std::uint16_t version = meta.U16();
  return meta.ok() && (type == 1 || type == 2) && header_words == 9 &&
         (version == 0x0100 || version == 0x0300);
}

Result<DecodedImage> DecodeWmf(std::span<const std::uint8_t> bytes) {
  auto size = wmf::MeasureWmf(bytes, 96);
  if (!size) return size.error();
  return wmf::RenderWmf(bytes, size.value());
}

}  // namespace nubika::picture

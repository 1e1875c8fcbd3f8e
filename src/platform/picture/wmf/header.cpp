/*
 * Reads the optional placeable header and then the metafile header, and notes where the first
 * record begins. Each header's fields are read in one go and tested for truncation once, before
 * their values are judged.
 */
#include "platform/picture/wmf/header.h"

#include "platform/picture/wmf/byte_reader.h"

namespace nubika::picture::wmf {

namespace {

Result<MetaHeader> ReadMeta(ByteReader& in) {
  MetaHeader m;
  m.type = in.U16();
  m.header_words = in.U16();
  m.version = in.U16();
  m.size_words = in.U32();
  m.object_count = in.U16();
  m.max_record_words = in.U32();
  in.U16();  // number of members
  if (!in.ok()) return Error{ErrorCode::Truncated, "metafile header cut short"};
  if (m.type != 1 && m.type != 2) return Error{ErrorCode::Malformed, "not a metafile"};
  if (m.header_words != 9) return Error{ErrorCode::Malformed, "metafile header size is not 9"};
  if (m.version != 0x0100 && m.version != 0x0300)
    return Error{ErrorCode::Malformed, "unknown metafile version"};
  return m;
}

}  // namespace

Result<Header> ReadHeader(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  Header header;
  // The key is tested through a second reader, so the main one still stands at 0 when there is no
  // placeable header.
  if (bytes.size() >= 4 && ByteReader(bytes).U32() == kPlaceableKey) {
    PlaceableHeader p;
    std::uint16_t checksum = 0;
    // The XOR covers the key too, as the first two of the ten words.
    ByteReader words(bytes);
    for (int i = 0; i < 10; ++i)
      checksum ^= words.U16();
    in.U32();
    in.U16();  // handle
    p.left = in.I16();
    p.top = in.I16();
    p.right = in.I16();
    p.bottom = in.I16();
    p.units_per_inch = in.U16();
    in.U32();  // reserved
    const std::uint16_t stored = in.U16();
    if (!in.ok()) return Error{ErrorCode::Truncated, "placeable header cut short"};
    // Many writers store a wrong checksum; players accept them, so it is only recorded.
    p.checksum_ok = stored == checksum;
    header.placeable = p;
  }
  auto meta = ReadMeta(in);
  if (!meta) return meta.error();
  header.meta = meta.value();
  // This is 18 for a plain metafile and 40 behind a placeable header.
  header.records_offset = in.position();
  return header;
}

}  // namespace nubika::picture::wmf

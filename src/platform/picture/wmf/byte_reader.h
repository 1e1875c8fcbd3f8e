// A bounds-checked little-endian reader over a span of bytes. Every read of a metafile goes
// through one of these: a read past the end fails (and keeps failing) instead of returning zero,
// so a truncated record can never be mistaken for one with zero fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace nubika::picture::wmf {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
  // False once any read has run past the end.
  bool ok() const { return ok_; }

  std::uint8_t U8() { return Take(1) ? bytes_[pos_ - 1] : 0; }
  std::uint16_t U16() {
    if (!Take(2)) return 0;
    return static_cast<std::uint16_t>(bytes_[pos_ - 2] | (bytes_[pos_ - 1] << 8));
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    const std::uint32_t high = U16();
    return low | (high << 16);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

  // The next n bytes as a span, or nothing (and the reader failed) when fewer remain.
  std::optional<std::span<const std::uint8_t>> Bytes(std::size_t n) {
    if (!Take(n)) return std::nullopt;
    return bytes_.subspan(pos_ - n, n);
  }
  bool Skip(std::size_t n) { return Take(n); }

  // A reader over the next n bytes, which this reader steps over.
  std::optional<ByteReader> Sub(std::size_t n) {
    auto part = Bytes(n);
    if (!part) return std::nullopt;
    return ByteReader(*part);
  }

  // The rest of the bytes, without consuming them.
  std::span<const std::uint8_t> Rest() const {
    return ok_ ? bytes_.subspan(pos_) : std::span<const std::uint8_t>{};
  }

 private:
  bool Take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - pos_) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace nubika::picture::wmf

// The one way a picture decoder reads its input: a cursor over a span of bytes where every read
// is bounds-checked and a short read is an error (Truncated), never a silent zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/result.h"

// NUBIKA_TRY(declaration, expression): evaluates a Result; on failure returns its error from the
// enclosing function (which returns any Result), else binds the value to the declaration.
#define NUBIKA_TRY_CONCAT_INNER(a, b) a##b
#define NUBIKA_TRY_CONCAT(a, b) NUBIKA_TRY_CONCAT_INNER(a, b)
#define NUBIKA_TRY(decl, expr)                               \
  auto NUBIKA_TRY_CONCAT(nubika_try_, __LINE__) = (expr);    \
  if (!NUBIKA_TRY_CONCAT(nubika_try_, __LINE__))             \
    return NUBIKA_TRY_CONCAT(nubika_try_, __LINE__).error(); \
  decl = std::move(*NUBIKA_TRY_CONCAT(nubika_try_, __LINE__))
// NUBIKA_TRY_STATUS(expression): the same for a Status.
#define NUBIKA_TRY_STATUS(expr)                               \
  do {                                                        \
    auto nubika_try_status = (expr);                          \
    if (!nubika_try_status) return nubika_try_status.error(); \
  } while (false)

namespace nubika::picture {

inline constexpr Error kShortRead{ErrorCode::Truncated, "data ends early"};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  // Everything from the cursor to the end, without moving.
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

  Result<std::uint8_t> U8() {
    if (remaining() < 1) return kShortRead;
    return bytes_[pos_++];
  }
  Result<std::uint16_t> U16LE() {
    if (remaining() < 2) return kShortRead;
    const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  Result<std::uint16_t> U16BE() {
    if (remaining() < 2) return kShortRead;
    const auto v = static_cast<std::uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  Result<std::uint32_t> U32LE() {
    if (remaining() < 4) return kShortRead;
    const std::uint32_t v = static_cast<std::uint32_t>(bytes_[pos_]) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  Result<std::uint32_t> U32BE() {
    if (remaining() < 4) return kShortRead;
    const std::uint32_t v = (static_cast<std::uint32_t>(bytes_[pos_]) << 24) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 16) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 8) |
                            static_cast<std::uint32_t>(bytes_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  Result<std::int32_t> S32LE() {
    auto v = U32LE();
    if (!v) return v.error();
    return static_cast<std::int32_t>(*v);
  }
  // The next n bytes, as a view into the input.
  Result<std::span<const std::uint8_t>> Bytes(std::size_t n) {
    if (remaining() < n) return kShortRead;
    auto view = bytes_.subspan(pos_, n);
    pos_ += n;
    return view;
  }
  Status Skip(std::size_t n) {
    if (remaining() < n) return kShortRead;
    pos_ += n;
    return {};
  }
  // Moves the cursor to an absolute offset; the end itself is a valid place.
  Status Seek(std::size_t offset) {
    if (offset > bytes_.size()) return kShortRead;
    pos_ = offset;
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace nubika::picture

// Overflow-checked size arithmetic. Every size that comes from outside (a file header, a caller's
// width) goes through these helpers before anything is allocated or indexed with it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace nubika {

template <typename T>
constexpr std::optional<T> CheckedAdd(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T out{};
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

template <typename T>
constexpr std::optional<T> CheckedMul(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T out{};
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// a × b × c, all non-negative, as a size_t; nullopt on overflow or a negative factor.
constexpr std::optional<std::size_t> CheckedSize(std::int64_t a, std::int64_t b,
                                                 std::int64_t c = 1) {
  if (a < 0 || b < 0 || c < 0) return std::nullopt;
  std::uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), &ab))
    return std::nullopt;
  if (__builtin_mul_overflow(ab, static_cast<std::uint64_t>(c), &abc)) return std::nullopt;
  if (abc > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(abc);
}

}  // namespace nubika

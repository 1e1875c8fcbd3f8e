/*
 * Checks DecodeLzw from two sides: generated pixel arrays are packed by EncodeLzw and decoded
 * back, and short streams are written code by code with CodeWriter where the exact code matters.
 * The output vector belongs to the test, and its size decides how many pixels the decoder may
 * write. The result then tells how many it wrote and why it stopped. Short or invalid data still
 * counts as an ok result with a stop reason, while a minimum code size out of range is expected to
 * be an error.
 */
#include "platform/picture/lzw.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <random>
#include <vector>

#include "gif_writer.h"

namespace nubika::picture {
namespace {

using testing::CodeWriter;
using testing::EncodeLzw;
using testing::LzwOptions;

std::vector<std::uint8_t> RandomPixels(std::size_t n, int colours, unsigned seed) {
  // The standard fixes the output of mt19937, so one seed gives the same pixels on each run and a
  // failing case can be repeated.
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> pixels(n);
  for (auto& p : pixels)
    p = static_cast<std::uint8_t>(rng() % colours);
  return pixels;
}

// Runs of random lengths: long strings, so the table grows deep.
std::vector<std::uint8_t> RunPixels(std::size_t n, int colours, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> pixels;
  while (pixels.size() < n)
    pixels.insert(pixels.end(), 1 + rng() % 40, rng() % colours);
  // The last run can overshoot n by up to 39 pixels, as the loop may add 40 when one is missing.
  pixels.resize(n);
  return pixels;
}

struct RoundTrip {
  const char* name;
  int min_code_size;
  std::vector<std::uint8_t> pixels;
  LzwOptions options;
};

TEST(Lzw, DecodesWhatTheEncoderWrote) {
  // In the last case an encoder taking the longest match sends 3, then 6 ("33"), then 7 ("333"),
  // each code arriving before the decoder has completed that entry.
  const RoundTrip cases[] = {
      {"two colours, code size 1", 1, RandomPixels(5000, 2, 1), {}},
      {"two colours, code size 2", 2, RandomPixels(5000, 2, 2), {}},
      {"noise, clear when the table is full", 8, RandomPixels(60000, 256, 3), {}},
      {"noise, table full at 4095 without a clear",
       8,
       RandomPixels(60000, 256, 4),
       {.clear_when_full = false}},
      {"runs, deep strings", 4, RunPixels(200000, 16, 5), {}},
      {"runs, deferred clear", 4, RunPixels(200000, 16, 6), {.clear_when_full = false}},
      {"one pixel", 8, {7}, {}},
      {"one colour repeated (every code the one being defined)",
       2,
       std::vector<std::uint8_t>(10000, 3),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = EncodeLzw(c.min_code_size, c.pixels, c.options);
    std::vector<std::uint8_t> out(c.pixels.size());
    auto result = DecodeLzw(c.min_code_size, data, out);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->written, c.pixels.size());
    // The output has exactly the size of the picture, so the decoder may report it full before it
    // reaches the end code; both reasons are right here.
    EXPECT_TRUE(result->stop == LzwStop::EndCode || result->stop == LzwStop::OutputFull);
    EXPECT_EQ(out, c.pixels);
  }
}

TEST(Lzw, EndCodeStopsEarlyAndExtraOutputStaysUntouched) {
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 1, 2, 3};
  const auto data = EncodeLzw(2, pixels);
  // With room for ten pixels and six in the data, the stop must come from the end code. 0xEE
  // cannot be a pixel of code size 2, so it marks bytes nobody wrote.
  std::vector<std::uint8_t> out(10, 0xEE);
  auto result = DecodeLzw(2, data, out);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->stop, LzwStop::EndCode);
  EXPECT_EQ(result->written, 6u);
  EXPECT_EQ(out[6], 0xEE);
}

TEST(Lzw, ExtraPixelsBeyondTheOutputAreDropped) {
  const auto pixels = RandomPixels(1000, 4, 9);
  const auto data = EncodeLzw(2, pixels);
  std::vector<std::uint8_t> out(333);
  auto result = DecodeLzw(2, data, out);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->stop, LzwStop::OutputFull);
  EXPECT_EQ(result->written, 333u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), pixels.begin()));
}

TEST(Lzw, TruncatedDataKeepsWhatWasDecoded) {
  const auto pixels = RunPixels(20000, 16, 11);
  const auto data = EncodeLzw(4, pixels);
  // The subtraction is unsigned, so the stream has to hold at least two bytes.
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, data.size() / 3, data.size() - 2}) {
    SCOPED_TRACE(keep);
    std::vector<std::uint8_t> out(pixels.size());
    auto result = DecodeLzw(4, std::span(data).first(keep), out);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->stop, LzwStop::DataEnded);
    EXPECT_LT(result->written, pixels.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + result->written, pixels.begin()));
  }
}

TEST(Lzw, ACodeBeyondTheNextEntryStopsDecoding) {
  // Code size 2: clear 4, end 5, first free entry 6; the first code after a clear defines no
  // entry, so the second may be at most 6.
  CodeWriter w;
  w.Put(4, 3);
  w.Put(1, 3);
  w.Put(7, 3);  // entry 7 does not exist yet
  // This end code must not be reached: a decoder that skipped the bad 7 would report EndCode
  // instead of InvalidCode.
  w.Put(5, 3);
  const auto data = w.Finish();
  std::vector<std::uint8_t> out(8);
  auto result = DecodeLzw(2, data, out);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->stop, LzwStop::InvalidCode);
  EXPECT_EQ(result->written, 1u);
  EXPECT_EQ(out[0], 1);
}

// Code 6 is the next free entry. After a pixel code it would be valid, meaning the previous string
// plus that string's first pixel; straight after a clear there is no such string, so nothing is
// written.
TEST(Lzw, TheCodeBeingDefinedRightAfterAClearIsInvalid) {
  CodeWriter w;
  w.Put(4, 3);
  w.Put(6, 3);  // no previous string to extend
  const auto data = w.Finish();
  std::vector<std::uint8_t> out(4);
  auto result = DecodeLzw(2, data, out);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->stop, LzwStop::InvalidCode);
  EXPECT_EQ(result->written, 0u);
}

TEST(Lzw, ClearCodesResetTheTableAndTheWidth) {
  // Code size 2. Clear, 1, 1 (defines 6 = "11"), 6 -> "11" (defines 7, so the table reaches 8
  // entries and codes grow to 4 bits); a clear of 4 bits, a second clear of 3 bits, then 2, and
  // 6, the code being defined again ("22"), and the end.
  CodeWriter w;
  for (unsigned code : {4u, 1u, 1u, 6u})
    w.Put(code, 3);
  // A decoder still at 3 bits would be one bit off from here on.
  w.Put(4, 4);
  for (unsigned code : {4u, 2u, 6u, 5u})
    w.Put(code, 3);
  const auto data = w.Finish();
  std::vector<std::uint8_t> out(16);
  auto result = DecodeLzw(2, data, out);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->stop, LzwStop::EndCode);
  // Per code: 1, 1, 6 as "11", then after the clears 2 and 6 as "22", seven pixels in all.
  const std::vector<std::uint8_t> want = {1, 1, 1, 1, 2, 2, 2};
  ASSERT_EQ(result->written, want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
}

TEST(Lzw, MissingEndAndMissingClearAreFine) {
  // No leading clear and no end code: the data simply runs out after the pixels.
  CodeWriter w;
  w.Put(3, 3);
  w.Put(3, 3);
  const auto data = w.Finish();
  std::vector<std::uint8_t> out(2);
  // The first code is read at 3 bits, so the table must start out as it is after a clear. The stop
  // reason is left open because output and data run out together.
  auto result = DecodeLzw(2, data, out);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->written, 2u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 3);
}

TEST(Lzw, RefusesMinimumCodeSizesOutsideTheFormat) {
  std::vector<std::uint8_t> out(4);
  const std::uint8_t data[] = {0};
  EXPECT_FALSE(DecodeLzw(0, data, out).ok());
  EXPECT_FALSE(DecodeLzw(12, data, out).ok());
  // Size 11 starts with 12-bit codes, the widest GIF allows. The single byte holds no whole code,
  // yet that is no error.
  EXPECT_TRUE(DecodeLzw(11, data, out).ok());
}

}  // namespace
}  // namespace nubika::picture

/*
 * Checks the bounds and cursor rules of ByteReader on small literal arrays. Reads hand back either
 * a value or an error, and each success moves the cursor from which the next call starts, so the
 * order of calls within a test matters.
 */
#include "platform/picture/byte_reader.h"

#include <gtest/gtest.h>

namespace nubika::picture {
namespace {

TEST(ByteReader, ReadsLittleAndBigEndianFields) {
  const std::uint8_t bytes[] = {0x01, 0x34, 0x12, 0x12, 0x34, 0x78, 0x56, 0x34, 0x12,
                                0x12, 0x34, 0x56, 0x78, 0xFE, 0xFF, 0xFF, 0xFF};
  ByteReader r(bytes);
  EXPECT_EQ(*r.U8(), 0x01);
  EXPECT_EQ(*r.U16LE(), 0x1234);
  EXPECT_EQ(*r.U16BE(), 0x1234);
  EXPECT_EQ(*r.U32LE(), 0x12345678u);
  EXPECT_EQ(*r.U32BE(), 0x12345678u);
  EXPECT_EQ(*r.S32LE(), -2);
  EXPECT_TRUE(r.at_end());
}

TEST(ByteReader, AShortReadIsAnErrorAndDoesNotMove) {
  const std::uint8_t bytes[] = {1, 2, 3};
  ByteReader r(bytes);
  // After this two bytes remain, so requests for four or three must fail. Bytes(2) then still
  // yields 2 and 3, which shows that no failed call used up input.
  ASSERT_TRUE(r.Skip(1).ok());
  auto wide = r.U32LE();
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error().code, ErrorCode::Truncated);
  EXPECT_EQ(r.position(), 1u) << "a failed read leaves the cursor";
  EXPECT_FALSE(r.Bytes(3).ok());
  EXPECT_FALSE(r.Skip(3).ok());
  auto two = r.Bytes(2);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ((*two)[1], 3);
  EXPECT_FALSE(r.U8().ok()) << "no silent zero at the end";
}

TEST(ByteReader, SeeksWithinTheDataAndToItsEndOnly) {
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  ByteReader r(bytes);
  EXPECT_TRUE(r.Seek(4).ok());
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(r.Seek(5).ok());
  ASSERT_TRUE(r.Seek(2).ok());
  EXPECT_EQ(r.rest().size(), 2u);
  EXPECT_EQ(*r.U8(), 3);
}

TEST(ByteReader, TryMacrosPassErrorsOut) {
  auto sum = [](std::span<const std::uint8_t> bytes) -> Result<int> {
    ByteReader r(bytes);
    NUBIKA_TRY(const std::uint8_t a, r.U8());
    NUBIKA_TRY(const std::uint8_t b, r.U8());
    NUBIKA_TRY_STATUS(r.Skip(0));
    return a + b;
  };
  const std::uint8_t two[] = {2, 5};
  EXPECT_EQ(*sum(two), 7);
  // With one byte the first U8 succeeds and the second fails, so the macro returns before the sum.
  EXPECT_EQ(sum(std::span(two, 1)).error().code, ErrorCode::Truncated);
}

}  // namespace
}  // namespace nubika::picture

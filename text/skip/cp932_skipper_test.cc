#include <gtest/gtest.h>

#include <random>

#include "text/byte_classes.h"
#include "text/fold.h"
#include "text/skip/chunk_masks.h"
#include "text/skip/second_bytes.h"
#include "text/skip/skip_nibbles.h"

namespace kotosagu {
namespace {

// The second bytes of a chunk worked out one byte at a time: a byte is a
// second byte when the byte before it is a lead-class byte that is not one.
SecondBytes SecondBytesOneByOne(Mask64 leads, bool first_is_second) {
  Mask64 seconds = 0;
  bool is_second = first_is_second;
  for (int i = 0; i < 64; ++i) {
    if (is_second) seconds |= Mask64{1} << i;
    bool lead = (leads >> i & 1) != 0 && !is_second;
    is_second = lead;
  }
  return {seconds, is_second};
}

TEST(Cp932SkipperTest, FindsSecondBytesAsTheByteLoopDoes) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 200000; ++round) {
    // Dense masks make long runs of lead-class bytes, sparse ones short runs.
    Mask64 leads = random();
    if (round % 3 == 1) leads |= random();
    if (round % 3 == 2) leads &= random();
    if (round % 1000 == 0) leads = round % 2000 == 0 ? ~Mask64{0} : 0;
    for (bool first : {false, true}) {
      SecondBytes expected = SecondBytesOneByOne(leads, first);
      SecondBytes found = FindSecondBytes(leads, first);
      ASSERT_EQ(found.mask, expected.mask) << std::hex << leads << " " << first;
      ASSERT_EQ(found.next, expected.next) << std::hex << leads << " " << first;
      ASSERT_EQ(LastIsLead(leads, first), expected.next) << std::hex << leads << " " << first;
    }
  }
}

TEST(Cp932SkipperTest, NibbleTablesHoldTheByteClasses) {
  for (unsigned b = 0; b < 256; ++b) {
    unsigned char classes = kClassNibbles.low[b & 15] & kClassNibbles.high[b >> 4];
    EXPECT_EQ((classes & kBinaryNibbleBits) != 0, MayBeBinary(static_cast<unsigned char>(b))) << b;
    EXPECT_EQ((classes & kLeadNibbleBits) != 0, IsLeadByte(static_cast<unsigned char>(b))) << b;
  }
}

}  // namespace
}  // namespace kotosagu

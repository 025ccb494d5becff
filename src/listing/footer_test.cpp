/*
 * Checks the footer's number forms and its transfer time line against exact text, without a
 * console or a disk.
 */
#include "listing/footer.h"

#include <gtest/gtest.h>

namespace vls {
namespace {

TEST(FooterTest, NumberForms) {
  EXPECT_EQ(GroupDigits(1234567, ','), "1,234,567");
  EXPECT_EQ(GroupDigits(999, ','), "999");
  EXPECT_EQ(GroupDigits(0, ','), "0");
  // This value needs more than 32 bits, and its separator is a blank, as some countries write it.
  EXPECT_EQ(GroupDigits(5000000000000LL, ' '), "5 000 000 000 000");
  EXPECT_EQ(PercentText(38, 1000), "3.8");
  EXPECT_EQ(PercentText(1, 1), "100.0");
  EXPECT_EQ(PercentText(1, 0), "ERR");
}

TEST(FooterTest, TransferTimesAtTenBitsPerByte) {
  EXPECT_EQ(TransferTimeText(0),
            "Estimated transfer time> 1200: 0.00 mins, 2400: 0.00 mins, 9600: 0.00 mins");
  // 72,000 bytes: 600 s, 300 s and 75 s.
  EXPECT_EQ(TransferTimeText(72000),
            "Estimated transfer time> 1200: 10.00 mins, 2400: 5.00 mins, 9600: 1.25 mins");
}

}  // namespace
}  // namespace vls

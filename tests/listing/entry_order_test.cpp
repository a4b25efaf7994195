/*
 * Checks that key_greater puts the key "B" after "A".
 */
#include "listing/entry_order.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) {
  EXPECT_TRUE(kestrune::key_greater("B", "A"));
}

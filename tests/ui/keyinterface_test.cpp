// The typed-key ring: bounded, read in the order written across its end.
#include <gtest/gtest.h>

#include "ui/menu/keyinterface.h"

namespace {

TEST(KeyInterfaceTest, RingHoldsAtMost31KeysAndReadsThemInOrder) {
    KeyInterface_Open();
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 0);
    EXPECT_EQ(KeyInterface_IsCharacterInBuffer(), 0);
    // Move the read position near the end so the keys wrap past slot 31.
    for (int32_t k = 0; k < 20; ++k) KeyInterface_AddKeyToBuffer(1);
    for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(KeyInterface_GetAsciiCode(), 1);
    for (int32_t k = 0; k < 32; ++k) KeyInterface_AddKeyToBuffer(100 + k);  // the 32nd is dropped
    for (int32_t k = 0; k < 31; ++k) EXPECT_EQ(KeyInterface_GetAsciiCode(), 100 + k);
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 0);
    KeyInterface_AddKeyToBuffer(KEYINTERFACE_ENTER);
    EXPECT_EQ(KeyInterface_IsCharacterInBuffer(), 1);
    KeyInterface_FlushBuffer();
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 0);
    KeyInterface_AddKeyToBuffer('a');
    KeyInterface_Close();  // pending keys stay
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 'a');
}

}  // namespace

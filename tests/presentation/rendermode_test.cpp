#include "presentation/rendermode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RenderMode, MethodIdsAreTheFirstFreeEntries) {
    RenderMode_Open();
    EXPECT_EQ(RenderMode_NewMethod("a"), 0);
    EXPECT_EQ(RenderMode_NewMethod("b"), 1);
    for (int32_t i = 2; i < 6; ++i) RenderMode_NewMethod("x");
    RenderMode_DeleteMethod(5);
    RenderMode_DeleteMethod(1);
    EXPECT_EQ(RenderMode_GetMethodName(1), nullptr);
    EXPECT_EQ(RenderMode_NewMethod("again"), 1);
    EXPECT_EQ(RenderMode_NewMethod("five"), 5);
    EXPECT_STREQ(RenderMode_GetMethodName(5), "five");
    RenderMode_DeleteMethod(-1);  // nothing
    RenderMode_DeleteMethod(RENDERMODE_MAX_METHODS);
    RenderMode_Open();
    EXPECT_EQ(RenderMode_NewMethod("fresh"), 0);
}

TEST(RenderModeDeath, The129thMethodIsFatal) {
    RenderMode_Open();
    for (int32_t i = 0; i < RENDERMODE_MAX_METHODS; ++i) RenderMode_NewMethod("m");
    EXPECT_DEATH(RenderMode_NewMethod("Overflow"), "RenderMode: Failed to create new method 'Overflow'");
}

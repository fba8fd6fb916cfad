// Test entry: runs every test with the arithmetic the server runs
// (round toward zero).
#include <cfenv>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::fesetround(FE_TOWARDZERO);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}

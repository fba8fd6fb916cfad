/*
 * Pins down the generator's output and how it steps. Fixed seeds must give fixed first numbers,
 * and seeding with 0 must equal the plain init. Every kind of draw must advance the state by
 * exactly one step, and each derived draw must be computed from the same raw number a plain draw
 * would return. SameState compares the three state words, so tests can check that two generators
 * are aligned without drawing from them.
 */
#include <gtest/gtest.h>

#include "foundation/random.h"

namespace {

bool SameState(const Random& a, const Random& b) { return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2; }

}  // namespace

// The sequences every saved game and every machine depend on.
TEST(Random, FirstNumbersFromKnownSeeds) {
    struct Case {
        bool randomize;
        int32_t n;
        uint32_t expected[5];
    };
    const Case cases[] = {
        {false, 0, {0x17c06fc6u, 0xb5d9692cu, 0xa8eb3313u, 0x48346213u, 0x3bb60336u}},
        {true, 12345, {0x030429fdu, 0xb95a1be7u, 0x9626ed49u, 0x4da0a979u, 0x29f839a9u}},
        {true, -1, {0xce3e1238u, 0x6de897d5u, 0x61486fbau, 0x00b084fcu, 0xf40f3be8u}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags failures with n; in the non-randomized case n is passed to no call.
        SCOPED_TRACE(c.n);
        Random r;
        if (c.randomize) {
            Random_RandomizeState(&r, c.n);
        } else {
            Random_InitState(&r);
        }
        for (uint32_t e : c.expected) {
            EXPECT_EQ(Random_GetRandomNumber(&r), e);
        }
    }
}

TEST(Random, SeedingWithZeroIsThePlainSeed) {
    Random a, b;
    Random_InitState(&a);
    Random_RandomizeState(&b, 0);
    EXPECT_TRUE(SameState(a, b));
    EXPECT_NE(a.s0, 0u);
    EXPECT_NE(a.s1, 0u);
    EXPECT_NE(a.s2, 0u);
}

// Every kind of draw costs exactly one step, so states drawn alike in count
// stay in step whatever kinds were drawn.
TEST(Random, EveryDrawIsOneStep) {
    Random a, b;
    Random_RandomizeState(&a, 77);
    Random_RandomizeState(&b, 77);
    Random_GetRandomNumberReal32(&a);
    Random_GetRandomNumberReal64(&a);
    Random_GetRandomNumberBelowLimit(&a, 10);
    Random_GetRandomBool(&a);
    // Four plain draws on b match the four mixed draws on a above.
    for (int i = 0; i < 4; ++i) {
        Random_GetRandomNumber(&b);
    }
    EXPECT_TRUE(SameState(a, b));
}

TEST(Random, DrawsFollowTheNextNumber) {
    Random a, b;
    Random_InitState(&a);
    Random_InitState(&b);
    for (int i = 0; i < 2000; ++i) {
        // b steps alongside a, so n is the raw number that a's derived draw in this round
        // consumes.
        const uint32_t n = Random_GetRandomNumber(&b);
        switch (i % 5) {
            case 0: {
                const float f = Random_GetRandomNumberReal32(&a);
                EXPECT_GE(f, 0.0f);
                EXPECT_LT(f, 1.0f);
                // The float is the low 16 bits over 65536: low bits 32768 give 0.5, and the top
                // value 65535 gives 65535/65536, still below 1.
                EXPECT_EQ(f * 65536.0f, static_cast<float>(n & 0xFFFFu));
                break;
            }
            case 1: {
                const double d = Random_GetRandomNumberReal64(&a);
                EXPECT_GE(d, 0.0);
                EXPECT_LT(d, 1.0);
                EXPECT_EQ(d * 65536.0, static_cast<double>(n & 0xFFFFu));
                break;
            }
            case 2:
                EXPECT_EQ(Random_GetRandomNumberBelowLimit(&a, 1), 0u);
                break;
            case 3:
                EXPECT_EQ(Random_GetRandomNumberBelowLimit(&a, 7), n % 7);
                break;
            default:
                // The bool is 1 exactly when the raw number is even.
                EXPECT_EQ(Random_GetRandomBool(&a), (n % 2 == 0) ? 1 : 0);
                break;
        }
    }
}

// Outside the contract, but must not stop the server with a division by zero.
TEST(Random, ZeroLimitGivesZero) {
    Random r;
    Random_InitState(&r);
    EXPECT_EQ(Random_GetRandomNumberBelowLimit(&r, 0), 0u);
}

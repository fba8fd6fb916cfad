#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>

#include "foundation/pc_real.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

TEST(Real, CheckSeesEveryOtherRoundingMode) {
    struct Case {
        int mode;
        bool ieee;
    };
    const Case cases[] = {
        {FE_TONEAREST, false}, {FE_UPWARD, false}, {FE_DOWNWARD, false}, {FE_TOWARDZERO, true}};
    for (const Case& c : cases) {
        std::fesetround(c.mode);
        EXPECT_EQ(Real_IsFPUStateIEEE(), c.ieee) << c.mode;
    }
    Real_SetFPUStateIEEE();
    EXPECT_TRUE(Real_IsFPUStateIEEE());
    // The mode decides what arithmetic gives, not only what a cast gives.
    volatile double a = 1.0, b = 10.0;
    EXPECT_EQ(a / b, 0x1.9999999999999p-4);  // to nearest gives ...9ap-4
}

TEST(Real, WrongModeIsFatalWithItsMessage) {
    std::fesetround(FE_TONEAREST);
    EXPECT_EXIT(Real_CheckFPUState(), testing::ExitedWithCode(1),
                "Fatal error:\n\nInvalid FPU rounding mode. May be caused by running a debug session with ftol "
                "optimize turned on.");
    Real_SetFPUStateIEEE();
    Real_CheckFPUState();
}

#if defined(__x86_64__) || defined(__i386__)
uint16_t ReadX87ControlWord() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void WriteX87ControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

TEST(Real, EachUnitIsCheckedOnItsOwn) {
    Real_SetFPUStateIEEE();
    WriteX87ControlWord(static_cast<uint16_t>(ReadX87ControlWord() & ~0x0C00));  // x87 to nearest
    EXPECT_FALSE(Real_IsFPUStateIEEE());
    Real_SetFPUStateIEEE();
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    EXPECT_FALSE(Real_IsFPUStateIEEE());
    Real_SetFPUStateIEEE();
    EXPECT_TRUE(Real_IsFPUStateIEEE());
}

TEST(Real, OtherControlBitsStay) {
    // The control bits changed here are put back, so that the tests after this
    // one in the same process run with the usual precision and denormals.
    struct Restore {
        uint16_t cw = ReadX87ControlWord();
        unsigned mxcsr = _mm_getcsr();
        ~Restore() {
            WriteX87ControlWord(cw);
            _mm_setcsr(mxcsr);
        }
    } restore;
    std::fesetround(FE_TONEAREST);
    // x87 precision control to double, SSE flush-to-zero on.
    const uint16_t cw = static_cast<uint16_t>((ReadX87ControlWord() & ~0x0300) | 0x0200);
    WriteX87ControlWord(cw);
    const unsigned mxcsr = _mm_getcsr() | 0x8000;
    _mm_setcsr(mxcsr);
    Real_SetFPUStateIEEE();
    EXPECT_EQ(ReadX87ControlWord(), cw | 0x0C00);
    EXPECT_EQ(_mm_getcsr() & ~0x6000u & ~0x3Fu, mxcsr & ~0x6000u & ~0x3Fu);
    EXPECT_EQ(_mm_getcsr() & 0x6000u, 0x6000u);
}
#endif

}  // namespace

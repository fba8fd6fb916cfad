#include "foundation/pc_real.h"

#include <cfenv>
#include <cstring>
#include <limits>

#include "foundation/ldebug.h"

void Real_SetFPUStateIEEE() { std::fesetround(FE_TOWARDZERO); }

bool Real_IsFPUStateIEEE() {
    // volatile keeps the divisions at run time, in the current mode. A positive
    // and a negative quotient that are both inexact tell toward-zero apart from
    // nearest, upward and downward.
    volatile float one = 1.0f;
    volatile float three = 3.0f;
    float pos = one / three;
    float neg = -one / three;
    uint32_t posBits, negBits;
    std::memcpy(&posBits, &pos, sizeof(posBits));
    std::memcpy(&negBits, &neg, sizeof(negBits));
    if (posBits != 0x3EAAAAAAu || negBits != 0xBEAAAAAAu) return false;
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        // The x87 unit has its own control word.
        volatile long double lone = 1.0L;
        volatile long double lthree = 3.0L;
        long double lpos = lone / lthree;
        long double lneg = -lone / lthree;
        if (lpos != 0x1.5555555555555554p-2L || lneg != -0x1.5555555555555554p-2L) return false;
    }
    return true;
}

void Real_CheckFPUState() {
    if (!Real_IsFPUStateIEEE())
        LDebug_Fatal("Invalid FPU rounding mode. May be caused by running a debug session with ftol optimize turned on.");
}

Real_NearestRoundingScope::Real_NearestRoundingScope() : nSaved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
Real_NearestRoundingScope::~Real_NearestRoundingScope() { std::fesetround(nSaved_); }

// Floating-point rounding state of the process. All arithmetic runs with
// rounding toward zero, so real-to-integer results match everywhere.
#pragma once
#include <cstdint>

// Sets round-toward-zero for x87 and SSE arithmetic; other control bits stay.
void Real_SetFPUStateIEEE();
// Whether arithmetic done now actually rounds toward zero (tested by operations
// whose rounded results differ between the four modes).
bool Real_IsFPUStateIEEE();
// The per-cycle check: a fatal error when the rounding mode has been changed.
void Real_CheckFPUState();

// Round-to-nearest for the life of the object, then the previous mode again.
// Decimal text of reals is made with it: under round-toward-zero 0.3 would be
// written as 0.299999 and not read back as the value it came from.
class Real_NearestRoundingScope {
public:
    Real_NearestRoundingScope();
    ~Real_NearestRoundingScope();
    Real_NearestRoundingScope(const Real_NearestRoundingScope&) = delete;
    Real_NearestRoundingScope& operator=(const Real_NearestRoundingScope&) = delete;

private:
    int nSaved_;
};

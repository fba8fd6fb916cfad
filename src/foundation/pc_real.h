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

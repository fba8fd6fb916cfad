// Processor feature query.
#pragma once
#include <cstdint>

// Flags are 0 or 1, filled by CPU_TestCPU.
struct CPU_Caps {
    int32_t isCPUID;
    int32_t isMMX;
    int32_t isSSE;
    int32_t isSSE2;
};

void CPU_TestCPU();
const CPU_Caps* CPU_GetCaps();

#include "foundation/pc_cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
CPU_Caps CPU_tCaps = {0, 0, 0, 0};
}

void CPU_TestCPU() {
    CPU_tCaps = {0, 0, 0, 0};
#if defined(__i386__) || defined(__x86_64__)
    // Zero when the identification instruction is missing (the flags-bit-21 test).
    if (__get_cpuid_max(0, nullptr) == 0) return;
    CPU_tCaps.isCPUID = 1;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    CPU_tCaps.isMMX = (edx >> 23) & 1;
    CPU_tCaps.isSSE = (edx >> 25) & 1;
    CPU_tCaps.isSSE2 = (edx >> 26) & 1;
#endif
    // The program's arithmetic never relies on these, whatever the processor offers.
    CPU_tCaps.isSSE = 0;
    CPU_tCaps.isSSE2 = 0;
}

const CPU_Caps* CPU_GetCaps() { return &CPU_tCaps; }

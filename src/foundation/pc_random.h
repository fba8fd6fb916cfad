// Seed source from the system.
#pragma once
#include <cstdint>

// The current calendar time in seconds.
int32_t Random_GetTrulyRandomNumber();

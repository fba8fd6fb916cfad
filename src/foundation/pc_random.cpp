/*
 * Seeds come from std::time, so calls within one second match.
 */
#include "foundation/pc_random.h"

#include <ctime>

int32_t Random_GetTrulyRandomNumber() { return static_cast<int32_t>(std::time(nullptr)); }

// World units in a metre, for tests that place things in metres.
#pragma once

inline constexpr double M = 4096.0;

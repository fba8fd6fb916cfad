// Speeds that effects are given in km/h, as world units a logic tick.
#pragma once

// x 4096000 / 108000 (4096 units a metre, 30 ticks a second), divided as
// written: a product with the rounded quotient lands a step off for many speeds.
inline float Weapon_KmhToUnitsPerTick(float kmh) { return kmh * 4096000.0f / 108000.0f; }

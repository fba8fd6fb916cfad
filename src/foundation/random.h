// The one small random generator of the game. Every user owns its state, so a
// state seeded and drawn alike gives the same numbers on every machine.
#pragma once
#include <cstdint>

struct Random {
    uint32_t s0, s1, s2;
};

// The seed words every state starts from (fixed, non-zero; changing them
// changes every sequence the game draws).
constexpr uint32_t RANDOM_SEED0 = 0x2545F491u;
constexpr uint32_t RANDOM_SEED1 = 0x9E3779B9u;
constexpr uint32_t RANDOM_SEED2 = 0x6C078965u;

void Random_Open();
void Random_Close();

void Random_InitState(Random* state);
// The fixed seed mixed with a number of the caller's (an index, a tick count).
void Random_RandomizeState(Random* state, int32_t n);

// Each draw, whatever its type, advances the state by exactly one step.
uint32_t Random_GetRandomNumber(Random* state);
// Multiples of 1/65536 in [0, 1), from the low 16 bits of the step.
float Random_GetRandomNumberReal32(Random* state);
double Random_GetRandomNumberReal64(Random* state);
// The next number modulo limit; a limit of 0 gives 0.
uint32_t Random_GetRandomNumberBelowLimit(Random* state, uint32_t limit);
// 1 when the next number is even.
int32_t Random_GetRandomBool(Random* state);

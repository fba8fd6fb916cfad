// Three-word shift/xor/add generator.
#include "foundation/random.h"

namespace {

// Advances the three words in place, each from the ones before it, and returns the new s0; every
// public draw below calls this exactly once.
uint32_t Step(Random* state) {
    state->s2 = (state->s0 >> 7) ^ state->s2;
    state->s1 = state->s2 ^ state->s1;
    state->s0 = state->s0 + state->s1;
    return state->s0;
}

}  // namespace

void Random_Open() {}

void Random_Close() {}

void Random_InitState(Random* state) {
    state->s0 = RANDOM_SEED0;
    state->s1 = RANDOM_SEED1;
    state->s2 = RANDOM_SEED2;
}

void Random_RandomizeState(Random* state, int32_t n) {
    // Starts from the fixed seed and mixes n into all three words, so an n of 0 leaves the plain
    // seeded state.
    Random_InitState(state);
    const uint32_t u = static_cast<uint32_t>(n);
    state->s0 ^= u;
    state->s1 += u << 15;
    state->s2 -= u << 9;
}

uint32_t Random_GetRandomNumber(Random* state) { return Step(state); }

float Random_GetRandomNumberReal32(Random* state) {
    // The low 16 bits over 65536: a step giving 0x18000 yields 0x8000/65536 = 0.5.
    return static_cast<float>(Step(state) & 0xFFFFu) / 65536.0f;
}

double Random_GetRandomNumberReal64(Random* state) {
    return static_cast<double>(Step(state) & 0xFFFFu) / 65536.0;
}

uint32_t Random_GetRandomNumberBelowLimit(Random* state, uint32_t limit) {
    const uint32_t r = Step(state);
    // Outside the contract, but a division by zero must not end the server.
    if (limit == 0) {
        return 0;
    }
    return r % limit;
}

int32_t Random_GetRandomBool(Random* state) { return (Step(state) & 1u) == 0 ? 1 : 0; }

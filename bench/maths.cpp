// Per-tick maths: orientation times vector, counted matrix products, angle
// matrices and quaternion interpolation.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "foundation/random.h"
#include "foundation/real.h"

namespace {

void RoundTowardZero() { std::fesetround(FE_TOWARDZERO); }

void BM_MatrixTimesVector(benchmark::State& state) {
    // The rounding mode is set for each benchmark before its loop.
    RoundTowardZero();
    Real32x9 m;
    Real32x9_Create(&m, 0.3f, -0.2f, 1.1f);
    Real64x3 v = {4096.0, -8192.0, 100.0};
    for (auto _ : state) {
        // The output aliases the input, so each iteration transforms the previous result and the
        // calls form a chain.
        Real32x9_MulReal64x3(&v, &m, &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_MatrixTimesVector);

// Includes the re-orthonormalisation once every thousand products.
void BM_MatrixProductWithCounter(benchmark::State& state) {
    RoundTowardZero();
    Real32x9 m, r;
    Real32x9_Create(&m, 0.3f, -0.2f, 1.1f);
    Real32x9_CreateGamma(&r, 0.01f);
    for (auto _ : state) {
        // m is both destination and left operand, so the products accumulate and pass the
        // re-orthonormalisation point every thousand iterations.
        Real32x9_Multiply(&m, &m, &r);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MatrixProductWithCounter);

void BM_MatrixFromAngles(benchmark::State& state) {
    RoundTowardZero();
    Real32x9 m;
    float a = 0.0f;
    for (auto _ : state) {
        Real32x9_Create(&m, a, 0.2f, 1.0f);
        // The first angle changes on every call, so each matrix is built from new input.
        a += 0.001f;
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MatrixFromAngles);

void BM_QuaternionSlerp(benchmark::State& state) {
    RoundTowardZero();
    Quat32 q0, q1, out = {};
    Quat32_Create(&q0, 0.1f, 0.2f, 0.3f);
    Quat32_Create(&q1, 1.1f, -0.4f, 2.0f);
    float t = 0.0f;
    for (auto _ : state) {
        Quat32_SLERP(&out, &q0, &q1, t);
        // t steps by 0.01 and resets to 0 once it reaches 1, so the loop covers the interpolation
        // range again and again.
        t = t < 1.0f ? t + 0.01f : 0.0f;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuaternionSlerp);

void BM_RandomReal32(benchmark::State& state) {
    Random r;
    // The state is initialised once, and each call advances it.
    Random_InitState(&r);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Random_GetRandomNumberReal32(&r));
    }
}
BENCHMARK(BM_RandomReal32);

}  // namespace

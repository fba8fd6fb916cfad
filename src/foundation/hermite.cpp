// Hermite segments in both precisions share one template.
#include "foundation/hermite.h"

namespace {

template <typename Segment, typename T>
void Init(Segment* h, T p0, T p1, T t0, T t1) {
    // Expands the Hermite basis into power form; trace p0 = 0, p1 = 1, t0 = t1 = 0 gives a3 = -2
    // and a2 = 3, the curve 3s² - 2s³, whose value at s = 1 is 1.
    h->a3 = T(2) * p0 - T(2) * p1 + t0 + t1;
    h->a2 = T(-3) * p0 + T(3) * p1 - T(2) * t0 - t1;
    h->t0 = t0;
    h->p0 = p0;
}

template <typename Segment, typename T>
T Evaluate(const Segment* h, T s) {
    return h->a3 * s * s * s + h->a2 * s * s + h->t0 * s + h->p0;
}

template <typename Segment, typename T>
T EvaluateTangent(const Segment* h, T s) {
    // The derivative of Evaluate's cubic; at s = 1 it reduces to t1, just as Evaluate reduces to
    // p1.
    return T(3) * h->a3 * s * s + T(2) * h->a2 * s + h->t0;
}

}  // namespace

void Hermite32_Init(Hermite32* h, float p0, float p1, float t0, float t1) { Init(h, p0, p1, t0, t1); }

float Hermite32_Evaluate(const Hermite32* h, float s) { return Evaluate(h, s); }

float Hermite32_EvaluateTangent(const Hermite32* h, float s) { return EvaluateTangent(h, s); }

void Hermite64_Init(Hermite64* h, double p0, double p1, double t0, double t1) { Init(h, p0, p1, t0, t1); }

double Hermite64_Evaluate(const Hermite64* h, double s) { return Evaluate(h, s); }

double Hermite64_EvaluateTangent(const Hermite64* h, double s) { return EvaluateTangent(h, s); }

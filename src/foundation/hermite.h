// Cubic Hermite segments over s in [0, 1], kept as polynomial coefficients so
// that each evaluation is one cubic. The parameter is not clamped.
#pragma once

struct Hermite32 {
    float t0;  // coefficient of s: the start tangent
    float p0;  // constant term: the start value
    float a3;  // coefficient of s³
    float a2;  // coefficient of s²
};

struct Hermite64 {
    double t0;
    double p0;
    double a3;
    double a2;
};

void Hermite32_Init(Hermite32* h, float p0, float p1, float t0, float t1);
float Hermite32_Evaluate(const Hermite32* h, float s);
float Hermite32_EvaluateTangent(const Hermite32* h, float s);
void Hermite64_Init(Hermite64* h, double p0, double p1, double t0, double t1);
double Hermite64_Evaluate(const Hermite64* h, double s);
double Hermite64_EvaluateTangent(const Hermite64* h, double s);

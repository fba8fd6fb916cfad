/*
 * Builds and reads the per-axis cubic curves of a Spline. Spline_SetPoint takes each new key point
 * and either starts a resting curve at it or calls Spline_Extend, which reads what the curve shows
 * at that time through Spline_Read and rebuilds the coefficients from there. Readings choose
 * between the curve and straight lines through its start or end, and each one goes through
 * Spline_Pos and Spline_Speed, so the speed cut-off applies to the lines as well. The duration
 * field also serves as the enabled flag.
 */
#include "humans/spline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/ldebug.h"
#include "foundation/timer.h"
#include "level/netgame.h"

namespace {

// Index 0 reads x, 1 reads y and any other index reads z, which matches how SetAxis writes.
double Axis(const Real64x3* v, int32_t i) { return i == 0 ? v->x : (i == 1 ? v->y : v->z); }

void SetAxis(Real64x3* v, int32_t i, double value) {
    if (i == 0)
        v->x = value;
    else if (i == 1)
        v->y = value;
    else
        v->z = value;
}

// Time since the start without overflow at the ends of the clock.
int64_t Elapsed(const Spline* spline, int32_t time) {
    return static_cast<int64_t>(time) - static_cast<int64_t>(spline->nStartTime);
}

// Either output may be null; the line starts at p(tau) with p'(tau).
void LineFrom(Real64x3* position, Real64x3* velocity, const Spline* spline, double tau, double along) {
    // The slope comes from Spline_Speed, so below SPLINE_MIN_SPEED it is zero and the line stays
    // at p(tau) however far along it goes.
    Real64x3 p{}, v{};
    Spline_Pos(spline, &p, tau);
    Spline_Speed(spline, &v, tau);
    if (position) *position = Real64x3{p.x + along * v.x, p.y + along * v.y, p.z + along * v.z};
    if (velocity) *velocity = v;
}

}  // namespace

void Spline_Disable(Spline* spline) { spline->nDuration = -1; }

bool Spline_IsEnabled(const Spline* spline) { return spline->nDuration > 0; }

void Spline_CreateCubicPolygon(double ps, double vs, double pe, double ve, int32_t duration, double* c) {
    // h is 1/T, with T the duration, which Spline_Initialize keeps at 1 or more. Example: ps 0, pe
    // 10, vs 0, ve 0 and T 10 give c2 = 0.3 and c3 = -0.02. Then p(10) = 30 - 20 = 10 and p'(10) =
    // 6 - 6 = 0.
    const double h = 1.0 / static_cast<double>(duration);
    c[0] = ps;
    c[1] = vs;
    c[2] = 3.0 * (pe - ps) * h * h - (2.0 * vs + ve) * h;
    c[3] = 2.0 * (ps - pe) * h * h * h + (vs + ve) * h * h;
}

void Spline_Initialize(Spline* spline, const Real64x3* ps, const Real64x3* pe, const Real64x3* vs,
                       const Real64x3* ve, int32_t startTime, int32_t duration) {
    char line[96];
    // This is corrected before the coefficients are built, so h stays finite and the stored
    // duration marks the spline as enabled.
    if (duration < 1) {
        std::snprintf(line, sizeof line, "Spline_Initialize: Emergency fix. a was %d. Set to 1.\n", duration);
        NetGame_LogMessage(line);
        duration = 1;
    }
    if (startTime < 0) {
        std::snprintf(line, sizeof line, "Spline_Initialize: Emergency fix. t0 was %d. Set to 1\n", startTime);
        NetGame_LogMessage(line);
        startTime = 1;
    }
    for (int32_t i = 0; i < 3; ++i)
        Spline_CreateCubicPolygon(Axis(ps, i), Axis(vs, i), Axis(pe, i), Axis(ve, i), duration,
                                  spline->aadCoefficients[i]);
    spline->nDuration = duration;
    spline->nStartTime = startTime;
}

void Spline_Extend(Spline* spline, int32_t mode, const Real64x3* endPosition, const Real64x3* endVelocity,
                   int32_t time, int32_t duration) {
    Real64x3 shown{}, moving{};
    // The new curve starts at time from the position and velocity the old one shows in mode, so
    // the object does not jump.
    Spline_Read(spline, mode, &shown, &moving, time);
    Spline_Initialize(spline, &shown, endPosition, &moving, endVelocity, time, duration);
}

void Spline_SetPoint(Spline* spline, int32_t mode, const Real64x3* position, const Real64x3* velocity, int32_t time,
                     int32_t duration) {
    // A disabled spline starts and ends at the point with the same velocity, so a moving point
    // leaves and comes back. Example: v 1 and T 10 give c2 -0.3, c3 0.02 and p(10) = 10 - 30 + 20
    // = 0 from the point.
    if (Spline_IsEnabled(spline))
        Spline_Extend(spline, mode, position, velocity, time, duration);
    else
        Spline_Initialize(spline, position, position, velocity, velocity, time, duration);
}

void Spline_Read(const Spline* spline, int32_t mode, Real64x3* position, Real64x3* velocity, int32_t time) {
    switch (mode) {
        case SPLINE_READ_AUTO:
            Spline_Auto(position, velocity, spline, time);
            return;
        case SPLINE_READ_FROM_END:
            Spline_ExtraFromEnd(position, velocity, spline, time);
            return;
        case SPLINE_READ_FROM_START:
            Spline_ExtraFromStart(position, velocity, spline, time);
            return;
        default:
            LDebug_Fatal("Unknow spline read type used");
    }
}

void Spline_ReadPosNow(const Spline* spline, int32_t mode, Real64x3* position) {
    Spline_Read(spline, mode, position, nullptr, Timer_Read());
}

void Spline_Auto(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time) {
    // Elapsed equal to the duration still reads the curve; the end line is used only after that.
    const int64_t e = Elapsed(spline, time);
    if (e < 0)
        Spline_ExtraFromStart(position, velocity, spline, time);
    else if (e > spline->nDuration)
        Spline_ExtraFromEnd(position, velocity, spline, time);
    else
        Spline_OnSpline(position, velocity, spline, time);
}

void Spline_OnSpline(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time) {
    const double tau = static_cast<double>(Elapsed(spline, time));
    if (position) Spline_Pos(spline, position, tau);
    if (velocity) Spline_Speed(spline, velocity, tau);
}

void Spline_ExtraFromStart(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time) {
    LineFrom(position, velocity, spline, 0.0, static_cast<double>(Elapsed(spline, time)));
}

void Spline_ExtraFromEnd(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time) {
    const int64_t duration = spline->nDuration;
    // Example: duration 100 and elapsed 700 clamp to 500, so the point lies 400 ms along the end
    // line and stays there from then on.
    const int64_t e = std::min(Elapsed(spline, time), 5 * duration);
    LineFrom(position, velocity, spline, static_cast<double>(duration), static_cast<double>(e - duration));
}

void Spline_Pos(const Spline* spline, Real64x3* position, double tau) {
    for (int32_t i = 0; i < 3; ++i) SetAxis(position, i, Spline_CubicValue(tau, spline->aadCoefficients[i]));
}

void Spline_Speed(const Spline* spline, Real64x3* velocity, double tau) {
    for (int32_t i = 0; i < 3; ++i) SetAxis(velocity, i, Spline_CubicDValue(tau, spline->aadCoefficients[i]));
    if (Real64x3_Len(velocity) < SPLINE_MIN_SPEED) *velocity = Real64x3{0.0, 0.0, 0.0};
}

// This is Horner's form of c0 + c1 τ + c2 τ² + c3 τ³.
double Spline_CubicValue(double tau, const double* c) { return c[0] + tau * (c[1] + tau * (c[2] + tau * c[3])); }

double Spline_CubicDValue(double tau, const double* c) { return c[1] + 2.0 * c[2] * tau + 3.0 * c[3] * tau * tau; }

double Spline_AbsSpeed(const Spline* spline, double tau) {
    Real64x3 v{};
    Spline_Speed(spline, &v, tau);
    return Real64x3_Len(&v);
}

int32_t Spline_GetStartTime(const Spline* spline) { return spline->nStartTime; }

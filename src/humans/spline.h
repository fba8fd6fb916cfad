// Smoothing spline for state that arrives in steps: between two received key
// points an object moves along a cubic per axis that starts at what is shown
// and ends at the new point with its velocity; outside the curve it moves on a
// straight line. Times are milliseconds of the caller's clock, velocities world
// units per millisecond.
#pragma once
#include <cstdint>

#include "foundation/real.h"

// Read modes.
constexpr int32_t SPLINE_READ_AUTO = 0;
constexpr int32_t SPLINE_READ_FROM_END = 1;
constexpr int32_t SPLINE_READ_FROM_START = 2;

// A velocity shorter than this reads as standing still.
constexpr double SPLINE_MIN_SPEED = 1.0;

struct Spline {
    // Per axis x, y, z: c0 + c1 τ + c2 τ² + c3 τ³, τ the time since the start.
    double aadCoefficients[3][4];
    int32_t nDuration;  // above 0 in use, -1 disabled
    int32_t nStartTime;
};

void Spline_Disable(Spline* spline);
bool Spline_IsEnabled(const Spline* spline);

// A new key point: a spline in use continues from what it shows at time (read
// in mode), a disabled one starts standing at the point.
void Spline_SetPoint(Spline* spline, int32_t mode, const Real64x3* position, const Real64x3* velocity, int32_t time,
                     int32_t duration);
// A duration below 1 and a start time below 0 are corrected with a log line.
void Spline_Initialize(Spline* spline, const Real64x3* startPosition, const Real64x3* endPosition,
                       const Real64x3* startVelocity, const Real64x3* endVelocity, int32_t startTime,
                       int32_t duration);
void Spline_Extend(Spline* spline, int32_t mode, const Real64x3* endPosition, const Real64x3* endVelocity,
                   int32_t time, int32_t duration);

// Either output may be null. An unknown mode is fatal.
void Spline_Read(const Spline* spline, int32_t mode, Real64x3* position, Real64x3* velocity, int32_t time);
// Reads at the millisecond timer.
void Spline_ReadPosNow(const Spline* spline, int32_t mode, Real64x3* position);

// The readings: before the start and after the end the straight lines, else the curve.
void Spline_Auto(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time);
void Spline_OnSpline(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time);
void Spline_ExtraFromStart(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time);
// Follows the end line for at most four durations past the end.
void Spline_ExtraFromEnd(Real64x3* position, Real64x3* velocity, const Spline* spline, int32_t time);

void Spline_Pos(const Spline* spline, Real64x3* position, double tau);
// Below SPLINE_MIN_SPEED the velocity is zero on all axes.
void Spline_Speed(const Spline* spline, Real64x3* velocity, double tau);
double Spline_CubicValue(double tau, const double* coefficients);
double Spline_CubicDValue(double tau, const double* coefficients);

// Hermite form of one axis: p(0) = ps, p'(0) = vs, p(T) = pe, p'(T) = ve.
void Spline_CreateCubicPolygon(double ps, double vs, double pe, double ve, int32_t duration, double* coefficients);

double Spline_AbsSpeed(const Spline* spline, double tau);
int32_t Spline_GetStartTime(const Spline* spline);

#include "objects/wire.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Wire_Open() {}
void Wire_Close() {}

#include <cmath>

#include "game/gamefunctions.h"

// STAND-IN: the wire module replaces this frame built from the magic vertices.
void Wire_GetOrientation(Real32x9* out, QTask* wire) {
    Real64x3 a, b;
    GameFunctions_GetMagicVertex(&a, wire, 0);
    GameFunctions_GetMagicVertex(&b, wire, 1);
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const Real32x3 d = length > 0.0 ? Real32x3{float(dx / length), float(dy / length), float(dz / length)}
                                    : Real32x3{0, 1, 0};
    GameFunctions_CreateOrientationFromDirection(out, &d);
}

// STAND-IN: the wire module replaces this slope test of the frame.
int32_t Wire_IsSliding(QTask* wire) {
    Real32x9 frame;
    Wire_GetOrientation(&frame, wire);
    const double slope = std::asin(std::fmax(-1.0, std::fmin(1.0, double(frame.m21))));
    return std::fabs(slope) > 0.034906585 ? 1 : 0;
}

// STAND-IN: the wire record's "isInUse" flag replaces this, which keeps nothing.
void Wire_SetInUse(QTask* /*wire*/, int32_t /*flag*/) {}

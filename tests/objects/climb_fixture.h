// What the ladder, fence and wire tests share: a human's activation scan
// looking from a place in a direction, and expression texts set and read.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/levelexpression.h"
#include "levelobjects/placed_fixture.h"

namespace vaq2test {

// An activation scan of the object from the view position, looking along the
// direction, with a player's angle and a range of 2 m; the earlier winner
// stands when the object does not take the request.
inline ActivateEvaluation Scan(QTask* object, Real64x3 view, Real32x3 direction, QTask* requester = nullptr,
                        QTask* already = nullptr) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const Real32x3 d{direction.x / length, direction.y / length, direction.z / length};
    Real32x9 m;
    GameFunctions_CreateOrientationFromDirection(&m, &d);
    ActivateEvaluation e{};
    e.ptActivator = requester;
    e.vViewPosition = view;
    const float rows[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    std::memcpy(e.aafViewOrientation, rows, sizeof rows);
    e.fChoiceValue = e.fBestAngle = GAMEFUNCTIONS_ACTIVATE_ANGLE_PLAYER;
    e.vMaxDistance = 8192.0;
    e.ptFoundObject = already;
    QTask_TriggerQTaskEvent(object, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
    return e;
}

// Horizontal, heading radians from +y towards -x.
inline Real32x3 Heading(float heading) { return Real32x3{-std::sin(heading), std::cos(heading), 0.0f}; }

inline void SetExpressionText(LevelExpression* x, const char* text) {
    if (x->zSource) Mem_DeAlloc(x->zSource);
    x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::strcpy(x->zSource, text);
}

// The value of a level expression text, as a level object would read it.
inline double ReadExpression(const char* text, QTask* owner) {
    LevelExpression x;
    Level_InitLevelExpression(&x);
    SetExpressionText(&x, text);
    Level_CompileLevelExpression(&x, owner);
    const double value = Level_RunLevelExpression(&x, owner);
    Level_DeinitLevelExpression(&x);
    return value;
}

}  // namespace vaq2test

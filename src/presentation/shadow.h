// Blob shadows: a soft dark quad under a character that fades as it rises and
// turns into a spreading blood puddle when it dies. The quad is a two-triangle
// polygon list the task owns; it follows pointers into its owner's record.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/polylistdyncubeobj.h"

struct Texture;
struct World;

struct Shadow {
    QTask tQTask;
    World* ptWorld;
    const Real64x3* ptPosition;
    const Real32x3* ptVelocity;  // world units a logic tick; null counts as still
    const int32_t* pisVisible1;  // drawn only while both are non-zero
    const int32_t* pisVisible2;
    const float* pfHeight;  // above the ground
    const Real32x3* ptGroundNormal;
    float fMaxHeight;  // where the blob would vanish
    float fSize;  // current half size, world units
    float fFullSize;
    float fGrowthStep;  // added a logic tick while growing
    float fGrey;  // colour used while the grey flag is set
    Real32x3 avCorner[4];  // around the position, world axes
    Texture* ptTexture;
    QTask* ptPolyList;
    PolyListPolygon atPolygon[2];
    Real32x3 vColour;  // shared by every corner
    int32_t isGrey;
};

inline Shadow* Shadow_Get(QTask* task) { return reinterpret_cast<Shadow*>(task); }

// The intensity at a height: fades from 0.8 on the ground, never below 0.3.
float Shadow_CalcIntensity(float height, float maxHeight);

void Shadow_Open();
void Shadow_Close();
QTaskType Shadow_GetQTaskType();
// A fully grown blob under the parent, its polygon list in the active world.
QTask* Shadow_New(QTask* parent, const Real64x3* position, const Real32x3* velocity, const int32_t* visible1,
                  const int32_t* visible2, const float* height, const Real32x3* groundNormal, float maxHeight,
                  float fullSize, Texture* texture);
void Shadow_ResetTexture(QTask* shadow, Texture* texture);
void Shadow_SetLight(QTask* shadow, float grey);
// Shrinks to nothing and grows back to full size over that many seconds of
// logic ticks.
void Shadow_StretchFromPoint(QTask* shadow, float seconds);

void* Shadow_MagicObjEnterHandler(QTask* task, void* context);
void* Shadow_RunHandler(QTask* task);
void* Shadow_DeleteHandler(QTask* task);

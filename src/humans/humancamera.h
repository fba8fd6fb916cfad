// Player camera: the task that places the game's engine camera for the human
// being watched (through its eyes, behind it, orbiting it while it works or
// after its death, or following another player while spectating), and the list
// of up to 128 humans a camera may follow.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/spline.h"

struct QCamera;
struct QReference;

constexpr int32_t HUMANCAMERA_MAX_HUMANS = 128;

enum : int32_t {
    HUMANCAMERA_MODE_NONE = 0,
    HUMANCAMERA_MODE_FIRST_PERSON = 1,
    HUMANCAMERA_MODE_THIRD_PERSON = 2,
    HUMANCAMERA_MODE_MOVEMENT = 3,
    HUMANCAMERA_MODE_OVERRIDE = 4,
    HUMANCAMERA_MODE_DEATH = 5,
    HUMANCAMERA_MODE_SPECTATE_EYES = 6,
    HUMANCAMERA_MODE_SPECTATE_ORBIT = 7,
};

// The answer of "GetHumanCameraInfo".
struct HumanCameraInfo {
    Real64x3 vPosition;  // the eye
    Real32x3 vSpeed;  // the human's per-tick displacement
    Real32x9 tViewOrientation;
    float vFOV;
    Real32x9 tOrbitOrientation;  // the human's own orientation
    float vObjectFOV;
    int32_t eMode;
};

struct HumanCamera {
    QTask tQTask;
    Real64x3 tPos;
    Real32x9 tOrientation;
    float vFOV;
    QCamera* ptCamera;
    QReference* ptFollowedRef;
    HumanCameraInfo tInfo;
    int32_t eMode;  // run last tick
    Real64x3 tSmoothedTarget;
    float vAlpha, vGamma;
    float vDistance, vMaxDistance;
    int32_t nFollowedIndex, nSpectatedIndex;
    QReference* ptSpectatedRef;
    int32_t bFlags;  // bit 0: the death camera's first tick
    Spline tHeadingSpline;
    float vSmoothedHeading;
};

inline HumanCamera* HumanCamera_Get(QTask* camera) { return reinterpret_cast<HumanCamera*>(camera); }

void HumanCamera_Open();
void HumanCamera_Close();
QTaskType HumanCamera_GetQTaskType();
QTaskEvent HumanCamera_GetGetHumanCameraInfoQTaskEvent();

void* HumanCamera_CreateHandler(QTask* camera, void* context);
void* HumanCamera_RunHandler(QTask* camera);
void* HumanCamera_DeleteHandler(QTask* camera);
void* HumanCamera_DrawInterpolateHandler(QTask* camera);

QTask* HumanCamera_New(QTask* parent, QCamera* camera);
// A null camera is ignored; a human not in the list is fatal.
void HumanCamera_SetHumanQTask(QTask* camera, QTask* human);
// The humans the camera may follow; the list is kept while the module is open.
void HumanCamera_RegisterHumanInCameraList(QTask* human);
void HumanCamera_RemoveHumanFromCameraList(QTask* human);
void HumanCamera_FindFirstAvailableHuman(QTask* camera);
void HumanCamera_CycleListForward(QTask* camera);
void HumanCamera_CycleListBackward(QTask* camera);

// The orbit: one step of input with the collision push, the position from the
// angles and back, and the aim.
void HumanCamera_UpdateAlphaAndGammaWithCollisions(QTask* camera, float alphaChange, float gammaChange);
void HumanCamera_CalculatePosition(QTask* camera);
int32_t HumanCamera_CheckCollision(QTask* camera);
void HumanCamera_CalculateAngles(QTask* camera);
void HumanCamera_Aim(Real32x9* out, const Real64x3* from, const Real64x3* to);
void HumanCamera_FindStartPosition(QTask* camera, int32_t isSingleDirection);
void HumanCamera_InterpolateSpectatorCamera(QTask* camera);

// What the view body asks before drawing itself.
QTask* HumanCamera_GetFollowedHuman(QTask* camera);
int32_t HumanCamera_GetMode(QTask* camera);
// The engine camera took this camera's pose.
int32_t HumanCamera_IsActiveCamera(QTask* camera);

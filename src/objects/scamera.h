// Security cameras: a wall holder carrying a turning lens. A lens that is on
// sweeps between two limits, runs the AI's visual detector over the humans in
// its view cone, follows what it sees and, after a countdown, raises the
// holder's detection flag for level expressions and the alarm. Bullets and
// explosions destroy the lens. A third type only draws the view cone.
#pragma once
#include <cstdint>

#include "ai/aidetection.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

struct QReference;
struct QTaskList;

constexpr int32_t SCAMERA_NAME_SIZE = 16;
constexpr int32_t SCAMERA_MAX_LENSES = 64;
constexpr int32_t SCAMERA_PARAMETERS = 17;
// Ticks between two alerts of a destroyed camera, less one.
constexpr int32_t SCAMERA_DESTROYED_ALERT_TICKS = 30;
// Blink and icon-frame period, in ticks, less one.
constexpr int32_t SCAMERA_TIMER_TICKS = 7;
constexpr int32_t SCAMERA_TRACK_TIMEOUT = 60;
constexpr int32_t SCAMERA_TRACK_TIMEOUT_NETWORK = 300;
constexpr int32_t SCAMERA_DETECTION_TICKS = 90;
// A target nearer the axis than this (5°) does not turn the lens.
constexpr float SCAMERA_DEAD_ZONE = 0.08726647f;
// The most the lens turns towards a target in one tick (0.75°).
constexpr float SCAMERA_TRACK_STEP = 0.01308997f;
// Tilt change per tick (2.5°) and the tilt of a lens that is off (-75°).
constexpr float SCAMERA_ALPHA_STEP = 0.043633234f;
constexpr float SCAMERA_DROOP_ALPHA = -1.308997f;

struct SCamera {
    RigidDynCubeObj tRigid;  // the interior-object base adds no fields
    Real64x3 vHolderPosition;  // "Holder Position"
    float fHolderGamma;  // radians
    char zHolderModel[SCAMERA_NAME_SIZE];
    uint8_t isVisibleOnComputer;
    float fCameraAlpha;  // radians
    float fCameraGamma;
    char zCameraModel[SCAMERA_NAME_SIZE];
    char zCameraDestroyedModel[SCAMERA_NAME_SIZE];
    int16_t nRotateGammaLeft;  // degrees
    int16_t nRotateGammaRight;
    int16_t nRotateGammaSpeed;  // degrees per second
    float fGammaDelay;  // seconds
    int16_t nViewconeAlpha;  // full widths, degrees
    int16_t nViewconeGamma;
    float fViewconeLength;  // metres
    QTask* ptLens;
    uint8_t isDeadFriend;
    uint8_t isOn;
    uint8_t isDetection;
    uint8_t isLastDetection;
    int32_t nDetectionTime;  // ticks
    int32_t nDestroyedCounter;  // ticks to the next alert of a destroyed camera
    uint8_t isDestroyed;
    uint8_t isSymbolsRegistered;
    LevelExpression tOn;  // "On Expression"
    float fMaxDamageFactor;
};

struct SCameraLens {
    RigidDynCubeObj tRigid;
    float vAlpha;  // radians
    float vGamma;
    float vIdealGamma;
    int32_t nGammaDelay;  // ticks
    int32_t nRotateDirection;  // 0 not started, 1 right, -1 left
    float vDamage;
    float vMaxDamage;
    AIDetectionView tView;
    AIDetection tDetection;
    int32_t eTeam;  // sent with the alarm event
    QReference* ptTracked;  // weak; not saved
    int32_t nTrackTimeOut;  // ticks
    QReference* ptMoveSound;  // weak
    QReference* ptShortBeep;
    QReference* ptLongBeep;
    uint8_t isExplode;  // destroyed at the next run
    QTask* ptHolder;
    int32_t nSizeTimer;
    uint8_t isBig;
    int32_t nFrameTimer;
    int32_t nFrame;
    uint8_t isShowConeThisFrame;
};

inline SCamera* SCamera_Get(QTask* task) { return reinterpret_cast<SCamera*>(task); }
inline SCameraLens* SCameraLens_Get(QTask* task) { return reinterpret_cast<SCameraLens*>(task); }

void SCamera_Open();
void SCamera_Close();
QTaskType SCamera_GetQTaskType();
QTaskType SCamera_GetLensQTaskType();
QTaskType SCamera_GetViewConeQTaskType();
struct ParameterList;
ParameterList* SCamera_GetParameterList();
ParameterList* SCamera_GetSerializeParameterList();
ParameterList* SCamera_GetLensSerializeParameterList();

QTaskList* SCamera_SCameraLensGetQTaskList();
void SCamera_SCameraLensGetPosition(QTask* lens, Real64x3* out);
void SCamera_ShowConeThisFrame(QTask* lens);
uint32_t SCamera_GetAIDetectionQTaskMask();
// A human's eye, a camera's holder position, anything else's position.
void SCamera_GetTargetPos(Real64x3* out, QTask* target);
// Into [-pi, pi).
float SCamera_LimitAngle(float x);
// The tracked target, or null.
QTask* SCamera_GetTrackedTarget(QTask* lens);

void* SCamera_CreateHandler(QTask* task, void* context);
void* SCamera_RunHandler(QTask* task);
void* SCamera_DeleteHandler(QTask* task);
void* SCamera_UpdateInternalDataHandler(QTask* task, void* context);
void* SCamera_UpdateInternalDataAfterLoadHandler(QTask* task);
void* SCamera_RegisterScriptSymbolsHandler(QTask* task);
void* SCamera_RemoveScriptSymbolsHandler(QTask* task);
void* SCamera_AIDetectionGetInfoHandler(QTask* task, void* context);
void* SCamera_AIDetectionLineOfSightHandler(QTask* task, void* context);
void* SCamera_UpdateAttachmentHandler(QTask* task);
void* SCamera_GetParameterListHandler(QTask* task, void* context);
void* SCamera_GetSerializeParameterListHandler(QTask* task, void* context);
void* SCameraLens_GetSerializeParameterListHandler(QTask* task, void* context);
void* SCamera_SerializeHandler(QTask* task, void* writer);
void* SCamera_DeSerializeHandler(QTask* task, void* context);
// Re-applies the holder's parameters; no event is linked to it.
void* SCamera_ManipulateHandler(QTask* task, void* context);

void* SCamera_SCameraLensCreateHandler(QTask* lens, void* context);
void* SCamera_SCameraLensRunHandler(QTask* lens);
void* SCamera_SCameraLensDeleteHandler(QTask* lens);
void* SCamera_SCameraLensUpdateInternalDataHandler(QTask* lens, void* context);
void* SCamera_SCameraLensWeaponHitHandler(QTask* lens, void* context);
void* SCamera_SCameraLensExplosionHitHandler(QTask* lens, void* context);
void* SCamera_SCameraLensAIDetectionLineOfSightHandler(QTask* lens, void* context);
void* SCamera_SCameraLensEnterHandler(QTask* lens, void* context);
void* SCamera_SCameraLensDrawComputerObjectHandler(QTask* lens, void* context);
void* SCamera_SCameraLensDrawCameraConeHandler(QTask* lens, void* context);
void* SCamera_SCameraLensRemoveHandler(QTask* lens, void* context);
void* SCamera_SCameraLensRegisterHandler(QTask* lens, void* context);
void* SCamera_SCameraLensUpdateInternalDataAfterLoadHandler(QTask* lens);
void* SCameraLens_DeSerializeHandler(QTask* lens, void* context);
// Writes the lens's parent into out when it is a camera; no event is linked.
void* SCameraLens_GetAssociatedObjectHandler(QTask* lens, void* out);

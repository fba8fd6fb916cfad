// Animated cameras: camera tasks that an animation task drives. The channel
// values pick a mode and its parameters; every tick the camera computes its
// pose from world objects named by level id (riding with object A, or aiming
// from A at B) and offers it to its camera record at priority 0.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/camqtask.h"

struct QCamera;

constexpr int32_t ANIMCAM_TARGETS = 10;
constexpr int32_t ANIMCAM_CHANNELS = 22;
constexpr int32_t ANIMCAM_KEYFRAME_SIZE = 160;
constexpr int32_t ANIMCAM_MODE_NAME_SIZE = 16;
// A channel holding this value leaves its field as it is.
constexpr float ANIMCAM_NO_CHANGE = -999.0f;

enum AnimCamMode : int32_t {
    ANIMCAM_MODE_NONE_YET = -1,  // no mode has run
    ANIMCAM_MODE_FLYBY = 0,
    ANIMCAM_MODE_CIRCLE = 1,
    ANIMCAM_MODE_AIM = 2,
    ANIMCAM_MODE_RELATIVE = 3,
    ANIMCAM_MODE_NONE = 4,
    ANIMCAM_MODES = 5
};

// The recorder's choices (only a recording tool would set them).
struct AnimCamRecorder {
    int32_t nObjectA;
    int32_t nObjectB;
    float fUpdateFactor;
    uint8_t isLockA;
    uint8_t isLockB;
    uint8_t isLockGamma;
    uint8_t nMatrixMode;
};

struct AnimCam {
    CamQTask tCamQTask;
    QCamera* ptCamera;  // the record it drives; none for one a task file made
    Real32x9 mOrientation;  // the computed pose
    Real64x3 vPosition;
    float fViewTangent;
    uint8_t isActive;
    int32_t anTargetID[ANIMCAM_TARGETS];
    int32_t eMode;
    int32_t ePreviousMode;
    int32_t nObjectA;
    int32_t nObjectB;
    Real64x3 vHeldA;
    Real64x3 vHeldB;
    uint8_t isHeldA;
    uint8_t isHeldB;
    Real64x3 vDisplacement;
    Real64x3 vDisplacementStep;  // added to the displacement every tick
    // Stored only.
    float fUpdateTargetFactor;
    float fAlpha;
    float fAlphaStep;
    float fBeta;
    float fBetaStep;
    float fGamma;
    float fGammaStep;
    float fRadius;
    float fRadiusStep;
    uint8_t isLockA;
    uint8_t isLockB;
    uint8_t isLockGamma;
    uint8_t isEnabled;
    int32_t nMatrixMode;
    char zModeName[ANIMCAM_MODE_NAME_SIZE];
    AnimCamRecorder tRecorder;
};

inline AnimCam* AnimCam_Get(QTask* task) { return reinterpret_cast<AnimCam*>(task); }

void AnimCam_Open();
void AnimCam_Close();
QTaskType AnimCam_GetQTaskType();
QTask* AnimCam_New(QTask* parent, QCamera* camera);

void* AnimCam_CreateHandler(QTask* task, void* context);
void* AnimCam_RunHandler(QTask* task);
void* AnimCam_DeleteHandler(QTask* task);
void* AnimCam_UpdateInternalDataHandler(QTask* task, void* context);
void* AnimCam_GetParameterListHandler(QTask* task, void* context);
void* AnimCam_UpdateAnimDataHandler(QTask* task, void* context);
void* AnimCam_GetChannelDescriptionHandler(QTask* task, void* context);
void* AnimCam_GetKeyframeSizeHandler(QTask* task, void* context);
void* AnimCam_SaveKeyframeHandler(QTask* task, void* context);
void* AnimCam_RestoreKeyframeHandler(QTask* task, void* context);
void* AnimCam_ReadChannelsHandler(QTask* task, void* context);

void AnimCam_Init(QTask* task);
// Runs the mode and offers the pose to the camera record, when there is one.
void AnimCam_Move(QTask* task);
void AnimCam_RunRelativeCamera(AnimCam* camera);
void AnimCam_RunAimCamera(AnimCam* camera);
void AnimCam_RunNoneCamera(AnimCam* camera);
void AnimCam_RunCircleCamera(AnimCam* camera);
void AnimCam_RunFlybyCamera(AnimCam* camera);

// The recorder: live keys into channel values.
void AnimCam_ChangeReadChannelsParameters(AnimCam* camera);
void AnimCam_SetCameraModes(AnimCam* camera, float* channels);
void AnimCam_DisplayStatus(const AnimCam* camera);

// Camera keys: the stops of a cut-scene's camera path, placed under a
// cut-scene or under another key (whose sub-keys play right after it). Also
// the two pose operations the cut-scene applies: riding along with a link
// task and turning toward a target task.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct ParameterEnumList;
struct QCamera;

constexpr uint32_t EDITCAMERA_QTASK_GROUP = 0x4000000;
constexpr int32_t EDITCAMERA_FILTER_NAME_SIZE = 32;
constexpr float EDITCAMERA_MIN_FOV = 0.001f;
constexpr float EDITCAMERA_MAX_FOV = 3.0f;

struct EditCamera {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;
    float fDuration;  // seconds to the next key
    float fAlpha;
    float fBeta;
    float fGamma;
    Real64x3 vLinkPosition;  // the link task's pose when the key was loaded or edited
    Real32x9 mLinkOrientation;
    float fFOV;  // the camera's view tangent
    int32_t nLinkID;
    int32_t nTargetID;
    uint8_t isSmoothToNext;
    uint8_t isUpdateLink;
    uint8_t isUpdateTarget;
    uint8_t isUpdating;  // inside its own UpdateInternalData
    float fTimeOfDay;  // negative: the cut-scene's default
    char zFilter[EDITCAMERA_FILTER_NAME_SIZE];  // the name of a "CAMERAFILTER_TYPE_*" constant
    int32_t nFilter;
    float fNoise;
    Real32x3 vFilterColour;
    float fShake;
};

inline EditCamera* EditCamera_Get(QTask* task) { return reinterpret_cast<EditCamera*>(task); }

void EditCamera_Open();
void EditCamera_Close();
QTaskType EditCamera_GetQTaskType();
ParameterEnumList* EditCamera_GetFilterEnumList();

void* EditCamera_CreateHandler(QTask* task, void* context);
void* EditCamera_DeleteHandler(QTask* task);
void* EditCamera_RunHandler(QTask* task);
void* EditCamera_UpdateInternalDataHandler(QTask* task, void* context);
void* EditCamera_GetParameterListHandler(QTask* task, void* context);
void* EditCamera_DUVEvaluateQTaskDisplayedHandler(QTask* task, void* context);

// Carries a pose along with the link task: the pose keeps, relative to the
// link's current pose, what it had relative to the reference pose. A link id
// naming no task, or one that answers no camera-target query, leaves it.
void EditCamera_TransformRelativeToLinkQTask(Real64x3* position, Real32x9* orientation,
                                             const Real64x3* referencePosition,
                                             const Real32x9* referenceOrientation, int32_t linkID);
// Turns the orientation toward the target task: third axis at the target,
// first axis horizontal, second axis down; the counter is kept.
void EditCamera_FollowTarget(const Real64x3* position, Real32x9* orientation, int32_t targetID);

// The last key of the play order from a key: its last later sibling (unless
// skipSiblings), then down first sub-keys and along their siblings.
QTask* EditCamera_GetLastQTask(QTask* key, int32_t skipSiblings);
// The camera of the nearest cut-scene above the key, or null.
QCamera* EditCamera_GetQCamera(QTask* key);

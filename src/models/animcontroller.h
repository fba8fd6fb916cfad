// Animation controller: plays one animation on a skinned object, advancing its
// time every tick, firing its triggers and writing the interpolated pose.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct Anim;
struct AnimEvent;
struct BoneRecord;
struct Hierarchy;

// Animation time runs at this many ticks a second.
constexpr int32_t ANIM_TICKS_PER_SECOND = 4800;
// Bytes of the all-ones bone masks of controllers and blenders.
constexpr int32_t ANIM_MASK_SIZE = 256;

constexpr int32_t ANIMCONTROLLER_REPEAT = 0x01;
constexpr int32_t ANIMCONTROLLER_AUTO_STEP = 0x02;
constexpr int32_t ANIMCONTROLLER_END_REACHED = 0x04;
constexpr int32_t ANIMCONTROLLER_SQUAD = 0x08;
constexpr int32_t ANIMCONTROLLER_NO_ANIMATION = 0x10;
constexpr int32_t ANIMCONTROLLER_SUPPRESS_TRIGGERS = 0x20;
constexpr int32_t ANIMCONTROLLER_IGNORE_TRANSLATION = 0x40;
constexpr int32_t ANIMCONTROLLER_NO_ATTACH_REGISTRATION = 0x80;

// The leading fields every animation source (controller or blender) shares,
// so a blender can point any source's targets at its own buffers.
struct AnimSource {
    QTask tTask;
    QTask* ptObject;       // the skinned object
    int32_t nFlags;        // 0x10: no animation
    const uint8_t* pMask;  // one byte a bone; non-zero: driven
    int32_t* pDirty;       // the skeleton-dirty flag set when the time changes
    BoneRecord* ptBones;   // rotations are written here; null: none
    Real32x3* ptRoot;      // the root offset is written here
};

struct AnimController {
    AnimSource tSource;
    int32_t nTime;
    int32_t nStep;
    Anim* ptAnim;
    const AnimEvent* ptCurrent;  // first event not consumed; null: none
    const AnimEvent** aptKeys;   // last rotation key of each bone of the hierarchy
    int32_t nKeys;
    Hierarchy* ptHierarchy;
    const AnimEvent* ptRootKey;
    int32_t isRegistered;
};

// The create record.
struct AnimControllerCreateRecord {
    QTask* ptObject;
    Hierarchy* ptHierarchy;
};

inline AnimController* AnimController_Get(QTask* task) { return reinterpret_cast<AnimController*>(task); }
inline AnimSource* AnimSource_Get(QTask* task) { return reinterpret_cast<AnimSource*>(task); }

// The time of the controller interpolating its attach objects.
extern int32_t AnimController_nTime;
// Its animation (the attach objects' keyframes chain inside it); null outside.
extern const Anim* AnimController_ptInterpolatingAnim;
// 256 ones: every bone driven.
extern const uint8_t AnimController_abAllBones[ANIM_MASK_SIZE];

void AnimController_Open();
void AnimController_Close();
QTaskType AnimController_GetQTaskType();

QTask* AnimController_New(QTask* owner, Hierarchy* hierarchy);
// An animation of another hierarchy than the controller's is refused with a warning.
void AnimController_SetAnimationAndTime(QTask* controller, Anim* animation, int32_t time);
void AnimController_ClearAnimation(QTask* controller);
void AnimController_Step(QTask* controller, int32_t time);
void AnimController_StepParametric(QTask* controller, float fraction);
void AnimController_SetLoop(QTask* controller, int32_t flag);
void AnimController_SetAutoStep(QTask* controller, int32_t flag);
void AnimController_SetSQUAD(QTask* controller, int32_t flag);
void AnimController_SetSuppressTriggers(QTask* controller, int32_t flag);
void AnimController_SetIgnoreTranslation(QTask* controller, int32_t flag);
void AnimController_DisableAttachObjectRegistration(QTask* controller, int32_t flag);
// The caller keeps the mask alive.
void AnimController_SetAnimated(QTask* controller, const uint8_t* mask);
// Ticks per frame = 4800 / fps for animations set afterwards; below 1 keeps the rate.
void AnimController_SetFPS(int32_t framesPerSecond);
int32_t AnimController_GetTicksPerFrame();
void AnimController_ScaleAnimationTimeStep(QTask* controller, float factor);
int32_t AnimController_GetFlags(QTask* controller);
int32_t AnimController_GetAnimationTime(QTask* controller);
const char* AnimController_GetActiveAnimation(QTask* controller);
int32_t AnimController_GetAnimationTotalTime(QTask* controller);
float AnimController_GetAnimationTimeFactor(QTask* controller);

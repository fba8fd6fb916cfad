// Placed animated bone models: a skinned model a designer places to play a
// list of animations one after the other, optionally blending between them,
// blinking at random and holding a weapon model. The car driver derives from it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "models/bonedyncubeobj.h"

constexpr int32_t EDITBONEOBJ_MODEL_SIZE = 16;
// Longest animation name taken from the list.
constexpr int32_t EDITBONEOBJ_MAX_ANIMATION_NAME = 255;
// Blink countdowns are drawn below this many ticks.
constexpr uint32_t EDITBONEOBJ_BLINK_INTERVAL = 150;
constexpr int32_t EDITBONEOBJ_BLINK_SEED = 23942390;
// What the shadow extrusion asks for (50 m) before the model's own radius.
constexpr float EDITBONEOBJ_SHADOW_EXTRUDE = 204800.0f;

struct EditBoneObj {
    BoneDynCubeObj tBone;
    Real64x3 vPosition;                          // "Position"
    Real32x9 mOrientation;                       // "Orientation"
    char zModel[EDITBONEOBJ_MODEL_SIZE];         // "Model"
    char zWeaponModel[EDITBONEOBJ_MODEL_SIZE];   // "WeaponModel"
    QTask* ptControllerA;  // A and B are equal without blending
    QTask* ptControllerB;
    QTask* ptCurrentController;  // receives the next animation
    QTask* ptBlender;            // owns A and B while blending is on; else null
    uint8_t isBlinking;          // "Blinking"
    uint8_t isRepeat;            // "Loop animation list"
    uint8_t isSpline;            // "Use spline interpolation"
    int32_t nBlinkCountdown;     // ticks to the next blink; negative while blinking
    float fTransitionTime;       // "Transition time", seconds; above 0 blends
    char* zAnimationList;        // "Animation list"; owned, null when empty
    const char* pListCursor;     // the current name inside the list; null when done
    float fTimeFactor;           // "Time factor"
    char* zWeaponModelExpression;  // "WeaponModel Expression"; owned, null when empty
};

// Draws every object's blink countdowns; seeded when the module opens.
extern Random EditBoneObj_tBlinkRandomState;

inline EditBoneObj* EditBoneObj_Get(QTask* task) { return reinterpret_cast<EditBoneObj*>(task); }

void EditBoneObj_Open();
void EditBoneObj_Close();
QTaskType EditBoneObj_GetQTaskType();

// Starts the named animation of the model's hierarchy on the current
// controller, from time 0, with triggers off and the time factor applied;
// nothing without a model, a hierarchy, a controller or that animation.
void EditBoneObj_SetAnimation(QTask* object, const char* name);
// "GetShadowInfo": the object answers, with an extrusion of 50 m toward the
// sun plus its radius when one is asked for.
void* EditBoneObj_GetShadowInfoHandler(QTask* object, void* request);
// The run handler of the object's own type.
void EditBoneObj_EditorRunHandler(QTask* object);
// The model weapon attachments on the object take: the weapon model, "none"
// when it is empty.
const char* EditBoneObj_GetWeaponModel(QTask* object);

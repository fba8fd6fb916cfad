// First-person view body: every human's eye and its arms-and-weapon model,
// a child task of the human placed each tick at the eye with the view's
// orientation. It carries the view angles the input turns, the view effects
// (peek, shake, impact bob, weapon sway), the field of view and zoom, and the
// weapon's retraction in front of walls.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/bonedyncubeobj.h"

struct ParameterList;

// tan 45° and tan 30°, computed as 32-bit values.
constexpr float HUMANVIEW_FOV = 1.0f;
constexpr float HUMANVIEW_OBJECT_FOV = 0.57735026f;
// ±85°.
constexpr float HUMANVIEW_MAX_ALPHA = 1.4835298f;
// Eye heights above the body by pose.
constexpr double HUMANVIEW_EYE_STANDING = 6922.24;
constexpr double HUMANVIEW_EYE_CROUCHING = 4096.0;
constexpr double HUMANVIEW_EYE_PRONE = 1228.8;
// The input channels that zoom in, zoom out and reset the zoom.
constexpr int32_t HUMANVIEW_CHANNEL_ZOOM_IN = 19;
constexpr int32_t HUMANVIEW_CHANNEL_ZOOM_OUT = 20;
constexpr int32_t HUMANVIEW_CHANNEL_ZOOM_RESET = 21;

struct HumanView {
    BoneDynCubeObj tBoneDynCubeObj;
    uint8_t isObjectEnabled;
    uint8_t isObjectRegistered;
    Real64x3 tPos;  // the eye of the last update
    Real32x9 tOrientation;
    float vOffsetReturnFactor;
    float vViewAlpha, vIdealViewAlpha, vOffsetViewAlpha;
    float vViewGamma, vIdealViewGamma, vOffsetViewGamma;  // relative to the body
    float vBreathOffset;
    float vSpineAngle;
    uint8_t isLockOrientation;
    uint8_t isCropOffset;
    uint8_t isOverride;
    Real64x3 tOverridePos;
    Real32x9 tOverrideOrientation;
    Real32x3 tPeekOffset;  // view frame
    Real32x3 tPeekSpeed;
    float vShakeFactor, vShakeRange, vShakeAngle, vShakeTime;
    float vImpactOffset, vImpactAngle;
    float vObjectAlpha, vIdealObjectAlpha, vStepAlpha;
    float vObjectGamma, vIdealObjectGamma, vStepGamma;
    float vFOV;  // tangent of half the field of view; also the zoom factor the network carries
    float vTargetFOV, vStepFOV;  // set by the zoom weapon
    float vObjectFOV;
    uint8_t isZoomMode;
    QTask* ptWeaponController;  // child AnimController; the weapon model hangs under it
    Real32x3 tTranslation;
    Real32x3 tDeltaTranslation;
    Real64x3 tWeaponPos;
    Real32x9 tWeaponOrientation;
    Real32x3 tWeaponMovement;
    float vRetractIdeal;  // ≤ 0
    float vRetractReal;
};

inline HumanView* HumanView_Get(QTask* view) { return reinterpret_cast<HumanView*>(view); }
inline const HumanView* HumanView_Get(const QTask* view) { return reinterpret_cast<const HumanView*>(view); }

// The creation context of the view.
struct HumanViewCreateArgs {
    const char* zModelName;
};

void HumanView_Open();
void HumanView_Close();
QTaskType HumanView_GetQTaskType();
ParameterList* HumanView_GetSerializeParameterList();

// Handlers, linked by the open function.
void* HumanView_CreateHandler(QTask* view, void* context);
void* HumanView_RunHandler(QTask* view);
void* HumanView_DeleteHandler(QTask* view);
void* HumanView_EnterHandler(QTask* view, void* context);
void* HumanView_RemoveDynCubeObjHandler(QTask* view, void* context);
void* HumanView_RegisterDynCubeObjHandler(QTask* view, void* context);
void* HumanView_WeaponCollisionEvaluateHandler(QTask* view, void* context);
void* HumanView_ObjectCollisionEvaluateHandler(QTask* view, void* context);
void* HumanView_GetNextZEvaluateHandler(QTask* view, void* context);
void* HumanView_AILineOfSightHandler(QTask* view, void* context);
void* HumanView_SoundUpdateParameterListHandler(QTask* view, void* context);
void* HumanView_AttachHandler(QTask* view, void* context);
void* HumanView_GetSerializeParameterListHandler(QTask* view, void* context);

// The view body of the human with the view model (null: "005_01_1"); null
// while the module is closed.
QTask* HumanView_New(QTask* human, const char* viewModel);
void HumanView_EnableObject(QTask* view);
void HumanView_LockOrientation(QTask* view);
void HumanView_UnlockOrientation(QTask* view);
void HumanView_ClearOrientation(QTask* view);
void HumanView_ClearObjectOrientation(QTask* view);
void HumanView_SetIdealObjectOrientation(QTask* view, float alpha, float gamma, float stepAlpha, float stepGamma);
void HumanView_SetRealObjectOrientation(QTask* view, float alpha, float gamma);
int32_t HumanView_IsObjectRealObjectIdeal(const QTask* view);

// Once a tick: the view angles from the human's look channel and the zoom
// channels; then the eye, the effects and the weapon body.
void HumanView_UpdateView(QTask* view, QTask* human);
void HumanView_UpdateBody(QTask* view, QTask* human, int32_t isStepAnimation);
// The view follows its body's teleport at once; a null view is ignored.
void HumanView_PopPosition(QTask* view);
// The body was put at a place (a spawn): the eye stands at its pose's eye
// point and looks along its heading now, not a tick later.
void HumanView_PlaceAtBody(QTask* view, const QTask* human);

void HumanView_GetViewPosition(Real64x3* out, const QTask* view);
// The eye point of the human's pose; another pose leaves out untouched.
void HumanView_GetOriginalViewPosition(Real64x3* out, const QTask* human);
void HumanView_GetViewOrientation(Real32x9* out, const QTask* view);
void HumanView_GetViewDirection(Real32x3* out, const QTask* view);

// The view shows the position and orientation instead of the body's own, until cleared.
void HumanView_OverrideView(QTask* view, const Real64x3* position, const Real32x9* orientation);
void HumanView_ClearOverrideView(QTask* view);
// Duration in ticks; below 1 counts as 1.
void HumanView_ApplyShake(QTask* view, float range, float angle, int32_t duration);
void HumanView_ApplyImpact(QTask* view, float offset);
void HumanView_EnableZoomMode(QTask* view);
void HumanView_DisableZoomMode(QTask* view);

// What the network code reads of a human's eye: its view's, or for a body
// without a view body its own position and orientation at the normal field of view.
struct HumanViewEye {
    Real64x3 vPosition;
    Real32x9 tOrientation;
    float fZoom;
    int32_t isZoomMode;
};
void HumanView_GetEye(HumanViewEye* out, const QTask* human);

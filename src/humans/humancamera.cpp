/*
 * Runs a camera task that follows one human chosen from a shared list of registered humans. Each
 * run it fills a HumanCameraInfo by triggering GetHumanCameraInfo on that human, reinitialises
 * when the reported mode changes, then sets position, orientation and FOV for the mode and passes
 * them to the engine camera. Orbiting modes keep a pitch (alpha), a heading (gamma) and a distance
 * in the human's orbit frame. Each orbit step places the camera, pushes it out of geometry with
 * twelve short traces, rebuilds the angles from the pushed point, aims at the human and eases the
 * distance back out. Open must precede creating cameras, and the list must be empty at Close.
 */
#include "humans/humancamera.h"

#include <bit>
#include <cmath>

#include "environment/water.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/inputport.h"
#include "levelobjects/levelflow.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "models/bonedyncubeobj.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "world/qcamera.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float HUMANCAMERA_PRIORITY = 300.0f;
constexpr float HUMANCAMERA_FOV = 1.0f;  // tan 45°
constexpr float HUMANCAMERA_INPUT_SCALE = 0.69813174f;  // 40°
constexpr float HUMANCAMERA_MAX_TURN = 0.10471976f;  // 6° a tick
// Orbit pitch is clamped asymmetrically between these limits. Third person instead clamps to plus
// or minus HUMANCAMERA_MAX_ALPHA.
constexpr float HUMANCAMERA_MIN_ALPHA = -1.2426745f;
constexpr float HUMANCAMERA_MAX_ALPHA = 1.553343f;
constexpr float HUMANCAMERA_MIN_DISTANCE = 1024.0f;
constexpr float HUMANCAMERA_MAX_THIRD_DISTANCE = 409600.0f;
constexpr float HUMANCAMERA_ORBIT_DISTANCE = 10240.0f;
constexpr double HUMANCAMERA_PROBE = 2048.0;  // 0.5 m
// Added to the orbit distance once per collision-free orbit step, until vMaxDistance is reached.
constexpr float HUMANCAMERA_RELAX_SPEED = 136.53334f;
// The share of the gap in height that the third-person target closes each run.
constexpr float HUMANCAMERA_TARGET_Z_SHARE = 0.05f;
constexpr float HUMANCAMERA_HEADING_GAP = 0.15707964f;  // 9°
constexpr int32_t HUMANCAMERA_HEADING_MS = 500;
constexpr int32_t HUMANCAMERA_BOUNDING_VERTICES = 12;
constexpr int32_t HUMANCAMERA_ALPHA_GUESSES = 8;
constexpr int32_t HUMANCAMERA_GAMMA_GUESSES = 8;
constexpr uint32_t HUMANCAMERA_ALL_GROUPS = 0xFFFFFFFFu;
constexpr int32_t HUMANCAMERA_FLAG_DEATH_FIRST_TICK = 1;

// A reference rather than a raw task pointer, so a deleted human reads back as null from
// QReference_GetQTask.
struct HumanCameraEntry {
    QReference* ptHuman;
    uint8_t isInUse;
};

struct HumanCameraModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eGetInfo = QTASK_EVENT_NULL;
    int32_t isOpen = 0;
};
HumanCameraModule HumanCamera_t;
HumanCameraEntry HumanCamera_atHumanList[HUMANCAMERA_MAX_HUMANS];

constexpr float A = 0.525731f, B = 0.850651f;
// Twelve unit directions spread around the sphere, each probed HUMANCAMERA_PROBE long from the
// camera in HumanCamera_CheckCollision.
const Real32x3 HumanCamera_atBoundingVertices[HUMANCAMERA_BOUNDING_VERTICES] = {
    {0, A, B}, {0, A, -B}, {0, -A, B}, {0, -A, -B}, {A, B, 0}, {A, -B, 0},
    {-A, B, 0}, {-A, -B, 0}, {B, 0, A}, {-B, 0, A}, {B, 0, -A}, {-B, 0, -A},
};
// The pitches HumanCamera_FindStartPosition tries, in this order; the first clear direction wins.
const float HumanCamera_avAlphaGuesses[HUMANCAMERA_ALPHA_GUESSES] = {
    0.5825037f, 0.19416788f, 0.0f, 0.97083938f, 1.3591752f, -0.38833576f, -0.77667153f, -1.1650074f};

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Moves the angle by whole turns into the range -π to π, so 4.0 becomes about -2.283.
float WrapPi(float a) {
    while (a >= REAL32_PI) a -= 2.0f * REAL32_PI;
    while (a < -REAL32_PI) a += 2.0f * REAL32_PI;
    return a;
}

// a moved by whole turns to within ±π of b.
float UnwrapNear(float a, float b) { return b + WrapPi(a - b); }

QTask* Followed(const HumanCamera* c) { return QReference_GetQTask(c->ptFollowedRef); }

// The world of the followed human, else the game's.
World* CameraWorld(const HumanCamera* c) {
    // A followed human with no world, or no followed human, falls back to the game state's world.
    QTask* human = Followed(c);
    World* world = human ? ModelObj_Get(human)->ptWorld : nullptr;
    return world ? world : GameState_GetWorld();
}

// Always leaves the pointer null, so calling it twice or on an empty reference does nothing more.
void Release(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// The human of an entry in use; a listed human that is gone is fatal.
QTask* EntryHuman(const HumanCameraEntry& e) {
    QTask* human = QReference_GetQTask(e.ptHuman);
    if (!human) LDebug_Fatal("ERROR IN HUMANCAMERA HUMANLIST");
    return human;
}

void Follow(HumanCamera* c, int32_t index) {
    Release(&c->ptFollowedRef);
    // The old reference is released first, so switching humans holds only one reference.
    c->ptFollowedRef = QTask_NewQTaskRef(EntryHuman(HumanCamera_atHumanList[index]));
    c->nFollowedIndex = index;
}

// The view orientation turned into the engine camera's frame.
void TurnToCamera(Real32x9* out, const Real32x9* view) {
    // View orientations are rotated by -π/2 about the alpha axis before they reach the engine
    // camera.
    Real32x9 turn;
    Real32x9_CreateAlpha(&turn, -REAL32_PI_HALF);
    Real32x9_Multiply(out, view, &turn);
}

// Orbit modes start close, at HUMANCAMERA_MIN_DISTANCE, and may relax outward to
// HUMANCAMERA_ORBIT_DISTANCE.
void OrbitInit(HumanCamera* c) {
    c->vDistance = HUMANCAMERA_MIN_DISTANCE;
    c->vMaxDistance = HUMANCAMERA_ORBIT_DISTANCE;
    c->vAlpha = c->vGamma = 0.0f;
    c->vFOV = HUMANCAMERA_FOV;
}

void OrbitByInput(QTask* camera) {
    // Only the first input port steers the orbit. Axis 1 drives pitch and axis 0 drives heading,
    // each scaled to HUMANCAMERA_INPUT_SCALE radians at full deflection.
    const Input& input = InputPort_atInputPort[0].tInput;
    HumanCamera_UpdateAlphaAndGammaWithCollisions(camera, input.afAxis[1] * HUMANCAMERA_INPUT_SCALE,
                                                  input.afAxis[0] * HUMANCAMERA_INPUT_SCALE);
}

bool IsKillerKnown(QTask* human) {
    // Only humans derived from the player type can report a killer. Any other human, or an
    // unregistered player type, gives false.
    const QTaskType player = HumanPlayer_GetQTaskType();
    if (!human || player == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(human->nType, player)) return false;
    return HumanPlayer_GetKillerQTask(human) != nullptr;
}

void InitMode(QTask* camera, int32_t mode) {
    HumanCamera* c = HumanCamera_Get(camera);
    // Runs only on the tick the reported mode differs from the camera's last mode, before RunMode
    // for that same tick.
    switch (mode) {
    case HUMANCAMERA_MODE_FIRST_PERSON:
        c->vDistance = 0.0f;
        break;
    case HUMANCAMERA_MODE_THIRD_PERSON:
        c->vDistance = HUMANCAMERA_MIN_DISTANCE;
        c->vAlpha = c->vGamma = 0.0f;
        break;
    case HUMANCAMERA_MODE_MOVEMENT:
        OrbitInit(c);
        HumanCamera_FindStartPosition(camera, 0);
        break;
    case HUMANCAMERA_MODE_DEATH:
        OrbitInit(c);
        // Marks the first death tick so RunMode can hold the start view once when the killer is
        // known.
        c->bFlags = HUMANCAMERA_FLAG_DEATH_FIRST_TICK;
        HumanCamera_FindStartPosition(camera, 0);
        break;
    case HUMANCAMERA_MODE_SPECTATE_ORBIT:
        OrbitInit(c);
        HumanCamera_FindStartPosition(camera, 0);
        // Stopping the heading spline makes HumanCamera_InterpolateSpectatorCamera restart it from
        // the current heading.
        Spline_Disable(&c->tHeadingSpline);
        break;
    default:
        break;
    }
}

void RunMode(QTask* camera, int32_t mode) {
    HumanCamera* c = HumanCamera_Get(camera);
    HumanCameraInfo& info = c->tInfo;
    switch (mode) {
    // These modes copy the human's reported view, and the smoothed target is kept at the human so
    // a later third-person switch starts from there.
    case HUMANCAMERA_MODE_FIRST_PERSON:
    case HUMANCAMERA_MODE_OVERRIDE:
        c->tPos = info.vPosition;
        TurnToCamera(&c->tOrientation, &info.tViewOrientation);
        c->vFOV = info.vFOV;
        c->tSmoothedTarget = info.vPosition;
        break;
    case HUMANCAMERA_MODE_THIRD_PERSON: {
        // Distance and pitch are clamped every run, so values left by an orbit mode are brought
        // back into third-person range.
        c->vDistance = Clamp(c->vDistance, HUMANCAMERA_MIN_DISTANCE, HUMANCAMERA_MAX_THIRD_DISTANCE);
        c->vAlpha = Clamp(c->vAlpha, -HUMANCAMERA_MAX_ALPHA, HUMANCAMERA_MAX_ALPHA);
        Real32x9 r;
        Real32x9_Create(&r, c->vAlpha, 0.0f, c->vGamma);
        // The offset points behind the target along -y, at the current distance, before the
        // rotations are applied.
        Real32x3 offset{0.0f, -c->vDistance, 0.0f};
        Real32x9_MulReal32x3(&offset, &r, &offset);
        Real32x9_MulReal32x3(&offset, &info.tOrbitOrientation, &offset);
        c->tSmoothedTarget.x = info.vPosition.x;
        c->tSmoothedTarget.y = info.vPosition.y;
        // Only height is smoothed: x and y follow the human exactly. With a smoothed z of 0 and a
        // human z of 1000, the target rises to 50 this run.
        c->tSmoothedTarget.z = HUMANCAMERA_TARGET_Z_SHARE * info.vPosition.z +
                               (1.0f - HUMANCAMERA_TARGET_Z_SHARE) * c->tSmoothedTarget.z;
        c->tPos = Real64x3{c->tSmoothedTarget.x + offset.x, c->tSmoothedTarget.y + offset.y,
                           c->tSmoothedTarget.z + offset.z};
        HumanCamera_Aim(&c->tOrientation, &c->tPos, &c->tSmoothedTarget);
        c->vFOV = HUMANCAMERA_FOV;
        break;
    }
    case HUMANCAMERA_MODE_MOVEMENT:
        OrbitByInput(camera);
        break;
    case HUMANCAMERA_MODE_DEATH:
        // On the first death tick with a known killer, input is not applied, so the start view
        // found by InitMode is held. The flag is cleared either way.
        if (!((c->bFlags & HUMANCAMERA_FLAG_DEATH_FIRST_TICK) && IsKillerKnown(Followed(c)))) OrbitByInput(camera);
        c->bFlags &= ~HUMANCAMERA_FLAG_DEATH_FIRST_TICK;
        break;
    case HUMANCAMERA_MODE_SPECTATE_EYES: {
        QTask* human = Followed(c);
        // Without a view task on the followed human, the camera keeps its previous values.
        if (const QTask* view = human ? Human_Get(human)->ptHumanView : nullptr) {
            HumanView_GetViewPosition(&c->tPos, view);
            Real32x9_RotateAlpha(&c->tOrientation, &HumanView_Get(view)->tOrientation, -REAL32_PI_HALF);
            c->vFOV = HumanView_Get(view)->vFOV;
        }
        break;
    }
    case HUMANCAMERA_MODE_SPECTATE_ORBIT: {
        const Input& input = InputPort_atInputPort[0].tInput;
        QTask* human = Followed(c);
        // While the followed human is alive, heading is not under input. It closes a quarter of
        // the wrapped gap to -π/2 each tick before the turn clamp; a gap of 0.4 gives 0.1, under
        // the limit.
        const float gammaChange = human && Human_IsDead(human)
                                      ? input.afAxis[0] * HUMANCAMERA_INPUT_SCALE
                                      : WrapPi(-c->vGamma - REAL32_PI_HALF) * 0.25f;
        // The orbit frame's heading is smoothed before the angles are updated, so the orbit uses
        // the smoothed frame.
        HumanCamera_InterpolateSpectatorCamera(camera);
        HumanCamera_UpdateAlphaAndGammaWithCollisions(camera, input.afAxis[1] * HUMANCAMERA_INPUT_SCALE, gammaChange);
        break;
    }
    default:
        break;
    }
}

void SetEngineCamera(HumanCamera* c, const Real32x3* speed, int32_t isFirstPerson) {
    // Without an engine camera nothing is sent.
    if (!c->ptCamera) return;
    // The time of day travels in the camera's time word unchanged.
    QCamera_Set(c->ptCamera, &c->tPos, speed, &c->tOrientation, c->vFOV, 1.0f, HUMANCAMERA_PRIORITY, &c->tQTask,
                std::bit_cast<int32_t>(LevelFlow_GetTime()), isFirstPerson);
}

}  // namespace

// ---- Module ----

void HumanCamera_Open() {
    // Registers the task type, the info event and the create, run, delete and draw-interpolate
    // handlers, then empties the human list.
    HumanCameraModule& m = HumanCamera_t;
    const QTaskType t = m.eQTaskType =
        QTask_NewQTaskType("HumanCamera", sizeof(HumanCamera), QTask_GetBaseQTaskType(), 0);
    m.eGetInfo = QTask_NewQTaskEventFn(t, "GetHumanCameraInfo");
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanCamera_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanCamera_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanCamera_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, FlowClock_GetDrawInterpolateQTaskEvent(), HumanCamera_DrawInterpolateHandler);
    for (HumanCameraEntry& e : HumanCamera_atHumanList) e = HumanCameraEntry{nullptr, 0};
    m.isOpen = 1;
}

void HumanCamera_Close() {
    HumanCameraModule& m = HumanCamera_t;
    if (!m.isOpen) return;
    QTask_DeleteQTaskEvent(m.eGetInfo);
    QTask_DeleteQTaskType(m.eQTaskType);
    // Every human must have been removed from the list by now; any entry still in use is fatal.
    for (const HumanCameraEntry& e : HumanCamera_atHumanList)
        if (e.isInUse) LDebug_Fatal("HumanCamera humanlist not empty");
    m = HumanCameraModule{};
}

QTaskType HumanCamera_GetQTaskType() { return HumanCamera_t.eQTaskType; }
QTaskEvent HumanCamera_GetGetHumanCameraInfoQTaskEvent() { return HumanCamera_t.eGetInfo; }

// ---- Handlers ----

void* HumanCamera_CreateHandler(QTask* camera, void* /*context*/) {
    // Starts with no followed human, so the first run picks one from the list.
    HumanCamera* c = HumanCamera_Get(camera);
    c->tPos = Real64x3{0, 0, 0};
    c->tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    c->vFOV = HUMANCAMERA_FOV;
    c->ptCamera = nullptr;
    c->ptFollowedRef = c->ptSpectatedRef = nullptr;
    c->tInfo = HumanCameraInfo{};
    c->eMode = HUMANCAMERA_MODE_NONE;
    c->tSmoothedTarget = Real64x3{0, 0, 0};
    c->vAlpha = c->vGamma = c->vDistance = c->vMaxDistance = 0.0f;
    c->nFollowedIndex = c->nSpectatedIndex = 0;
    c->bFlags = 0;
    Spline_Disable(&c->tHeadingSpline);
    c->vSmoothedHeading = 0.0f;
    // Joins the draw-interpolate list, so the camera also updates between logic ticks.
    // HumanCamera_DeleteHandler removes it again.
    if (QTaskList* list = FlowClock_GetDrawInterpolateQTaskList()) QTaskList_RegisterSafe(list, camera);
    return nullptr;
}

void* HumanCamera_RunHandler(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    QTask* human = Followed(c);
    // With no human to follow, this run only picks the first listed human; nothing is sent to the
    // engine camera until the next run.
    if (!human) {
        HumanCamera_FindFirstAvailableHuman(camera);
        return nullptr;
    }
    // The human's handler fills tInfo, including the mode for this run.
    QTask_TriggerQTaskEvent(human, HumanCamera_t.eGetInfo, &c->tInfo);
    const int32_t mode = c->tInfo.eMode;
    // Comparing against the previous eMode makes InitMode run once per change.
    if (mode != c->eMode) InitMode(camera, mode);
    c->eMode = mode;
    RunMode(camera, mode);
    SetEngineCamera(c, &c->tInfo.vSpeed, mode == HUMANCAMERA_MODE_FIRST_PERSON ? 1 : 0);
    // The reported object FOV is written to the shared override slot each run.
    Mesh3D_avOverrideFOV[0] = c->tInfo.vObjectFOV;
    return nullptr;
}

void* HumanCamera_DeleteHandler(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    Release(&c->ptFollowedRef);
    Release(&c->ptSpectatedRef);
    if (QTaskList* list = FlowClock_GetDrawInterpolateQTaskList()) QTaskList_RemoveSafe(list, camera);
    return nullptr;
}

// Between logic ticks the camera follows the interpolated human.
void* HumanCamera_DrawInterpolateHandler(QTask* camera) {
    // The followed human is interpolated first, so the full run that follows reads its in-between
    // position.
    if (QTask* human = Followed(HumanCamera_Get(camera)))
        QTask_TriggerQTaskEventNoContext(human, FlowClock_GetDrawInterpolateQTaskEvent());
    return HumanCamera_RunHandler(camera);
}

// ---- Functions ----

QTask* HumanCamera_New(QTask* parent, QCamera* engineCamera) {
    // Returns null if the module was never opened.
    if (HumanCamera_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* camera = QTask_NewFn(parent, HumanCamera_t.eQTaskType, nullptr);
    HumanCamera* c = HumanCamera_Get(camera);
    c->ptCamera = engineCamera;
    // Sends the initial pose with no speed, so the engine camera has a valid state before the
    // first run.
    SetEngineCamera(c, nullptr, 0);
    return camera;
}

void HumanCamera_SetHumanQTask(QTask* camera, QTask* human) {
    if (!camera) return;
    HumanCamera* c = HumanCamera_Get(camera);
    Spline_Disable(&c->tHeadingSpline);
    Release(&c->ptFollowedRef);
    Release(&c->ptSpectatedRef);
    for (int32_t i = 0; i < HUMANCAMERA_MAX_HUMANS; ++i) {
        const HumanCameraEntry& e = HumanCamera_atHumanList[i];
        // A null human or one not in the list reaches the fatal call below. Otherwise the camera
        // both follows and spectates that human.
        if (!e.isInUse || QReference_GetQTask(e.ptHuman) != human || !human) continue;
        c->ptFollowedRef = QTask_NewQTaskRef(human);
        c->ptSpectatedRef = QTask_NewQTaskRef(human);
        c->nFollowedIndex = c->nSpectatedIndex = i;
        return;
    }
    LDebug_Fatal("ERROR IN HUMANCAMERA HUMANLIST");
}

void HumanCamera_RegisterHumanInCameraList(QTask* human) {
    if (!HumanCamera_t.isOpen) return;
    // Takes the first free entry. When the list is full, the human is simply not registered.
    for (HumanCameraEntry& e : HumanCamera_atHumanList) {
        if (e.isInUse) continue;
        e = HumanCameraEntry{QTask_NewQTaskRef(human), 1};
        return;
    }
}

void HumanCamera_RemoveHumanFromCameraList(QTask* human) {
    if (!HumanCamera_t.isOpen) return;
    for (HumanCameraEntry& e : HumanCamera_atHumanList) {
        // Only the first matching entry is removed. Every in-use entry checked on the way must
        // still have a live human, or the fatal call stops it.
        if (!e.isInUse || EntryHuman(e) != human) continue;
        QTask_DeleteQTaskRef(e.ptHuman);
        e = HumanCameraEntry{nullptr, 0};
        return;
    }
}

void HumanCamera_FindFirstAvailableHuman(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    Release(&c->ptFollowedRef);
    // Releases the current human even when the list is empty, which leaves the camera following
    // nobody.
    for (int32_t i = 0; i < HUMANCAMERA_MAX_HUMANS; ++i) {
        if (!HumanCamera_atHumanList[i].isInUse) continue;
        Follow(c, i);
        return;
    }
}

void HumanCamera_CycleListForward(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    for (int32_t k = 1; k <= HUMANCAMERA_MAX_HUMANS; ++k) {
        // Scans the other slots in order, wrapping past the end. The current index is checked
        // last, so with no other human listed it re-follows the same one.
        const int32_t i = (c->nFollowedIndex + k) % HUMANCAMERA_MAX_HUMANS;
        if (!HumanCamera_atHumanList[i].isInUse) continue;
        Follow(c, i);
        return;
    }
}

void HumanCamera_CycleListBackward(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    for (int32_t k = 1; k <= HUMANCAMERA_MAX_HUMANS; ++k) {
        // Adding 2·HUMANCAMERA_MAX_HUMANS keeps the sum positive: with index 0 and k of 1, the sum
        // is 2·max−1, which wraps to the last slot.
        const int32_t i = (c->nFollowedIndex - k + 2 * HUMANCAMERA_MAX_HUMANS) % HUMANCAMERA_MAX_HUMANS;
        if (!HumanCamera_atHumanList[i].isInUse) continue;
        Follow(c, i);
        return;
    }
}

void HumanCamera_UpdateAlphaAndGammaWithCollisions(QTask* camera, float alphaChange, float gammaChange) {
    HumanCamera* c = HumanCamera_Get(camera);
    // Each change is limited to one turn step per call. A change of 0.2 is cut to about 0.1047.
    alphaChange = Clamp(alphaChange, -HUMANCAMERA_MAX_TURN, HUMANCAMERA_MAX_TURN);
    gammaChange = Clamp(gammaChange, -HUMANCAMERA_MAX_TURN, HUMANCAMERA_MAX_TURN);
    // Pitch is decreased by the change, so positive input lowers the camera, and the result stays
    // within the orbit pitch limits.
    c->vAlpha = Clamp(c->vAlpha - alphaChange, HUMANCAMERA_MIN_ALPHA, HUMANCAMERA_MAX_ALPHA);
    c->vGamma += gammaChange;
    HumanCamera_CalculatePosition(camera);
    // The collision check moves tPos, so it must come between placing the camera and reading its
    // angles back.
    const int32_t isColliding = HumanCamera_CheckCollision(camera);
    // Rebuilding alpha, gamma and distance from the pushed point makes the push stick on later
    // steps, instead of being recomputed away.
    HumanCamera_CalculateAngles(camera);
    HumanCamera_Aim(&c->tOrientation, &c->tPos, &c->tInfo.vPosition);
    // Only when nothing but the followed human was hit does the distance grow back. For example,
    // 10200 plus the relax speed would pass a maximum of 10240, so the distance becomes 10240.
    if (!isColliding)
        c->vDistance = c->vDistance + HUMANCAMERA_RELAX_SPEED < c->vMaxDistance ? c->vDistance + HUMANCAMERA_RELAX_SPEED
                                                                                : c->vMaxDistance;
}

void HumanCamera_CalculatePosition(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    // Alpha is elevation and gamma is heading. With both at 0, the camera sits vDistance along the
    // orbit frame's x axis from the target.
    const float ca = std::cos(c->vAlpha);
    Real32x3 d{ca * std::cos(c->vGamma), ca * std::sin(c->vGamma), std::sin(c->vAlpha)};
    Real32x9_MulReal32x3(&d, &c->tInfo.tOrbitOrientation, &d);
    const Real64x3& t = c->tInfo.vPosition;
    c->tPos = Real64x3{t.x + c->vDistance * d.x, t.y + c->vDistance * d.y, t.z + c->vDistance * d.z};
}

int32_t HumanCamera_CheckCollision(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    World* world = CameraWorld(c);
    if (!world) return 0;
    // Every probe starts at the camera and ends HUMANCAMERA_PROBE along one of the twelve
    // directions.
    Real64x3 to[HUMANCAMERA_BOUNDING_VERTICES];
    Real64x3 from[HUMANCAMERA_BOUNDING_VERTICES];
    for (int32_t i = 0; i < HUMANCAMERA_BOUNDING_VERTICES; ++i) {
        const Real32x3& v = HumanCamera_atBoundingVertices[i];
        from[i] = c->tPos;
        to[i] = Real64x3{c->tPos.x + v.x * HUMANCAMERA_PROBE, c->tPos.y + v.y * HUMANCAMERA_PROBE,
                         c->tPos.z + v.z * HUMANCAMERA_PROBE};
    }
    // Hit results start zeroed, so a probe the trace leaves untouched counts as no hit.
    TraceLinesResult hits[HUMANCAMERA_BOUNDING_VERTICES] = {};
    World_TraceLines(world, hits, from, to, HUMANCAMERA_BOUNDING_VERTICES, QTASK_EVENT_NULL, nullptr,
                     HUMANCAMERA_ALL_GROUPS);
    QTask* followed = Followed(c);
    Real64x3 push{0, 0, 0};
    int32_t count = 0, isColliding = 0;
    for (const TraceLinesResult& h : hits) {
        if (!h.isHit) continue;
        // Each hit pushes along its surface normal by how far the probe got inside the surface. A
        // hit at 1548 gives a depth of 500.
        const double depth = HUMANCAMERA_PROBE - h.fDistance;
        push.x += h.vNormal.x * depth;
        push.y += h.vNormal.y * depth;
        push.z += h.vNormal.z * depth;
        ++count;
        // Hits on the followed human still push the camera, but they do not stop the distance from
        // relaxing.
        if (h.ptHitObject != followed) isColliding = 1;
    }
    // The push is the average over hitting probes, so several walls don't add up to an overshoot.
    if (count > 0) {
        c->tPos.x += push.x / count;
        c->tPos.y += push.y / count;
        c->tPos.z += push.z / count;
    }
    return isColliding;
}

void HumanCamera_CalculateAngles(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    // Works in the orbit frame: the offset from the target is rotated back by the transpose before
    // the angles are read.
    const Real64x3& t = c->tInfo.vPosition;
    Real32x3 v{static_cast<float>(c->tPos.x - t.x), static_cast<float>(c->tPos.y - t.y),
               static_cast<float>(c->tPos.z - t.z)};
    Real32x9_MulTransposedReal32x3(&v, &c->tInfo.tOrbitOrientation, &v);
    float pitch = 0.0f, heading = 0.0f;
    Real32x3_GetAngles(&v, &pitch, &heading);
    // Pitch is negated so alpha keeps the sign HumanCamera_CalculatePosition uses. The distance is
    // capped at vMaxDistance.
    c->vAlpha = -pitch;
    c->vGamma = heading;
    const float length = Real32x3_Len(&v);
    c->vDistance = length < c->vMaxDistance ? length : c->vMaxDistance;
}

void HumanCamera_Aim(Real32x9* out, const Real64x3* from, const Real64x3* to) {
    Real32x3 f{static_cast<float>(to->x - from->x), static_cast<float>(to->y - from->y),
               static_cast<float>(to->z - from->z)};
    // Looking straight up or down would make the cross product with up vanish, so +y is used as
    // the forward direction instead.
    if (f.x == 0.0f && f.y == 0.0f) f = Real32x3{0.0f, 1.0f, 0.0f};
    Real32x3_Normalize(&f);
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    Real32x3 r, u;
    // The right vector is forward × up, then the true up is right × forward, giving a right-handed
    // frame whose columns are right, forward and up.
    Real32x3_CrossProduct(&r, &f, &up);
    Real32x3_Normalize(&r);
    Real32x3_CrossProduct(&u, &r, &f);
    Real32x3_Normalize(&u);
    // A counter at the limit makes the product come back re-orthonormalised.
    const Real32x9 m{r.x, f.x, u.x, r.y, f.y, u.y, r.z, f.z, u.z, REAL32X9_MAX_OPERATIONS};
    TurnToCamera(out, &m);
}

void HumanCamera_FindStartPosition(QTask* camera, int32_t isSingleDirection) {
    HumanCamera* c = HumanCamera_Get(camera);
    // Each probe reaches one probe length past the current distance, so a clear direction leaves
    // that much room behind the camera.
    const double reach = c->vDistance + HUMANCAMERA_PROBE;
    const Real64x3& t = c->tInfo.vPosition;
    World* world = CameraWorld(c);
    const QTaskType water = Water_GetQTaskType();
    QTask* followed = Followed(c);
    double best = -1.0;
    float bestAlpha = 0.0f, bestGamma = -REAL32_PI;
    const int32_t gammas = isSingleDirection ? 1 : HUMANCAMERA_GAMMA_GUESSES;
    // Pitches are tried outermost; for each, headings run from -π/2 in π/4 steps. With
    // isSingleDirection only -π/2 is tried.
    for (const float alpha : HumanCamera_avAlphaGuesses) {
        for (int32_t g = 0; g < gammas; ++g) {
            const float gamma = -REAL32_PI_HALF + static_cast<float>(g) * (REAL32_PI / 4.0f);
            const float ca = std::cos(alpha);
            Real32x3 d{ca * std::cos(gamma), ca * std::sin(gamma), std::sin(alpha)};
            Real32x9_MulReal32x3(&d, &c->tInfo.tOrbitOrientation, &d);
            const Real64x3 end{t.x + reach * d.x, t.y + reach * d.y, t.z + reach * d.z};
            TraceLinesResult hit{};
            if (world) {
                CollisionFilter filter{0, followed};
                World_TraceLines(world, &hit, &t, &end, 1, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                 &filter, HUMANCAMERA_ALL_GROUPS);
            }
            const bool isWater = hit.isHit && hit.ptHitObject && water != QTASK_TYPE_UNDEFINED &&
                                 QTask_IsQTaskTypeDerived(hit.ptHitObject->nType, water);
            // The first direction with nothing in the way, or with only water while looking from
            // above, is taken at the full current distance.
            if (!hit.isHit || (isWater && alpha > 0.0f)) {
                c->vAlpha = alpha;
                c->vGamma = gamma;
                c->vDistance = static_cast<float>(reach - HUMANCAMERA_PROBE);
                return;
            }
            // Otherwise the farthest positive hit is kept as the fallback.
            if (hit.fDistance > best && hit.fDistance > 0.0) {
                best = hit.fDistance;
                bestAlpha = alpha;
                bestGamma = gamma;
            }
        }
    }
    // If no direction gave a positive hit, best is still -1. The camera then uses pitch 0, heading
    // -π and a distance of 0.
    c->vAlpha = bestAlpha;
    c->vGamma = bestGamma;
    // The probe length is kept clear of the hit. A best hit at 3000 gives a distance of 3000 minus
    // HUMANCAMERA_PROBE.
    const double distance = (best > 0.0 ? best : 0.0) - HUMANCAMERA_PROBE;
    c->vDistance = distance > 0.0 ? static_cast<float>(distance) : 0.0f;
}

void HumanCamera_InterpolateSpectatorCamera(QTask* camera) {
    HumanCamera* c = HumanCamera_Get(camera);
    const int32_t now = Timer_Read();
    float a = 0.0f, b = 0.0f, g = 0.0f;
    Real32x9_GetAngles(&c->tInfo.tOrbitOrientation, &a, &b, &g);
    // Only the third angle, minus π, is smoothed; the other two angles pass through unchanged.
    float h = g - REAL32_PI;
    const bool isRunning = Spline_IsEnabled(&c->tHeadingSpline);
    float value = 0.0f;
    // A running spline gives the heading it was heading toward, unwrapped near the new one so the
    // comparison below is not off by a whole turn.
    if (isRunning) {
        Real64x3 p;
        Spline_Read(&c->tHeadingSpline, SPLINE_READ_FROM_END, &p, nullptr, now);
        value = UnwrapNear(static_cast<float>(p.z), h);
    } else {
        c->vSmoothedHeading = h;
    }
    // The spline is restarted when it is not running, once it is older than
    // HUMANCAMERA_HEADING_MS, or when its target is more than 9° from the new heading.
    if (!isRunning || now - Spline_GetStartTime(&c->tHeadingSpline) > HUMANCAMERA_HEADING_MS ||
        std::fabs(value - h) > HUMANCAMERA_HEADING_GAP) {
        // The new heading is moved by whole turns to within ±π of the smoothed one, so the spline
        // never swings the long way round. With smoothed 3.0 and new -3.0, it becomes about 3.283.
        h = UnwrapNear(h, c->vSmoothedHeading);
        const Real64x3 point{0.0, 0.0, h};
        const Real64x3 speed{0.0, 0.0, (h - c->vSmoothedHeading) * 0.001};
        Spline_SetPoint(&c->tHeadingSpline, SPLINE_READ_AUTO, &point, &speed, now, HUMANCAMERA_HEADING_MS);
    }
    Real64x3 p;
    Spline_Read(&c->tHeadingSpline, SPLINE_READ_AUTO, &p, nullptr, now);
    c->vSmoothedHeading = static_cast<float>(p.z);
    // The smoothed heading replaces the third angle in the orbit frame, with π added back.
    Real32x9_Create(&c->tInfo.tOrbitOrientation, a, b, c->vSmoothedHeading + REAL32_PI);
}

QTask* HumanCamera_GetFollowedHuman(QTask* camera) { return Followed(HumanCamera_Get(camera)); }
int32_t HumanCamera_GetMode(QTask* camera) { return HumanCamera_Get(camera)->eMode; }
// 1 only when an engine camera is attached and its recorded owner is this task.
int32_t HumanCamera_IsActiveCamera(QTask* camera) {
    const HumanCamera* c = HumanCamera_Get(camera);
    return c->ptCamera && c->ptCamera->ptOwner == camera ? 1 : 0;
}

/*
 * Registers the Door task type: a rigid model posed from its closed pose plus a slider from 0
 * (closed) to 1 (open). The slider scales a sideways slide (stop X and Y, in metres) and a turn
 * about the vertical axis (max angle, in degrees). Each run reads the open, close and locked
 * expressions, steps the slider unless a collision hold freezes it, sets isOpen and isClosed,
 * plays sounds and updates linked sector portals. UpdateInternalData rebuilds the pose and, once
 * loading ends, the portal link. Multiplayer doors sync their lock and open state through game
 * item records.
 */
#include "objects/door.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/humanai.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "level/netgame.h"
#include "objects/networkgameitemrecord.h"
#include "objects/activation.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Run handler ticks per second; turns "Open time" seconds into slider steps.
constexpr float kTicksPerSecond = 30.0f;
// World units per metre. Stop offsets and reach limits are given in metres.
constexpr float kMetre = 4096.0f;
// The run handler sets isOpen when the slider rests at a held value. A door held at or below this
// share is therefore still reported as opening or closing, not open.
constexpr float kOpenShare = 0.6f;
// Angles within plus or minus 0.001 degrees copy the closed orientation instead of rotating it.
constexpr float kNoTurn = 0.001f;
// Lets a final remainder up to 0.1% larger than one step finish in that step.
constexpr float kStepSlack = 1.001f;
constexpr double kPortalReach = 2048.0;  // half a metre either side of the door's plane
// Upper limit of the activation reach on the door's local x axis: 0.45 m (1843.2 / 4096).
constexpr float kHandleReach = 1843.2f;
// Icon numbers given to the status screen, one for a locked door and one for any other door.
constexpr int32_t kPickIcon = 2;
constexpr int32_t kDoorIcon = 5;

// Module-wide state, set by Door_Open and reset to these defaults by Door_Close.
struct DoorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eOpenClose = QTASK_EVENT_NULL;
    QTaskEvent eAttachToPortal = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
DoorModule Door_t;

// Script names of the six byte flags. Each must stay at the index of its pointer in Field8.
constexpr const char* kSymbols8[] = {"isLocked", "isOpen", "isClosed", "isLastClosed", "isLastOpen", "isPicked"};

// Index 0 to 5, in the order of kSymbols8; callers loop over exactly six.
uint8_t* Field8(Door* d, int32_t i) {
    uint8_t* fields[] = {&d->isLocked, &d->isOpen, &d->isClosed, &d->isLastClosed, &d->isLastOpen, &d->isPicked};
    return fields[i];
}

// Runs the handler the Door type inherits for the event, for the handlers that only add work
// around it.
void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, Door_t.eType, event, context);
}

ModelObj* ModelOf(Door* d) { return &d->tRigid.tModelObj; }
Real64x3& PositionOf(Door* d) { return d->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition; }

// Identity rotation with an operation count of 0.
Real32x9 Identity() { return Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}; }

// The transpose of a rotation is its inverse; the operation count is carried over.
Real32x9 Transposed(const Real32x9& m) {
    return Real32x9{m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
}

// A task file outside the editing range must not give an infinite step or a
// NaN pose.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
// An open time that is not finite, or below DOOR_MIN_OPEN_TIME, becomes that minimum, so the step
// derived from it stays finite.
float OpenTime(const Door* d) {
    return std::isfinite(d->fOpenTime) && d->fOpenTime >= DOOR_MIN_OPEN_TIME ? d->fOpenTime : DOOR_MIN_OPEN_TIME;
}

// Null unless the slot has a first level with a model. Door_AttachToPortal needs that model's
// bounding sphere.
const MeshHeader* FirstLevelHeader(const LODVirModel* slot) {
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return &slot->aptLevel[0]->ptModel->tHeader;
}

// Both portal slots are filled together in Door_AttachToPortal and cleared together in
// DropPortalLink, so slot 0 stands for the whole link.
bool IsLinked(const Door* d) { return d->anPortal[0] != DOOR_NO_PORTAL; }

// ptMoveSound holds a reference: both the sound task and the reference are deleted, and the field
// is cleared.
void DeleteMoveSound(Door* d) {
    if (d->ptMoveSound) QTask_DeleteQTaskAndQTaskRefSafe(&d->ptMoveSound);
    d->ptMoveSound = nullptr;
}

// An empty name starts no sound. A started sound is placed at the door's current position; the
// result is null when nothing started.
QTask* StartSound(QTask* task, const char* name) {
    QTask* sound = name[0] ? SoundSys_NewSoundFn(task, name) : nullptr;
    if (sound) SoundSys_SetSoundPosition(sound, &PositionOf(Door_Get(task)));
    return sound;
}

// Set: counter 1 or 0; additive: +1, or -1 down to 0. Rooms that are gone are skipped.
void SetPortals(Door* d, bool isOpen, bool isAdditive) {
    // A side whose room task is gone, or which has no portal, is skipped.
    for (int32_t i = 0; i < 2; ++i) {
        QTask* room = QReference_GetQTask(d->aptRoom[i]);
        if (!room || d->anPortal[i] == DOOR_NO_PORTAL) continue;
        if (isAdditive)
            Sector_SetPortalOpenAdditive(room, d->anPortal[i], isOpen ? 1 : 0);
        else
            Sector_SetPortalOpen(room, d->anPortal[i], isOpen ? 1 : 0);
    }
}

// Portal counts change in RunPortals only while both rooms exist.
bool BothRoomsAlive(const Door* d) { return QReference_GetQTask(d->aptRoom[0]) && QReference_GetQTask(d->aptRoom[1]); }

// Drops the link, leaving the rooms' portals open.
void DropPortalLink(Door* d) {
    // Portals are set open before the references are released, because SetPortals reaches the
    // rooms through them.
    SetPortals(d, true, false);
    for (int32_t i = 0; i < 2; ++i) {
        if (d->aptRoom[i]) QTask_DeleteQTaskRef(d->aptRoom[i]);
        d->aptRoom[i] = nullptr;
        d->anPortal[i] = DOOR_NO_PORTAL;
    }
    d->isAligned = 0;
}

// Changes the pose the slider works from, and re-places the door at its current slider.
void SetStartInUse(QTask* task, Door* d, const Real64x3& start, int32_t aligned) {
    d->vStartInUse = start;
    d->isAligned = aligned;
    Door_SetPosition(task);
}

// A closed door stands in its portal's plane for a viewer nearer the aligned
// position, else at its placed position.
void ChooseStart(QTask* task, Door* d, int32_t status) {
    // The choice is made only in a game with a human camera; otherwise the start pose stays as it
    // is.
    QTask* camera = GameState_IsGame() ? GameState_GetHumanCamera() : nullptr;
    if (!camera || !QTask_IsQTaskTypeDerived(camera->nType, HumanCamera_GetQTaskType())) return;
    const Real64x3& eye = HumanCamera_Get(camera)->tPos;
    auto squared = [&eye](const Real64x3& p) {
        const double x = p.x - eye.x, y = p.y - eye.y, z = p.z - eye.z;
        return x * x + y * y + z * z;
    };
    // Compares squared distances from the camera eye. An eye 1 m from the placed position
    // (16777216) and 2 m from the aligned one (67108864) keeps the placed position. A door that is
    // not closed also stays at the placed position. The pose is reset only when the choice
    // changes.
    if (squared(d->vPositionStart) <= squared(d->vAlignedPosition) || status != DOOR_STATUS_CLOSED) {
        if (d->isAligned) SetStartInUse(task, d, d->vPositionStart, 0);
    } else if (!d->isAligned) {
        SetStartInUse(task, d, d->vAlignedPosition, 1);
    }
}

// Called on every run of a linked door, but only a status change touches the portals. Entering
// OPENING adds one open count on each side; entering CLOSED takes one away; OPEN and CLOSING
// change no count. The new status is recorded even when a room is gone.
void RunPortals(QTask* task, Door* d) {
    const int32_t status = Door_GetDoorStatus(task);
    ChooseStart(task, d, status);
    if (status == d->nLastDoorStatus) return;
    if (BothRoomsAlive(d)) {
        if (status == DOOR_STATUS_OPENING) SetPortals(d, true, true);
        if (status == DOOR_STATUS_CLOSED) SetPortals(d, false, true);
    }
    d->nLastDoorStatus = status;
}

// A begin sound plays once per command change. The open and close sounds play on the run their
// flag turns on, found by comparing with the last run's flags. Between ends, a move sound runs and
// is deleted once the door rests.
void PlaySounds(QTask* task, Door* d) {
    if (d->isOpenDoorChanged) {
        StartSound(task, d->azSound[d->isOpenDoor ? DOOR_SOUND_BEGIN_OPEN : DOOR_SOUND_BEGIN_CLOSE]);
        d->isOpenDoorChanged = 0;
    }
    if (d->isClosed && !d->isLastClosed) StartSound(task, d->azSound[DOOR_SOUND_CLOSE]);
    if (d->isOpen && !d->isLastOpen) StartSound(task, d->azSound[DOOR_SOUND_OPEN]);
    if (!d->isOpen && !d->isClosed) {
        // The reference outlives its sound. When its task is gone, the reference is released and a
        // new move sound is started.
        if (!QReference_GetQTask(d->ptMoveSound)) {
            if (d->ptMoveSound) QTask_DeleteQTaskRef(d->ptMoveSound);
            d->ptMoveSound = nullptr;
            if (QTask* sound = StartSound(task, d->azSound[DOOR_SOUND_MOVE])) d->ptMoveSound = QTask_NewQTaskRef(sound);
        }
    } else {
        DeleteMoveSound(d);
    }
}

// A change is flagged only when the command differs, so repeating a command does not replay the
// begin sound.
void Command(Door* d, uint8_t isOpenDoor) {
    if (d->isOpenDoor != isOpenDoor) d->isOpenDoorChanged = 1;
    d->isOpenDoor = isOpenDoor;
}

// An undefined expression counts as false; a defined one is true when it gives anything but 0.
bool IsTrue(LevelExpression* e, QTask* owner) {
    return Level_LevelExpressionDefined(e) && Level_RunLevelExpression(e, owner) != 0.0;
}

// The server's check of a player's door activation: a pick start needs a
// locked door that can be picked; a toggle needs a door at rest, unlocked or
// picked for the pick time by that sender.
bool CheckDoor(const ObjectActivationClaim* claim) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(claim->nLevelID);
    if (!task || !QTask_IsQTaskTypeDerived(task->nType, Door_t.eType)) return false;
    Door* d = Door_Get(task);
    Real64x3 point;
    GameFunctions_GetMagicVertex(&point, task, 0);
    // The claim must be within reach of magic vertex 0, the same point used to offer the door for
    // activation.
    if (!ObjectActivation_CheckReach(claim, &point)) return false;
    // A claim with nB other than 1 starts a lock pick. It is accepted only for a locked, pickable
    // door, and its start is remembered for the later toggle claim.
    if (claim->nB != 1) {
        if (!d->isLocked || !Door_IsPickable(task)) return false;
        ObjectActivation_RememberStart(claim);
        return true;
    }
    const int32_t status = Door_GetDoorStatus(task);
    // A door that is opening or closing cannot be toggled.
    if (status != DOOR_STATUS_OPEN && status != DOOR_STATUS_CLOSED) return false;
    if (!d->isLocked) return true;
    // A locked door toggles only if it is still pickable and the claim follows a remembered start
    // by the pick time.
    return Door_IsPickable(task) && ObjectActivation_FollowsStart(claim, d->fPickTime);
}

// The AI graph's check is asked for only when a filter is given, so a plain
// trace never creates its event.
bool IsGroundDrop(const TraceLinesRequest* r) {
    // Only a trace filtered by the AI graph's link check whose check has isFlag set counts.
    if (r->eFilterEvent == QTASK_EVENT_NULL || r->eFilterEvent != AIGraph_GetNodeLinkCheckQTaskEvent()) return false;
    const auto* check = static_cast<const AIGraphNodeLinkCheck*>(r->pFilterArgument);
    return check && check->isFlag;
}

// Sets the hold timer when a human's collision trace hits this door from the side that is not the
// away side for the current command and angle sign. Doors without StopOnCollision never hold, nor
// do doors with a max angle of 0 while opening.
void HoldOnCollision(QTask* task, Door* d, const TraceLinesRequest* r) {
    if (!d->isStopOnCollision || (d->fMaxAngle == 0.0f && d->isOpenDoor)) return;
    // Only object collision traces carry the mover to check, in ptSkip.
    if (r->eFilterEvent == QTASK_EVENT_NULL || r->eFilterEvent != GameFunctions_GetObjectCollisionEvaluateQTaskEvent())
        return;
    const auto* filter = static_cast<const CollisionFilter*>(r->pFilterArgument);
    QTask* mover = filter ? filter->ptSkip : nullptr;
    if (!mover || !QTask_IsQTaskTypeDerived(mover->nType, Human_GetQTaskType())) return;
    // Only the first line that hits this door decides; the function returns after it.
    for (int32_t i = 0; i < r->nLines; ++i) {
        const TraceLinesResult& hit = r->ptResults[i];
        if (!hit.isHit || hit.ptHitObject != task) continue;
        const Real64x3& at = PositionOf(d);
        const Real64x3 offset{r->ptFrom[i].x - at.x, r->ptFrom[i].y - at.y, r->ptFrom[i].z - at.z};
        Real64x3 local;
        Real32x9_MulTransposedReal64x3(&local, &ModelOf(d)->mOrientation, &offset);
        const float f = static_cast<float>(local.y);
        const float angle = d->fMaxAngle;
        // The side is the sign of the line's start point on the door's local y axis. Worked
        // example: opening with max angle 90, a start point at local y -300 counts as away and
        // sets no hold, while one at +300 sets the timer. Closing swaps the sides, and a negative
        // angle swaps them again.
        const bool isAway = d->isOpenDoor ? (angle > 0.0f && f < 0.0f) || (angle < 0.0f && f > 0.0f)
                                          : (angle > 0.0f && f > 0.0f) || (angle < 0.0f && f < 0.0f);
        if (!isAway) d->nHoldTimer = DOOR_HOLD_TICKS;
        return;
    }
}

}  // namespace

// ---- Operations ----

QTaskType Door_GetQTaskType() { return Door_t.eType; }
QTaskEvent Door_GetOpenCloseDoorQTaskEvent() { return Door_t.eOpenClose; }
ParameterList* Door_GetParameterList() { return Door_t.ptParameterList; }
ParameterList* Door_GetSerializeParameterList() { return Door_t.ptSerializeList; }

int32_t Door_IsLocked(QTask* door) { return Door_Get(door)->isLocked; }

// Only a closed door can be picked.
int32_t Door_IsPickable(QTask* door) {
    return Door_GetDoorStatus(door) == DOOR_STATUS_CLOSED && Door_Get(door)->isPickable ? 1 : 0;
}

// While set, each run clears isLocked, overriding the locked expression.
void Door_SetPicked(QTask* door, int32_t isPicked) { Door_Get(door)->isPicked = static_cast<uint8_t>(isPicked); }

// Checked in this order. Open needs the isOpen flag and a slider above 0.6; otherwise an open
// command means opening; then closed; anything else is closing. A door commanded open but not yet
// run, with isClosed still 1, reports opening. A door commanded closed at slider 1 reports open
// until a run moves its slider.
int32_t Door_GetDoorStatus(QTask* door) {
    const Door* d = Door_Get(door);
    if (d->isOpen && d->fSlider > kOpenShare) return DOOR_STATUS_OPEN;
    if (d->isOpenDoor) return DOOR_STATUS_OPENING;
    if (d->isClosed) return DOOR_STATUS_CLOSED;
    return DOOR_STATUS_CLOSING;
}

// The change flag is set on every toggle, so each toggle plays a begin sound.
void Door_ToggleOpenDoor(QTask* door) {
    Door* d = Door_Get(door);
    d->isOpenDoor = d->isOpenDoor ? 0 : 1;
    d->isOpenDoorChanged = 1;
}

// On opening, picks the swing sign. One-way doors, and calls without a position, take the
// configured angle. For two-way doors the position is measured in the closed frame from
// vStartInUse: local y below 0 gives +|angle|, otherwise -|angle|. A configured -90 with a person
// at local y -200 opens with +90.
void Door_ToggleOpenDoorEx(QTask* door, const Real64x3* position) {
    Door_ToggleOpenDoor(door);
    Door* d = Door_Get(door);
    if (!d->isOpenDoor) return;
    if (!d->isOpenBothWays || !position) {
        d->fMaxAngle = d->fConfiguredAngle;
        return;
    }
    const Real64x3 offset{position->x - d->vStartInUse.x, position->y - d->vStartInUse.y,
                          position->z - d->vStartInUse.z};
    Real64x3 local;
    Real32x9_MulTransposedReal64x3(&local, &d->mOrientation, &offset);
    const float swing = std::fabs(d->fConfiguredAngle);
    d->fMaxAngle = local.y < 0.0 ? swing : -swing;
}

// Number of runs during which the run handler freezes the slider where it is.
void Door_SetHoldTimer(QTask* door, int32_t ticks) { Door_Get(door)->nHoldTimer = ticks; }

// A door is blocked while a hold counts down, if it stops on collision and is not fully open.
int32_t Door_IsBlocked(QTask* door) {
    const Door* d = Door_Get(door);
    return d->isStopOnCollision && d->nHoldTimer && Door_GetDoorStatus(door) != DOOR_STATUS_OPEN ? 1 : 0;
}

// The player stands at magic vertex 0, facing along the door's current orientation.
void Door_GetActivatePosAndOrientation(QTask* door, Real64x3* position, Real32x9* orientation) {
    *orientation = ModelObj_Get(door)->mOrientation;
    GameFunctions_GetMagicVertex(position, door, 0);
}

float Door_GetActivateTime(QTask* door) { return Door_Get(door)->fPickTime; }
const char* Door_GetActivateSound(QTask* door) { return Door_Get(door)->zActivateSound; }

// The record is two pointers, the door's position then its orientation, both pointing into the
// door.
void Door_FillMoveEvent(void* record, QTask* door) {
    void** pointers = static_cast<void**>(record);
    pointers[0] = &PositionOf(Door_Get(door));
    pointers[1] = &ModelObj_Get(door)->mOrientation;
}

// Derives the pose from vStartInUse, the closed orientation and the slider. Example: stop X 1 m,
// max angle 90, slider 0.5. The closed orientation turns (2048, 0, 0) into the world and adds it
// to vStartInUse, and the door turns 45 degrees (0.785 rad) about the vertical axis. Non-finite
// stops or angles count as 0.
void Door_SetPosition(QTask* door) {
    Door* d = Door_Get(door);
    ModelObj* o = ModelOf(d);
    const float slider = d->fSlider;
    const Real64x3 local{Finite(d->fStopX) * slider * kMetre, Finite(d->fStopY) * slider * kMetre, 0.0};
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &d->mOrientation, &local);
    const Real64x3 target{d->vStartInUse.x + turned.x, d->vStartInUse.y + turned.y, d->vStartInUse.z + turned.z};
    // A door registered in a world moves through it with its radius; otherwise only the stored
    // position changes.
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, door, &target, RigidDynCubeObj_GetRadius(door));
    else
        o->tDynCubeObj.tQObj.vPosition = target;
    const float angle = Finite(d->fMaxAngle);
    if (angle > kNoTurn || angle < -kNoTurn)
        Real32x9_RotateGamma(&o->mOrientation, &d->mOrientation, angle * slider * REAL32_PI / 180.0f);
    else
        o->mOrientation = d->mOrientation;
    // Attached children follow the new pose.
    RigidDynCubeObj_UpdateAttachments(door);
}

// The relative pose comes from the closed pose, not the current one.
void Door_AttachToParent(QTask* door) {
    Door* d = Door_Get(door);
    AttachLink& link = ModelOf(d)->tAttach;
    // The link is cleared and then filled by the parent through the attach event. If the parent
    // does not fill both pointers, the door stays unattached.
    link = AttachLink{};
    link.nAttachIndex = -1;
    QTask_TriggerQTaskEventParent(door, Attach_GetAttachEvent(), &link);
    if (!link.ptParentPosition || !link.ptParentOrientation) return;
    const Real32x9 back = Transposed(*link.ptParentOrientation);
    Real32x9& relative = ModelOf(d)->mRelativeOrientation;
    // The relative orientation is the parent's inverse times the closed orientation. Its operation
    // count is the sum of both counts plus one.
    Real32x9_Multiply(&relative, &back, &d->mOrientation);
    relative.nOperations = link.ptParentOrientation->nOperations + d->mOrientation.nOperations + 1;
    // The relative position is the closed position's offset from the parent, turned into the
    // parent's frame and narrowed to floats.
    const Real64x3 offset{d->vStartInUse.x - link.ptParentPosition->x, d->vStartInUse.y - link.ptParentPosition->y,
                          d->vStartInUse.z - link.ptParentPosition->z};
    Real64x3 r;
    Real32x9_MulReal64x3(&r, &back, &offset);
    ModelOf(d)->vRelativePosition = Real32x3{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)};
}

// Traces one line through the world, filtered by the door's attach-to-portal event so that
// Door_TraceLinesHandler lets it pass through doors. The result starts with the end point and face
// attribute 0xFFFF, meaning no face. Outputs change only on a hit with both a face and an object.
// A sector gives its face attribute as the portal, a new room reference and the hit point; any
// other object gives no portal and no room.
void Door_TraceForPortals(QTask* door, const Real64x3* from, const Real64x3* to, uint16_t* portal,
                          QReference** room, Real64x3* hitPoint) {
    World* world = ModelObj_Get(door)->ptWorld;
    if (!world) return;
    TraceLinesResult result{};
    result.vHitPoint = *to;
    result.nFaceAttribute = 0xFFFF;
    TraceLinesRequest request{from, to, 1, Door_t.eAttachToPortal, nullptr, 0, 1, 0, 0, &result};
    World_TriggerQTaskEventAlongLine(world, QTASK_EVENT_TRACE_LINES, &request, from, to, 1, RIGIDDYNCUBEOBJ_GROUP);
    if (!result.isHit || result.nFaceAttribute == 0xFFFF || !result.ptHitObject) return;
    if (QTask_IsQTaskTypeDerived(result.ptHitObject->nType, Sector_GetQTaskType())) {
        *portal = result.nFaceAttribute;
        *room = QTask_NewQTaskRef(result.ptHitObject);
        *hitPoint = result.vHitPoint;
    } else {
        *portal = DOOR_NO_PORTAL;
        *room = nullptr;
    }
}

void Door_AttachToPortal(QTask* door) {
    Door* d = Door_Get(door);
    // The old link is dropped first, so a door that fails the checks below ends unlinked, with its
    // old portals left open.
    DropPortalLink(d);
    const MeshHeader* h = FirstLevelHeader(ModelOf(d)->ptLODVirModel);
    // Linking needs the link flag, a model with a first level, and a door that is not transparent.
    if (!d->isLinkToPortal || !h || RigidDynCubeObj_IsTransparent(door)) return;
    const Real64x3 c{h->vSphereCentre[0], h->vSphereCentre[1], h->vSphereCentre[2]};
    // Maps a point in the door's closed frame to the world, starting from vStartInUse.
    auto world = [d](const Real64x3& local) {
        Real64x3 turned;
        Real32x9_MulReal64x3(&turned, &d->mOrientation, &local);
        return Real64x3{d->vStartInUse.x + turned.x, d->vStartInUse.y + turned.y, d->vStartInUse.z + turned.z};
    };
    // Two points half a metre either side of the bounding sphere centre along the door's local y
    // axis. The line is traced in both directions so that each side finds its own room.
    const Real64x3 a = world(Real64x3{c.x, c.y - kPortalReach, c.z});
    const Real64x3 b = world(Real64x3{c.x, c.y + kPortalReach, c.z});
    uint16_t portal[2] = {DOOR_NO_PORTAL, DOOR_NO_PORTAL};
    QReference* room[2] = {nullptr, nullptr};
    Real64x3 hit[2] = {};
    Door_TraceForPortals(door, &a, &b, &portal[0], &room[0], &hit[0]);
    Door_TraceForPortals(door, &b, &a, &portal[1], &room[1], &hit[1]);
    bool isFound = true;
    // Each side must give a portal below SECTOR_PORTALS in a room that still exists; otherwise the
    // references just made are released.
    for (int32_t i = 0; i < 2; ++i)
        isFound &= portal[i] != DOOR_NO_PORTAL && portal[i] < SECTOR_PORTALS && QReference_GetQTask(room[i]);
    if (!isFound) {
        for (QReference* r : room)
            if (r) QTask_DeleteQTaskRef(r);
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        d->anPortal[i] = portal[i];
        d->aptRoom[i] = room[i];
    }
    d->nLastDoorStatus = Door_GetDoorStatus(door);
    // Portal counts are set, not added: open unless the door is closed.
    SetPortals(d, d->nLastDoorStatus != DOOR_STATUS_CLOSED, false);
    const Real64x3 centre = world(c);
    const Real64x3 middle{(hit[0].x + hit[1].x) / 2, (hit[0].y + hit[1].y) / 2, (hit[0].z + hit[1].z) / 2};
    const float k = d->fDeltaScale;
    // The aligned position shifts the start pose by the fDeltaScale share of the offset from the
    // door's world sphere centre to the midpoint of the two portal hits. A midpoint 100 units from
    // the centre with a scale of 0.5 moves it 50 units. ChooseStart switches to it for a closed
    // door.
    d->vAlignedPosition = Real64x3{d->vStartInUse.x + k * static_cast<float>(middle.x - centre.x),
                                   d->vStartInUse.y + k * static_cast<float>(middle.y - centre.y),
                                   d->vStartInUse.z + k * static_cast<float>(middle.z - centre.z)};
}

// ---- Handlers ----

void* Door_CreateHandler(QTask* task, void*) {
    // Joins the activation list and registers an empty model in the active world at the origin.
    // Editor defaults: 90 degree swing, 0.5 s open time, 4 s pick time, closed and unlocked,
    // linked to portals with scale 1.
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    Door* d = Door_Get(task);
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    d->vPositionStart = d->vStartInUse = Real64x3{0, 0, 0};
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, &d->vStartInUse, RigidDynCubeObj_GetRadius(task), 2);
    ModelOf(d)->mOrientation = d->mOrientation = d->mLastOrientation = Identity();
    d->isOpenBothWays = d->isPickable = 0;
    d->fConfiguredAngle = d->fMaxAngle = 90.0f;
    d->fOpenTime = 0.5f;
    d->fStopX = d->fStopY = 0.0f;
    d->fSlider = d->fIdealPos = 0.0f;
    std::memset(d->zModel, 0, sizeof d->zModel);
    std::memset(d->azSound, 0, sizeof d->azSound);
    std::memset(d->zActivateSound, 0, sizeof d->zActivateSound);
    std::strcpy(d->zActivateSound, "tba_picklock");
    d->fPickTime = 4.0f;
    d->nHoldTimer = 0;
    d->nOpenTicks = 0;
    d->fDistance = d->fIdealAngle = d->fRealAngle = 0.0f;
    d->ptMoveSound = nullptr;
    // Both start at the registered position, the origin.
    d->vAlignedPosition = d->vLastPosition = PositionOf(d);
    d->isLocked = d->isPicked = 0;
    d->isStopOnCollision = 1;
    d->isSymbolsRegistered = 0;
    d->isOpenDoor = d->isOpenDoorChanged = 0;
    d->isOpen = d->isLastOpen = 0;
    Level_InitLevelExpression(&d->tOpenExpression);
    Level_InitLevelExpression(&d->tCloseExpression);
    Level_InitLevelExpression(&d->tLockedExpression);
    Door_AttachToParent(task);
    d->nGameItemID = 0;
    // A game item id of 0 means none; the delete handler removes only non-zero ids.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        d->nGameItemID = NetGame_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_DOOR, 0);
    d->isClosed = d->isLastClosed = 1;
    // While set, UpdateInternalData leaves portal linking to the after-load handler.
    d->isLoading = 1;
    d->isLinkToPortal = 1;
    d->fDeltaScale = 1.0f;
    d->anPortal[0] = d->anPortal[1] = DOOR_NO_PORTAL;
    d->aptRoom[0] = d->aptRoom[1] = nullptr;
    d->isAligned = 0;
    d->nLastDoorStatus = DOOR_STATUS_CLOSED;
    return nullptr;
}

// One tick: children, expressions, lock, hold, slider step and rest flags, then sounds, container
// and portals.
void* Door_RunHandler(QTask* task) {
    Door* d = Door_Get(task);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    // Last-run values are taken before anything changes, so PlaySounds sees this run's edges.
    d->isLastOpen = d->isOpen;
    d->isLastClosed = d->isClosed;
    d->vLastPosition = PositionOf(d);
    d->mLastOrientation = ModelOf(d)->mOrientation;
    // The open expression is tested only while the door is closed, the close expression only while
    // it is open.
    if (d->isClosed && IsTrue(&d->tOpenExpression, task)) Command(d, 1);
    if (d->isOpen) {
        // nOpenTicks, a script variable, counts the runs spent open and restarts at 0 once the
        // door is not open.
        ++d->nOpenTicks;
        if (IsTrue(&d->tCloseExpression, task)) Command(d, 0);
    } else {
        d->nOpenTicks = 0;
    }
    // The locked expression's value, truncated by Level_TruncateToInt16, is stored in the byte
    // flag.
    if (Level_LevelExpressionDefined(&d->tLockedExpression))
        d->isLocked = static_cast<uint8_t>(Level_TruncateToInt16(Level_RunLevelExpression(&d->tLockedExpression, task)));
    // A picked door stays unlocked whatever the locked expression gives.
    if (d->isPicked) d->isLocked = 0;
    // While a hold counts down, the ideal is the current slider, so the door stops where it is. It
    // resumes toward its command when the timer reaches 0.
    if (d->nHoldTimer == 0) {
        d->fIdealPos = d->isOpenDoor ? 1.0f : 0.0f;
    } else {
        d->fIdealPos = d->fSlider;
        --d->nHoldTimer;
    }
    bool isMoved = false;
    if (d->fSlider != d->fIdealPos) {
        // A remainder within rounding of a step is the last step, so the
        // slider arrives in ("Open time" x 30) ticks, not one more.
        const float step = 1.0f / (OpenTime(d) * kTicksPerSecond);
        // Worked example: an open time of 0.5 s gives a step of 1/15, about 0.0667. After 14 steps
        // the slider is near 0.9333, and the remainder is within step × 1.001, so the 15th step
        // sets exactly 1.
        const float reach = step * kStepSlack;
        if (d->fSlider < d->fIdealPos)
            d->fSlider = d->fIdealPos - d->fSlider <= reach ? d->fIdealPos : d->fSlider + step;
        else
            d->fSlider = d->fSlider - d->fIdealPos <= reach ? d->fIdealPos : d->fSlider - step;
        Door_SetPosition(task);
        isMoved = true;
    }
    // At rest, an ideal of 0 means closed; any other resting value, 1 or a held share, counts as
    // open.
    if (d->fSlider == d->fIdealPos) {
        d->isClosed = d->fIdealPos == 0.0f ? 1 : 0;
        d->isOpen = d->isClosed ? 0 : 1;
    } else {
        d->isClosed = d->isOpen = 0;
    }
    // When the slider moved this run and there is no model, the run ends here: no sounds,
    // container run or portal update.
    if (isMoved && !ModelOf(d)->ptLODVirModel) return nullptr;
    PlaySounds(task, d);
    // Runs the model's container when it has one.
    if (QTask* container = ModelOf(d)->ptContainer) QTask_TriggerQTaskEventNoContext(container, QTASK_EVENT_RUN);
    // Only linked doors touch portals.
    if (IsLinked(d)) RunPortals(task, d);
    return nullptr;
}

// Releases what the door holds: move sound, room references and activation list entry. Then its
// model, its script variables (when it has a level id), its expressions, its world entry and its
// game item.
void* Door_DeleteHandler(QTask* task) {
    Door* d = Door_Get(task);
    DeleteMoveSound(d);
    for (QReference*& room : d->aptRoom) {
        if (room) QTask_DeleteQTaskRef(room);
        room = nullptr;
    }
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&d->tOpenExpression);
    Level_DeinitLevelExpression(&d->tCloseExpression);
    Level_DeinitLevelExpression(&d->tLockedExpression);
    if (World* world = ModelOf(d)->ptWorld) World_RemoveDynCubeObj(world, task);
    if (d->nGameItemID) NetGame_RemoveGameItem(static_cast<uint16_t>(d->nGameItemID));
    d->nGameItemID = 0;
    return nullptr;
}

void* Door_UpdateAttachmentHandler(QTask* task) {
    Door* d = Door_Get(task);
    // Only a door registered in the world follows its parent.
    if (!DynCubeObj_IsRegistered(task)) return nullptr;
    ModelObj_UpdateAttachment(task);
    // The pose the attachment gives becomes the new closed orientation, start and placed position.
    // The door is then re-placed at its slider.
    d->mOrientation = ModelOf(d)->mOrientation;
    d->vStartInUse = d->vPositionStart = PositionOf(d);
    Door_SetPosition(task);
    return nullptr;
}

void* Door_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Door_t.ptParameterList;
    return nullptr;
}

void* Door_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Door_t.ptSerializeList;
    return nullptr;
}

// Applies edited fields. The placed position becomes the start, the model and expressions are
// rebuilt, and the command and rest flags are reset to closed. The slider keeps its edited value
// for the pose.
void* Door_UpdateInternalDataHandler(QTask* task, void*) {
    Door* d = Door_Get(task);
    d->vStartInUse = d->vPositionStart;
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(d->zModel));
    Level_CompileLevelExpression(&d->tOpenExpression, task);
    Level_CompileLevelExpression(&d->tCloseExpression, task);
    Level_CompileLevelExpression(&d->tLockedExpression, task);
    d->isOpen = d->isOpenDoor = d->isLastOpen = 0;
    d->isClosed = d->isLastClosed = 1;
    // Length of the stop offset in metres: stops of (0.6, 0.8) give 1.0.
    d->fDistance = std::sqrt(d->fStopX * d->fStopX + d->fStopY * d->fStopY);
    DeleteMoveSound(d);
    d->vLastPosition = PositionOf(d);
    d->mLastOrientation = ModelOf(d)->mOrientation;
    Door_AttachToParent(task);
    Door_SetPosition(task);
    // The edited max angle becomes the configured angle that Door_ToggleOpenDoorEx and
    // Door_OpenCloseHandler take the swing from.
    d->fConfiguredAngle = d->fMaxAngle;
    // While loading, Door_UpdateInternalDataAfterLoadHandler makes the link instead.
    if (!d->isLoading) Door_AttachToPortal(task);
    return nullptr;
}

// Links the portals and clears isLoading, so later edits link at once.
void* Door_UpdateInternalDataAfterLoadHandler(QTask* task) {
    Door_AttachToPortal(task);
    Door_Get(task)->isLoading = 0;
    return nullptr;
}

// The flag keeps a second register event from adding the variables again. The six byte flags and
// nDoorOpenTicks point into this door.
void* Door_RegisterScriptSymbolsHandler(QTask* task) {
    Door* d = Door_Get(task);
    if (d->isSymbolsRegistered) return nullptr;
    d->isSymbolsRegistered = 1;
    for (int32_t i = 0; i < 6; ++i) Level_RegisterLevelScriptVariable(task, kSymbols8[i], LEVEL_VARIABLE_INT8, Field8(d, i));
    Level_RegisterLevelScriptVariable(task, "nDoorOpenTicks", LEVEL_VARIABLE_INT32, &d->nOpenTicks);
    return nullptr;
}

void* Door_RemoveScriptSymbolsHandler(QTask* task) {
    Door* d = Door_Get(task);
    // Only a registered door removes its variables, with the same names and pointers it registered
    // with.
    if (!d->isSymbolsRegistered) return nullptr;
    d->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < 6; ++i) Level_RemoveLevelScriptVariable(task, kSymbols8[i], Field8(d, i));
    Level_RemoveLevelScriptVariable(task, "nDoorOpenTicks", &d->nOpenTicks);
    return nullptr;
}

void* Door_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    Door* d = Door_Get(task);
    // A locked door that cannot be picked is never offered.
    if (d->isLocked && !d->isPickable) return nullptr;
    Real64x3 handle;
    GameFunctions_GetMagicVertex(&handle, task, 0);
    const Real64x3 offset{request->vViewPosition.x - handle.x, request->vViewPosition.y - handle.y,
                          request->vViewPosition.z - handle.z};
    const Real32x9& orientation = ModelOf(d)->mOrientation;
    Real64x3 local;
    Real32x9_MulTransposedReal64x3(&local, &orientation, &offset);
    // The viewer, in the door's frame relative to magic vertex 0, must be between -1 m and 0.45 m
    // on local x and within 1 m on local z. Local y, the side the viewer stands on, is not
    // limited.
    if (!(local.x > -kMetre && local.x < kHandleReach && local.z > -kMetre && local.z < kMetre)) return nullptr;
    // First resolved at the handle itself.
    GameFunctions_ResolveEvaluateActivate(request, task, &handle);
    // Then resolved again at the handle plus the viewer's offset without its local y. A viewer at
    // local (0.2 m, 3 m, 0.1 m) gives the handle plus (819.2, 0, 409.6) turned into the world.
    const Real64x3 inPlane{local.x, 0.0, local.z};
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &orientation, &inPlane);
    const Real64x3 projected{handle.x + turned.x, handle.y + turned.y, handle.z + turned.z};
    GameFunctions_ResolveEvaluateActivate(request, task, &projected);
    return nullptr;
}

void* Door_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_DOOR;
    return nullptr;
}

// The activating human's own code toggles the door.
void* Door_ActivateHandler(QTask*, void*) { return nullptr; }

// An agent looks for the activatable object nearest a route's door step: the
// door enters itself when it is nearer than the best so far (squared distance).
void* Door_HumanAIFindActivateHandler(QTask* task, void* context) {
    auto* query = static_cast<HumanAIFindActivateQuery*>(context);
    // A null query is ignored.
    if (!query) return nullptr;
    const Real64x3& p = PositionOf(Door_Get(task));
    const double dx = p.x - query->vPosition.x, dy = p.y - query->vPosition.y, dz = p.z - query->vPosition.z;
    const double d = dx * dx + dy * dy + dz * dz;
    // A negative best distance means nothing has been found yet. Values are squared and compared
    // with squared values.
    if (query->fBestDistance < 0.0 || query->fBestDistance > d) {
        query->fBestDistance = d;
        query->ptFound = task;
    }
    return nullptr;
}

void* Door_DrawActionItemHandler(QTask* task, void* context) {
    // Locked doors show the pick icon.
    const int32_t icon = Door_Get(task)->isLocked ? kPickIcon : kDoorIcon;
    ActionMenuScreen_DrawActionItem(ActionMenuScreen_GetQTask(), StatusScreen_GetActivateIcon(icon),
                                    context);
    return nullptr;
}

void* Door_TraceLinesHandler(QTask* task, void* context) {
    auto* request = static_cast<TraceLinesRequest*>(context);
    // The door's own portal traces skip doors, so they reach the sectors behind.
    if (request->eFilterEvent != QTASK_EVENT_NULL && request->eFilterEvent == Door_t.eAttachToPortal) return nullptr;
    // AI ground-drop checks skip doors as well.
    if (IsGroundDrop(request)) return nullptr;
    // The inherited trace runs first, so the results already hold this door's hits when
    // HoldOnCollision reads them.
    Base(task, QTASK_EVENT_TRACE_LINES, context);
    HoldOnCollision(task, Door_Get(task), request);
    return nullptr;
}

// Jumps straight to an end without run steps. Opening a linked door sets its portals open here.
// For two-way doors, a non-zero isSide picks +|angle| and zero picks -|angle|.
void* Door_OpenCloseHandler(QTask* task, void* context) {
    const auto* request = static_cast<const DoorOpenCloseRequest*>(context);
    Door* d = Door_Get(task);
    const float remembered = d->fMaxAngle;
    if (!request->isOpen) {
        d->fSlider = d->fIdealPos = 0.0f;
    } else {
        d->fSlider = d->fIdealPos = 1.0f;
        if (IsLinked(d)) SetPortals(d, true, false);
    }
    if (d->isOpenBothWays) {
        const float swing = std::fabs(d->fConfiguredAngle);
        d->fMaxAngle = request->isSide ? swing : -swing;
    }
    // The pose is placed at once rather than on the next run.
    Door_SetPosition(task);
    d->fConfiguredAngle = remembered;
    return nullptr;
}

void* Door_ObjectRemoveHandler(QTask* task, void* context) {
    Door* d = Door_Get(task);
    // A door taken out of the world leaves its linked portals open and records OPEN as its last
    // status, so RunPortals counts from there.
    if (IsLinked(d)) {
        SetPortals(d, true, false);
        d->nLastDoorStatus = DOOR_STATUS_OPEN;
    }
    return Base(task, DynCubeObj_GetRemoveQTaskEvent(), context);
}

void* Door_EnterHandler(QTask* task, void* context) { return Base(task, QTASK_EVENT_ENTER, context); }

// Writes the record header with the door's game item id, followed by the lock byte and then the
// open byte.
void* Door_GetItemDataHandler(QTask* task, void* context) {
    const Door* d = Door_Get(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, static_cast<uint16_t>(d->nGameItemID), NETWORKGAMEITEM_SIZE_DOOR,
                                      NETWORKGAMEITEM_KIND_DOOR);
    record[NETWORKGAMEITEM_RECORD_HEADER] = d->isLocked;
    record[NETWORKGAMEITEM_RECORD_HEADER + 1] = d->isOpen;
    return nullptr;
}

// The lock at once; the open state only while the slider rests at an end.
void* Door_GameItemUpdateHandler(QTask* task, void* context) {
    Door* d = Door_Get(task);
    const auto* record = static_cast<const uint8_t*>(context);
    // Records of another kind, read from bytes 4 and 5, are ignored.
    if (NetworkGameItem_GetU16(record + 4) != NETWORKGAMEITEM_KIND_DOOR) return nullptr;
    d->isLocked = record[NETWORKGAMEITEM_RECORD_HEADER];
    const bool isOpen = record[NETWORKGAMEITEM_RECORD_HEADER + 1] != 0;
    // A moving door keeps its command; only the lock above is taken.
    if (!(d->fSlider <= 0.0f || d->fSlider >= 1.0f)) return nullptr;
    // Toggles only when the record's open state differs from the door's resting state.
    if ((isOpen && d->isClosed) || (!isOpen && d->isOpen)) Door_ToggleOpenDoor(task);
    return nullptr;
}

void* Door_DeSerializeHandler(QTask* task, void* context) {
    Door* d = Door_Get(task);
    // The move sound is deleted before the base handler loads, so no reference from before the
    // load is kept. A linked door then adds an open count when loaded not closed, or takes one
    // away when closed.
    DeleteMoveSound(d);
    Base(task, Serialize_GetDeSerializeQTaskEvent(), context);
    if (IsLinked(d)) SetPortals(d, !d->isClosed, true);
    return nullptr;
}

void* Door_SerializeHandler(QTask* task, void* context) {
    // Saving is left to the inherited handler.
    return Base(task, Serialize_GetSerializeQTaskEvent(), context);
}

// ---- Module ----

namespace {

// The editor's 23 fields, with limits: stops plus or minus 10 m, slider 0 to 1, angle plus or
// minus 360 degrees, open time 0.05 to 100 s.
ParameterList* BuildParameterList() {
    const int32_t real = Level_GetParameterTypeReal32(), s16 = Level_GetParameterTypeString16();
    const int32_t b8 = Level_GetParameterTypebool8(), text = Level_GetParameterTypeVarString();
    ParameterList* p = ParameterList_New(23);
    p = ParameterList_AddParameter(p, offsetof(Door, vPositionStart), Level_GetParameterTypeObjectPos(),
                                   "Position start", 7, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(Door, fStopX), real, "Position stop X", 7, -10, 10);
    p = ParameterList_AddParameterMinMax(p, offsetof(Door, fStopY), real, "Position stop Y", 7, -10, 10);
    p = ParameterList_AddParameterMinMax(p, offsetof(Door, fSlider), real, "Position slider", 7, 0, 1);
    p = ParameterList_AddParameter(p, offsetof(Door, mOrientation), Level_GetParameterTypeReal32x9(), "Orientation", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, zModel), s16, "Model", 7, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(Door, fMaxAngle), real, "Max angle", 7, -360, 360);
    p = ParameterList_AddParameterMinMax(p, offsetof(Door, fOpenTime), real, "Open time", 7, 0.05, 100);
    p = ParameterList_AddParameter(p, offsetof(Door, isPickable), b8, "Pickable", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, isOpenBothWays), b8, "Open Both Ways", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, fPickTime), real, "Pick lock time (s)", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, tLockedExpression), text, "Locked expression", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, tOpenExpression), text, "Open door expression", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, tCloseExpression), text, "Close door expression", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, isStopOnCollision), b8, "StopOnCollision", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, isLinkToPortal), b8, "Link up to a portal", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Door, fDeltaScale), real, "Delta scale factor", 7, nullptr);
    constexpr const char* kSoundLabels[DOOR_SOUNDS] = {"Open sound", "Close sound", "Move sound", "Begin open sound",
                                                       "Begin close sound"};
    // Sound i is stored at azSound + i × DOOR_NAME_SIZE. The label order has to follow the
    // DOOR_SOUND_ indices that PlaySounds reads.
    for (int32_t i = 0; i < DOOR_SOUNDS; ++i)
        p = ParameterList_AddParameter(p, static_cast<int32_t>(offsetof(Door, azSound) + i * DOOR_NAME_SIZE), s16,
                                       kSoundLabels[i], 7, nullptr);
    return ParameterList_AddParameter(p, offsetof(Door, zActivateSound), Level_GetParameterTypeString32(),
                                      "Activate Sound", 7, nullptr);
}

// Saved state on top of the rigid model's saved list, fetched through its get-list event. The
// labels stay as they stand: fSlider is saved as "vRealPos" and fPickTime as "vActivateTime".
ParameterList* BuildSerializeList() {
    ParameterList* base = nullptr;
    QTask_QTaskTypeTriggerQTaskEvent(RigidDynCubeObj_GetQTaskType(), Serialize_GetGetSerializeParameterList(), &base);
    ParameterList* s = base ? ParameterList_Derive(base, 21) : ParameterList_New(21);
    const int32_t real = Level_GetParameterTypeReal32(), b8 = Level_GetParameterTypebool8();
    const int32_t mat = Level_GetParameterTypeReal32x9();
    const struct {
        size_t nOffset;
        int32_t nType;
        const char* zLabel;
    } fields[] = {
        {offsetof(Door, fStopX), real, "vOriginalStopX"},
        {offsetof(Door, fStopY), real, "vOriginalStopY"},
        {offsetof(Door, mOrientation), mat, "OriginalOrientation"},
        {offsetof(Door, fSlider), real, "vRealPos"},
        {offsetof(Door, fIdealAngle), real, "vIdealAngle"},
        {offsetof(Door, fRealAngle), real, "vRealAngle"},
        {offsetof(Door, fIdealPos), real, "vIdealPos"},
        {offsetof(Door, fDistance), real, "vDistance"},
        {offsetof(Door, isLocked), b8, "isLocked"},
        {offsetof(Door, isOpen), b8, "isOpen"},
        {offsetof(Door, isClosed), b8, "isClosed"},
        {offsetof(Door, isLastOpen), b8, "isLastOpen"},
        {offsetof(Door, isLastClosed), b8, "isLastClosed"},
        {offsetof(Door, isPicked), b8, "isPicked"},
        {offsetof(Door, isStopOnCollision), b8, "isStopOnCollision"},
        {offsetof(Door, isOpenDoorChanged), b8, "isOpenDoorChanged"},
        {offsetof(Door, isOpenDoor), b8, "isOpenDoor"},
        {offsetof(Door, fPickTime), real, "vActivateTime"},
        {offsetof(Door, nOpenTicks), Level_GetParameterTypeint32(), "nOpenTicks"},
        {offsetof(Door, mLastOrientation), mat, "tLastOrientation"},
        {offsetof(Door, vLastPosition), Level_GetParameterTypeReal64x3(), "tLastPosition"},
    };
    // One add per row, with the offset narrowed to int32.
    for (const auto& f : fields) s = ParameterList_AddParameter(s, static_cast<int32_t>(f.nOffset), f.nType, f.zLabel, 7, nullptr);
    return s;
}

}  // namespace

// Creates the type and its two events, builds both lists, links the handlers, marks the type saved
// and registers CheckDoor for door activations.
void Door_Open() {
    DoorModule& m = Door_t;
    // Without the rigid models (a registry-only set-up) the door stands on the base type.
    const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
    const QTaskType parent = rigid != QTASK_TYPE_UNDEFINED ? rigid : QTask_GetBaseQTaskType();
    const QTaskType t = m.eType = QTask_NewQTaskType("Door", sizeof(Door), parent, 0);
    // Both events belong to the door type. The attach-to-portal event has no handler here; it tags
    // the door's own portal traces.
    m.eOpenClose = QTask_NewQTaskEventFn(t, "Door_OpenClose");
    m.eAttachToPortal = QTask_NewQTaskEventFn(t, "Door_AttachToPortal");
    m.ptParameterList = BuildParameterList();
    m.ptSerializeList = BuildSerializeList();
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Door_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Door_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Door_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), Door_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Door_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Door_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Door_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Door_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Door_ActivateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           Door_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Door_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(), Door_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, HumanAI_GetFindActivateQTaskEvent(), Door_HumanAIFindActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, ActionMenuScreen_GetDrawActionItemQTaskEvent(), Door_DrawActionItemHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_TRACE_LINES, Door_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(t, m.eOpenClose, Door_OpenCloseHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), Door_ObjectRemoveHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Door_EnterHandler);
    // Game item handlers are linked only when the net game event exists.
    if (NetGame_GetGameItemDataQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemDataQTaskEvent(), Door_GetItemDataHandler);
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemUpdateQTaskEvent(), Door_GameItemUpdateHandler);
    }
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), Door_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), Door_DeSerializeHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetSerializeQTaskEvent(), Door_SerializeHandler);
    Level_SetQTaskTypeSaved(t);
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_DOOR, CheckDoor);
}

// Unregisters the check first, then deletes the events, lists and type, each only if it was made,
// and resets the module.
void Door_Close() {
    DoorModule& m = Door_t;
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_DOOR, nullptr);
    if (m.eAttachToPortal != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eAttachToPortal);
    if (m.eOpenClose != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eOpenClose);
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = DoorModule{};
}

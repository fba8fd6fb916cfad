/*
 * Keeps every ladder in one list and answers the activation queries that let a human start
 * climbing. The list is ordered by creation, and later entries move down by one when a ladder is
 * deleted. Ladder_Open makes the ladder task type, links its event handlers and registers
 * CheckLadder, which the server runs on a player's ladder message; Ladder_Close undoes this.
 * Creation takes the pose from a model's attach record or sets it up as a placed object, then
 * joins the activate list and the ladder list and counts the rungs. An activation query tries the
 * foot, then the top, and each test that passes claims the ladder.
 */
#include "objects/ladder.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ai/aidetection.h"
#include "environment/forest.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/netgame.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/activation.h"
#include "objects/placedmodel.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Registered both as a script constant holding the ladder type and as an item of the task type
// enum list; Ladder_Close removes the script symbol.
constexpr char kTypeConstant[] = "TASKTYPE_LADDER";
constexpr double kSide = 2867.2;  // 0.7 m either side of the ladder's axis
// Depth of the zone in front of the ladder along its local y axis, where the foot test accepts a
// viewer.
constexpr double kFront = 6144.0;
// Depth of the zone on the other side of the ladder, where negative local y is still accepted.
constexpr double kBehind = 3072.0;
constexpr double kFootAngle = 0.7853982;  // pi / 4
// Model vertices are floats: rungs exactly a whole number apart may land a
// hair below it, which must not cost a rung.
constexpr double kRungSlack = 1e-4;
constexpr int32_t kTop = 1, kFirstRung = 2, kLastRung = 3;

// Module state: the task type, the shared parameter list and every live ladder. A ladder's
// position in aptLadder is its network index, and each Ladder's nLadderIndex mirrors that
// position.
struct LadderModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    std::vector<QTask*> aptLadder;
};
LadderModule Ladder_t;

const Real64x3& PositionOf(QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }
const Real32x9& OrientationOf(QTask* task) { return ModelObj_Get(task)->mOrientation; }

// Reads the matrix as nine floats from m00 in row order, so column j is elements j, 3+j and 6+j;
// column 1 of an orientation is its local y axis.
Real64x3 Column(const Real32x9& m, int32_t j) {
    const float* r = &m.m00;
    return Real64x3{r[j], r[3 + j], r[6 + j]};
}

// The offset from origin to point in the frame's axes.
Real64x3 InFrame(const Real32x9& frame, const Real64x3& origin, const Real64x3& point) {
    const Real64x3 d{point.x - origin.x, point.y - origin.y, point.z - origin.z};
    Real64x3 local;
    // The transpose undoes a rotation, so this projects d onto the frame's three columns.
    Real32x9_MulTransposedReal64x3(&local, &frame, &d);
    return local;
}

// Whether the human sees the point: nothing but the ladder and the human on
// the way, and nothing that lets only part of the sight through.
bool IsSightClear(QTask* ladder, QTask* requester, const Real64x3& from, const Real64x3& to) {
    // Uses the ladder's own world, or the active world when it has none; with no world at all the
    // sight counts as clear.
    World* world = ModelObj_Get(ladder)->ptWorld ? ModelObj_Get(ladder)->ptWorld : World_ptActiveWorld;
    if (!world) return true;
    AIDetectionLineOfSightFilter filter{1, requester, requester, ladder};
    LineOfSightResult result{};
    const int32_t clear = World_LineOfSight(world, &from, &to, AIDetection_GetLineOfSightQTaskEvent(), &filter,
                                            Forest_GetQTaskGroup() | RIGIDDYNCUBEOBJ_GROUP, 0xFFFFFFFFu, &result);
    // A clear line with visibility 0.5 still fails; only exactly 1.0 passes.
    return clear && result.fVisibility == 1.0f;
}

// The requester climbs on from the top (1) or from below (0).
void SetEntry(QTask* requester, uint8_t isTop) {
    // Only requesters derived from the human player type get the entry flag; a null requester, any
    // other activator or a missing player type leaves nothing set.
    const QTaskType player = HumanPlayer_GetQTaskType();
    if (requester && player != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(requester->nType, player))
        HumanPlayer_Get(requester)->isLadderActivateTop = isTop;
}

// Makes the ladder the request's found object with zero choice value and zero best angle, and
// records the entry end for a player activator.
void Claim(ActivateEvaluation* request, QTask* ladder, uint8_t isTop) {
    request->fChoiceValue = 0.0f;
    request->fBestAngle = 0.0f;
    request->ptFoundObject = ladder;
    SetEntry(request->ptActivator, isTop);
}

// Foot test; false when a blocked sight ends the evaluation.
bool EvaluateFoot(QTask* task, ActivateEvaluation* request) {
    const Real32x9& frame = OrientationOf(task);
    const Real64x3& base = PositionOf(task);
    const Real64x3& view = request->vViewPosition;
    // d is the viewer's offset from the ladder's base in the ladder's axes: y in front of or
    // behind it, x to the side.
    const Real64x3 d = InFrame(frame, base, view);
    const double range = request->vMaxDistance;
    // In front means 0 <= y < kFront and behind means -kBehind < y < 0, each also closer than the
    // request's range; with range 8000, y = 4000 passes and y = -4000 fails against kBehind.
    const bool isInFront =
        (d.y >= 0.0 && d.y < kFront && d.y < range) || (d.y > -kBehind && d.y < 0.0 && -d.y < range);
    // Every rejection here returns true, so the top test still runs.
    if (!isInFront || !(d.x > -kSide && d.x < kSide)) return true;
    const float(&m)[3][3] = request->aafViewOrientation;
    // Behind the ladder the view's y axis is flipped, so a viewer on either side must face the
    // ladder.
    const double sign = d.y < 0.0 ? -1.0 : 1.0;
    const Real64x3 a{sign * m[0][1], sign * m[1][1], sign * m[2][1]};
    const Real64x3 y = Column(frame, 1);
    const Real64x3 b{-y.x, -y.y, -y.z};
    // The possibly flipped view y axis must lie within kFootAngle of the ladder's -y axis.
    if (!(Real64x3_Angle(&a, &b) < kFootAngle)) return true;
    Real64x3 top;
    GameFunctions_GetMagicVertex(&top, task, kTop);
    // The eye must be strictly between the base and the top exit vertex in world z.
    if (!(base.z < view.z && view.z < top.z)) return true;
    // The sight line runs level, at eye height, to the ladder's axis.
    const Real64x3 onAxis{base.x, base.y, view.z};
    // A blocked sight clears any found object and stops the whole evaluation, top test included.
    if (!IsSightClear(task, request->ptActivator, view, onAxis)) {
        request->ptFoundObject = nullptr;
        return false;
    }
    // The foot claim returns true, so the top test still runs and may replace the claim or clear
    // it.
    Claim(request, task, 0);
    return true;
}

// Top test: the viewer must be on the ladder's negative y side of the top vertex, must pass
// GameFunctions_ResolveEvaluateActivate for that point and must see the vertex itself.
void EvaluateTop(QTask* task, ActivateEvaluation* request) {
    Real64x3 top;
    GameFunctions_GetMagicVertex(&top, task, kTop);
    const Real64x3 d = InFrame(OrientationOf(task), top, request->vViewPosition);
    if (!(d.y < 0.0) || !GameFunctions_ResolveEvaluateActivate(request, task, &top)) return;
    if (!IsSightClear(task, request->ptActivator, request->vViewPosition, top)) {
        request->ptFoundObject = nullptr;
        return;
    }
    Claim(request, task, 1);
}

// After an erase has shifted later ladders down by one, sets each ladder's nLadderIndex back to
// its position.
void Renumber() {
    for (size_t i = 0; i < Ladder_t.aptLadder.size(); ++i)
        Ladder_Get(Ladder_t.aptLadder[i])->nLadderIndex = static_cast<int32_t>(i);
}

void AddToList(QTask* task) {
    std::vector<QTask*>& list = Ladder_t.aptLadder;
    // Capacity grows by LADDER_LIST_STEP at a time, 32 then 64 and so on, rather than by the
    // vector's own growth.
    if (list.size() == list.capacity()) list.reserve(list.capacity() + LADDER_LIST_STEP);
    list.push_back(task);
    // The new ladder's index is its place at the end, 0 for the first.
    Ladder_Get(task)->nLadderIndex = static_cast<int32_t>(list.size() - 1);
}

// The server's check of a player's ladder message: its index names a ladder
// whose climbing line, from the foot to the top exit, is within reach of the
// sender's living body.
bool CheckLadder(const ObjectActivationClaim* claim) {
    // An index outside the list gives null, and the message is refused.
    QTask* ladder = Ladder_GetLadder(claim->nB);
    if (!ladder) return false;
    QTask* body = NetGame_GetClientHuman(claim->nSender);
    // The sender must have a body derived from the human type.
    if (!body || !QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType())) return false;
    Real64x3 top;
    GameFunctions_GetMagicVertex(&top, ladder, kTop);
    Real64x3 point;
    // Takes the point on the segment from the ladder's base to its top vertex that lies nearest
    // the human's position, and checks reach to that point.
    Real64x3_NearestOnSegment(&point, &PositionOf(ladder), &top, Human_GetPos(body));
    return ObjectActivation_CheckReach(claim, &point);
}

}  // namespace

QTaskType Ladder_GetQTaskType() { return Ladder_t.eType; }

QTask* Ladder_GetLadder(int32_t index) {
    const std::vector<QTask*>& list = Ladder_t.aptLadder;
    // Negative indices and indices at or past the count give null.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

int32_t Ladder_GetLadderCount() { return static_cast<int32_t>(Ladder_t.aptLadder.size()); }

void Ladder_UpdateSteps(QTask* ladder) {
    Real64x3 first, last;
    GameFunctions_GetMagicVertexLocal(&first, ladder, kFirstRung);
    GameFunctions_GetMagicVertexLocal(&last, ladder, kLastRung);
    // Example: rungs 3686.4 apart give 3686.4 / 1228.8 = 3, and a float result of 2.99999 still
    // becomes 3 thanks to the slack; fabs makes the vertex order irrelevant.
    const double rungs = std::fabs(first.z - last.z) / LADDER_RUNG + kRungSlack;
    // Truncation keeps whole rungs; a count too large for int32_t, or not a number, stores 0.
    Ladder_Get(ladder)->nSteps = rungs < 2147483647.0 ? static_cast<int32_t>(rungs) : 0;
}

void* Ladder_CreateHandler(QTask* task, void* context) {
    Ladder* l = Ladder_Get(task);
    // A context means the ladder comes from a model's attach record.
    if (const auto* record = static_cast<const ModelObjCreateRecord*>(context)) {
        l->isAttached = 1;
        l->vPosition = record->vPosition;
        l->mOrientation = record->mOrientation;
        // The name is zeroed first and at most LADDER_NAME_SIZE - 1 bytes are copied, so in this
        // branch zModel ends in a terminator.
        std::memset(l->zModel, 0, sizeof l->zModel);
        if (record->zModelName)
            std::memcpy(l->zModel, record->zModelName, strnlen(record->zModelName, LADDER_NAME_SIZE - 1));
        // Only the attached ladder passes creation on to the base type's handler, with the record
        // as context.
        QTask_TriggerBaseHandler(task, Ladder_t.eType, QTASK_EVENT_CREATE, context);
    } else {
        // A placed ladder starts at the origin with the identity orientation and no magic object
        // owner, and PlacedModel_Init is given vPosition.
        l->isAttached = 0;
        l->vPosition = Real64x3{0, 0, 0};
        l->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        std::memset(l->zModel, 0, sizeof l->zModel);
        l->tMagicObj.ptOwner = nullptr;
        PlacedModel_Init(task, &l->vPosition);
    }
    // The activate list is joined only when it exists; the ladder list, the index and the rung
    // count are set in both cases.
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    AddToList(task);
    Ladder_UpdateSteps(task);
    return nullptr;
}

void* Ladder_DeleteHandler(QTask* task) {
    // Leaves the activate list first, then the ladder list; a task not found in the ladder list
    // goes on to the base handler without renumbering.
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    std::vector<QTask*>& list = Ladder_t.aptLadder;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it != task) continue;
        list.erase(it);
        // An index in a message names the same ladder on every machine.
        Renumber();
        break;
    }
    return QTask_TriggerBaseHandlerNoContext(task, Ladder_t.eType, QTASK_EVENT_DELETE);
}

void* Ladder_UpdateInternalDataHandler(QTask* task, void*) {
    Ladder* l = Ladder_Get(task);
    // One byte larger than zModel and zeroed, so a name that fills all 16 bytes without a
    // terminator is still read as a string.
    char name[LADDER_NAME_SIZE + 1] = {};
    std::memcpy(name, l->zModel, strnlen(l->zModel, LADDER_NAME_SIZE));
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(name));
    // Applies the edited pose: moves to vPosition, sets the orientation, updates attachments, then
    // detaches the ladder from any parent.
    PlacedModel_MoveTo(task, &l->vPosition);
    ModelObj_Get(task)->mOrientation = l->mOrientation;
    RigidDynCubeObj_UpdateAttachments(task);
    ModelObj_AttachToParent(task, nullptr);
    // A model change can move magic vertices 2 and 3, so the rungs are recounted.
    Ladder_UpdateSteps(task);
    return nullptr;
}

void* Ladder_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    // A null request is ignored.
    if (!request) return nullptr;
    // Foot first; the top test runs unless a blocked foot sight ended the evaluation.
    if (EvaluateFoot(task, request)) EvaluateTop(task, request);
    return nullptr;
}

void* Ladder_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_LADDER;
    return nullptr;
}

// The human's climbing states do the climbing.
void* Ladder_ActivateHandler(QTask*, void*) { return nullptr; }

void* Ladder_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Ladder_t.ptParameterList;
    return nullptr;
}

void* Ladder_AIDetectionLineOfSightHandler(QTask* task, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    // The ladder never blocks a sight line that it ends, as looker or as target, and blocks every
    // other one; a null filter is left alone.
    if (filter) filter->isBlocking = (filter->ptLooker == task || filter->ptTarget == task) ? 0 : 1;
    return nullptr;
}

// An attached ladder is drawn through its owner.
void* Ladder_EnterHandler(QTask* task, void* context) {
    return Ladder_Get(task)->isAttached ? nullptr : RigidDynCubeObj_EnterHandler(task, context);
}

void Ladder_Open() {
    LadderModule& m = Ladder_t;
    const QTaskType parent = RigidMagicObj_GetQTaskType();
    // The ladder type derives from RigidMagicObj and is sized by sizeof(Ladder).
    const QTaskType t = m.eType = QTask_NewQTaskType("Ladder", sizeof(Ladder), parent, 0);
    m.aptLadder.clear();
    // The list is emptied and reserved, so every open starts again from index 0.
    m.aptLadder.reserve(LADDER_LIST_STEP);
    // Three parameters, Model, Position and Orientation, edit the fields that the update handler
    // applies.
    ParameterList* p = ParameterList_New(3);
    p = ParameterList_AddParameter(p, offsetof(Ladder, zModel), Level_GetParameterTypeString16(), "Model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Ladder, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(Ladder, mOrientation),
                                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Ladder_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Ladder_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Ladder_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Ladder_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Ladder_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Ladder_ActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Ladder_GetParameterListHandler);
    // The sight handler is linked only when the detection event exists.
    if (AIDetection_GetLineOfSightQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, AIDetection_GetLineOfSightQTaskEvent(), Ladder_AIDetectionLineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Ladder_EnterHandler);
    Level_SetQTaskTypeSaved(t);
    Script_RegisterConst(kTypeConstant, t);
    if (ParameterEnumList* types = MagicObjConfig_GetTaskTypeEnumList()) ParameterEnumList_AddItem(types, kTypeConstant);
    // The server checks ladder messages through CheckLadder.
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_LADDER, CheckLadder);
}

void Ladder_Close() {
    LadderModule& m = Ladder_t;
    // Unregisters the message check first, then the script constant, the parameter list and the
    // type.
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_LADDER, nullptr);
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.aptLadder.clear();
    // shrink_to_fit frees the list's memory, and resetting the fields lets Ladder_Open run again.
    m.aptLadder.shrink_to_fit();
    m.eType = QTASK_TYPE_UNDEFINED;
    m.ptParameterList = nullptr;
}

// Small routines around the agent's tick: the view test, node occupancy,
// the room the agent is in, its alerted flag, its grenade, its queue of
// sounds and the script value telling whether it sees a target.
#include <cmath>
#include <cstdio>

#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "world/gamefunctions.h"
#include "level/levelexpression.h"
#include "humans/human.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// Each routine reads or updates the agent's HumanAI record, fetched through HumanAI_Get. The view
// test rotates a point into the body frame and accepts it if it lies in either of two cones.
// Occupancy moves a fixed weight between graph nodes, and the sector lookup reads sectors off
// those same nodes, so the current or legal nodes should be set before it runs. Sounds form a
// fixed-size FIFO that AddSoundQueueItem appends to and MaintainSoundQueue pops from. A flag keeps
// script registration and removal paired.
constexpr char kGrenadeID[] = "WEAPON_ID_GRENADE";
constexpr char kDetectionField[] = "isDetection";

// The vector in the frame's own axes (the frame's columns are its axes).
Real64x3 IntoFrame(const Real32x9& b, double x, double y, double z) {
    // Component i is the dot product of (x,y,z) with column i, which is the transpose times the
    // vector; with an identity frame the input comes back unchanged.
    return Real64x3{b.m00 * x + b.m10 * y + b.m20 * z, b.m01 * x + b.m11 * y + b.m21 * z,
                    b.m02 * x + b.m12 * y + b.m22 * z};
}

bool InsideCone(const HumanAIViewCone& cone, double dist, double alpha, double gamma, int32_t isIgnoreDistance) {
    // The distance bound is inclusive and the angle bounds strict; a nonzero isIgnoreDistance
    // skips only the length test.
    return (isIgnoreDistance || dist <= cone.fLength) && alpha < cone.fAlpha && gamma < cone.fGamma;
}

QTask* NodeSector(HumanAI* a, int32_t id) {
    // A negative id means no node, so the result is null, as it is when there is no graph.
    if (!a->ptGraph || id < 0) return nullptr;
    const GraphNodeData* node = Graph_GetNode(&a->ptGraph->tGraph, id);
    return node ? node->ptSector : nullptr;
}

}  // namespace

int32_t HumanAI_IsPositionInsideView(const HumanAIView* view, const Real64x3* position, int32_t isIgnoreDistance) {
    const Real64x3 l = IntoFrame(view->mBodyOrientation, position->x - view->vPosition.x,
                                 position->y - view->vPosition.y, position->z - view->vPosition.z);
    // Points with negative y in the body frame are rejected before any length or angle work.
    if (l.y < 0.0) return 0;
    const double dist = Real64x3_FastLen(&l);
    // Out of both cones' reach: no angle needed.
    if (!isIgnoreDistance && dist > view->tPrimary.fLength && dist > view->tSecondary.fLength) return 0;
    // Absolute values make each cone symmetric on both sides of its axis.
    const double alpha = std::fabs(GameFunctions_CalcAlpha(&l));
    const double gamma = std::fabs(GameFunctions_CalcGamma(&l));
    // The primary cone is tried first, and the secondary only when the primary fails.
    if (InsideCone(view->tPrimary, dist, alpha, gamma, isIgnoreDistance)) return 1;
    return InsideCone(view->tSecondary, dist, alpha, gamma, isIgnoreDistance) ? 1 : 0;
}

float HumanAI_GetLevelSightDelta(const HumanAIView* view) {
    const Real32x9& v = view->mViewOrientation;
    // This is the view's second column, its y axis, expressed in the body frame.
    Real64x3 l = IntoFrame(view->mBodyOrientation, v.m01, v.m11, v.m21);
    // Dropping x keeps only the y-z part, so the sideways turn does not count.
    l.x = 0.0;
    const double length = std::sqrt(l.y * l.y + l.z * l.z);
    // At zero length nothing is divided and l.y stays 0, giving acos(0), which is +pi/2.
    if (length > 0.0) {
        l.y /= length;
        l.z /= length;
    }
    // The clamp keeps acos defined when rounding pushes l.y past ±1, and the sign comes from z;
    // for example l=(0,1,1)/√2 gives +pi/4.
    const double angle = std::acos(std::fmin(1.0, std::fmax(-1.0, l.y)));
    return float(l.z < 0.0 ? -angle : angle);
}

void HumanAI_GetView(QTask* agent, HumanAIView* view) {
    const HumanAI* a = HumanAI_Get(agent);
    view->mViewOrientation = a->mEyeOrientation1;
    view->vPosition = a->vEyePosition1;
    // Body and view frames are the same eye frame, so HumanAI_GetLevelSightDelta on this view
    // yields (0,1,0) and an angle of 0.
    view->mBodyOrientation = a->mEyeOrientation1;
    view->tPrimary = a->tPrimaryCone;
    view->tSecondary = a->tSecondaryCone;
}

void HumanAI_SetCurrentNode(QTask* agent, int32_t node) {
    HumanAI* a = HumanAI_Get(agent);
    // Returning on the same node keeps its weight from being added twice.
    if (node == a->nCurrentNode) return;
    if (a->ptGraph) {
        // Weights change only when there is a graph, but the previous and current nodes are
        // updated either way.
        if (a->nCurrentNode >= 0) Graph_AddWeightToNode(&a->ptGraph->tGraph, a->nCurrentNode, -HUMANAI_NODE_WEIGHT);
        if (node >= 0) Graph_AddWeightToNode(&a->ptGraph->tGraph, node, HUMANAI_NODE_WEIGHT);
    }
    a->nPreviousNode = a->nCurrentNode;
    a->nCurrentNode = node;
}

void HumanAI_FindCurrentSectorFromNodes(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (a->isUseLegalNodes) {
        QTask* first = NodeSector(a, a->nLegalNode1);
        QTask* second = NodeSector(a, a->nLegalNode2);
        // Two legal nodes in different sectors put the agent between them with no sector. Two null
        // lookups compare equal, giving no sector and not between.
        a->isBetweenSectors = first == second ? 0 : 1;
        a->ptSector = first == second ? first : nullptr;
        return;
    }
    a->ptSector = NodeSector(a, a->nCurrentNode);
    a->isBetweenSectors = 0;
}

void HumanAI_UpdateAlertedStatus(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // A body outside any squad is never alerted.
    QTask* squad = AISquad_GetSquadOfBody(HumanAI_GetBody(agent));
    // A positive tense timer sets the flag; zero or below clears it.
    if (squad && AISquad_GetTenseTimer(squad) > 0)
        a->nFlags |= HUMANAI_FLAG_ALERTED;
    else
        a->nFlags &= ~HUMANAI_FLAG_ALERTED;
}

void HumanAI_FindWeapons(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    const QTaskType weapon = Weapon_GetQTaskType();
    if (!body || weapon == QTASK_TYPE_UNDEFINED) return;
    for (QTask* child = QTask_GetFirstChild(body); child; child = QTask_GetNextSibling(child)) {
        // The first weapon child with the grenade type enabled wins, and hasGrenade is never
        // cleared here.
        if (!QTask_IsQTaskTypeDerived(child->nType, weapon)) continue;
        if (!Weapon_IsWeaponTypeEnabled(reinterpret_cast<WeaponHandler*>(child), kGrenadeID)) continue;
        a->hasGrenade = 1;
        a->nThrowWeaponID = WeaponType_GetIDFromScriptID(kGrenadeID);
        return;
    }
}

void HumanAI_AddSoundQueueItem(QTask* agent, const char* sound) {
    HumanAI* a = HumanAI_Get(agent);
    // A null name or a full queue drops the sound silently, and snprintf truncates longer names.
    if (!sound || a->nSounds >= HUMANAI_SOUND_QUEUE) return;
    std::snprintf(a->azSound[a->nSounds], HUMANAI_SOUND_NAME_SIZE, "%s", sound);
    ++a->nSounds;
}

void HumanAI_MaintainSoundQueue(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // Playback waits for the countdown to be exactly zero, and this routine never resets it.
    if (a->nSounds <= 0 || a->nSoundCountdown != 0) return;
    char first[HUMANAI_SOUND_NAME_SIZE];
    // The head is copied out because the shift below overwrites slot 0.
    std::snprintf(first, sizeof first, "%s", a->azSound[0]);
    for (int32_t i = 1; i < a->nSounds; ++i) std::snprintf(a->azSound[i - 1], HUMANAI_SOUND_NAME_SIZE, "%s", a->azSound[i]);
    --a->nSounds;
    HumanAI_PlaySoundAtPosition(agent, first, 0);
}

void* HumanAI_RegisterScriptSymbolsHandler(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // The flag prevents registering the variable twice, and null is returned on every path.
    if (a->isScriptSymbolsRegistered) return nullptr;
    a->isScriptSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(agent, kDetectionField, LEVEL_VARIABLE_INT8, &a->isDetection);
    return nullptr;
}

void* HumanAI_RemoveScriptSymbolsHandler(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (!a->isScriptSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(agent, kDetectionField, &a->isDetection);
    a->isScriptSymbolsRegistered = 0;
    return nullptr;
}

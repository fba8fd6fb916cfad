// The soldier's spine and head follow what its agent aims at and looks at;
// its weapon fires from the agent's eye towards the target; and the cheap
// answers other code asks of the body.
#include <cmath>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_states.h"
#include "environment/forest.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "models/animcontroller.h"
#include "models/hierarchy.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "presentation/shadowvolume.h"
#include "weapons/weapon.h"
#include "world/worldquery.h"

namespace {

// Distance units per metre; the lower back's default aim vector and its near-target test both use
// one metre.
constexpr double kMetre = 4096.0;
// Below this the lower back leans half of a downward aim, else about a third.
constexpr float kLowerBackDown = 0.5f, kLowerBackUp = 0.32352942f;
// The upper back and shoulders pick their pitch fractions the same way. With the lower back's,
// they split a pitch of -0.4 into -0.2, about -0.124 and about -0.071 down the spine.
constexpr float kUpperBackDown = 0.31111112f, kUpperBackUp = 0.33529413f;
constexpr float kShouldersDown = 0.17777778f, kShouldersUp = 0.24705882f;
// The silent kill reaches a body from behind within 0.75 m to either side.
constexpr double kSilentKillSide = 3072.0;
constexpr float kShadowRaise = 7372.8f;
// How far that probe reaches. The margin below is added to the length it returns, and the sum is
// cached in vShadowExtrude.
constexpr float kShadowProbeLength = 204800.0f;
constexpr float kShadowMargin = 6144.0f;
// Only a soldier on this team is offered for a silent kill.
constexpr int32_t kSoldierTeam = 1;
// Collision groups that, with the forest's, can block the silent kill's line of sight.
constexpr uint32_t kLineOfSightGroups = 0x8000000;

// Local offsets of the cheap bones (x side, y forward, z up).
struct CheapBones {
    // Head and body-centre offsets in the soldier's own frame, returned in place of animated bone
    // positions.
    Real32x3 tHead, tCentre;
};
// Kneeling puts the head 4915.2 units (1.2 m) up and 0.1 m to the side. Lying puts it 8192 units
// (2 m) forward and only 0.3 m up.
constexpr CheapBones kKneeling{{-409.6f, 0.0f, 4915.2f}, {0.0f, 0.0f, 1638.4f}};
constexpr CheapBones kLying{{0.0f, 8192.0f, 1228.8f}, {0.0f, 0.0f, 819.2f}};
constexpr CheapBones kStanding{{0.0f, 0.0f, 6758.4f}, {0.0f, 0.0f, 4096.0f}};

// Maps a state number to a posture's offsets. The listed states give kneeling or lying; every
// other state, any unlisted one included, gives standing.
const CheapBones& CheapBonesOf(int32_t state) {
    switch (state) {
        case 20: case 27: case 32: case 33: case 34: case 35:
            return kKneeling;
        case 22: case 36: case 37: case 38:
            return kLying;
        default:
            return kStanding;
    }
}

// Either output may be null. local receives the raw offset; world receives the soldier's position
// plus the offset rotated by its orientation, computed in doubles.
void CheapPosition(QTask* soldier, const Real32x3& offset, Real32x3* local, Real64x3* world) {
    if (local) *local = offset;
    if (!world) return;
    const Real64x3 o{offset.x, offset.y, offset.z};
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, Human_GetOrientation(soldier), &o);
    const Real64x3* p = Human_GetPos(soldier);
    *world = Real64x3{p->x + turned.x, p->y + turned.y, p->z + turned.z};
}

// The inverse rotation of a unit quaternion; nOperations is carried over unchanged.
Quat32 Conjugate(const Quat32& q) { return Quat32{-q.x, -q.y, -q.z, q.w, q.nOperations}; }

// out = a * out.
void PreMultiply(const Quat32& a, Quat32* out) {
    // Copied first because out is both an input and the result of the multiply.
    const Quat32 r = *out;
    Quat32_Multiply(out, &a, &r);
}

// Exact comparisons: only a vector whose three components are all exactly zero counts as null.
bool IsNull(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
bool IsNull(const Real32x3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }


// A zero vector comes back unchanged, so callers can still test the result with IsNull.
Real32x3 Normalised(Real32x3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f) v = Real32x3{v.x / length, v.y / length, v.z / length};
    return v;
}

// The pitch of the spine bone about the side axis turned by the aim yaw.
void BendTurned(QTask* soldier, BoneRecord* bone, float down, float up) {
    // Reads the aim that HumanSoldier_LowerBackCallback stored last. If that callback has not run
    // yet this frame, these bones follow the previous aim.
    const HumanSoldier* s = HumanSoldier_Get(soldier);
    if (s->tHuman.isDead) return;
    // A negative pitch takes the down fraction; zero or positive takes the up one.
    const float pitch = s->vAimPitch * (s->vAimPitch < 0.0f ? down : up);
    Quat32 yaw, bend, q;
    Quat32_CreateGamma(&yaw, s->vAimYaw);
    Quat32_CreateAlpha(&bend, pitch);
    // The product yaw * bend * yaw⁻¹ turns the pitch axis by the aim yaw, so the bone bends about
    // the side axis of the direction aimed at rather than its own.
    Quat32_Multiply(&q, &yaw, &bend);
    const Quat32 back = Conjugate(yaw);
    const Quat32 turned = q;
    Quat32_Multiply(&q, &turned, &back);
    // Composed on the left of the bone's current rotation, as the lower back's turn is.
    PreMultiply(q, &bone->qRotation);
}

GraphNodeData* NodeOf(const HumanAI* a, int32_t id) {
    return a->ptGraph && id >= 0 ? Graph_GetNode(&a->ptGraph->tGraph, id) : nullptr;
}
QTask* SectorOf(const HumanAI* a, int32_t id) {
    const GraphNodeData* node = NodeOf(a, id);
    return node ? node->ptSector : nullptr;
}
double DistanceSquared(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// ---- Spine and head ----

void HumanSoldier_LowerBackCallback(QTask* soldier, BoneRecord* record, BoneRecord* bone) {
    // Works out this frame's aim, stores it in vAimPitch and vAimYaw for the upper-spine
    // callbacks, then turns and bends this bone. With no agent, a dead body or the full-body flag
    // set, nothing changes, and the stored aim is kept too.
    HumanSoldier* s = HumanSoldier_Get(soldier);
    Human* h = &s->tHuman;
    QTask* agent = h->ptHumanAI;
    if (!agent || h->isDead || (s->bSoldierFlags & HUMANSOLDIER_FLAG_FULL_BODY)) return;
    // The target while the agent has one, else where it aims (a door, a
    // looked-at place); a target position kept after the target went is not used.
    Real64x3 target;
    HumanAI_GetTargetPosition(&target, agent);
    // Default vector one metre straight ahead in the soldier's frame (y forward), used when there
    // is no target.
    Real64x3 v{0.0, kMetre, 0.0};
    if (!IsNull(target)) {
        const Real64x3* p = Human_GetPos(soldier);
        // The record's position is subtracted as well as the soldier's, so the offset is measured
        // from the bone rather than from the feet.
        const Real64x3 offset{target.x - p->x - record->vPosition.x, target.y - p->y - record->vPosition.y,
                              target.z - p->z - record->vPosition.z};
        // The transposed orientation turns the world offset into the soldier's own axes.
        Real32x9_MulTransposedReal64x3(&v, Human_GetOrientation(soldier), &offset);
        // Nothing to bend to when the target is under a metre ahead, or behind.
        if (v.y < kMetre) v = Real64x3{0.0, kMetre, 0.0};
    }
    const float pitch = GameFunctions_CalcAlpha(&v);
    // Yaw is clamped to ±HUMANSOLDIER_MAX_AIM_YAW. Pitch is not clamped here; it is shared out
    // among the spine bones instead.
    const float yaw =
        std::fmax(-HUMANSOLDIER_MAX_AIM_YAW, std::fmin(HUMANSOLDIER_MAX_AIM_YAW, GameFunctions_CalcGamma(&v)));
    s->vAimPitch = pitch;
    s->vAimYaw = yaw;
    // The upper body's animation drives the lower back.
    if (QTask* upper = h->tAnim.ptActiveUpperController) {
        const AnimController* c = AnimController_Get(upper);
        const int32_t b = h->tAnim.nLowerBodyBone;
        // The key is used only when the controller has keys, the lower-body bone index lies in
        // 0..nKeys-1, and that key is present.
        if (c->aptKeys && b >= 0 && b < c->nKeys && c->aptKeys[b]) {
            const Quat32 u = AnimEvent_GetRotation(c->aptKeys[b]);
            const Quat32 inverse = Conjugate(record->qRotation);
            Quat32 rest;
            // rest = record⁻¹ * bone removes the record's rotation from the bone. The upper-body
            // key's rotation then takes its place on the left.
            Quat32_Multiply(&rest, &inverse, &bone->qRotation);
            Quat32_Multiply(&bone->qRotation, &u, &rest);
        }
    }
    Quat32 q;
    Quat32_CreateGamma(&q, yaw);
    // The lower back alone takes the whole yaw, applied before its share of the pitch, both on the
    // left.
    PreMultiply(q, &bone->qRotation);
    // For example, a pitch of -0.4 bends this bone by -0.2, and a pitch of 0.4 bends it by about
    // 0.129.
    Quat32_CreateAlpha(&q, pitch * (pitch < 0.0f ? kLowerBackDown : kLowerBackUp));
    PreMultiply(q, &bone->qRotation);
}

void HumanSoldier_UpperBackCallback(QTask* soldier, BoneRecord*, BoneRecord* bone) {
    BendTurned(soldier, bone, kUpperBackDown, kUpperBackUp);
}

void HumanSoldier_ShouldersCallback(QTask* soldier, BoneRecord*, BoneRecord* bone) {
    BendTurned(soldier, bone, kShouldersDown, kShouldersUp);
}

// The agent's scan angle is multiplied on the right of the bone's rotation, unlike the spine's
// left-side turns. With no agent or a dead body, the head stays as animated.
void HumanSoldier_HeadCallback(QTask* soldier, BoneRecord*, BoneRecord* bone) {
    const Human* h = Human_Get(soldier);
    if (!h->ptHumanAI || h->isDead) return;
    Quat32 scan;
    Quat32_CreateGamma(&scan, HumanAI_Get(h->ptHumanAI)->fScanGamma);
    const Quat32 r = bone->qRotation;
    Quat32_Multiply(&bone->qRotation, &r, &scan);
}

// ---- Weapon ----

void* HumanSoldier_WeaponGetParentParametersHandler(QTask* soldier, void* context) {
    // Fills the caller's parameters with the agent's second eye position and a frame whose forward
    // axis points at the agent's target position.
    auto* params = static_cast<WeaponParentParameters*>(context);
    QTask* agent = Human_Get(soldier)->ptHumanAI;
    // A body left without an agent fires where its view looks.
    if (!agent) return Human_WeaponGetParentParametersHandler(soldier, context);
    // This test comes after the agent test, so a body without an agent passes even a null context
    // on to Human_WeaponGetParentParametersHandler.
    if (!params) return nullptr;
    const HumanAI* a = HumanAI_Get(agent);
    params->vPosition = a->vEyePosition2;
    const Real32x3 f = Normalised(Real32x3{float(a->vTargetPosition.x - params->vPosition.x),
                                           float(a->vTargetPosition.y - params->vPosition.y),
                                           float(a->vTargetPosition.z - params->vPosition.z)});
    // A horizontal vector at right angles to the forward direction: it points along +x when f
    // points along +y, and its length is the horizontal part of f.
    const Real32x3 right{f.y, -f.x, 0.0f};
    // Straight up or down (or no direction) has no side axis: keep the eye's frame.
    if (IsNull(f) || IsNull(right)) {
        params->tOrientation = a->mEyeOrientation2;
        return nullptr;
    }
    // up = right × f. For example, f = (0,1,0) gives right (1,0,0) and up (0,0,1).
    const Real32x3 up = Normalised(Real32x3{right.y * f.z - right.z * f.y, right.z * f.x - right.x * f.z,
                                            right.x * f.y - right.y * f.x});
    // Listed row by row, so the columns are right, forward and up, matching the x side, y forward,
    // z up layout of the cheap bones.
    params->tOrientation = Real32x9{right.x, f.x, up.x, right.y, f.y, up.y, right.z, f.z, up.z, 0};
    return nullptr;
}

// ---- Cheap bones, visibility and sector ----

void HumanSoldier_GetCheapHeadBonePosition(QTask* soldier, Real32x3* local, Real64x3* world) {
    // The posture follows the state at the moment of the call, so a state change moves the cheap
    // head at once.
    CheapPosition(soldier, CheapBonesOf(Human_GetState(soldier)).tHead, local, world);
}
void HumanSoldier_GetCheapHeadBonePosition(QTask* soldier, Real64x3* world) {
    // Overload for callers that only want the world position.
    HumanSoldier_GetCheapHeadBonePosition(soldier, nullptr, world);
}
void HumanSoldier_GetCheapCenterBonePosition(QTask* soldier, Real32x3* local, Real64x3* world) {
    CheapPosition(soldier, CheapBonesOf(Human_GetState(soldier)).tCentre, local, world);
}

void HumanSoldier_UpdateVisibilityFactor(QTask* soldier) {
    Human* h = Human_Get(soldier);
    // Poses 1 and 2, which the kneeling and lying deaths set, scale the light level by 0.8 and
    // 0.6. For example, light 0.5 in pose 2 gives 0.3.
    const float pose = h->ePose == 1 ? 0.8f : h->ePose == 2 ? 0.6f : 1.0f;
    h->vVisibilityFactor = h->vLightLevel * pose;
}

// Takes the sector from the agent's graph: the current node's sector, or, with legal nodes in use,
// that of whichever of the two legal nodes the soldier stands nearer.
void HumanSoldier_UpdateSector(QTask* soldier) {
    Human* h = Human_Get(soldier);
    const HumanAI* a = h->ptHumanAI ? HumanAI_Get(h->ptHumanAI) : nullptr;
    if (!a || !a->ptGraph) {
        h->ptSector = nullptr;
        return;
    }
    if (!a->isUseLegalNodes) {
        h->ptSector = SectorOf(a, a->nCurrentNode);
        return;
    }
    const GraphNodeData* first = NodeOf(a, a->nLegalNode1);
    const GraphNodeData* second = NodeOf(a, a->nLegalNode2);
    QTask* one = first ? first->ptSector : nullptr;
    QTask* two = second ? second->ptSector : nullptr;
    // Equal sectors (both null included) or a missing node settle it without distances. With one
    // node missing, the present node's sector is taken even if it is null.
    if (one == two || !first || !second) {
        h->ptSector = one == two ? one : (first ? one : two);
        return;
    }
    Real64x3 p1, p2;
    Graph_GetNodePos(&p1, first);
    Graph_GetNodePos(&p2, second);
    const Real64x3* at = Human_GetPos(soldier);
    // Squared distances order the same way as distances; a tie goes to the second node.
    h->ptSector = DistanceSquared(*at, p1) < DistanceSquared(*at, p2) ? one : two;
}

QTask* HumanSoldier_GetCurrentSectorQTask(QTask* soldier) {
    // Reads the agent's own sector, not the h->ptSector that HumanSoldier_UpdateSector writes.
    QTask* agent = Human_Get(soldier)->ptHumanAI;
    return agent ? HumanAI_Get(agent)->ptSector : nullptr;
}

int32_t HumanSoldier_GetWeaponTypeAnimFromState(int32_t state) {
    // A state outside 0..HUMANSOLDIER_NUM_STATES-1 gives -1 instead of indexing the table.
    return state >= 0 && state < HUMANSOLDIER_NUM_STATES ? HumanSoldier_atStateData[state] : -1;
}

// ---- Shadow ----

void* HumanSoldier_GetShadowInfoHandler(QTask* soldier, void* context) {
    // A soldier with no agent or graph, or whose node lies in a sector, gets a non-cast shadow
    // (isCast 0). Elsewhere it casts one whose extrusion length is cached on the human.
    auto* info = static_cast<ShadowInfo*>(context);
    if (!info) return nullptr;
    Human* h = Human_Get(soldier);
    info->ptOwner = soldier;
    const HumanAI* a = h->ptHumanAI ? HumanAI_Get(h->ptHumanAI) : nullptr;
    bool isBlob = !a || !a->ptGraph;
    if (!isBlob) {
        // With legal nodes, the first is used when it exists, else the second. If the second is
        // missing too, there is no sector and the shadow is cast.
        const int32_t node = !a->isUseLegalNodes ? a->nCurrentNode
                             : NodeOf(a, a->nLegalNode1) ? a->nLegalNode1
                                                         : a->nLegalNode2;
        isBlob = SectorOf(a, node) != nullptr;
    }
    // True when the blood pool has finished and is not switched off.
    const bool pool = h->isBloodPoolDone && !h->isNoBloodPool;
    if (isBlob) {
        info->isCast = 0;
        // With isShadow clear the shadow always shows; with it set, only a finished blood pool
        // shows it.
        h->isShadowVisible = (!h->isShadow || pool) ? 1 : 0;
        return nullptr;
    }
    info->isCast = 1;
    h->isShadowVisible = pool ? 1 : 0;
    // Recomputed only on request; otherwise the last value in vShadowExtrude is reported.
    if (info->isRecompute) {
        const Real64x3* p = Human_GetPos(soldier);
        const Real64x3 from{p->x, p->y, p->z + kShadowRaise};
        h->vShadowExtrude =
            ShadowVolume_CalcExtrudeLength(ModelObj_Get(soldier)->ptWorld, &from, kShadowProbeLength) + kShadowMargin;
    }
    info->vExtrudeLength = h->vShadowExtrude;
    return nullptr;
}

// ---- Silent kill ----

void* HumanSoldier_EvaluateActivateHandler(QTask* soldier, void* context) {
    // Offers the soldier for a silent kill only if it is active, alive and on kSoldierTeam, the
    // viewer stands behind it within kSilentKillSide to either side, and nothing in the listed
    // groups blocks the line from view to root.
    auto* request = static_cast<ActivateEvaluation*>(context);
    const Human* h = Human_Get(soldier);
    if (!request || !h->isActive || h->isDead || h->eTeam != kSoldierTeam) return nullptr;
    Real64x3 root;
    BoneDynCubeObj_GetRootPosition(soldier, &root);
    const Real64x3& from = request->vViewPosition;
    const Real64x3 offset{from.x - root.x, from.y - root.y, from.z - root.z};
    Real64x3 local;
    // In the soldier's frame y is forward, so local.y < 0 means the viewer is behind. Distance
    // behind is not limited here: a viewer 3 m back and 0.5 m aside passes.
    Real32x9_MulTransposedReal64x3(&local, Human_GetOrientation(soldier), &offset);
    if (!(local.y < 0.0 && local.x > -kSilentKillSide && local.x < kSilentKillSide)) return nullptr;
    // Without a world, the line-of-sight test is skipped and the kill is still offered.
    if (World* world = ModelObj_Get(soldier)->ptWorld) {
        AIDetectionLineOfSightFilter filter{1, request->ptActivator, request->ptActivator, soldier};
        if (!World_LineOfSight(world, &from, &root, AIDetection_GetLineOfSightQTaskEvent(), &filter,
                               FOREST_QTASK_GROUP | kLineOfSightGroups, 0xFFFFFFFFu, nullptr))
            return nullptr;
    }
    GameFunctions_ResolveEvaluateActivate(request, soldier, &root);
    return nullptr;
}

void* HumanSoldier_GetActivateHandler(QTask*, void* context) {
    // Reports the activation kind through the int32 the context points at; a null context is
    // ignored.
    if (context) *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_AI_SOLDIER;
    return nullptr;
}

// The player's silent-kill state drives the soldier.
void* HumanSoldier_ActivateHandler(QTask*, void*) { return nullptr; }

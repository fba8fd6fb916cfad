#include "multiplayer/serverguard.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "environment/terrain.h"
#include "foundation/qreference.h"
#include "foundation/ratelimit.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer_states.h"
#include "multiplayer/client.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "objects/wire.h"
#include "world/gamefunctions.h"
#include "world/world.h"
#include "world/worldconvert.h"
#include "world/worldquery.h"

namespace {

constexpr double UNITS_PER_METRE = 4096.0;

// What the guard keeps of one player: its record (ids are given again) and
// the metres its body may still move and the things it may still do.
struct GuardSlot {
    const NetworkClient* ptClient;
    int32_t nCreationTime;
    int32_t isMoving;  // the allowances below have started
    int32_t nLastUpdate;  // ms
    double fGround, fUp, fDown;  // metres
    int32_t isSliding;  // the last accepted place hung under a sloping wire
    int32_t isSlideFall;  // a fall from that slide may still keep its speed
    int32_t nLastSlide;  // ms of the last accepted place under the wire
    // What the last accepted place stood on, and where it stood then.
    QReference* ptCarrier;
    Real64x3 vCarrierPosition;
    Real32x9 mCarrierOrientation;
    RateLimit atRate[SERVERGUARD_RATES];
};

struct ServerGuardState {
    GuardSlot atSlot[CLIENT_MAX_NETWORK_IDS];
};
ServerGuardState ServerGuard_t;

constexpr int32_t kPerSecond[SERVERGUARD_RATES] = {SERVERGUARD_ACTIVATE_PER_SECOND, SERVERGUARD_CHAT_PER_SECOND,
                                                   SERVERGUARD_SETTINGS_PER_SECOND};
constexpr int32_t kBurst[SERVERGUARD_RATES] = {SERVERGUARD_ACTIVATE_BURST, SERVERGUARD_CHAT_BURST,
                                               SERVERGUARD_SETTINGS_BURST};

void ClearSlot(GuardSlot* slot) {
    if (slot->ptCarrier) QTask_DeleteQTaskRef(slot->ptCarrier);
    *slot = GuardSlot{};
}

// The slot of the client's record; a new record under a used id starts afresh.
GuardSlot* SlotOf(const NetworkClient* client) {
    if (!client || client->nNetworkID < 0 || client->nNetworkID >= CLIENT_MAX_NETWORK_IDS) return nullptr;
    GuardSlot* slot = &ServerGuard_t.atSlot[client->nNetworkID];
    if (slot->ptClient != client || slot->nCreationTime != client->nCreationTime) {
        ClearSlot(slot);
        slot->ptClient = client;
        slot->nCreationTime = client->nCreationTime;
    }
    return slot;
}

// The body stands on nothing that moves it, and hangs on no wire.
void ForgetSupport(GuardSlot* slot) {
    if (slot->ptCarrier) QTask_SetQTaskRef(slot->ptCarrier, nullptr);
    slot->isSliding = slot->isSlideFall = 0;
}

void StartAllowance(GuardSlot* slot, int32_t now) {
    slot->isMoving = 1;
    slot->nLastUpdate = now;
    slot->fGround = slot->fUp = slot->fDown = SERVERGUARD_START_METRES;
    ForgetSupport(slot);
}

// The rigid object under the feet of a body at the place, or null: the
// server's own objects, so a claimed place gains only their real movement.
QTask* CarrierUnder(QTask* body, const Real64x3& at) {
    World* world = ModelObj_Get(body)->ptWorld ? ModelObj_Get(body)->ptWorld : World_ptActiveWorld;
    const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
    if (!world || rigid == QTASK_TYPE_UNDEFINED) return nullptr;
    const Real64x3 start{at.x, at.y, at.z + SERVERGUARD_CARRIER_ABOVE * UNITS_PER_METRE};
    const double reach = -(SERVERGUARD_CARRIER_ABOVE + SERVERGUARD_CARRIER_BELOW) * UNITS_PER_METRE;
    CollisionFilter filter{0, body};
    TraceLinesResult hit{};
    World_GetNextZ(world, &hit, &start, 1, &reach, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                   0xFFFFFFFFu);
    QTask* object = hit.isHit ? hit.ptHitObject : nullptr;
    return object && QTask_IsQTaskTypeDerived(object->nType, rigid) ? object : nullptr;
}

// Remembers what the accepted place stands on and where that stands now.
void RememberCarrier(GuardSlot* slot, QTask* body, const Real64x3& at) {
    QTask* carrier = CarrierUnder(body, at);
    if (!carrier) {
        if (slot->ptCarrier) QTask_SetQTaskRef(slot->ptCarrier, nullptr);
        return;
    }
    // The slot's one reference is pointed anew: nothing is allocated per update.
    if (slot->ptCarrier)
        QTask_SetQTaskRef(slot->ptCarrier, carrier);
    else
        slot->ptCarrier = QTask_NewQTaskRef(carrier);
    const ModelObj* o = ModelObj_Get(carrier);
    slot->vCarrierPosition = o->tDynCubeObj.tQObj.vPosition;
    slot->mCarrierOrientation = o->mOrientation;
}

// Where the carrier has taken the place since it was accepted (moved and
// turned with it); the place itself when it stood on nothing that is left.
Real64x3 Carried(const GuardSlot* slot, const Real64x3& place) {
    QTask* carrier = QReference_GetQTask(slot->ptCarrier);
    if (!carrier) return place;
    const ModelObj* o = ModelObj_Get(carrier);
    const Real64x3 offset{place.x - slot->vCarrierPosition.x, place.y - slot->vCarrierPosition.y,
                          place.z - slot->vCarrierPosition.z};
    Real64x3 local, turned;
    Real32x9_MulTransposedReal64x3(&local, &slot->mCarrierOrientation, &offset);
    Real32x9_MulReal64x3(&turned, &o->mOrientation, &local);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    return Real64x3{p.x + turned.x, p.y + turned.y, p.z + turned.z};
}

// Whether the place hangs under a sloping wire, and the other place under the same one when given.
bool IsUnderSlidingWire(const Real64x3& at, const Real64x3* other) {
    return Wire_FindSlidingNear(&at, other, SERVERGUARD_WIRE_REACH * UNITS_PER_METRE) != nullptr;
}

QTask* RemoteBodyOf(const NetworkClient* client) {
    QTask* body = Client_GetHuman(client);
    const QTaskType remote = HumanRemote_GetQTaskType();
    return body && remote != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(body->nType, remote) ? body : nullptr;
}

bool IsNameTaken(const char* name, int32_t ownID) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != ownID && strncasecmp(c->zName, name, sizeof c->zName) == 0) return true;
    return false;
}

}  // namespace

void ServerGuard_Reset() {
    for (GuardSlot& slot : ServerGuard_t.atSlot) ClearSlot(&slot);
}

void ServerGuard_Close() { ServerGuard_Reset(); }

int32_t ServerGuard_IsInsideWorld(const Real64x3* p) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return 0;
    const QTask* task = Terrain_GetActiveTerrain();
    if (!task) return 1;
    // Grown by half the larger side: the rectangle holds whether the terrain's
    // position is its centre or its corner.
    const Terrain* t = reinterpret_cast<const Terrain*>(task);
    const double width = double(t->fWorldWidth) * UNITS_PER_METRE;
    const double height = double(t->fWorldHeight) * UNITS_PER_METRE;
    const double reach = std::max(width, height) * 0.5 + SERVERGUARD_WORLD_MARGIN;
    return std::fabs(p->x - t->vPosition.x) <= width * 0.5 + reach &&
                   std::fabs(p->y - t->vPosition.y) <= height * 0.5 + reach
               ? 1
               : 0;
}

int32_t ServerGuard_IsUnderground(const Real64x3* p) {
    if (!Terrain_GetActiveTerrain()) return 0;
    double ground = 0.0;
    Terrain_GetZFromWorldCoordinates(p->x, p->y, &ground);
    return p->z < ground - SERVERGUARD_MAX_UNDERGROUND * UNITS_PER_METRE ? 1 : 0;
}

int32_t ServerGuard_AcceptsUpdate(NetworkClient* client, const ClientUpdate* record, int32_t now) {
    GuardSlot* slot = SlotOf(client);
    QTask* body = RemoteBodyOf(client);
    if (!slot || !body) return 1;  // the update handling refuses it itself
    if (Human_IsDead(body)) {
        NetManager_CountDroppedMessage(NETMANAGER_DROP_DEAD);
        return 0;
    }
    Real64x3 metres{};
    World_SetReal64MeterFromInt32Centimeter(&metres, &record->tPosition);
    const Real64x3 at{metres.x * UNITS_PER_METRE, metres.y * UNITS_PER_METRE, metres.z * UNITS_PER_METRE};
    if (!ServerGuard_IsInsideWorld(&at)) {
        NetManager_CountDroppedMessage(NETMANAGER_DROP_POSITION);
        NetManager_LogLimitedF("Refused update of [%d] outside the world\n", client->nNetworkID);
        return 0;
    }
    if (ServerGuard_IsUnderground(&at)) {
        NetManager_CountDroppedMessage(NETMANAGER_DROP_POSITION);
        NetManager_LogLimitedF("Refused update of [%d] under the ground\n", client->nNetworkID);
        return 0;
    }
    if (!slot->isMoving) StartAllowance(slot, now);
    // What the time since the last update gave, the state it claims deciding
    // how fast along the ground; a clock going back gives nothing.
    const double seconds = std::clamp(double(int32_t(uint32_t(now) - uint32_t(slot->nLastUpdate))) / 1000.0, 0.0,
                                      SERVERGUARD_SAVED_SECONDS);
    slot->nLastUpdate = now;
    // The last accepted place, carried on by what it stood on.
    const Real64x3 from = Carried(slot, HumanRemote_Get(body)->tLastPosition);
    // A slide on along the wire the last place hung under, or the fall just
    // after one; a claimed state alone moves nothing faster.
    const bool isSlide = record->nState == HUMANPLAYER_STATE_SLIDE_WIRE && IsUnderSlidingWire(at, nullptr);
    const bool isSlideOn = isSlide && slot->isSliding && IsUnderSlidingWire(at, &from);
    const bool isSlideFall = record->nState == HUMANPLAYER_STATE_FALL && (slot->isSliding || slot->isSlideFall) &&
                             int32_t(uint32_t(now) - uint32_t(slot->nLastSlide)) <= SERVERGUARD_SLIDE_FALL_MS;
    const double ground = isSlideOn || isSlideFall ? SERVERGUARD_SLIDE_SPEED : SERVERGUARD_GROUND_SPEED;
    slot->fGround = std::min(slot->fGround + ground * seconds, ground * SERVERGUARD_SAVED_SECONDS);
    slot->fUp = std::min(slot->fUp + SERVERGUARD_UP_SPEED * seconds, SERVERGUARD_UP_SPEED * SERVERGUARD_SAVED_SECONDS);
    slot->fDown = std::min(slot->fDown + SERVERGUARD_DOWN_SPEED * seconds, SERVERGUARD_MAX_DROP);

    const double dx = (at.x - from.x) / UNITS_PER_METRE, dy = (at.y - from.y) / UNITS_PER_METRE;
    const double dz = (at.z - from.z) / UNITS_PER_METRE;
    const double along = std::sqrt(dx * dx + dy * dy);
    const bool isReachable = along <= slot->fGround && (dz >= 0.0 ? dz <= slot->fUp : -dz <= slot->fDown);
    if (!isReachable) {
        NetManager_CountDroppedMessage(NETMANAGER_DROP_POSITION);
        NetManager_LogLimitedF("Refused update of [%d]: %.1f m along, %.1f m up, beyond its reach\n",
                               client->nNetworkID, along, dz);
        return 0;
    }
    slot->fGround -= along;
    if (dz >= 0.0)
        slot->fUp -= dz;
    else
        slot->fDown += dz;
    if (isSlide) slot->nLastSlide = now;
    slot->isSlideFall = isSlideFall;
    slot->isSliding = isSlide;
    RememberCarrier(slot, body, at);
    return 1;
}

void ServerGuard_StartReference(NetworkClient* client, int32_t now) {
    if (GuardSlot* slot = SlotOf(client)) StartAllowance(slot, now);
}

int32_t ServerGuard_Take(const NetworkClient* client, int32_t rate, int32_t now) {
    GuardSlot* slot = SlotOf(client);
    if (!slot || rate < 0 || rate >= SERVERGUARD_RATES) return 1;
    if (RateLimit_Take(&slot->atRate[rate], now, kPerSecond[rate], kBurst[rate])) return 1;
    NetManager_CountDroppedMessage(NETMANAGER_DROP_FLOOD);
    return 0;
}

int32_t ServerGuard_MakeNameUnique(char* name, int32_t size, int32_t ownID) {
    if (!name || size < 8) return 0;
    name[size - 1] = 0;
    if (!IsNameTaken(name, ownID)) return 0;
    char base[CLIENT_NAME_SIZE];
    std::snprintf(base, sizeof base, "%s", name);
    // Every other player may hold one of the numbers: one of these is free.
    for (int32_t n = 2; n <= CLIENT_MAX_NETWORK_IDS + 1; ++n) {
        char suffix[8];
        const int32_t suffixLength = std::snprintf(suffix, sizeof suffix, " (%d)", n);
        const int32_t room = std::max(0, std::min(int32_t(std::strlen(base)), size - 1 - suffixLength));
        std::snprintf(name, size_t(size), "%.*s%s", room, base, suffix);
        if (!IsNameTaken(name, ownID)) return 1;
    }
    return 1;
}

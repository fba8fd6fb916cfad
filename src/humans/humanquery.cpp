// How a human answers the world's questions and the game's events: traces
// (looking into the past while the server resolves a client's shot), lines of
// sight, bullets, AI detection, explosions, death zones, pickups, area
// triggers and the small presentation answers.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/humanai.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "level/configtext.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humancamera.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "models/animtrigger.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "level/netgame.h"
#include "objects/ammopickup.h"
#include "objects/gunpickup.h"
#include "vehicles/deathzone.h"
#include "presentation/qcube.h"
#include "presentation/shadowvolume.h"
#include "presentation/sounddefbase.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "weapons/ammotype.h"
#include "weapons/grenade.h"
#include "weapons/gunshot.h"
#include "weapons/weapon.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Answers the world's queries and game events for every human type linked through
// Human_LinkQueryHandlers, and on the server resolves shots against the past.
// Human_RecordPositionHistory fills each body's ring of positions once per tick;
// Human_SetFireTimeStamp puts any rewound bodies back, then on the server moves every registered
// body to the ring slot for the shot's stamp, so traces test bodies where they stand.
// RestoreRewound, Human_ForgetRewound and Human_ResetQueries return bodies to where they were.
// HumanQuery_t holds the module's shared state, and BodyChildren caches each body's children per
// task-tree generation so AI events reach only children that answer.
int32_t Human_nFireTimeStamp = 0;
// Copied as bTypeMask into every detection answer by Human_GetAIDetectionStatus.
uint32_t Human_bAIDetectionQTaskMask = 0;
// Bitmask per team, indexed by eTeam; Human_AreaActivateTeamCB ANDs it with the area's criteria,
// and a non-zero result lets that team count.
int32_t Human_abAreaActivateCriteriaHuman[HUMAN_NUM_TEAM_CRITERIA] = {};

// Indices 0 to 7 into the eight step sounds; FeetSound reads the body's current entry, then
// advances and wraps at HUMAN_FEET_SOUND_SEQUENCE, and idx % 2 picks the wade sound.
const int32_t Human_anFeetSoundSequence[HUMAN_FEET_SOUND_SEQUENCE] = {0, 1, 2, 3, 4, 5, 6, 7, 3, 6, 1, 4, 2, 0, 7, 5,
                                                                      1, 3, 5, 7, 0, 2, 4, 6, 0, 2, 4, 7, 5, 1, 3};

namespace {

// Animation trigger ids Human_TriggerAnimTriggerHandler acts on; any other id is only warned about
// once.
constexpr int32_t TRIGGER_DEAD_BODY = 13;
constexpr int32_t TRIGGER_FEET = 1010;
// A whizz-by within 15 ticks of the last one is skipped half the time.
constexpr int32_t WHIZZBY_TICKS = 15;
constexpr int32_t WHIZZBY_SOUNDS = 12;
// A zone moving slower than 50 deals 0 damage; at 50 or more it deals 10000 to the chest.
constexpr float DEATHZONE_LETHAL_SPEED = 50.0f;
constexpr float DEATHZONE_DAMAGE = 10000.0f;
// Height added to the root to give the detection feet point.
constexpr double DETECTION_FEET_RAISE = 409.6;
// Water depth at which the wade sound reaches full volume: a depth of 2867.2 gives volume 0.5.
constexpr double WADE_FULL_DEPTH = 5734.4;
// The map marker is drawn this far above the root, at this size.
constexpr double MARKER_RAISE = 4096.0;
constexpr float MARKER_SIZE = 3686.4f;
// Values compared with eHumanCameraMode and written to HumanCameraInfo::eMode.
constexpr int32_t CAMERA_FIRST_PERSON = 1;
constexpr int32_t CAMERA_THIRD_PERSON = 2;
constexpr int32_t CAMERA_OVERRIDE = 4;
// Channel index whose rising edge toggles third person in Human_GetHumanCameraInfoHandler.
constexpr int32_t CHANNEL_THIRD_PERSON = 22;
// Shadow probe starts this far above the root, reaches this far, and the margin is added to the
// measured length.
constexpr double SHADOW_PROBE_RAISE = 7372.8;
constexpr double SHADOW_PROBE_LENGTH = 204800.0;
constexpr float SHADOW_EXTRUDE_MARGIN = 6144.0f;
// One slot per possible trigger id, so every distinct id can be warned once.
constexpr int32_t UNKNOWN_TRIGGER_WARNINGS = ANIMTRIGGER_MAX_TRIGGERS;
// Most near-miss points taken per shot, the flags each near-miss event carries, and the margin
// added to its range.
constexpr int32_t NEAR_MISS_POINTS = 32;
constexpr int32_t NEAR_MISS_FLAGS = 0x442;
constexpr double NEAR_MISS_RANGE_MARGIN = 4096.0;

const char* const Human_apzWaterStepSounds[8] = {"water_w_01", "water_w_02", "water_w_03", "water_w_04",
                                                 "water_w_05", "water_w_06", "water_w_07", "water_w_08"};
const char* const Human_apzWadeSounds[2] = {"wade_01", "wade_02"};

// The bodies moved into the past for the shot being resolved, and where each stood.
struct HumanRewind {
    // Only the first nCount entries are valid; the three arrays are parallel, entry i holding one
    // body, its position before the rewind and its radius.
    int32_t nCount = 0;
    QTask* aptBody[HUMAN_MAX_HUMANS] = {};
    Real64x3 atPosition[HUMAN_MAX_HUMANS] = {};
    float afRadius[HUMAN_MAX_HUMANS] = {};
};

struct HumanQueryModule {
    HumanRewind tRewind;
    // Starting at -WHIZZBY_TICKS means a first whizz-by at tick 0 gives 0 - (-15) = 15, not below
    // 15, so it is never throttled.
    int32_t nLastWhizzByTick = -WHIZZBY_TICKS;
    // One index shared by all bodies, rotating through GAMEMATERIAL_DEAD_BODY_LAND_SOUNDS.
    int32_t nDeadBodySound = 0;
    // Triggers already warned about, so a remote player's animations log once each.
    int32_t anWarnedTrigger[UNKNOWN_TRIGGER_WARNINGS] = {};
    // Number of valid entries in anWarnedTrigger.
    int32_t nWarnedTriggers = 0;
    Real64x3 tMarkerPosition = {};  // the map marker's, read while it is drawn
};
// The module's only instance; Human_ResetQueries replaces it whole.
HumanQueryModule HumanQuery_t;

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
// The server is the multiplayer member whose local network id is 0; a single-player game is never
// the server.
bool IsServer() { return IsNetworkGame() && NetGame_GetLocalNetworkID() == 0; }

// False on null and while the human type is not registered yet, so callers can pass any task.
bool IsHuman(const QTask* task) {
    return task && Human_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, Human_GetQTaskType());
}

// The model's own position, written in place by PlaceBody and read for the history.
Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Moves a registered body in its world; an unregistered one only takes the position.
void PlaceBody(QTask* body, const Real64x3* position, float radius) {
    // Moving through the world keeps its spatial registration and radius in step with the new
    // position.
    World* world = ModelObj_Get(body)->ptWorld;
    if (world && DynCubeObj_IsRegistered(body)) World_MoveDynCubeObjRadius(world, body, position, radius);
    else *PositionOf(body) = *position;
}

// Puts each rewound body back where it stood before the rewind and empties the table; with nCount
// 0 nothing moves.
void RestoreRewound() {
    HumanRewind& r = HumanQuery_t.tRewind;
    for (int32_t i = 0; i < r.nCount; ++i) PlaceBody(r.aptBody[i], &r.atPosition[i], r.afRadius[i]);
    r.nCount = 0;
}

// Every registered body of the network game goes where it stood when the
// shot of the stamp was fired; bodies revived or teleported since their
// last run stay where they are.
void RewindAll(int32_t stamp) {
    HumanRewind& r = HumanQuery_t.tRewind;
    const QTaskList* list = Human_GetHumanQTaskList();
    // With no human list nothing is rewound and the table stays empty.
    if (!list) return;
    // One slot for all bodies, since they all look back to the same stamp.
    const int32_t slot = Human_GetPositionHistorySlot(FlowClock_GetTicks(), NetGame_GetTimer(), stamp);
    // At most HUMAN_MAX_HUMANS bodies are recorded; any later in the list stay in the present.
    for (uint32_t i = 0; i < QTaskList_GetCount(list) && r.nCount < int32_t(HUMAN_MAX_HUMANS); ++i) {
        QTask* body = QTaskList_Get(list, i);
        if (!DynCubeObj_IsRegistered(body)) continue;
        Human* h = Human_Get(body);
        const float radius = DynCubeObj_Get(body)->tQObj.fRadius;
        r.aptBody[r.nCount] = body;
        // The present position is saved before the move so RestoreRewound can return the body.
        r.atPosition[r.nCount] = *PositionOf(body);
        r.afRadius[r.nCount] = radius;
        ++r.nCount;
        // A stale body is still recorded, so restoring it only puts it back where it already is.
        if (!h->isHistoryStale) PlaceBody(body, &h->atPositionHistory[slot], radius);
    }
}

// Visible only when the view exists and is both enabled and registered.
bool IsViewVisible(const Human* h) {
    const HumanView* view = h->ptHumanView ? HumanView_Get(h->ptHumanView) : nullptr;
    return view && view->isObjectEnabled && view->isObjectRegistered;
}

// Seen through its own first-person camera.
bool IsSeenInFirstPerson(const Human* h) {
    return !h->isThirdPerson && h->eHumanCameraMode == CAMERA_FIRST_PERSON && IsViewVisible(h);
}

Random* RandomState() { return GameState_GetRandomState(); }

// Adds the damage to the chest part and the total alike, and marks the chest as the last part hit.
void AddChestDamage(QTask* human, float damage) {
    Human* h = Human_Get(human);
    h->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
    h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage += damage;
    h->Damage.vDamage += damage;
}

// Null for an unknown ammo id, so the caller adds nothing.
const char* AmmoNameOf(int32_t id) {
    const AmmoType* ammo = AmmoType_GetAmmoTypeFromID(id);
    return ammo ? ammo->zAmmoID : nullptr;
}

// Returns false, recording the id, only the first time it is seen; true for a repeat and for every
// id once the table is full.
bool IsUnknownTriggerWarned(int32_t trigger) {
    HumanQueryModule& m = HumanQuery_t;
    for (int32_t i = 0; i < m.nWarnedTriggers; ++i)
        if (m.anWarnedTrigger[i] == trigger) return true;
    // Past the table's end the log stays quiet rather than repeating.
    if (m.nWarnedTriggers >= UNKNOWN_TRIGGER_WARNINGS) return true;
    m.anWarnedTrigger[m.nWarnedTriggers++] = trigger;
    return false;
}

// Plays at the ground trace's hit point; a null or empty name plays nothing and returns null.
QTask* StartGroundSound(QTask* human, const char* name) {
    Human* h = Human_Get(human);
    if (!name || !name[0]) return nullptr;
    return Human_PlaySound(human, name, &h->tGroundTrace.vHitPoint);
}

// Chooses a step sound from the body's feet sequence: in water a water step plus a wade sound
// whose volume is depth / WADE_FULL_DEPTH clamped to 0..1 (depth 8000 gives 1.395, clamped to 1);
// on dry ground the material's run or walk sound.
void FeetSound(QTask* human) {
    Human* h = Human_Get(human);
    // Without ground or when dead no sound plays and the sequence does not advance.
    if (!h->tGroundTrace.isHit || h->isDead) return;
    const int32_t idx = Human_anFeetSoundSequence[h->nFeetSoundSequence];
    // The index is read before the step, so a new body starts at the sequence's first entry.
    h->nFeetSoundSequence = (h->nFeetSoundSequence + 1) % HUMAN_FEET_SOUND_SEQUENCE;
    if (h->vWaterDepth > 0.0f) {
        StartGroundSound(human, Human_apzWaterStepSounds[idx]);
        if (QTask* wade = StartGroundSound(human, Human_apzWadeSounds[idx % 2])) {
            double volume = double(h->vWaterDepth) / WADE_FULL_DEPTH;
            volume = volume < 0.0 ? 0.0 : (volume > 1.0 ? 1.0 : volume);
            SoundSys_SetSoundVolumes(wade, -1.0f, float(volume));
        }
        return;
    }
    const int32_t state = Human_GetState(human);
    // The player makes no dry-ground step sound in state 1 or 24.
    if (human->nType == HumanPlayer_GetQTaskType() && (state == 1 || state == 24)) return;
    const GameMaterial* material = h->tGroundTrace.ptFrontMaterial;
    if (!material) return;
    QTask* sound = StartGroundSound(human, h->isRunning ? material->azRunSound[idx] : material->azWalkSound[idx]);
    if (!sound) return;
    // Network games stretch the sound's falloff by 1.5 and pose 1 halves the volume.
    if (IsNetworkGame()) SoundDefBase_SetFalloffScale(sound, 1.5f);
    if (h->ePose == 1) SoundSys_SetSoundVolumes(sound, -1.0f, 0.5f);
    SoundSys_SetSoundSector(sound, h->ptSector);
}

// Plays the material's dead-body landing sound; the shared index advances even when the ground has
// no material, but not when there is no ground hit.
void DeadBodySound(QTask* human) {
    Human* h = Human_Get(human);
    if (!h->tGroundTrace.isHit) return;
    int32_t& k = HumanQuery_t.nDeadBodySound;
    if (const GameMaterial* material = h->tGroundTrace.ptFrontMaterial)
        StartGroundSound(human, material->azDeadBodyLandSound[k]);
    k = (k + 1) % GAMEMATERIAL_DEAD_BODY_LAND_SOUNDS;
}

// Counts the humans inside the area that the test accepts; the server stores
// their client id and tells the clients when the number changed.
template <typename Accept>
void CountHumansInArea(AreaCriteriaCount* count, Accept accept) {
    QTask* area = count->ptArea;
    // A client counts nothing: it turns the area's own detection off and leaves the count to the
    // server's messages.
    if (IsNetworkGame() && !IsServer()) {
        AreaActivateQTask_DisableDetection(area, 1);
        return;
    }
    // The count before this pass, so the server sends only when the number changed.
    const int32_t before = AreaActivateQTask_GetNumberOfActive(area);
    const QTaskList* list = Human_GetHumanQTaskList();
    for (uint32_t i = 0; list && i < QTaskList_GetCount(list); ++i) {
        QTask* human = QTaskList_Get(list, i);
        if (!accept(human) || !AreaActivateQTask_IsInsideArea(area, Human_GetPos(human))) continue;
        // count->nCount is added to, so it holds the number of accepted humans inside only if the
        // caller passes it in at 0.
        ++count->nCount;
        // A body no member owns (a soldier, a player who just left) names none.
        if (IsServer())
            if (const int32_t client = NetGame_FindClientFromHuman(human); client >= 0) count->nClientID = client;
    }
    // nClientID is the last owned human found, so with several owned humans inside the message
    // names one of them.
    if (IsServer() && count->nCount != before) NetGame_SendAreaActivate(area, count->nCount, count->nClientID);
}

// Events of modules not open, or not built yet, do not exist.
void LinkHandler(QTaskType type, QTaskEvent event, QTaskEventFn handler) {
    // Core events below QTASK_FIRST_MODULE_EVENT are linked directly in Human_LinkQueryHandlers;
    // only module events pass through here.
    if (event >= QTASK_FIRST_MODULE_EVENT && event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, handler);
}

// A body's children and their types, as the AI's event walks them: every
// event sent to every human walks every body's children, and each child's
// header is a cache miss of its own. While the task tree stands still (its
// generation unchanged) the children of a body are those seen last, and a
// task keeps its type, so only the children that answer are touched.
class BodyChildren {
public:
    // A body with more than eight children gets an entry marked -1, and callers walk its children
    // live.
    static constexpr int32_t kMaxChildren = 8;
    struct Entry {
        const QTask* ptBody;
        uint32_t nGeneration;
        int32_t nChildren;
        QTaskType aeType[kMaxChildren];  // looked at first: beside the header
        QTask* aptChild[kMaxChildren];
    };
    // The body's children now, or null when it has more than an entry holds.
    // An entry of the tree's generation is never written again, so it stays
    // as it is while the generation does.
    const Entry* Get(QTask* body, uint32_t generation) {
        uint32_t i = Home(body);
        // Linear probing from the body's pointer-hash slot over at most 16 slots, wrapping by
        // mask, which needs kSlots to be a power of two.
        for (int32_t probe = 0; probe < kMaxProbes; ++probe, i = (i + 1) & (kSlots - 1)) {
            Entry& e = at_[i];
            if (e.nGeneration == generation && e.ptBody == body) return e.nChildren < 0 ? nullptr : &e;
            // A slot of this generation holding another body is taken; the probe moves on.
            if (e.nGeneration == generation) continue;
            // A slot of an older tree is free.
            e.ptBody = body;
            e.nGeneration = generation;
            e.nChildren = 0;
            for (QTask* c = QTask_GetFirstChild(body); c; c = QTask_GetNextSibling(c)) {
                if (e.nChildren == kMaxChildren) {
                    // -1 records the overflow, so later calls this generation return null without
                    // walking the children again.
                    e.nChildren = -1;
                    return nullptr;
                }
                e.aptChild[e.nChildren] = c;
                e.aeType[e.nChildren++] = QTaskType(c->nType);
            }
            return &e;
        }
        // All 16 probed slots hold other bodies of this generation: null, and the caller walks the
        // children live.
        return nullptr;
    }

private:
    static constexpr uint32_t kSlots = 256;  // a power of two
    static constexpr int32_t kMaxProbes = 16;
    // Home slot from the body's pointer, within kSlots.
    static uint32_t Home(const QTask* body) { return QHashTable_PointerSlot(body, kSlots); }
    // Generation 0 is never the tree's: every slot starts free.
    Entry at_[kSlots] = {};
};
// One cache for all bodies; entries of an older generation are simply overwritten.
BodyChildren Human_tBodyChildren;

}  // namespace

// ---- The look into the past ----

int32_t Human_GetPositionHistorySlot(int32_t tick, int32_t now, int32_t stamp) {
    // Lag in slots is the net time since the stamp divided by 30, clamped to
    // 0..HUMAN_POSITION_HISTORY-1; the current slot is the tick taken modulo the history, made
    // non-negative, and the result steps back by the lag. With more than three slots, an elapsed
    // time of 95 gives lag 3: tick 5 gives slot 2 and tick 1 gives slot HUMAN_POSITION_HISTORY-2.
    int32_t lag = NetManager_Since(now, stamp) / 30;
    lag = lag < 0 ? 0 : (lag > HUMAN_POSITION_HISTORY - 1 ? HUMAN_POSITION_HISTORY - 1 : lag);
    const int32_t current = ((tick % HUMAN_POSITION_HISTORY) + HUMAN_POSITION_HISTORY) % HUMAN_POSITION_HISTORY;
    return (current - lag + HUMAN_POSITION_HISTORY) % HUMAN_POSITION_HISTORY;
}

void Human_SetFireTimeStamp(int32_t stamp) {
    // Nothing to do when the stamp is unchanged and either has no rewind (below 1) or is already
    // rewound; an unchanged stamp with an empty table rewinds again.
    if (stamp == Human_nFireTimeStamp && (stamp < 1 || HumanQuery_t.tRewind.nCount > 0)) return;
    // Bodies return to the present before any new rewind, so two rewinds never stack.
    RestoreRewound();
    Human_nFireTimeStamp = stamp;
    // A stamp below 1 leaves every body in the present, and clients never rewind.
    if (stamp >= 1 && IsServer()) RewindAll(stamp);
}

int32_t Human_GetFireTimeStamp() { return Human_nFireTimeStamp; }

// Puts a rewound body back where it was now and drops it from the table by moving the last entry
// into its place, so the order of entries is not kept; a body not in the table is left alone.
void Human_ForgetRewound(QTask* human) {
    HumanRewind& r = HumanQuery_t.tRewind;
    for (int32_t i = 0; i < r.nCount; ++i) {
        if (r.aptBody[i] != human) continue;
        PlaceBody(human, &r.atPosition[i], r.afRadius[i]);
        r.aptBody[i] = r.aptBody[r.nCount - 1];
        r.atPosition[i] = r.atPosition[r.nCount - 1];
        r.afRadius[i] = r.afRadius[r.nCount - 1];
        --r.nCount;
        return;
    }
}

void Human_RecordPositionHistory(QTask* human) {
    Human* h = Human_Get(human);
    if (h->isHistoryStale) {
        // A stale history is filled with the present position, so a rewind of any lag finds the
        // body where it is.
        for (Real64x3& p : h->atPositionHistory) p = *PositionOf(human);
        h->isHistoryStale = 0;
        return;
    }
    // The same slot Human_GetPositionHistorySlot gives for lag 0, so a rewind of lag n reads the
    // position written n ticks ago.
    const int32_t slot = ((FlowClock_GetTicks() % HUMAN_POSITION_HISTORY) + HUMAN_POSITION_HISTORY) % HUMAN_POSITION_HISTORY;
    h->atPositionHistory[slot] = *PositionOf(human);
}

// ---- Traces and lines of sight ----

// The body is already where it stood at the shot (Human_SetFireTimeStamp): it
// is traced where it stands.
void* Human_TraceLinesHandler(QTask* human, void* request) { return BoneDynCubeObj_TraceLinesHandler(human, request); }

void* Human_LineOfSightHandler(QTask* human, void* context) {
    auto* request = static_cast<LineOfSightRequest*>(context);
    // A filter is asked by the skinned object's answer; without one, a body
    // seen through its own eyes does not block.
    if (request->eFilterEvent == QTASK_EVENT_NULL && IsSeenInFirstPerson(Human_Get(human))) return nullptr;
    return BoneDynCubeObj_LineOfSightHandler(human, request);
}

void* Human_GetClosestVertexHandler(QTask* human, void* request) {
    // A dedicated server gives no vertex, nor does the body the first-person human camera follows.
    if (AppContext_GetServerDedicatedState()) return nullptr;
    QTask* camera = GameState_GetHumanCamera();
    if (camera && QReference_GetQTask(HumanCamera_Get(camera)->ptFollowedRef) == human &&
        HumanCamera_Get(camera)->eMode == CAMERA_FIRST_PERSON)
        return nullptr;
    return BoneDynCubeObj_GetClosestVertex(human, request);
}

// A human is never collision geometry for bodies, particles or graph links.
void* Human_ObjectCollisionEvaluateHandler(QTask*, void* context) {
    if (context) static_cast<CollisionFilter*>(context)->isHit = 0;
    return nullptr;
}
// Writes 0 through the byte context to mean no hit.
void* Human_Particle2DCollisionEvaluateHandler(QTask*, void* context) {
    if (context) *static_cast<uint8_t*>(context) = 0;
    return nullptr;
}

void* Human_WeaponCollisionEvaluateHandler(QTask* human, void* context) {
    auto* request = static_cast<WeaponCollisionFilter*>(context);
    Human* h = Human_Get(human);
    // A body named anywhere in the request's task list is never hit and hears no whizz-by.
    for (QTask* excluded : request->aptQTask) {
        if (excluded == human) {
            request->isHit = 0;
            return nullptr;
        }
    }
    // The third task of the list is taken as the shooter.
    QTask* shooter = request->aptQTask[2];
    const bool shooterIsHuman = IsHuman(shooter);
    // Single player: the player is hit only on a roll at or below fHitProbability, a non-player is
    // never hit by a human shooter of its own team, and is otherwise always hit. Network: a
    // non-human shooter rolls and a human shooter or none always hits.
    if (!IsNetworkGame()) {
        if (Human_IsPlayer(human)) {
            request->isHit = Random_GetRandomNumberReal32(RandomState()) <= request->fHitProbability ? 1 : 0;
        } else if (shooterIsHuman && Human_Get(shooter)->eTeam == h->eTeam) {
            request->isHit = 0;
            return nullptr;
        } else {
            request->isHit = 1;
        }
    } else if (shooter && !shooterIsHuman) {
        request->isHit = Random_GetRandomNumberReal32(RandomState()) <= request->fHitProbability ? 1 : 0;
    } else {
        request->isHit = 1;
    }
    // Players also hear a whizz-by, whether hit or not, unless the friendly-fire case returned
    // above.
    if (Human_IsPlayer(human) && request->aptQTask[1] != human && request->aptQTask[2] != human) {
        const int32_t now = FlowClock_GetTicks();
        if (now - HumanQuery_t.nLastWhizzByTick < WHIZZBY_TICKS && Random_GetRandomNumberReal32(RandomState()) < 0.5f)
            return nullptr;
        HumanQuery_t.nLastWhizzByTick = now;
        char name[16];
        // A random number below 12 names the sound, for example 7 gives "whizzby_07".
        std::snprintf(name, sizeof name, "whizzby_%02u",
                      Random_GetRandomNumberBelowLimit(RandomState(), WHIZZBY_SOUNDS));
        Human_PlaySound(human, name, nullptr);
    }
    return nullptr;
}

// ---- AI and detection ----

void* Human_AIDetectionGetInfoHandler(QTask* human, void* context) {
    auto* info = static_cast<AIDetectionInfo*>(context);
    Human_GetAIDetectionStatus(human, info);
    Human_GetAIDetectionPoints(human, info);
    return nullptr;
}

void Human_GetAIDetectionStatus(QTask* human, AIDetectionInfo* info) {
    const Human* h = Human_Get(human);
    info->bTypeMask = Human_bAIDetectionQTaskMask;
    info->eTeam = h->eTeam;
    info->isAlive = h->isDead ? 0 : 1;
    info->isActive = h->isActive;
}

// Eye from the original view position, feet at the root raised by 409.6, centre their midpoint: an
// eye at z 7000 over a root at z 0 gives a centre at z 3704.8.
void Human_GetAIDetectionPoints(QTask* human, AIDetectionInfo* info) {
    HumanView_GetOriginalViewPosition(&info->vEye, human);
    const Real64x3* p = Human_GetPos(human);
    info->vFeet = Real64x3{p->x, p->y, p->z + DETECTION_FEET_RAISE};
    info->vCentre = Real64x3{(info->vEye.x + info->vFeet.x) * 0.5, (info->vEye.y + info->vFeet.y) * 0.5,
                             (info->vEye.z + info->vFeet.z) * 0.5};
}

void* Human_AIDetectionLineOfSightHandler(QTask* human, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    // The human blocks every detection line except those it looks along or is looked at by.
    filter->isBlocking = (filter->ptLooker == human || filter->ptTarget == human) ? 0 : 1;
    return nullptr;
}

void* Human_AISendEventHandler(QTask* human, void* context) {
    auto* info = static_cast<HumanAIEventInfo*>(context);
    // An event whose related task and source are both this human goes nowhere.
    if (!info || (info->ptRelated == human && info->ptSource == human)) return nullptr;
    // The agent is a child of its body.
    const QTaskEvent event = HumanAI_GetSendEventQTaskEvent();
    const uint32_t generation = QTask_GetTreeGeneration();
    const BodyChildren::Entry* children = Human_tBodyChildren.Get(human, generation);
    // With no cache entry the children are walked live and each is sent the event.
    if (!children) {
        for (QTask* child = QTask_GetFirstChild(human); child; child = QTask_GetNextSibling(child))
            QTask_TriggerQTaskEvent(child, event, info);
        return nullptr;
    }
    for (int32_t i = 0; i < children->nChildren; ++i) {
        // Children whose type has no handler for the event are skipped without touching their
        // headers.
        if (!QTask_GetHandler(event, children->aeType[i]).pfContext) continue;
        QTask* child = children->aptChild[i];
        QTask_TriggerQTaskEvent(child, event, info);
        // A trigger that changed the tree may have made the cached list stale, so the rest are
        // reached through live siblings instead.
        if (QTask_GetTreeGeneration() == generation) continue;
        // The tree changed under the walk: on from this child as a walk goes.
        for (QTask* c = QTask_GetNextSibling(child); c; c = QTask_GetNextSibling(c)) QTask_TriggerQTaskEvent(c, event, info);
        return nullptr;
    }
    return nullptr;
}

// True when any child's type has a handler for the AI send event, from the cache when it has an
// entry and from a live walk otherwise.
bool Human_IsAIEventHeard(QTask* human) {
    const QTaskEvent event = HumanAI_GetSendEventQTaskEvent();
    if (const BodyChildren::Entry* children = Human_tBodyChildren.Get(human, QTask_GetTreeGeneration())) {
        for (int32_t i = 0; i < children->nChildren; ++i)
            if (QTask_GetHandler(event, children->aeType[i]).pfContext) return true;
        return false;
    }
    for (QTask* child = QTask_GetFirstChild(human); child; child = QTask_GetNextSibling(child))
        if (QTask_GetHandler(event, QTaskType(child->nType)).pfContext) return true;
    return false;
}

// Bullets about to fly past an AI-driven body are heard as near misses, one
// event per bullet that passes within 2 m of its head.
void* Human_EvaluateGunShotHandler(QTask* human, void* context) {
    const auto* shot = static_cast<const GunShotEvaluation*>(context);
    Human* h = Human_Get(human);
    // Needs a shot and an AI agent; a body without an agent hears nothing.
    if (!shot || !shot->ptGunShot || !h->ptHumanAI) return nullptr;
    QTask* shooter = nullptr;
    // The shot's owner is a weapon handler whose operator is the shooter; a non-human operator
    // counts as team 1, and a shot without an owner skips the team check.
    if (auto* handler = reinterpret_cast<WeaponHandler*>(QReference_GetQTask(shot->ptOwner))) {
        shooter = Weapon_GetHumanOperator(handler);
        if (shooter == human) return nullptr;
        const int32_t team = IsHuman(shooter) ? Human_Get(shooter)->eTeam : 1;
        if (h->eTeam == team) return nullptr;
    }
    Real64x3 ear = *PositionOf(human);
    // Only the player listens from its head bone; other bodies listen from the root.
    if (Human_IsPlayer(human)) BoneDynCubeObj_GetBonePositionFromName(human, &ear, "head");
    Real64x3 points[NEAR_MISS_POINTS];
    const int32_t n = GunShot_FindHearableIntersections(points, NEAR_MISS_POINTS, shot->ptGunShot, &ear);
    for (int32_t i = 0; i < n; ++i) {
        const Real64x3& p = points[i];
        const double dx = ear.x - p.x, dy = ear.y - p.y, dz = ear.z - p.z;
        HumanAIEventInfo info{};
        info.eType = AIEVENT_GUNSHOTMISS;
        // For the event a non-human shooter's team is 0, unlike the 1 used in the check above.
        info.iTeam = IsHuman(shooter) ? Human_Get(shooter)->eTeam : 0;
        info.nFlags = NEAR_MISS_FLAGS;
        // Range is the point's distance from the ear plus the margin: a point 3000 away gives
        // 7096.
        info.fRange = float(std::sqrt(dx * dx + dy * dy + dz * dz) + NEAR_MISS_RANGE_MARGIN);
        // Points into the local array, so it is valid only during the trigger call.
        info.pvPosition = &p;
        info.vDirection = Real32x3{float(dx), float(dy), float(dz)};
        info.ptRelated = &shot->ptGunShot->tQTask;
        info.ptSource = shooter;
        QTask_TriggerQTaskEvent(h->ptHumanAI, HumanAI_GetSendEventQTaskEvent(), &info);
    }
    return nullptr;
}

// The friend of the request's team nearest to the shooter's line of fire.
void* Human_AICheckFirePathHandler(QTask* human, void* context) {
    auto* request = static_cast<HumanAICheckFirePath*>(context);
    // Only other bodies of the requested team compete.
    if (human == request->ptShooter || Human_Get(human)->eTeam != request->eTeam) return nullptr;
    const Real64x3* p = Human_GetPos(human);
    const Real64x3 d = {p->x - request->ptPosition->x, p->y - request->ptPosition->y, p->z - request->ptPosition->z};
    Real64x3 local;
    // The offset is turned into the shooter's frame, and the distance ignores local y, so it is
    // measured from the fire line along local y.
    Real32x9_MulTransposedReal64x3(&local, request->ptOrientation, &d);
    const double distance = std::sqrt(local.x * local.x + local.z * local.z);
    // A negative best distance means none yet, so the first friend always wins.
    if (request->vBestDistance < 0.0 || request->vBestDistance > distance) {
        request->vBestDistance = distance;
        request->vBestPosition = local;
    }
    return nullptr;
}

// ---- Hits ----

void* Human_ExplosionHitHandler(QTask* human, void* context) {
    auto* explosion = static_cast<ExplosionHitInfo*>(context);
    Human* h = Human_Get(human);
    // Inactive bodies take no explosion damage.
    if (!h->isActive) return nullptr;
    h->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
    // The hit is resolved at the root with a third of the bone radius; zero damage returns,
    // leaving only the last part set to the chest.
    float damage = GameFunctions_ResolveExplosionHit(explosion, human, Human_GetPos(human),
                                                     BoneDynCubeObj_GetRadius(human) / 3.0f);
    if (damage == 0.0f) return nullptr;
    // Scaled by the chest multiplier, since all explosion damage goes to the chest.
    damage *= h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vMultiplier;
    AddChestDamage(human, damage);
    // The death this path starts leaves the signal word as it found it.
    const uint32_t signal = h->tState.bStateSignal;
    Human_UpdateDie(human);
    h->tState.bStateSignal = signal;
    return nullptr;
}

void* Human_DeathZoneHitTestHandler(QTask* human, void* context) {
    auto* test = static_cast<DeathZoneHitTest*>(context);
    Human* h = Human_Get(human);
    QTask* zone = test ? test->ptDeathZone : nullptr;
    // Needs an active body and a zone.
    if (!h->isActive || !zone) return nullptr;
    const Real64x3* root = Human_GetPos(human);
    const Real64x3* centre = PositionOf(zone);
    const Real64x3 d = {centre->x - root->x, centre->y - root->y, centre->z - root->z};
    const double r = RigidDynCubeObj_GetRadius(zone);
    // A root farther from the zone's centre than its radius is outside.
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > r) return nullptr;
    TraceLinesResult result{};
    result.vHitPoint = *centre;
    TraceLinesRequest request{root, centre, 1, QTASK_EVENT_NULL, nullptr, 0, 0, -1, 0, &result};
    RigidDynCubeObj_TraceLinesHandler(zone, &request);
    // The trace runs from the root towards the centre; a hit on a face whose normal points along
    // that direction is a back face, meaning the root is already inside.
    const bool backFace = result.isHit && (d.x * result.vNormal.x + d.y * result.vNormal.y + d.z * result.vNormal.z) > 0.0;
    // A front-face hit means the zone's surface lies between root and centre, so the root is
    // outside.
    if (result.isHit && !backFace) return nullptr;
    // A missing speed counts as 0 and so deals no damage, yet the die update below still runs.
    const float speed = test->pfSpeed ? *test->pfSpeed : 0.0f;
    const float damage = speed < DEATHZONE_LETHAL_SPEED ? 0.0f : DEATHZONE_DAMAGE;
    h->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
    // An invincible player takes nothing, though the last part is already set.
    if (Human_IsPlayer(human) && HumanPlayer_IsInvincible()) return nullptr;
    AddChestDamage(human, damage);
    Human_UpdateDie(human);
    return nullptr;
}

void* Human_KilledByYouHandler(QTask* human, void* context) {
    // The context points to a reference pointer; a kill counts only for a human victim of another
    // team.
    QTask* victim = QReference_GetQTask(*static_cast<QReference**>(context));
    if (IsHuman(victim) && Human_Get(victim)->eTeam != Human_Get(human)->eTeam) ++Human_Get(human)->tMissionStats.nKills;
    return nullptr;
}

void* Human_HitByYouHandler(QTask* human, void* context) {
    QTask* target = QReference_GetQTask(*static_cast<QReference**>(context));
    // A hit counts for any target except a human of the hitter's own team.
    if (IsHuman(target) && Human_Get(target)->eTeam == Human_Get(human)->eTeam) return nullptr;
    ++Human_Get(human)->tMissionStats.nHits;
    return nullptr;
}

// ---- Pickups ----

void* Human_AmmoPickupHandler(QTask* human, void* context) {
    const auto* info = static_cast<const AmmoPickupEventData*>(context);
    Human* h = Human_Get(human);
    // A body without a weapon, or a dead one unless forced, takes nothing.
    if (!h->ptWeapon || (h->isDead && !info->isForce)) return nullptr;
    // An unknown ammo id adds no rounds, but the pickup sound still plays.
    if (const char* name = AmmoNameOf(info->iAmmoTypeID)) Weapon_AddAmmoToAmmoType(h->ptWeapon, name, info->nRounds);
    Human_PlaySound(human, "weaponpickup_1", Human_GetPos(human));
    return nullptr;
}

void* Human_GunPickupHandler(QTask* human, void* context) {
    const auto* info = static_cast<const GunPickupEventData*>(context);
    Human* h = Human_Get(human);
    if (!h->ptWeapon || (h->isDead && !info->isForce)) return nullptr;
    Human_PickupGun(human, WeaponType_GetWeaponTypeFromID(info->iWeaponID), info);
    return nullptr;
}

// When the weapon type can be enabled, shows the pickup message and sets its clip and slot ammo;
// otherwise adds each fire slot's rounds to its ammo type, plus the clip's rounds to slot 0's ammo
// unless the weapon is thrown or a medipack.
void Human_PickupGun(QTask* human, WeaponType* type, const GunPickupEventData* info) {
    Human* h = Human_Get(human);
    if (!type || !h->ptWeapon || !info) return;
    const bool network = IsNetworkGame();
    const bool isPlayer = Human_IsPlayer(human) != 0;
    const int32_t slotRounds[WEAPONTYPE_FIRE_SLOTS] = {info->anAmmo[0], info->anAmmo[1]};
    if (Weapon_EnableWeaponType(h->ptWeapon, type->zWeaponID, 0)) {
        char text[256];
        // The bomb message goes only to the clients of the attacking team, naming the picker.
        const bool bomb = network && type->iWeaponID == WeaponType_GetIDFromScriptID("WEAPON_ID_C4BOMB");
        if (bomb) {
            const int32_t local = NetGame_GetLocalNetworkID();
            const int32_t picker = NetGame_FindClientFromHuman(human);
            if (NetGame_IsClient(local) && NetGame_GetClientTeam(local) == NetGame_GetAttackingTeam()) {
                Config_SetLocalizedPhrase(text, sizeof text, "mp/BOMB_PICKED_UP", NetGame_GetClientName(picker),
                                          nullptr, nullptr);
                StatusScreen_ShowMessage(text, 7);
            }
        } else if (isPlayer) {
            char key[64];
            std::snprintf(key, sizeof key, "PICKEDUPWEAPON%s", type->zWeaponID);
            // Single player shows a status message keyed PICKEDUPWEAPON plus the weapon id;
            // network games show the localized phrase unless the weapon is a C4 bomb.
            if (!network) {
                if (QTask* parent = Level_GetDynamicQTask()) StatusMessage_New(parent, key, "", "", 1);
            } else if (type->eWeaponType != WEAPONTYPE_C4BOMB) {
                Config_SetLocalizedPhrase(text, sizeof text, key, nullptr, nullptr, nullptr);
                StatusScreen_ShowMessage(text, 4);
            }
        }
        Weapon_SetAmmoForWeapon(h->ptWeapon, type->zWeaponID, info->nAmmoInClip, slotRounds[0], slotRounds[1]);
    } else {
        for (int32_t slot = 0; slot < WEAPONTYPE_FIRE_SLOTS; ++slot)
            if (const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(type, slot))
                Weapon_AddAmmoToAmmoType(h->ptWeapon, ammo->zAmmoID, slotRounds[slot]);
        const int32_t category = type->eWeaponCategory;
        const bool thrown = category == WEAPONCATEGORY_FLASHBANG || category == WEAPONCATEGORY_GRENADE ||
                            category == WEAPONCATEGORY_SMOKEGRENADE || category == WEAPONCATEGORY_PROXIMITYMINE ||
                            category == WEAPONCATEGORY_MEDIPACK;
        if (!thrown)
            if (const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(type, 0))
                Weapon_AddAmmoToAmmoType(h->ptWeapon, ammo->zAmmoID, info->nAmmoInClip);
    }
    // A remote body's sound plays only while it is in play and alive.
    const bool isOutOfPlay = QTask_IsQTaskTypeDerived(human->nType, HumanRemote_GetQTaskType()) && !HumanRemote_IsInPlay(human);
    // In network games the player always hears the pickup; other bodies stay silent when dead or
    // remote and out of play.
    if (network && !isPlayer && (isOutOfPlay || h->isDead)) return;
    Human_PlaySound(human, "weaponpickup_1", Human_GetPos(human));
}

// Spawns the pickup at the weapon's animated position and orientation with the body's heading;
// null flags give 0 and 0, and null ammo gives 0 rounds.
QTask* Human_CreateGunPickup(WeaponHandler* weapon, WeaponType* type, const int32_t* ammo, const int32_t* flags) {
    if (!type || !weapon) return nullptr;
    QTask* human = Weapon_GetHumanOperator(weapon);
    if (!IsHuman(human)) return nullptr;
    Real64x3 position;
    Real32x9 orientation;
    HumanAnim_GetWeaponPositionAndOrientation(human, &position, &orientation);
    float bodyAlpha = 0.0f, bodyBeta = 0.0f, heading = 0.0f;
    Real32x9_GetAngles(Human_GetOrientation(human), &bodyAlpha, &bodyBeta, &heading);
    const int32_t counts[2] = {flags ? flags[0] : 0, flags ? flags[1] : 0};
    return GunPickup_New(type, &position, &orientation, heading, 1, 1, ammo ? ammo[0] : 0, counts);
}

// Difficulty 0, 1 and 2 scale the pickup's ammo by 1.0, 0.9 and 0.8, and any other difficulty by
// 0: difficulty 1 passes 0.9 to WeaponType_CalcGunPickupAmmo.
QTask* Human_CreateGunPickupFromGameDifficulty(WeaponHandler* weapon, WeaponType* type) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (!profile || !type) return nullptr;
    const float factors[3] = {1.0f, 0.9f, 0.8f};
    const float factor = profile->eDifficulty >= 0 && profile->eDifficulty < 3 ? factors[profile->eDifficulty] : 0.0f;
    int32_t ammo[WEAPONTYPE_FIRE_SLOTS] = {};
    WeaponType_CalcGunPickupAmmo(ammo, type, factor);
    // The first flag is 1 only for grenades; the second is always 1.
    const int32_t flags[2] = {type->eWeaponCategory == WEAPONCATEGORY_GRENADE ? 1 : 0, 1};
    return Human_CreateGunPickup(weapon, type, ammo, flags);
}

// ---- Area triggers ----

void Human_AreaActivateAllHumansCB(AreaCriteriaCount* count) {
    // Every active human counts, dead or alive.
    CountHumansInArea(count, [](QTask* human) { return Human_Get(human)->isActive != 0; });
}

void Human_AreaActivateTeamCB(AreaCriteriaCount* count) {
    const int32_t criteria = AreaActivate_GetCriteria(count->ptArea);
    CountHumansInArea(count, [criteria](QTask* human) {
        const Human* h = Human_Get(human);
        // A team outside the eight criteria (-1 until set) meets none.
        if (h->eTeam < 0 || h->eTeam >= HUMAN_NUM_TEAM_CRITERIA) return false;
        if (!(criteria & Human_abAreaActivateCriteriaHuman[h->eTeam])) return false;
        // Dead bodies with an AI agent do not count; dead bodies without one still do.
        return !(h->isDead && h->ptHumanAI);
    });
}

// ---- Presentation and sounds ----

void* Human_EnterHandler(QTask* human, void* context) {
    // A dedicated server draws nothing; a body seen through its own first-person camera sends the
    // enter event to its view instead of the base handler.
    if (AppContext_GetServerDedicatedState()) return nullptr;
    const Human* h = Human_Get(human);
    if (IsSeenInFirstPerson(h)) {
        QTask_TriggerQTaskEvent(h->ptHumanView, QTASK_EVENT_ENTER, context);
        return nullptr;
    }
    return QTask_TriggerBaseHandler(human, Human_GetQTaskType(), QTASK_EVENT_ENTER, context);
}

void* Human_DrawComputerObjectHandler(QTask* human, void* context) {
    auto* marker = static_cast<ComputerObjectInfo*>(context);
    Human* h = Human_Get(human);
    // Dead, inactive bodies and dedicated servers draw no marker.
    if (h->isDead || !h->isActive || AppContext_GetServerDedicatedState()) return nullptr;
    const Real64x3* p = Human_GetPos(human);
    // The raised position is kept in the module so the marker's pointer stays valid after return;
    // each draw overwrites it.
    HumanQuery_t.tMarkerPosition = Real64x3{p->x, p->y, p->z + MARKER_RAISE};
    marker->ptPos = &HumanQuery_t.tMarkerPosition;
    marker->ptOrientation = Human_GetOrientation(human);
    marker->vSize = MARKER_SIZE;
    marker->eMarker = 3;
    // Team 0 and team 2 draw colour 3, every other team colour 4.
    marker->eMarkerColor = (h->eTeam != 0 && h->eTeam != 2) ? 4 : 3;
    ComputerObject_DrawMarker(marker);
    return nullptr;
}

void* Human_ComputerMapFollowQTaskEventHandler(QTask* human, void* context) {
    // Writes 1 for team 1 and 0 for any other team.
    if (context) *static_cast<int32_t*>(context) = Human_Get(human)->eTeam == 1 ? 1 : 0;
    return nullptr;
}

void* Human_GetShadowInfoHandler(QTask* human, void* context) {
    auto* info = static_cast<ShadowInfo*>(context);
    Human* h = Human_Get(human);
    info->ptOwner = human;
    const bool pool = h->isBloodPoolDone && !h->isNoBloodPool;
    // Pose 2 hides the shadow entirely.
    if (h->ePose == 2) {
        h->isShadowVisible = 0;
        return nullptr;
    }
    // Inside a sector the shadow is not cast; it shows when the body has no shadow flag or has a
    // finished blood pool.
    if (h->ptSector) {
        info->isCast = 0;
        h->isShadowVisible = (!h->isShadow || pool) ? 1 : 0;
        return nullptr;
    }
    h->isShadowVisible = pool ? 1 : 0;
    info->isCast = 1;
    // Outside a sector the extrude length is measured again only on request and when not fixed:
    // the probe starts 7372.8 above the root, reaches 204800, and 6144 is added.
    if (info->isRecompute && !h->isShadowExtrudeFixed) {
        const Real64x3* p = Human_GetPos(human);
        const Real64x3 from = {p->x, p->y, p->z + SHADOW_PROBE_RAISE};
        h->vShadowExtrude = ShadowVolume_CalcExtrudeLength(ModelObj_Get(human)->ptWorld, &from, SHADOW_PROBE_LENGTH) +
                            SHADOW_EXTRUDE_MARGIN;
    }
    info->vExtrudeLength = h->vShadowExtrude;
    return nullptr;
}

void* Human_SoundUpdateParameterListHandler(QTask* human, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    if (!request) return nullptr;
    // Points at the body's live position and orientation.
    request->pvOrigin = Human_GetPos(human);
    request->ptOrientation = Human_GetOrientation(human);
    return nullptr;
}

void* Human_WeaponGetParentParametersHandler(QTask* human, void* context) {
    auto* params = static_cast<WeaponParentParameters*>(context);
    const Human* h = Human_Get(human);
    // A body without a view leaves the parameters unchanged.
    if (!params || !h->ptHumanView) return nullptr;
    HumanView_GetViewPosition(&params->vPosition, h->ptHumanView);
    HumanView_GetViewOrientation(&params->tOrientation, h->ptHumanView);
    return nullptr;
}

void* Human_GetWeaponObjectHandler(QTask* human, void* context) {
    auto* request = static_cast<WeaponObjectRequest*>(context);
    Human* h = Human_Get(human);
    QTask* holder = nullptr;
    request->isFirstPerson = 0;
    const HumanView* view = h->ptHumanView ? HumanView_Get(h->ptHumanView) : nullptr;
    // The player's first-person weapon hangs from the view's weapon controller, whose hierarchy is
    // updated first; any other case uses the active upper controller, then the lower one.
    if (human->nType == HumanPlayer_GetQTaskType() && view && !h->isThirdPerson && !view->isOverride &&
        h->eHumanCameraMode == CAMERA_FIRST_PERSON) {
        BoneDynCubeObj_UpdateHierarchy(h->ptHumanView);
        holder = view->ptWeaponController;
        request->isFirstPerson = 1;
    } else {
        holder = h->tAnim.ptActiveUpperController ? h->tAnim.ptActiveUpperController : h->tAnim.ptActiveLowerController;
    }
    request->ptObject = nullptr;
    if (!holder || WeaponMagicObj_GetQTaskType() == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* found = QTask_GetFirstChildOfType(holder, WeaponMagicObj_GetQTaskType());
    // nIndex picks among the holder's weapon-object children: 2 gives the third, and null when
    // there are fewer.
    for (int32_t index = request->nIndex; found && index > 0; --index)
        found = QTask_GetNextSiblingOfType(found, WeaponMagicObj_GetQTaskType());
    request->ptObject = found;
    return nullptr;
}

void* Human_GetHumanCameraInfoHandler(QTask* human, void* context) {
    auto* info = static_cast<HumanCameraInfo*>(context);
    Human* h = Human_Get(human);
    const HumanView* view = h->ptHumanView ? HumanView_Get(h->ptHumanView) : nullptr;
    // Without a view the camera uses the body's root and orientation, and the FOV fields are left
    // as they were.
    if (view) {
        HumanView_GetViewPosition(&info->vPosition, h->ptHumanView);
        HumanView_GetViewOrientation(&info->tViewOrientation, h->ptHumanView);
        info->vFOV = view->vFOV;
        info->vObjectFOV = view->vObjectFOV;
    } else {
        info->vPosition = *Human_GetPos(human);
        info->tViewOrientation = *Human_GetOrientation(human);
    }
    info->vSpeed = h->tMoveDelta;
    info->tOrbitOrientation = *Human_GetOrientation(human);
    info->eMode = h->eHumanCameraMode;
    // Third person toggles on the channel's rising edge, last value 0 and now non-zero, so holding
    // it down toggles once.
    if (h->avLastChannel[CHANNEL_THIRD_PERSON] == 0.0f && h->avChannel[CHANNEL_THIRD_PERSON] != 0.0f)
        h->isThirdPerson = h->isThirdPerson ? 0 : 1;
    // Modes 3 and 5 place the camera at the root; third person then forces mode 2, else a view
    // override replaces position and orientation and forces mode 4.
    if (info->eMode == 3 || info->eMode == 5) info->vPosition = *Human_GetPos(human);
    if (h->isThirdPerson) {
        info->eMode = CAMERA_THIRD_PERSON;
    } else if (view && view->isOverride) {
        info->vPosition = view->tOverridePos;
        info->tViewOrientation = view->tOverrideOrientation;
        info->eMode = CAMERA_OVERRIDE;
    }
    return nullptr;
}

// The trigger table calls this for the type, with no task: the body is the
// object the animation plays on, and a trigger on anything else does nothing.
void* Human_TriggerAnimTriggerHandler(QTask*, void* context) {
    const auto* trigger = static_cast<const AnimTriggerRequest*>(context);
    if (!trigger) return nullptr;
    QTask* human = trigger->ptObject;
    if (!human || !QTask_IsQTaskTypeDerived(human->nType, Human_GetQTaskType())) return nullptr;
    if (trigger->nID == TRIGGER_FEET) {
        FeetSound(human);
    } else if (trigger->nID == TRIGGER_DEAD_BODY) {
        DeadBodySound(human);
    } else if (!IsUnknownTriggerWarned(trigger->nID)) {
        // Remote players choose animations by state number, so any trigger may arrive.
        LDebug_Warning("Unknown animtrigger for human: %d", trigger->nID);
    }
    return nullptr;
}

void* Human_SmokeAreaHandler(QTask* human, void* context) {
    const auto* smoke = static_cast<const GrenadeSmokeArea*>(context);
    const Real64x3* p = Human_GetPos(human);
    const double dx = p->x - smoke->vCentre.x, dy = p->y - smoke->vCentre.y, dz = p->z - smoke->vCentre.z;
    // The flag lasts only until the next Human_MaintainCough, so smoke areas must report between
    // its calls.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= smoke->fRadius) Human_Get(human)->isInSmoke = 1;
    return nullptr;
}

// Starts a cough on the view when in smoke and none is playing, first deleting the dead reference;
// the smoke flag is cleared every call.
void Human_MaintainCough(QTask* human) {
    Human* h = Human_Get(human);
    if (h->isInSmoke && !QReference_GetQTask(h->ptCoughSoundRef)) {
        QTask_DeleteQTaskAndQTaskRefSafe(&h->ptCoughSoundRef);
        if (h->ptHumanView)
            if (QTask* cough = SoundSys_NewSoundFn(h->ptHumanView, "cough")) h->ptCoughSoundRef = QTask_NewQTaskRef(cough);
    }
    h->isInSmoke = 0;
}

// Humans hold no grenade and block no graph link.
void* Human_GetGrenadeHeldTimeHandler(QTask*, void*) { return nullptr; }
void* Humam_NodeLinkCheckHandler(QTask*, void*) { return nullptr; }

// ---- Linking ----

void Human_LinkQueryHandlers(QTaskType t) {
    // Module events go through LinkHandler; enter, trace lines and line of sight are core events
    // linked directly.
    LinkHandler(t, Weapon_GetGetWeaponObjectQTaskEvent(), Human_GetWeaponObjectHandler);
    LinkHandler(t, Human_GetKilledByYouQTaskEvent(), Human_KilledByYouHandler);
    LinkHandler(t, Human_GetHitByYouQTaskEvent(), Human_HitByYouHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Human_EnterHandler);
    LinkHandler(t, QCube_GetGetClosestVertexQTaskEvent(), Human_GetClosestVertexHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_TRACE_LINES, Human_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_LINE_OF_SIGHT, Human_LineOfSightHandler);
    LinkHandler(t, Weapon_GetGetParentParametersQTaskEvent(), Human_WeaponGetParentParametersHandler);
    LinkHandler(t, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), Human_WeaponCollisionEvaluateHandler);
    LinkHandler(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), Human_ObjectCollisionEvaluateHandler);
    LinkHandler(t, GameFunctions_GetExplosionHitQTaskEvent(), Human_ExplosionHitHandler);
    LinkHandler(t, DeathZone_GetDeathZoneHitTestEvent(), Human_DeathZoneHitTestHandler);
    LinkHandler(t, HumanCamera_GetGetHumanCameraInfoQTaskEvent(), Human_GetHumanCameraInfoHandler);
    LinkHandler(t, AIDetection_GetGetDetectionInfoQTaskEvent(), Human_AIDetectionGetInfoHandler);
    LinkHandler(t, AIDetection_GetLineOfSightQTaskEvent(), Human_AIDetectionLineOfSightHandler);
    LinkHandler(t, HumanAI_GetSendEventQTaskEvent(), Human_AISendEventHandler);
    LinkHandler(t, Human_GetEvaluateGunShotQTaskEvent(), Human_EvaluateGunShotHandler);
    LinkHandler(t, HumanAI_GetCheckFirePathQTaskEvent(), Human_AICheckFirePathHandler);
    LinkHandler(t, AmmoPickup_GetAmmoPickupQTaskEvent(), Human_AmmoPickupHandler);
    LinkHandler(t, GunPickup_GetGunPickupQTaskEvent(), Human_GunPickupHandler);
    LinkHandler(t, ComputerObject_GetDrawComputerObjectQTaskEvent(), Human_DrawComputerObjectHandler);
    LinkHandler(t, SoundSys_GetUpdateParameterListQTaskEvent(), Human_SoundUpdateParameterListHandler);
    LinkHandler(t, AIGraph_GetNodeLinkCheckQTaskEvent(), Humam_NodeLinkCheckHandler);
    LinkHandler(t, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), Human_TriggerAnimTriggerHandler);
    LinkHandler(t, ShadowVolume_GetGetShadowInfoQTaskEvent(), Human_GetShadowInfoHandler);
    LinkHandler(t, Grenade_GetSmokeAreaQTaskEvent(), Human_SmokeAreaHandler);
    LinkHandler(t, Grenade_GetGetGrenadeHeldTimeQTaskEvent(), Human_GetGrenadeHeldTimeHandler);
}

void Human_ResetQueries() {
    // Bodies are put back first so none stay in the past, then the stamp and all module state are
    // cleared.
    RestoreRewound();
    Human_nFireTimeStamp = 0;
    HumanQuery_t = HumanQueryModule{};
}

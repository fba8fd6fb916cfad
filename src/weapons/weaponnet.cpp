// The weapon handler on the network: its events as game messages, their wire
// form, and the checks a sender's message must pass.
#include "weapons/weapon.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "level/netgame.h"
#include "weapons/grenade.h"
#include "weapons/weapon_internal.h"
#include "weapons/weapontype.h"

using namespace weapon;

namespace {

// Whether a reload would move a round into a clip or wake an empty weapon: the
// server sends no other (an idle soldier asks every tick).
bool IsReloadUseful(WeaponHandler* h) {
    WeaponItem* item = h->ptCurrent;
    if (!item) return false;
    if (h->nStatus == WEAPON_STATUS_EMPTY) return true;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        const WeaponTypeAmmoInfoEntry e = SlotAmmo(item->ptWeaponType, s);
        if (!e.ptAmmoType || item->ptWeaponType->atSlot[s].isForceReload) continue;
        if (e.nRoundsPerClip - item->anClip[s] <= 0) continue;
        if (h->isUnlimitedAmmo) return true;
        const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
        if (pool && pool->nAmmoCount > 0) return true;
    }
    return false;
}

// Little-endian fields of a weapon message on the wire.
int32_t WireI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
float WireF32(const uint8_t* p) { return std::bit_cast<float>(WireI32(p)); }
double WireF64(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t(uint32_t(WireI32(p))) | uint64_t(uint32_t(WireI32(p + 4))) << 32);
}
void PutI32(uint8_t* p, int32_t v) {
    const auto u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}
void PutF32(uint8_t* p, float v) { PutI32(p, std::bit_cast<int32_t>(v)); }
void PutF64(uint8_t* p, double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    PutI32(p, int32_t(uint32_t(u)));
    PutI32(p + 4, int32_t(uint32_t(u >> 32)));
}
void ReadAngles(const uint8_t* p, float angles[3]) {
    for (int32_t i = 0; i < 3; ++i) angles[i] = WireF32(p + 4 * i);
}
void WireOrientation(const uint8_t* p, Real32x9* out) {
    float angles[3];
    ReadAngles(p, angles);
    Weapon_UnPackOrientation(angles, out);
}
void PutOrientation(uint8_t* p, const Real32x9* m) {
    float angles[3];
    Weapon_PackOrientation(m, angles);
    for (int32_t i = 0; i < 3; ++i) PutF32(p + 4 * i, angles[i]);
}

// World units to whole centimetres, truncated toward zero; values beyond
// the field are held at its ends.
int32_t Centimetres(double units) {
    const double cm = std::trunc(units / 4096.0 * 100.0);
    if (!(cm == cm)) return 0;
    return int32_t(std::clamp(cm, -2147483648.0, 2147483647.0));
}

bool IsCode(int32_t code, const char (&text)[5]) { return code == NetManager_Code(text); }

// The message of the code in its wire bytes (without envelope); false unless
// size is the code's own.
bool DecodeMessage(const uint8_t* m, int32_t size, WeaponMessage* out) {
    const int32_t code = WireI32(m);
    if (size <= 0 || size != Weapon_GetMessageSize(code)) return false;
    *out = WeaponMessage{};
    out->nTimeStamp = WireI32(m + 4);
    if (IsCode(code, "WSFR")) {
        out->iWeaponID = m[20];
        out->iSlot = m[21];
        out->nTicksHeld = m[22];
        out->nObjectNumber = m[23];
        for (int32_t i = 0; i < 3; ++i)
            (&out->vPosition.x)[i] = double(WireI32(m + 24 + 4 * i)) / 100.0 * 4096.0;
        WireOrientation(m + 36, &out->tOrientation);
    } else if (IsCode(code, "WSRS")) {
        out->iWeaponID = WireI32(m + 20);
        out->iSlot = m[24];
        out->iFireMode = m[25];
        for (int32_t i = 0; i < 3; ++i) (&out->vPosition.x)[i] = WireF64(m + 28 + 8 * i);
        WireOrientation(m + 52, &out->tOrientation);
        out->nTicksHeld = WireI32(m + 64);
    } else if (IsCode(code, "WSZM")) {
        out->fZoom = WireF32(m + 20);
    } else if (IsCode(code, "WSAT")) {
        std::memcpy(out->zWeaponID, m + 20, sizeof out->zWeaponID);
        out->zWeaponID[sizeof out->zWeaponID - 1] = '\0';
    }
    return true;
}

// The weapon message inside a session context; false unless the envelope
// holds exactly one whole message of the expected code.
bool ReadWireMessage(const void* context, const char (&code)[5], WeaponMessage* out, int32_t* operatorID = nullptr) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (!args || !args->ptEnvelope || args->nSize < 8 + 4) return false;
    const uint8_t* m = args->ptEnvelope + 8;
    if (!IsCode(WireI32(m), code) || !DecodeMessage(m, args->nSize - 8, out)) return false;
    if (operatorID) *operatorID = WireI32(m + 8);
    return true;
}

// The client whose human operates the handler: 0 without an operator, -1
// when it is gone or no client plays it (a body of the server's own).
int32_t OperatorClientID(const WeaponHandler* h) {
    if (!h->ptOperator) return 0;
    QTask* op = QReference_GetQTask(h->ptOperator);
    if (!op) return -1;
    return NetGame_FindClientFromHuman(op);
}

}  // namespace

// In single player the message goes straight to the handler's event. In a
// network game a client sends it to the server and applies what it may
// predict; the server, its own authority, applies it at once and tells every
// player.
void Weapon_SendWeaponEvent(WeaponHandler* handler, QTaskEvent event, WeaponMessage* message) {
    WeaponHandler* h = Handler(handler);
    if (!h || !message) return;
    const int32_t mode = GameState_GetGameMode();
    if (mode == 0) {
        QTask_TriggerQTaskEvent(&h->tQTask, event, message);
        return;
    }
    if (mode != 1) LDebug_Fatal("Weapon: GameMode (%d) not defined", mode);
    int32_t kind = -1;
    for (int32_t i = 0; i < kEventCount; ++i)
        if (event == Weapon_t.aeEvent[i]) kind = i;
    if (kind < 0) return;
    uint8_t m[WEAPON_WSRS_SIZE]{};
    const int32_t size = Weapon_WriteMessage(h, NetManager_Code(kEvents[kind].zCode), message, m);
    const int32_t localID = NetGame_GetLocalNetworkID();
    const bool isServer = localID == 0;
    // The server takes no weapon event from a client for a body that client
    // does not play: its copies of the others (a level's soldiers) stay quiet.
    const bool isOthers = h->ptOperator && OperatorClientID(h) != localID;
    auto send = [&] {
        if (!isServer) {
            if (!isOthers) NetGame_SendGameMessage(0, localID, 0, m, size);
            return;
        }
        const int32_t members = NetGame_GetClientCount();
        for (int32_t i = 0; i < members; ++i)
            if (const int32_t c = NetGame_GetClientAt(i); c != localID) NetGame_SendGameMessage(c, localID, 0, m, size);
    };
    // What is applied here is what the others get.
    WeaponMessage local;
    DecodeMessage(m, size, &local);
    local.nTimeStamp = 0;
    using Apply = void* (*)(QTask*, void*);
    constexpr Apply kApply[kEventCount] = {Weapon_SingleFireHandler, Weapon_SingleReleaseHandler,
                                           Weapon_SingleReloadHandler, Weapon_SingleZoomHandler,
                                           Weapon_SingleActivateHandler};
    // A request only the server grants: a client waits for its echo.
    auto request = [&] {
        if (isServer) kApply[kind](&h->tQTask, &local);
        send();
        if (!isServer) h->nStatus = WEAPON_STATUS_WAIT_SERVER;
    };
    switch (kind) {
        case EV_FIRE: {
            const int32_t s = std::clamp(local.iSlot, 0, WEAPON_SLOTS - 1);
            const WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, local.iWeaponID);
            const int32_t category = item ? item->ptWeaponType->eWeaponCategory : WEAPONCATEGORY_NONE;
            // A launcher slot throwing grenades waits for the server's number
            // like a thrown weapon.
            const bool isGrenade = item && (item->ptWeaponType->eWeaponType == WEAPONTYPE_GRENADE ||
                                            Grenade_IsGrenadeSlot(item->ptWeaponType, s));
            const bool isThrown =
                (category >= WEAPONCATEGORY_GRENADE && category <= WEAPONCATEGORY_SMOKEGRENADE) || isGrenade;
            // The server numbers its own grenades (an AI's throw) as it numbers
            // the players': every machine knows the grenade by that number.
            if (isServer && isGrenade) {
                local.nObjectNumber = uint8_t(Grenade_GetNextTaskID());
                m[23] = local.nObjectNumber;
            }
            if (!h->atSlot[s].isFiring) {
                Weapon_SingleFireHandler(&h->tQTask, &local);
            } else if (!isThrown) {
                Weapon_SingleFireHandler(&h->tQTask, &local);
                if (h->nStatus == WEAPON_STATUS_FIRED) send();
            } else {
                request();
            }
            break;
        }
        case EV_RELEASE: {
            const WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, local.iWeaponID);
            const int32_t fireMode = std::clamp(local.iFireMode, 0, WEAPONTYPE_FIRE_MODES - 1);
            const bool isSingle = item && item->ptWeaponType->anFiremodeRoundsInSuccession[fireMode] == 1;
            if (local.iSlot == 0 && !isSingle) send();
            Weapon_SingleReleaseHandler(&h->tQTask, &local);
            h->nStatus = WEAPON_STATUS_READY;
            break;
        }
        case EV_ACTIVATE:
            // A level object's handler switches on its own; a body made at run
            // time (a player's) switches once the server agrees.
            if (h->iOwnerLevelID > 0) {
                Weapon_SingleActivateHandler(&h->tQTask, &local);
                h->nStatus = WEAPON_STATUS_READY;
            } else {
                request();
            }
            break;
        case EV_ZOOM:
            Weapon_SingleZoomHandler(&h->tQTask, &local);
            send();
            break;
        case EV_RELOAD: {
            if (!isServer) {
                request();
                break;
            }
            // Only a reload that changes something is news to the clients.
            const bool isUseful = IsReloadUseful(h);
            kApply[kind](&h->tQTask, &local);
            if (isUseful) send();
            break;
        }
        default:
            break;
    }
}

// ---- Network forms: a session context holding the message's packet ----

void* Weapon_MultiFireHandler(QTask* task, void* context) {
    WeaponHandler* h = Handler(task);
    WeaponMessage m;
    int32_t operatorID = 0;
    if (!h || !ReadWireMessage(context, "WSFR", &m, &operatorID) || m.iSlot >= WEAPON_SLOTS) return nullptr;
    h->atSlot[m.iSlot].isFiring = 0;
    if (!h->ptCurrent) {
        NetGame_LogMessage("Weapon: Fire event, but no active weapon\n");
        return nullptr;
    }
    QTask* owner = Owner(h);
    if (IsHumanTask(owner)) {
        // A client's own scope may cut its wait short; the server keeps every
        // shot's delay, whatever a message says.
        const QTask* view = Human_Get(owner)->ptHumanView;
        if (view && HumanView_Get(view)->isZoomMode && m.iSlot == 1 && NetGame_GetLocalNetworkID() != 0)
            h->nBusyTicks = 0;
        if (NetGame_GetLocalNetworkID() == 0 && h->ptCurrent->ptWeaponType->eWeaponCategory == WEAPONCATEGORY_GRENADE &&
            m.iSlot != 1)
            NetGame_RadioAutoTransmit(Human_GetTeam(owner), 0, operatorID, 0);
    }
    return Weapon_SingleFireHandler(task, &m);
}

void* Weapon_MultiReleaseHandler(QTask* task, void* context) {
    WeaponHandler* h = Handler(task);
    WeaponMessage m;
    if (!h || !ReadWireMessage(context, "WSRS", &m)) return nullptr;
    h->isMayFire = 1;
    return Weapon_SingleReleaseHandler(task, &m);
}

void* Weapon_MultiReloadHandler(QTask* task, void* context) {
    WeaponMessage m;
    return ReadWireMessage(context, "WSRL", &m) ? Weapon_SingleReloadHandler(task, &m) : nullptr;
}

void* Weapon_MultiZoomHandler(QTask* task, void* context) {
    WeaponMessage m;
    return ReadWireMessage(context, "WSZM", &m) ? Weapon_SingleZoomHandler(task, &m) : nullptr;
}

void* Weapon_MultiActivateHandler(QTask* task, void* context) {
    WeaponMessage m;
    return ReadWireMessage(context, "WSAT", &m) ? Weapon_SingleActivateHandler(task, &m) : nullptr;
}

// Switching away never travels: its context is the local one.
void* Weapon_MultiDeActivateHandler(QTask* task, void* context) { return Weapon_SingleDeActivateHandler(task, context); }

void Weapon_PackOrientation(const Real32x9* orientation, float angles[3]) {
    angles[0] = angles[1] = angles[2] = 0.0f;
    if (!orientation) return;
    const Real32x9& m = *orientation;
    for (const float v : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22})
        if (!std::isfinite(v)) return;
    // The pairs the angles are taken from must not both be 0.
    const double c = std::sqrt(double(m.m00) * m.m00 + double(m.m10) * m.m10);
    const bool isDefined = c > 0.0001 ? (m.m21 != 0.0f || m.m22 != 0.0f)
                                      : (m.m12 != 0.0f || m.m11 != 0.0f) && (m.m20 != 0.0f || c != 0.0);
    if (isDefined) Real32x9_GetAngles(orientation, &angles[0], &angles[1], &angles[2]);
}

void Weapon_UnPackOrientation(const float angles[3], Real32x9* orientation) {
    const bool isFinite = std::isfinite(angles[0]) && std::isfinite(angles[1]) && std::isfinite(angles[2]);
    if (isFinite) Real32x9_Create(orientation, angles[0], angles[1], angles[2]);
    else Real32x9_Create(orientation, 0.0f, 0.0f, 0.0f);
}

int32_t Weapon_WriteMessage(WeaponHandler* handler, int32_t code, const WeaponMessage* message, uint8_t* out) {
    const int32_t size = Weapon_GetMessageSize(code);
    WeaponHandler* h = Handler(handler);
    if (size == 0 || !h || !message || !out) return 0;
    std::memset(out, 0, size_t(size));
    PutI32(out, code);
    PutI32(out + 4, NetGame_GetTimer());
    PutI32(out + 8, OperatorClientID(h));
    PutI32(out + 12, h->iOwnerLevelID);
    out[16] = h->ptOperator ? 1 : 0;
    const WeaponMessage& m = *message;
    if (IsCode(code, "WSFR")) {
        out[20] = uint8_t(m.iWeaponID);
        out[21] = uint8_t(m.iSlot);
        out[22] = uint8_t(m.nTicksHeld);
        for (int32_t i = 0; i < 3; ++i) PutI32(out + 24 + 4 * i, Centimetres((&m.vPosition.x)[i]));
        PutOrientation(out + 36, &m.tOrientation);
    } else if (IsCode(code, "WSRS")) {
        PutI32(out + 20, m.iWeaponID);
        out[24] = uint8_t(m.iSlot);
        out[25] = uint8_t(m.iFireMode);
        for (int32_t i = 0; i < 3; ++i) PutF64(out + 28 + 8 * i, (&m.vPosition.x)[i]);
        PutOrientation(out + 52, &m.tOrientation);
        PutI32(out + 64, m.nTicksHeld < 0 ? -m.nTicksHeld : m.nTicksHeld);
    } else if (IsCode(code, "WSZM")) {
        PutF32(out + 20, m.fZoom);
    } else if (IsCode(code, "WSAT")) {
        std::memcpy(out + 20, m.zWeaponID, strnlen(m.zWeaponID, sizeof m.zWeaponID - 1));
    }
    return size;
}

namespace {

// Whether the shot starts at the sender's eye and points where it looks.
const char* CheckAim(const QTask* body, const Real64x3& origin, const uint8_t* packedAngles) {
    float angles[3];
    ReadAngles(packedAngles, angles);
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return "fire from nowhere";
    if (!std::isfinite(angles[0]) || !std::isfinite(angles[1]) || !std::isfinite(angles[2])) return "fire in no direction";
    HumanViewEye eye;
    HumanView_GetEye(&eye, body);
    const double dx = origin.x - eye.vPosition.x, dy = origin.y - eye.vPosition.y, dz = origin.z - eye.vPosition.z;
    if (dx * dx + dy * dy + dz * dz > WEAPON_MAX_FIRE_OFFSET * WEAPON_MAX_FIRE_OFFSET) return "fire away from its body";
    Real32x9 aim;
    Weapon_UnPackOrientation(angles, &aim);
    const Real32x9& v = eye.tOrientation;
    // Local +Y is forward, in the aim as in the view.
    const double dot = double(aim.m01) * v.m01 + double(aim.m11) * v.m11 + double(aim.m21) * v.m21;
    return dot < 0.0 ? "fire behind its view" : nullptr;
}

// The sender's item named by a fire or release, when it is the current, carried one.
const char* CheckItem(const WeaponHandler* h, int32_t weaponID, int32_t slot) {
    if (weaponID < 0 || weaponID >= h->nWeaponItems) return "fire of no weapon item";
    if (slot < 0 || slot >= WEAPON_SLOTS) return "fire of no slot";
    const WeaponItem* item = &h->patWeapon[weaponID];
    if (!item->isActive) return "fire of a weapon not carried";
    if (item != h->ptCurrent) return "fire of a weapon not in hand";
    return nullptr;
}

}  // namespace

int32_t Weapon_IsRemoteEventAllowed(const uint8_t* message, int32_t size, int32_t sender, const char** reason) {
    const char* why = nullptr;
    auto verdict = [&](const char* r) {
        if (reason) *reason = r;
        return r ? 0 : 1;
    };
    if (!message || size < 4 || size != Weapon_GetMessageSize(WireI32(message))) return verdict("weapon message");
    if (sender == NetGame_GetLocalNetworkID()) return verdict(nullptr);
    const int32_t code = WireI32(message);
    QTask* body = NetGame_GetClientHuman(sender);
    if (!IsHumanTask(body) || Human_Get(body)->isDead) return verdict("weapon event of no living body");
    const WeaponHandler* h = Handler(Human_Get(body)->ptWeapon);
    if (!h) return verdict("weapon event of no weapon handler");
    if (IsCode(code, "WSFR")) {
        Real64x3 origin;
        for (int32_t i = 0; i < 3; ++i) (&origin.x)[i] = double(WireI32(message + 24 + 4 * i)) / 100.0 * 4096.0;
        if (!(why = CheckItem(h, message[20], message[21]))) why = CheckAim(body, origin, message + 36);
    } else if (IsCode(code, "WSRS")) {
        Real64x3 origin;
        for (int32_t i = 0; i < 3; ++i) (&origin.x)[i] = WireF64(message + 28 + 8 * i);
        if (message[25] >= WEAPONTYPE_FIRE_MODES) why = "release of no fire mode";
        else if (!(why = CheckItem(h, WireI32(message + 20), message[24]))) why = CheckAim(body, origin, message + 52);
    } else if (IsCode(code, "WSAT")) {
        if (strnlen(reinterpret_cast<const char*>(message + 20), 32) >= 32) why = "activation of an unterminated name";
    }
    return verdict(why);
}

int32_t Weapon_IsRemoteFireReady(const uint8_t* message, int32_t size, int32_t sender, const char** reason) {
    if (reason) *reason = nullptr;
    if (!message || size != WEAPON_WSFR_SIZE || !IsCode(WireI32(message), "WSFR")) return 1;
    if (sender == NetGame_GetLocalNetworkID()) return 1;
    QTask* body = NetGame_GetClientHuman(sender);
    // What has no body, item or firing slot the event checks refuse themselves.
    WeaponHandler* h = IsHumanTask(body) ? Handler(Human_Get(body)->ptWeapon) : nullptr;
    const int32_t slot = message[21];
    WeaponItem* item = h && slot < WEAPON_SLOTS ? Weapon_GetWeaponTypeItemFromIndex(h, message[20]) : nullptr;
    const QTask* parameters = item ? SlotParameters(item->ptWeaponType, slot) : nullptr;
    if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_FIRE])) return 1;
    int32_t status = 0;
    const char* why = ReadyRefusal(h, item, slot, parameters, &status);
    if (reason) *reason = why;
    return why ? 0 : 1;
}

// The wire size of each weapon message; 0 for a code that is not one.
int32_t Weapon_GetMessageSize(int32_t code) {
    if (code == NetManager_Code("WSFR")) return WEAPON_WSFR_SIZE;
    if (code == NetManager_Code("WSRS")) return WEAPON_WSRS_SIZE;
    if (code == NetManager_Code("WSRL")) return WEAPON_WSRL_SIZE;
    if (code == NetManager_Code("WSZM")) return WEAPON_WSZM_SIZE;
    if (code == NetManager_Code("WSAT")) return WEAPON_WSAT_SIZE;
    return 0;
}

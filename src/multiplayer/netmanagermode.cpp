/*
 * Runs the local player's multiplayer mode: team and model choice, spectating, shop, radio, spawn
 * choice, play, warm-up and death. NetManager_SetMode stores the new mode and EnterMode applies
 * its side effects, which may call SetMode again. The key handler takes the pressed-button bits,
 * switches modes from them, then advances spawn choice or spectating and reports spectate-target
 * changes. One file-level record holds the mode, the spawn-camera offsets, the button masks and
 * the last camera mode; NetManager_OpenModes must fill it before keys are read, and
 * NetManager_CloseModes resets it. The KILL, RQSW, SPEC, SETT, RQDR, DROP and EQUI messages built
 * here are little-endian fields after an 8-byte header holding the code and a timestamp.
 */
#include "multiplayer/netmanagermode.h"

#include <cmath>
#include <cstdio>
#include <cstring>


#include "foundation/debugconsole.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/configinput.h"
#include "level/configtext.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayerinput.h"
#include "models/bonedyncubeobj.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmission.h"
#include "objects/gunpickup.h"
#include "multiplayer/netshop.h"
#include "multiplayer/network/network.h"
#include "multiplayer/radiocom.h"
#include "multiplayer/spawnarea.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "multiplayer/menulink.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// The buttons the multiplayer keys read, looked up by name once at opening.
struct ModeKeys {
    // Each mask joins an action's low and high 32-bit words; a name missing from the input table
    // gives 0, which Pressed never reports as held.
    uint64_t uiJump, uiCrouch, uiFire, uiActivate, uiRadio, uiSquadRadio, uiShop, uiBuyPrimary, uiBuySecondary,
        uiChangeTeams;
};

// The only mode state in this file; NetManager_OpenModes and NetManager_CloseModes both replace it
// with a default-built value.
struct NetManagerModeState {
    // Stored unsigned and read back as int32_t by NetManager_GetMode; during warm-up it holds
    // WARMUP where PLAY was requested.
    uint32_t nMode = 0;
    // Added to by NetManager_MoveSpawnCamera and kept within ±NETMANAGER_SPAWN_CAM_LIMIT; passed
    // to cos and sin, so the unit is radians.
    float fSpawnCamOffsetAlpha = 0.0f;
    float fSpawnCamOffsetGamma = 0.0f;
    ModeKeys tKeys{};
    // WatchStartCamera sets 4 and the spectator path sets 6 for first person or 7 otherwise; any
    // other value makes the spectator path reapply its camera.
    int32_t nCameraMode = 0;  // the spectator's last camera mode
};

// File-local, so script functions and key handling see the same single mode.
NetManagerModeState NetManager_tMode;

// Written into the kill-part field of the KILL message that NetManager_KillClient sends.
constexpr int32_t KILL_PART_SUICIDE = 13;
// A spectated player whose NetManager_Since value since death is above this loses the spectator.
constexpr int32_t SPECTATE_DROP_MS = 4000;
// Compared with the post-incremented counter: from 0, the 151st call in DEAD mode with no menu
// shown is the first to switch, because the value 150 is the first above 149.
constexpr int32_t DEAD_TICKS_TO_SPECTATE = 149;
// Added to the drop position's z before the pickup is made and the position sent.
constexpr double DROP_RAISE = 4096.0;

// Linear scan of the action table, first name match wins; returns 0 when no action has the name.
uint64_t ButtonOf(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i) {
        const ActionEntry& a = Config_atInputButton[i];
        if (std::strcmp(a.zName, name) == 0) return uint64_t(a.uiButtonLow) | (uint64_t(a.uiButtonHigh) << 32);
    }
    return 0;
}

// True if any bit of the button mask is set in the combined 64-bit pressed word.
bool Pressed(uint64_t button, uint32_t low, uint32_t high) {
    return ((uint64_t(low) | (uint64_t(high) << 32)) & button) != 0;
}

// First client in list order with the local flag; null when none is marked local.
NetworkClient* LocalClient() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->bFlags & CLIENT_FLAG_LOCAL) return c;
    return nullptr;
}

// Null-tolerant, so callers can chain HumanOf(LocalClient()) without checking the client.
QTask* HumanOf(const NetworkClient* client) { return client ? QReference_GetQTask(client->ptHuman) : nullptr; }

bool IsDeadHuman(const QTask* human) { return human && Human_IsDead(human); }

// Used to hold back spawn requests and the dead-to-spectate switch while a menu is up.
bool MenuShown() { return MenuManager_GetStatus() == 3; }

// memcpy reinterprets the float's bits without breaking aliasing rules, so the wire carries the
// exact IEEE value.
void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Network_WriteU32LE(p, bits);
}

// Low word first, then high word, giving the 8 bytes in little-endian order.
void PutF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Network_WriteU32LE(p, uint32_t(bits));
    Network_WriteU32LE(p + 4, uint32_t(bits >> 32));
}

// Every message here starts with this 8-byte header: code at offset 0, timestamp at offset 4,
// payload from offset 8.
void WriteHead(uint8_t* out, const char (&code)[5], int32_t timeStamp) {
    Network_WriteI32LE(out, NetManager_Code(code));
    Network_WriteI32LE(out + 4, timeStamp);
}

// Looks up the localized text for the key and shows it with the given kind.
void ShowText(const char* key, int32_t kind) { StatusScreen_ShowMessage(Config_GetLocalizedString(key), kind); }

// The order of the objective holding the area, 0 none.
int32_t ObjectiveOrderOf(const QTask* area) {
    if (!area) return 0;
    for (int32_t order = 1; order <= 3; ++order)
        if (QTask* o = NetMission_GetObjective(order); o && area->ptParent == o) return order;
    return 0;
}

// ---- Script functions ----

ScriptValue SetModeFn(ScriptContext, ScriptArgs* args) {
    // Script entry: argument 0 is the mode number; always returns 0.
    NetManager_SetMode(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(0);
}

ScriptValue IsModeFn(ScriptContext, ScriptArgs* args) {
    // Compares with the stored mode, so during warm-up a query for PLAY returns 0 because WARMUP
    // is stored.
    return ScriptValue_Int(Script_EvalArgInt(args, 0) == int32_t(NetManager_tMode.nMode) ? 1 : 0);
}

// Prints each client's network ID and address; the address stays empty when the network has no
// item for that ID.
ScriptValue ListSocketsFn(ScriptContext, ScriptArgs*) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        char address[16] = "";
        if (const NetworkIDItem* item = Network_GetIDItemFromID(c->nNetworkID))
            Network_PrintIP(address, sizeof address, &item->tAddress);
        DebugConsole_printf("[%d]: %s\n", c->nNetworkID, address);
    }
    return ScriptValue_Int(0);
}

struct ModeConstant {
    const char* zName;
    int32_t nValue;
};

// Registration and removal both walk this table, so the script constants added and removed stay
// the same seven.
constexpr ModeConstant kModeConstants[] = {
    {"NETMANAGER_MODE_SELECTTEAM", NETMANAGER_MODE_SELECTTEAM},
    {"NETMANAGER_MODE_SELECTSKIN", NETMANAGER_MODE_SELECTSKIN},
    {"NETMANAGER_MODE_SPECTATE", NETMANAGER_MODE_SPECTATE},
    {"NETMANAGER_MODE_SHOP", NETMANAGER_MODE_SHOP},
    {"NETMANAGER_MODE_SPAWN", NETMANAGER_MODE_SPAWN},
    {"NETMANAGER_MODE_PLAY", NETMANAGER_MODE_PLAY},
    {"NETMANAGER_MODE_DEAD", NETMANAGER_MODE_DEAD},
};

// A dead local body cannot play: it watches instead.
void SpectateIfDead() {
    // Only the local client's body is checked; a missing body counts as not dead.
    if (IsDeadHuman(HumanOf(LocalClient()))) NetManager_SetMode(NETMANAGER_MODE_SPECTATE);
}

// Called by NetManager_SetMode after the mode is stored; the headless branches call SetMode again,
// so the nested call's mode is what ends up stored.
void EnterMode(int32_t mode) {
    switch (mode) {
    case NETMANAGER_MODE_SELECTTEAM:
        // Without menus (a headless client) nobody can choose: the side the
        // server gave at the join stays, and the player goes on to spawn.
        if (!MenuManager_GetQTask()) {
            // Only sides 0 and 1 are kept; any other team value falls through to the team menu.
            if (NetworkClient* local = LocalClient(); local && (local->nTeam == 0 || local->nTeam == 1)) {
                NetManager_SetTeam(local->nTeam);
                NetManager_SetMode(NETMANAGER_MODE_SPAWN);
                break;
            }
        }
        MenuManager_SetActiveMenu(NETMANAGER_MENU_TEAM);
        break;
    case NETMANAGER_MODE_SELECTSKIN: {
        QTask* human = HumanOf(LocalClient());
        // Sends a KILL for a living local body, naming the local ID as both killer and victim.
        if (human && !Human_IsDead(human)) NetManager_KillClient(NetManager_GetLocalNetworkID());
        MenuManager_SetActiveMenu(NETMANAGER_MENU_MODEL);
        break;
    }
    case NETMANAGER_MODE_SPECTATE:
        // A drawn player leaves spectating through its menu; without menus (a
        // headless client) nothing could, so it goes straight on to choose a
        // spawn, where its own Fire asks for one once the death wait allows.
        if (!MenuManager_GetQTask()) {
            NetManager_SetMode(NETMANAGER_MODE_SPAWN);
            break;
        }
        MenuManager_SetActiveMenu(NETMANAGER_MENU_SPECTATE);
        break;
    case NETMANAGER_MODE_SHOP:
        // Makes the shop's slot selector current and clears its category before opening the shop
        // menu.
        Netshop_SetActiveSlotSelector();
        SlotSelector_DeactiveateCategory();
        MenuManager_SetActiveMenuAndState(NETMANAGER_MENU_SHOP, 2);
        break;
    case NETMANAGER_MODE_RADIO:
        // SetMode turned navigation on before calling here, so modes that do not want it switch it
        // off again.
        MenuManager_EnableNavigation(0);
        MenuManager_SetActiveMenuAndState(NETMANAGER_MENU_RADIO, 2);
        break;
    case NETMANAGER_MODE_SPAWN:
        MenuManager_EnableNavigation(0);
        // Sets the force flag, so the next NetManager_UpdateSpawn treats it as a forward press.
        NetManager_ForceSpawnMode();
        break;
    case NETMANAGER_MODE_WARMUP:
        MenuManager_EnableNavigation(0);
        // Only reached when WARMUP is requested directly; a PLAY request during warm-up stores
        // WARMUP but arrives here as PLAY.
        NetManager_eTeam = -1;
        SpectateIfDead();
        break;
    case NETMANAGER_MODE_PLAY:
        MenuManager_EnableNavigation(0);
        SpectateIfDead();
        break;
    default:
        break;
    }
}

// The view a spectator takes when nobody can be watched.
void WatchStartCamera(NetManagerQTask* manager, QTask* human) {
    // Cleared before the human check, so even without a body the spectate target reads as none.
    manager->nSpectateTarget = -1;
    if (!human) return;
    Real64x3 position{};
    // Identity rotation in the nine matrix slots.
    Real32x9 orientation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Before the level's mission exists the view stays at the origin.
    if (NetMission_GetNetMission()) {
        position = *NetMission_GetStartCamPos();
        orientation = *NetMission_GetStartCamOrientation();
    }
    // The camera is attached to the local body, which stands in for the free view.
    HumanCamera_SetHumanQTask(GameState_GetHumanCamera(), human);
    Human* h = Human_Get(human);
    if (QTask* view = h->ptHumanView) {
        HumanView_OverrideView(view, &position, &orientation);
        HumanView_DisableZoomMode(view);
        // Both the override and the view's own position and orientation are set, so the view holds
        // the start camera either way.
        HumanView_Get(view)->tPos = position;
        HumanView_Get(view)->tOrientation = orientation;
    }
    // Recording 4 makes the spectator path reapply its camera once a target can be watched again.
    Human_SetHumanCameraMode(human, 4);
    NetManager_tMode.nCameraMode = 4;
    // Zeroed so the body does not keep moving from input made before the view switched.
    h->tMoveDelta = Real32x3{};
}

}  // namespace

void NetManager_OpenModes() {
    // Reset first so no button mask or mode survives from an earlier session.
    NetManager_tMode = NetManagerModeState{};
    ModeKeys& k = NetManager_tMode.tKeys;
    k.uiJump = ButtonOf("Jump");
    k.uiCrouch = ButtonOf("Crouch");
    k.uiFire = ButtonOf("Fire");
    k.uiActivate = ButtonOf("Activate");
    k.uiRadio = ButtonOf("Radio");
    k.uiSquadRadio = ButtonOf("SquadRadio");
    k.uiShop = ButtonOf("Shop");
    k.uiBuyPrimary = ButtonOf("BuyPrimaryAmmo");
    k.uiBuySecondary = ButtonOf("BuySecondaryAmmo");
    k.uiChangeTeams = ButtonOf("ChangeTeams");
    Script_RegisterFunction("NetManager_SetMode", SetModeFn, 0, 1);
    Script_RegisterFunction("NetManager_isMode", IsModeFn, 0, 1);
    Script_RegisterFunction("NetManager_ListSockets", ListSocketsFn, 0, 0);
    for (const ModeConstant& c : kModeConstants) Script_RegisterConst(c.zName, c.nValue);
}

void NetManager_CloseModes() {
    // Removed by the same names registered in NetManager_OpenModes.
    Script_RemoveSymbol("NetManager_SetMode");
    Script_RemoveSymbol("NetManager_isMode");
    Script_RemoveSymbol("NetManager_ListSockets");
    for (const ModeConstant& c : kModeConstants) Script_RemoveSymbol(c.zName);
    // After closing, the mode reads 0 and every button mask is 0, so Pressed never matches.
    NetManager_tMode = NetManagerModeState{};
}

// ---- Modes and teams ----

void NetManager_SetMode(int32_t mode) {
    // Any pending local talk is cancelled on every mode change.
    Client_CancelLocalTalk();
    // With auto-balance, a pending server side change is applied first; a team-choice request or a
    // forced change turns into model choice with the sprite picks reset. LOADED is exempt.
    if (NetManager_GetActiveSettngs()->isAutoBalance && mode != NETMANAGER_MODE_LOADED) {
        const int32_t forced = NetManager_ForceChangeTeam();
        if (mode == NETMANAGER_MODE_SELECTTEAM || forced) {
            if (forced) ShowText("mp/FORCE_TEAM_CHANGE", 5);
            NetManager_nBodySprite = 0;
            NetManager_nFaceSprite = 0;
            NetManager_isModelSelect = 1;
            // The server assigns the side: straight on to the model.
            mode = NETMANAGER_MODE_SELECTSKIN;
        }
    }
    // Warm-up swallows PLAY: the stored mode becomes WARMUP and NetManager_eTeam is not refreshed
    // from the local client.
    if (NetMission_IsWarmUp() && mode == NETMANAGER_MODE_PLAY) {
        NetManager_tMode.nMode = NETMANAGER_MODE_WARMUP;
    } else {
        // Outside that case the team copy follows the local client's current side.
        if (NetworkClient* local = LocalClient()) NetManager_eTeam = local->nTeam;
        NetManager_tMode.nMode = uint32_t(mode);
    }
    // Navigation is turned on before EnterMode so modes that open menus keep it.
    MenuManager_EnableNavigation(1);
    EnterMode(mode);
}

int32_t NetManager_GetMode() { return int32_t(NetManager_tMode.nMode); }

// Returns 1 only when a pending requested side differing from the current one was applied; -1
// means no request, and the request is cleared once applied.
int32_t NetManager_ForceChangeTeam() {
    if (!NetManager_GetActiveSettngs()->isAutoBalance) return 0;
    if (NetManager_eRequestedTeam == -1 || NetManager_eRequestedTeam == NetManager_eTeam) return 0;
    NetManager_LogMessageF("NetManager_ForceChangeTeam: Changing team from %d to %d\n", NetManager_eTeam,
                           NetManager_eRequestedTeam);
    NetManager_SetTeam(NetManager_eRequestedTeam);
    NetManager_eRequestedTeam = -1;
    return 1;
}

// Also picks the active spawn area for the new side before storing the team on the local client.
void NetManager_SetTeam(int32_t team) {
    NetworkClient* local = LocalClient();
    if (!local) {
        NetManager_LogMessage("NetManager_SetTeam: Local client is null\n");
        return;
    }
    const int32_t current = NetMission_GetCurrentObjective();
    // With no current objective no area is searched and only the team changes.
    if (current > 0) {
        QTask* found = nullptr;
        const QTaskType type = SpawnArea_GetQTaskType();
        // Walks from the current objective down to 1 and takes the first matching area in child
        // order; with current 3 and no area for the side under 3, objective 2 is searched next.
        for (int32_t order = current; order >= 1 && !found; --order) {
            QTask* objective = NetMission_GetObjective(order);
            if (!objective || type == QTASK_TYPE_UNDEFINED) continue;
            for (QTask* a = QTask_GetFirstChildOfType(objective, type); a; a = QTask_GetNextSiblingOfType(a, type))
                if (SpawnArea_GetTeam(a) == team) {
                    found = a;
                    break;
                }
        }
        // A level without an area for this side keeps the active one rather
        // than ending the process on a remote team request.
        if (found)
            SpawnArea_SetActiveAreaTask(found);
        else
            NetManager_LogMessage("No SpawnArea exist for this team\n");
    }
    local->nTeam = team;
    // During warm-up only the client record changes; NetManager_eTeam keeps its value.
    if (NetManager_tMode.nMode != NETMANAGER_MODE_WARMUP) NetManager_eTeam = team;
}

// KILL layout: victim ID at 8, killer ID at 12 (both this ID), kill part at 16, then 0 and -1;
// sent from the local ID to 0.
void NetManager_KillClient(int32_t networkID) {
    uint8_t m[NETMANAGER_KILL_SIZE] = {};
    WriteHead(m, "KILL", NetManager_GetTimer());
    Network_WriteI32LE(m + 8, networkID);
    Network_WriteI32LE(m + 12, networkID);
    Network_WriteI32LE(m + 16, KILL_PART_SUICIDE);
    Network_WriteI32LE(m + 20, 0);
    Network_WriteI32LE(m + 24, -1);
    NetManager_SendGameMessage(0, NetManager_GetLocalNetworkID(), 0, m, sizeof m);
}

// Linear search of the team table; null for an unknown team.
const char* NetManager_GetTeamName(int32_t team) {
    for (const NetManagerTeam& t : NetManager_atTeams)
        if (t.nID == team) return t.zName;
    return nullptr;
}

// Builds base name, variant number and "_1"; base "x" with variant 2 gives "x2_1". A bad model
// index, side other than 0 or 1, or empty buffer leaves the buffer untouched.
void NetManager_GetTeamModelName(char* buffer, int32_t size, int32_t side, int32_t model, int32_t variant) {
    if (!buffer || size <= 0 || model < 0 || model >= NETMANAGER_NUM_MODELS) return;
    const char* base = side == 0 ? NetManager_atGoodModel[model] : side == 1 ? NetManager_atBadModel[model] : nullptr;
    if (base) std::snprintf(buffer, size_t(size), "%s%d_1", base, variant);
}

// First client in list order on that team, or null.
NetworkClient* NetManager_GetAnyClientOnTeam(int32_t team) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nTeam == team) return c;
    return nullptr;
}

// The stamp is what the spectator path measures against SPECTATE_DROP_MS.
void NetManager_SetDeathTimer(NetworkClient* client) {
    if (client) client->nDeathTime = NetManager_GetTimer();
}

// Calls Client_CreateHuman for every client in the list.
void NetManager_ResurrectHumans() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        Client_CreateHuman(c);
}

void NetManager_FillScoreboard() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        StatusScreen_AddScoreClient(c);
}

// ---- Keys ----

void NetManager_KeyPressedHandler(uint32_t low, uint32_t high) {
    // Without a manager nothing happens, not even talk or countdown updates.
    NetManagerQTask* manager = NetManager_GetManager();
    if (!manager) return;
    const ModeKeys& k = NetManager_tMode.tKeys;
    const int32_t mode = NetManager_GetMode();
    const bool network = GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER;
    // While a menu shows, or in a networked game outside PLAY and WARMUP, only the radio and shop
    // keys act, as closers; otherwise the play keys open things.
    if (MenuShown() || (network && mode != NETMANAGER_MODE_PLAY && mode != NETMANAGER_MODE_WARMUP)) {
        if (mode == NETMANAGER_MODE_RADIO) {
            // Radio wins when both keys are down: 1 for Radio, 2 for SquadRadio, 0 for neither.
            const int32_t category = Pressed(k.uiRadio, low, high) ? 1 : Pressed(k.uiSquadRadio, low, high) ? 2 : 0;
            if (category) {
                RadioCom_SetActiveSlotSelector();
                // Pressing the key of the category already shown closes the radio and returns to
                // play; the other key switches category.
                if (SlotSelector_GetActiveCategoryIfAny() == category) {
                    MenuManager_LeaveMenues(NETMANAGER_MENU_RADIO, 10, 0);
                    NetManager_SetMode(NETMANAGER_MODE_PLAY);
                } else {
                    SlotSelector_SetActiveCategory(category);
                }
            }
        } else if (mode == NETMANAGER_MODE_SHOP && Pressed(k.uiShop, low, high)) {
            MenuManager_DisableFading();
            MenuManager_LeaveMenues(NETMANAGER_MENU_SHOP, 10, 0);
            NetManager_SetMode(NETMANAGER_MODE_PLAY);
        }
    } else {
        // Ammo purchases and the shop key work only while the shop is open to the local player.
        if (Netshop_isOpenToLocal()) {
            if (Pressed(k.uiBuyPrimary, low, high)) Netshop_BuyPrimaryAmmo();
            if (Pressed(k.uiBuySecondary, low, high)) Netshop_BuySecondaryAmmo();
            if (Pressed(k.uiShop, low, high)) {
                MenuManager_DisableFading();
                NetManager_SetMode(NETMANAGER_MODE_SHOP);
            }
        }
        const int32_t category = Pressed(k.uiRadio, low, high) ? 1 : Pressed(k.uiSquadRadio, low, high) ? 2 : 0;
        if (category) {
            MenuManager_DisableFading();
            RadioCom_SetActiveSlotSelector();
            SlotSelector_SetActiveCategory(category);
            NetManager_SetMode(NETMANAGER_MODE_RADIO);
        }
        // Several of these may fire in one call; the last SetMode decides the mode.
        if (Pressed(k.uiChangeTeams, low, high)) NetManager_SetMode(NETMANAGER_MODE_SELECTTEAM);
    }
    // Talk is updated on every call that gets past the manager check, whatever the mode.
    NetworkClient* local = LocalClient();
    if (local) Client_UpdateTalk(local);
    // The mode is read again so a change made above is handled in this same call.
    if (NetManager_GetMode() == NETMANAGER_MODE_SPAWN) NetManager_UpdateSpawn(manager, low, high);
    // Counts down only while positive and switches to ROUNDOVER once, when it reaches 0; a value
    // of 3 switches on the third call.
    if (manager->nModeCountdown > 0 && --manager->nModeCountdown == 0) NetManager_SetMode(NETMANAGER_MODE_ROUNDOVER);
    // Modes without a living local player show the spectator view.
    switch (NetManager_GetMode()) {
    case NETMANAGER_MODE_SELECTTEAM:
    case NETMANAGER_MODE_SELECTSKIN:
    case NETMANAGER_MODE_SPECTATE:
    case NETMANAGER_MODE_ROUNDOVER:
    case NETMANAGER_MODE_LOADED:
        NetManager_UpdateSpectating(manager, low, high);
        break;
    default:
        break;
    }
    // The local client keeps the last target sent, so one SPEC goes out per change.
    if (local && manager->nSpectateTarget != local->nSpectateTarget) {
        uint8_t m[NETMANAGER_SPEC_SIZE] = {};
        WriteHead(m, "SPEC", NetManager_GetTimer());
        Network_WriteI32LE(m + 8, NetManager_GetLocalNetworkID());
        Network_WriteI32LE(m + 12, manager->nSpectateTarget);
        NetManager_SendGameMessage(0, NetManager_GetLocalNetworkID(), 0, m, sizeof m);
        local->nSpectateTarget = manager->nSpectateTarget;
    }
    if (NetManager_GetMode() == NETMANAGER_MODE_DEAD) {
        // Earlier deaths count on: nothing else clears the counter.
        if (manager->nDeadTicks++ > DEAD_TICKS_TO_SPECTATE && !MenuShown()) {
            NetManager_SetMode(NETMANAGER_MODE_SPECTATE);
            manager->nDeadTicks = 0;
        }
    }
}

// ---- Spawn choice ----

void NetManager_UpdateSpawn(NetManagerQTask* manager, uint32_t low, uint32_t high) {
    // Works only for a dead local body with no menu shown; otherwise the spawn camera is not
    // updated either.
    if (!manager || MenuShown()) return;
    NetworkClient* local = LocalClient();
    QTask* human = HumanOf(local);
    if (!local || !human || !Human_IsDead(human)) return;
    const ModeKeys& k = NetManager_tMode.tKeys;
    // The force flag counts as Jump; Crouch is read only when neither is set.
    const bool forward = Pressed(k.uiJump, low, high) || manager->isForceSpawnMode;
    const bool backward = !forward && Pressed(k.uiCrouch, low, high);
    if (forward || backward) {
        QTask* active = SpawnArea_GetActiveAreaTask();
        // A forced pass that already has an area of the own side keeps it; either way the flag is
        // cleared so it acts once.
        if (manager->isForceSpawnMode && active && SpawnArea_GetTeam(active) == local->nTeam) {
            manager->isForceSpawnMode = 0;
        } else {
            manager->isForceSpawnMode = 0;
            const QTaskType type = SpawnArea_GetQTaskType();
            QTask* area = active;
            // Every area is visited at most once per objective pass; the bound
            // keeps a level without any area of this side from looping.
            for (int32_t step = 0; step < 4096; ++step) {
                QTask* next = nullptr;
                // Steps through sibling areas under the same objective; at the end of one it moves
                // to the next objective's first area, or previous objective's last.
                if (area && type != QTASK_TYPE_UNDEFINED)
                    next = backward ? QTask_GetPrevSiblingOfType(area, type) : QTask_GetNextSiblingOfType(area, type);
                if (!next) {
                    const int32_t objective = ObjectiveOrderOf(area);
                    next = NetManager_GetNextObjectiveSpawn(manager, local, objective, backward ? 1 : 0);
                }
                // Coming back to the starting area means no other area of the side exists, so the
                // active one stays.
                if (!next || next == active) break;
                area = next;
                if (SpawnArea_GetTeam(area) == local->nTeam) {
                    SpawnArea_SetActiveAreaTask(area);
                    break;
                }
            }
        }
    }
    // Placed on every call that reaches here, moved or not, so the offsets take effect.
    NetManager_UpdateSpawnCamera();
    // One request at a time: the pending flag blocks repeats while it stays set.
    if (Pressed(k.uiFire, low, high) && !local->isSpawnRequestPending) {
        if (!Client_isSpawnAffordable(local)) {
            ShowText("mp/SPAWN_TOO_EXPENSIVE", 0);
            // A dead player's Fire may come every tick.
            NetManager_LogOncePerMinuteF("NetManager_UpdateSpawnDENIED: nID=%d, money=%d\n", local->nNetworkID,
                                         local->nMoney);
            return;
        }
        QTask* areaTask = SpawnArea_GetActiveAreaTask();
        uint8_t m[NETMANAGER_RQSW_SIZE] = {};
        WriteHead(m, "RQSW", NetManager_GetTimer());
        Network_WriteI32LE(m + 8, NetManager_GetLocalNetworkID());
        // The active area travels as its level task ID, or -1 when there is none.
        Network_WriteI32LE(m + 12, areaTask ? Level_GetLevelQTaskIDFromQTask(areaTask) : -1);
        NetManager_SendGameMessage(0, NetManager_GetLocalNetworkID(), 0, m, sizeof m);
        local->isSpawnRequestPending = 1;
        // Fire is frozen and the speed history zeroed once the request is sent.
        HumanPlayerInput_SetFreezeFire();
        manager->nSpeedIndex = 0;
        for (int32_t& d : manager->anSpeedDiff) d = 0;
    }
}

// Picks the next objective order and returns its first area, or last when going backwards, or
// null. Attacker, current 2: forward from 2 gives 1 and from 1 gives 2; backward from 1 gives 2,
// or 3 when defending.
QTask* NetManager_GetNextObjectiveSpawn(NetManagerQTask*, NetworkClient* local, int32_t objective, int32_t backwards) {
    const int32_t current = NetMission_GetCurrentObjective();
    const bool defending = local && local->nTeam == NetMission_GetDefendingTeam();
    int32_t next;
    if (!backwards && objective >= current && !defending)
        next = 1;
    else if (objective <= 1)
        next = backwards ? (defending ? 3 : current) : 2;
    else if (backwards)
        next = objective - 1;
    else
        next = objective >= 3 ? 1 : objective + 1;
    // Skip objectives that do not exist, at most once round the three.
    const QTaskType type = SpawnArea_GetQTaskType();
    // An objective with no areas is skipped, wrapping 3 to 1 forward and 1 to 3 backward, for at
    // most three tries.
    for (int32_t tries = 0; tries < 3; ++tries) {
        QTask* o = NetMission_GetObjective(next);
        if (o && type != QTASK_TYPE_UNDEFINED) {
            QTask* a = backwards ? QTask_GetLastChildOfType(o, type) : QTask_GetFirstChildOfType(o, type);
            if (a) return a;
        }
        next = backwards ? (next <= 1 ? 3 : next - 1) : (next >= 3 ? 1 : next + 1);
    }
    return nullptr;
}

void NetManager_MoveSpawnCamera(float pitch, float yaw) {
    // Offsets accumulate and are clamped, so holding a direction stops at the limit instead of
    // wrapping.
    auto clamp = [](float v) {
        return v > NETMANAGER_SPAWN_CAM_LIMIT ? NETMANAGER_SPAWN_CAM_LIMIT
               : v < -NETMANAGER_SPAWN_CAM_LIMIT ? -NETMANAGER_SPAWN_CAM_LIMIT
                                                : v;
    };
    NetManager_tMode.fSpawnCamOffsetAlpha = clamp(NetManager_tMode.fSpawnCamOffsetAlpha + pitch);
    NetManager_tMode.fSpawnCamOffsetGamma = clamp(NetManager_tMode.fSpawnCamOffsetGamma + yaw);
}

float NetManager_GetSpawnCamOffsetAlpha() { return NetManager_tMode.fSpawnCamOffsetAlpha; }
float NetManager_GetSpawnCamOffsetGamma() { return NetManager_tMode.fSpawnCamOffsetGamma; }

// Places the local view and body at the active spawn area's camera point, turned by the two
// offsets.
void NetManager_UpdateSpawnCamera() {
    QTask* human = HumanOf(LocalClient());
    QTask* area = SpawnArea_GetActiveAreaTask();
    if (!human || !area) return;
    const Real64x3* at = SpawnArea_GetCameraPosition(area);
    const Real32x9* base = SpawnArea_GetCameraOrientation(area);
    // The camera orbits the area's camera point by the two offsets.
    const float ca = std::cos(NetManager_tMode.fSpawnCamOffsetAlpha), sa = std::sin(NetManager_tMode.fSpawnCamOffsetAlpha);
    const float cg = std::cos(NetManager_tMode.fSpawnCamOffsetGamma), sg = std::sin(NetManager_tMode.fSpawnCamOffsetGamma);
    // r combines a turn by alpha and one by gamma; with both offsets 0, r is the identity and the
    // result equals the area's orientation.
    const float r[3][3] = {{cg * ca, -sg, cg * sa}, {sg * ca, cg, sg * sa}, {-sa, 0.0f, ca}};
    const float b[3][3] = {{base->m00, base->m01, base->m02}, {base->m10, base->m11, base->m12},
                           {base->m20, base->m21, base->m22}};
    float o[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) o[i][j] = r[i][0] * b[0][j] + r[i][1] * b[1][j] + r[i][2] * b[2][j];
    Real32x9 orientation{o[0][0], o[0][1], o[0][2], o[1][0], o[1][1], o[1][2], o[2][0], o[2][1], o[2][2], 0};
    Human* h = Human_Get(human);
    if (QTask* view = h->ptHumanView) {
        HumanView_Get(view)->tPos = *at;
        HumanView_Get(view)->tOrientation = orientation;
        // The override is set after the view fields so both carry the same values.
        HumanView_OverrideView(view, at, &orientation);
    }
    // The body travels with the camera, a radius off the ground of the area.
    h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = *at;
    h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.fRadius = BoneDynCubeObj_GetRadius(human);
}

void NetManager_DrawInterpolateHandler() {
    // Repeats the spawn camera placement whenever this handler runs in SPAWN mode.
    if (NetManager_GetMode() == NETMANAGER_MODE_SPAWN) NetManager_UpdateSpawnCamera();
}

// ---- Spectating ----

NetworkClient* NetManager_FindNextSpectateClientTarget(NetworkClient* start, int32_t backwards) {
    // Settings value 0 disables switching targets, 1 limits to the local side, 2 allows any side;
    // other values are logged and treated as 0.
    int32_t mode = NetManager_GetActiveSettngs()->nSpecMode;
    if (mode < 0 || mode > 2) {
        NetManager_LogMessage("Bad spectate mode, set to NO spectating\n");
        mode = 0;
    }
    if (mode == 0) return start;
    NetworkClient* local = LocalClient();
    QTask* localHuman = HumanOf(local);
    const int32_t team = local ? local->nTeam : -1;
    NetworkClient* first = NetManager_GetNextClient(nullptr);
    NetworkClient* last = first;
    int32_t count = 0;
    // Counts the clients and finds the last, so the search can wrap and is bounded by the count.
    for (NetworkClient* x = first; x; x = NetManager_GetNextClient(x), ++count) last = x;
    // Each record once: from start round to it again, or one pass from none.
    NetworkClient* c = start;
    // At most count steps: from a start it goes round and stops on returning to it; from null it
    // visits first to last once. With A, B, C and start B forward: C, A, then stop at B.
    for (int32_t i = 0; i < count; ++i) {
        NetworkClient* n = c ? (backwards ? NetManager_GetPrevClient(c) : NetManager_GetNextClient(c)) : nullptr;
        c = n ? n : (backwards ? last : first);
        if (c == start) break;
        QTask* h = HumanOf(c);
        // A candidate has a living body that is not the local one and, in mode 1, the local side.
        if (h && !Human_IsDead(h) && h != localHuman && (mode == 2 || c->nTeam == team)) return c;
    }
    // With no candidate the start is returned unchanged, which may be null.
    return start;
}

void NetManager_UpdateSpectating(NetManagerQTask* manager, uint32_t low, uint32_t high) {
    if (!manager) return;
    NetworkClient* local = LocalClient();
    QTask* human = HumanOf(local);
    // A living local player does not spectate, except at round over.
    if (human && !Human_IsDead(human) && NetManager_GetMode() != NETMANAGER_MODE_ROUNDOVER) return;
    const ModeKeys& k = NetManager_tMode.tKeys;
    // A negative stored ID means no target.
    NetworkClient* target = manager->nSpectateTarget >= 0 ? NetManager_GetClientFromNetworkID(manager->nSpectateTarget) : nullptr;
    bool changed = false;
    // Jump, or having no target, searches forward; Crouch searches backward.
    if (!target || Pressed(k.uiJump, low, high)) {
        target = NetManager_FindNextSpectateClientTarget(target, 0);
        changed = true;
    } else if (Pressed(k.uiCrouch, low, high)) {
        target = NetManager_FindNextSpectateClientTarget(target, 1);
        changed = true;
    }
    if (Pressed(k.uiActivate, low, high)) {
        // The toggle is ignored when settings force first person, but still counts as a change.
        if (local && !NetManager_GetActiveSettngs()->isForceFirstSpec) local->isFirstPersonSpectating ^= 1;
        changed = true;
    }
    QTask* targetHuman = HumanOf(target);
    if (targetHuman && NetManager_GetMode() == NETMANAGER_MODE_SPECTATE) {
        // A target dead longer than the drop time is released; with the target cleared, the next
        // call searches afresh.
        if (Human_IsDead(targetHuman) && NetManager_Since(NetManager_GetTimer(), target->nDeathTime) > SPECTATE_DROP_MS) {
            manager->nSpectateTarget = -1;
            return;
        }
        // The key handler compares this ID with the local client's copy and sends SPEC on a
        // difference.
        manager->nSpectateTarget = target->nNetworkID;
        if (!human) return;
        Human* h = Human_Get(human);
        if (QTask* view = h->ptHumanView) {
            HumanViewEye eye;
            HumanView_GetEye(&eye, targetHuman);
            HumanView_Get(view)->tPos = eye.vPosition;
            HumanView_Get(view)->tOrientation = eye.tOrientation;
            // The target's eye is copied into the view, then the override is dropped so the view
            // follows the camera.
            HumanView_ClearOverrideView(view);
        }
        // Human is non-null here, and came from the local client, so local is non-null too.
        const bool firstPerson = local->isFirstPersonSpectating || NetManager_GetActiveSettngs()->isForceFirstSpec;
        // The camera is reapplied only on a change or when it was not already a spectator mode, so
        // holding still does not reset it.
        if (changed || (NetManager_tMode.nCameraMode != 6 && NetManager_tMode.nCameraMode != 7)) {
            NetManager_tMode.nCameraMode = firstPerson ? 6 : 7;
            HumanCamera_SetHumanQTask(GameState_GetHumanCamera(), targetHuman);
            Human_SetHumanCameraMode(human, firstPerson ? 6 : 7);
            Human_SetHumanCameraMode(targetHuman, firstPerson ? 6 : 7);
        }
    } else {
        // In spectating modes other than SPECTATE, or without a live target, the start camera is
        // used and the target set to none.
        WatchStartCamera(manager, human);
    }
    // The body is kept at its own eye position when it has a cube.
    if (human && DynCubeObj_Get(human)->ptCube) {
        Human* h = Human_Get(human);
        HumanViewEye eye;
        HumanView_GetEye(&eye, human);
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = eye.vPosition;
    }
}

// ---- Settings ----

void NetManager_UpdateSettings(NetManagerQTask* manager) {
    // The flag is cleared first, so an early return below does not leave it set.
    if (!manager || !manager->isSettingsChanged) return;
    manager->isSettingsChanged = 0;
    NetworkClient* local = LocalClient();
    if (!local) return;
    const char* side = NetManager_GetTeamName(local->nTeam);
    // An unknown team gives an empty side name.
    std::snprintf(local->zSideName, sizeof local->zSideName, "%s", side ? side : "");
    NetManager_GetTeamModelName(local->zModelName, sizeof local->zModelName, local->nTeam, NetManager_eModel,
                                NetManager_eFace);
    QTask* human = HumanOf(local);
    if (human) Human_SetTeam(human, local->nTeam, local->zModelName);
    // A settings change during play sends the player back to spawn choice.
    if (NetManager_GetMode() == NETMANAGER_MODE_PLAY) NetManager_SetMode(NETMANAGER_MODE_SPAWN);
    // The inventory is reset to the knife plus the pistol of side 1 or side 0.
    if (WeaponHandler* inventory = human ? Human_Get(human)->ptWeapon : nullptr) {
        Weapon_ClearAllWeapons(inventory);
        Weapon_EnableWeaponType(inventory, "WEAPON_ID_KNIFE", 1);
        if (local->nTeam == 1) Weapon_EnableWeaponType(inventory, "WEAPON_ID_MAKAROV", 1);
        if (local->nTeam == 0) Weapon_EnableWeaponType(inventory, "WEAPON_ID_GLOCK", 1);
    }
    uint8_t m[NETMANAGER_SETT_SIZE] = {};
    WriteHead(m, "SETT", NetManager_GetTimer());
    Network_WriteI32LE(m + 8, NetManager_GetLocalNetworkID());
    Network_WriteI32LE(m + 12, local->nTeam);
    Network_WriteI32LE(m + 16, NetManager_eModel);
    Network_WriteI32LE(m + 20, NetManager_eFace);
    // At most CLIENT_NAME_SIZE - 1 bytes are copied with no terminator; the zero-initialised
    // buffer supplies the rest.
    std::memcpy(m + 24, local->zName, strnlen(local->zName, CLIENT_NAME_SIZE - 1));
    NetManager_SendGameMessage(0, NetManager_GetLocalNetworkID(), 0, m, sizeof m);
}

void NetManager_ForceSpawnMode() {
    // Read and cleared by the next NetManager_UpdateSpawn.
    if (NetManagerQTask* manager = NetManager_GetManager()) manager->isForceSpawnMode = 1;
    QTask* human = HumanOf(LocalClient());
    WeaponHandler* inventory = human ? Human_Get(human)->ptWeapon : nullptr;
    // An open weapon overlay is switched off when entering spawn choice.
    if (inventory && Weapon_GetOverlayQTask(inventory)) Weapon_SetOverlayStatus(inventory, 0);
}

int32_t NetManager_GetSpawnTimeToFree() { return NetManager_GetActiveSettngs()->nSpawnTimer; }
int32_t NetManager_GetSpawnMaxCost() { return NetManager_GetActiveSettngs()->nSpawnCost; }

// ---- Weapon drop and equipment ----

void NetManager_WriteDrop(uint8_t* out, int32_t timeStamp, const NetManagerWeaponDrop* d) {
    std::memset(out, 0, NETMANAGER_DROPMSG_SIZE);
    WriteHead(out, "DROP", timeStamp);
    PutF64(out + 8, d->vPosition.x);
    PutF64(out + 16, d->vPosition.y);
    PutF64(out + 24, d->vPosition.z);
    for (int i = 0; i < 3; ++i) PutF32(out + 32 + 4 * i, d->afAngles[i]);
    PutF32(out + 44, d->fYaw);
    Network_WriteI32LE(out + 48, d->nWeaponID);
    Network_WriteI32LE(out + 52, d->nGameItemID);
    Network_WriteI32LE(out + 56, d->nClip);
    Network_WriteI32LE(out + 60, d->anAmmo[0]);
    Network_WriteI32LE(out + 64, d->anAmmo[1]);
    Network_WriteI32LE(out + 68, d->nNetworkID);
}

void NetManager_AnglesOf(const Real32x9* o, float* angles) {
    // Input to asin is clamped to [-1, 1] so rounding cannot produce NaN; the identity orientation
    // gives all angles 0.
    angles[0] = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -o->m20)));
    angles[1] = std::atan2(o->m21, o->m22);
    angles[2] = std::atan2(o->m10, o->m00);
}

// Random 0 gives yaw − π/4, 0.5 gives yaw, 1 gives yaw + π/4.
float NetManager_DropYaw(float yaw, float random) { return yaw - REAL32_PI_QUARTER + random * REAL32_PI_HALF; }

void NetManager_RequestDropWeapon() {
    QTask* human = HumanOf(LocalClient());
    WeaponHandler* inventory = human ? Human_Get(human)->ptWeapon : nullptr;
    const WeaponType* type = inventory ? Weapon_GetCurrentWeaponType(inventory) : nullptr;
    if (!type) return;
    // The knife is never dropped.
    if (std::strcmp(type->zWeaponID, "WEAPON_ID_KNIFE") == 0) return;
    const int32_t id = type->iWeaponID;
    uint8_t m[NETMANAGER_RQDR_SIZE] = {};
    WriteHead(m, "RQDR", NetManager_GetTimer());
    // Uses the DROP offsets: weapon ID at 48, network ID at 68, other fields zero.
    Network_WriteI32LE(m + 48, id);
    Network_WriteI32LE(m + 68, NetManager_GetLocalNetworkID());
    NetManager_SendGameMessage(0, NetManager_GetLocalNetworkID(), 0, m, sizeof m);
}

// Builds the pickup locally, removes the weapon from the holder and sends a DROP to each client
// with a non-zero ID.
void NetManager_DropWeapon(int32_t networkID, int32_t weaponID) {
    NetworkClient* client = NetManager_GetClientFromNetworkID(networkID);
    QTask* human = HumanOf(client);
    WeaponHandler* inventory = human ? Human_Get(human)->ptWeapon : nullptr;
    const WeaponType* type = WeaponType_GetWeaponTypeFromID(weaponID);
    // Refused and logged if the holder, the weapon type or the held weapon is missing.
    if (!inventory || !type || !Weapon_IsWeaponTypeEnabled(inventory, type->zWeaponID)) {
        NetManager_LogMessageF("NetManager_DropWeapon: Player[%d] trying to drop weapon[%s], which he does not have\n",
                               networkID, type ? type->zWeaponID : "?");
        return;
    }
    NetManagerWeaponDrop drop{};
    const Human* h = Human_Get(human);
    // A remote body uses its last received position; a near-zero one is only logged and still
    // used.
    if (human->nType == HumanRemote_GetQTaskType()) {
        drop.vPosition = HumanRemote_Get(human)->tLastPosition;
        const double len = std::sqrt(drop.vPosition.x * drop.vPosition.x + drop.vPosition.y * drop.vPosition.y +
                                     drop.vPosition.z * drop.vPosition.z);
        if (len < 0.1) NetManager_LogMessage("NetManager_DropWeapon: Position close to zero!\n");
    } else {
        drop.vPosition = h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition;
    }
    HumanViewEye eye;
    HumanView_GetEye(&eye, human);
    NetManager_AnglesOf(&eye.tOrientation, drop.afAngles);
    drop.vPosition.z += DROP_RAISE;
    // The spread is centred on the third eye angle, the one from m10 and m00.
    drop.fYaw = NetManager_DropYaw(drop.afAngles[2], Random_GetRandomNumberReal32(GameState_GetRandomState()));
    // Built from the angles sent, so every copy lies and falls alike.
    Real32x9 orientation;
    Real32x9_Create(&orientation, drop.afAngles[0], drop.afAngles[1], drop.afAngles[2]);
    QTask* pickup = GunPickup_NewFromWeapon(inventory, type, &drop.vPosition, &orientation, drop.fYaw, 1);
    drop.nWeaponID = weaponID;
    if (pickup) {
        const GunPickup* p = GunPickup_Get(pickup);
        drop.nGameItemID = p->iGameItemID;
        drop.nClip = p->nAmmoInClip;
        drop.anAmmo[0] = p->anAmmoForFiretype[0];
        drop.anAmmo[1] = p->anAmmoForFiretype[1];
    }
    // Disabled only after the pickup has been built from the inventory.
    Weapon_DisableWeaponType(inventory, type->zWeaponID, 1);
    drop.nNetworkID = networkID;
    uint8_t m[NETMANAGER_DROPMSG_SIZE];
    NetManager_WriteDrop(m, Timer_Read(), &drop);
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) NetManager_SendGameMessage(c->nNetworkID, 0, 0, m, sizeof m);
}

void NetManager_WriteEquip(uint8_t* out, int32_t timeStamp, int32_t kind, int32_t id, int32_t amount,
                           int32_t networkID) {
    // EQUI layout: kind at 8, ID at 12, amount at 16, network ID at 20.
    std::memset(out, 0, NETMANAGER_EQUI_SIZE);
    WriteHead(out, "EQUI", timeStamp);
    Network_WriteI32LE(out + 8, kind);
    Network_WriteI32LE(out + 12, id);
    Network_WriteI32LE(out + 16, amount);
    Network_WriteI32LE(out + 20, networkID);
}

// Only kind 0 items touch the inventory here; every item produces an EQUI message.
void NetManager_AddEquipment(int32_t networkID, int32_t itemID) {
    NetManager_LogMessageF("AddEquipment: Adding itemID=%d to client[%d]\n", itemID, networkID);
    const NetshopItem* item = Netshop_GetItem(itemID);
    if (!item) return;
    const int32_t kind = item->eKind;
    if (kind == 0) {
        QTask* human = HumanOf(NetManager_GetClientFromNetworkID(networkID));
        WeaponHandler* inventory = human ? Human_Get(human)->ptWeapon : nullptr;
        WeaponType* type = WeaponType_GetWeaponTypeFromID(item->nDefinitionID);
        if (inventory && type) {
            const WeaponType* held = Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, type->eWeaponCategory, nullptr);
            if (held) {
                // A dead holder has the other weapon of that category disabled without a drop; a
                // living one that already holds this type drops the first weapon found in that
                // category.
                if (Human_IsDead(human)) {
                    if (held != type) Weapon_DisableWeaponType(inventory, held->zWeaponID, 1);
                } else if (Weapon_IsWeaponTypeEnabled(inventory, type->zWeaponID)) {
                    NetManager_DropWeapon(networkID, held->iWeaponID);
                }
            }
        }
    }
    uint8_t m[NETMANAGER_EQUI_SIZE];
    // An amount below 1 is sent as 10000.
    NetManager_WriteEquip(m, NetManager_GetTimer(), kind, item->nDefinitionID, item->nAmount < 1 ? 10000 : item->nAmount,
                          networkID);
    // Unlike DROP, this also goes to a client whose ID is 0; a dedicated server sends one more
    // copy to ID 0.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        NetManager_SendGameMessage(c->nNetworkID, 0, 0, m, sizeof m);
    if (AppContext_GetServerDedicatedState()) NetManager_SendGameMessage(0, 0, 0, m, sizeof m);
}

/*
 * Runs the multiplayer radio. A RadioCom task under the network manager owns a slot-selector menu
 * whose four categories hold message ids 11 to 49. Picking one sends a RadioCom_Broadcast remote
 * evaluation to the server, which checks the id and relays RadioCom_Say to the sender's team. Each
 * receiver builds the localized text and sound keys from the id's tens and units digits, shows the
 * line and plays the sample. RadioCom_AutoTransmit sends the server's own messages in the 50s and
 * 60s the same way. Every radio task points at one menu record kept in file-scope state, and
 * RadioCom_New returns null until RadioCom_Open has registered the type.
 */
#include "multiplayer/radiocom.h"

#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "level/configtext.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/menulink.h"
#include "multiplayer/networkcommand.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "presentation/uilink.h"

namespace {

// The registered task type and the single menu record. The slot selector keeps pointers into
// tMenu.anSlot, so the record lives for the whole program.
struct RadioComState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    RadioComMenu tMenu{};
};

RadioComState RadioCom_t;

// Category names copied into the menu, in selector order 1 to 4.
constexpr const char* kCategory[RADIOCOM_NUM_CATEGORIES] = {"radio/PLAYER_RADIO", "radio/GROUP_RADIO", "RADIO-CAT 3",
                                                            "RADIO-CAT 4"};

// Selectors of a remote evaluation: the server, every member, a team, the other team.
constexpr int32_t SELECT_ONE = 0;
constexpr int32_t SELECT_ALL = 1;
constexpr int32_t SELECT_TEAM = 4;
constexpr int32_t SELECT_OTHER_TEAM = 5;

// Slot-selector pick callback. A null item is ignored; otherwise the active category, the slot and
// the message id stored in that slot go to RadioCom_ItemPicked.
void PickMessage(QTask*, QTask*, int32_t* item, int32_t slot) {
    if (item) RadioCom_ItemPicked(SlotSelector_GetActiveCategoryIfAny(), slot, *item);
}
// Slot-selector label callback: the localized text of the message id, cut to the selector's text
// size.
void MessageName(int32_t item, char* text) { RadioCom_ItemText(item, text, SLOTSELECTOR_TEXT_SIZE); }

// The slot selector task under the radio task, or null when the slot selector type is not
// registered or none was made.
QTask* SelectorOf(const RadioCom* radio) {
    const QTaskType type = SlotSelector_GetQTaskType();
    return type == QTASK_TYPE_UNDEFINED ? nullptr : QTask_GetFirstChildOfType(&radio->tQTask, type);
}

// The radio's categories 1 to 4 with their messages in slots 1 to 9, no page open.
void BuildSelector(RadioCom* radio) {
    // The selector is created as a child of the radio task; if creation fails the radio simply has
    // no menu.
    if (!SlotSelector_New(&radio->tQTask, PickMessage, RadioCom_isItemEnabled, MessageName)) return;
    const RadioComMenu* menu = radio->ptSlotSelector;
    for (int32_t c = 0; c < RADIOCOM_NUM_CATEGORIES; ++c) {
        // Each category must be created before its slots are added, because
        // SlotSelector_AddToActive fills the category made last.
        SlotSelector_CreateCategory(menu->azCategory[c], c + 1);
        for (int32_t i = 0; i < RADIOCOM_NUM_ITEMS; ++i) SlotSelector_AddToActive(&menu->anSlot[c][i], i + 1);
    }
    // Closes the page left open by the last CreateCategory, so the menu starts with no category
    // shown.
    SlotSelector_DeactiveateCategory();
}

// Refills the shared menu on every radio creation, so a second radio resets what the first one
// shows.
void* RadioCom_CreateHandler(QTask* task, void*) {
    auto* radio = reinterpret_cast<RadioCom*>(task);
    RadioComMenu* menu = &RadioCom_t.tMenu;
    for (int32_t c = 0; c < RADIOCOM_NUM_CATEGORIES; ++c) {
        std::snprintf(menu->azCategory[c], sizeof menu->azCategory[c], "%s", kCategory[c]);
        // Message id = category*10 + slot, so category 1 slot 1 is 11 and category 4 slot 9 is 49;
        // Broadcast and ItemText accept exactly this range.
        for (int32_t i = 0; i < RADIOCOM_NUM_ITEMS; ++i) menu->anSlot[c][i] = (c + 1) * 10 + i + 1;
    }
    menu->isShown = 0;
    menu->isActive = 0;
    radio->ptSlotSelector = menu;
    BuildSelector(radio);
    return nullptr;
}

// Linear walk of the client list; the first client whose nTeam matches, or null when the team is
// empty.
NetworkClient* FirstClientOfTeam(int32_t team) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nTeam == team) return c;
    return nullptr;
}

// Turns an id into a key by its digits: with format "radio/TEXT_%d_%d" id 23 gives
// "radio/TEXT_2_3". The localized string is copied and truncated to size.
void Localized(char* out, size_t size, const char* format, int32_t id) {
    char key[32];
    std::snprintf(key, sizeof key, format, id / 10, id % 10);
    std::snprintf(out, size, "%s", Config_GetLocalizedString(key));
}

// Runs on each receiver. Arguments are the speaker's network id (-1 for mission control), the
// message id, and the network id to credit.
ScriptValue Say(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 3) {
        DebugConsole_PrintCString("RadioCom_Say: Invalid parameters\n");
        return ScriptValue_None();
    }
    const int32_t speaker = Script_EvalArgInt(args, 0);
    const int32_t id = Script_EvalArgInt(args, 1);
    const int32_t credited = Script_EvalArgInt(args, 2);
    char text[256];
    Localized(text, sizeof text, "radio/TEXT_%d_%d", id);
    char line[400];
    // An unknown speaker id leaves client null; the line then shows "?UNKNOWN" and no
    // model-specific sound plays.
    const NetworkClient* client = speaker == -1 ? nullptr : NetManager_GetClientFromNetworkID(speaker);
    if (speaker == -1) {
        const char* label = Config_GetLocalizedString("mp/MISSION CONTROL");
        const NetworkClient* w = NetManager_GetClientFromNetworkID(credited);
        // Only ids 52, 54, 62 and 64 append the credited player's name. AutoTransmit also passes a
        // credit with 55 and 65, but those show without it.
        const bool credit = (id == 52 || id == 54 || id == 62 || id == 64) && w;
        if (credit)
            std::snprintf(line, sizeof line, "%s: %s (%.63s)", label, text, w->zName);
        else
            std::snprintf(line, sizeof line, "%s: %s", label, text);
    } else {
        std::snprintf(line, sizeof line, "%.63s: %s", client ? client->zName : "?UNKNOWN", text);
    }
    // Ids 52 to 55 and 62 to 65 go through the critical display; every other id goes through the
    // normal message display.
    if (RadioCom_IsMessageCritical(id))
        StatusScreen_ShowCritical(line, 7);
    else
        StatusScreen_ShowMessage(line, 7);

    char key[32];
    std::snprintf(key, sizeof key, "radio/SOUND_%d_%d", id / 10, id % 10);
    const char* sample = Config_GetLocalizedStringIfExists(key);
    int32_t x = 0, y = 0;
    // A sample is played only when its sound key exists and its value parses as "mpr_x_y".
    if (sample && std::sscanf(sample, "mpr_%d_%d", &x, &y) == 2) {
        // Ids in the 10s to 40s and ids ending in 1 use a voice variant: "mpr_2_3" from a speaker
        // with model 1 plays "mpr2_2_3". Models outside 0 to 2, or no speaker, play nothing. Other
        // ids play the sample name unchanged.
        if (id / 10 <= 4 || id % 10 == 1) {
            if (client && client->nModel >= 0 && client->nModel <= 2) {
                char name[48];
                std::snprintf(name, sizeof name, "mpr%d_%d_%d", client->nModel + 1, x, y);
                SoundSys_PlaySimpleSoundFn(name, 0, nullptr);
            }
        } else {
            SoundSys_PlaySimpleSoundFn(sample, 0, nullptr);
        }
    }
    if (speaker != -1) RadioCom_PlayerLocate(speaker);
    return ScriptValue_None();
}

// Server side of a pick. It must run on the host (local id 0) and take exactly one id.
ScriptValue Broadcast(ScriptContext, ScriptArgs* args) {
    if (NetManager_GetLocalNetworkID() != 0) {
        DebugConsole_PrintCString("RadioCom_Broadcast: Not on server\n");
        return ScriptValue_None();
    }
    if (Script_GetNumArguments(args) != 1) {
        DebugConsole_PrintCString("RadioCom_Broadcast: Invalid parameters\n");
        return ScriptValue_None();
    }
    const int32_t id = Script_EvalArgInt(args, 0);
    // A remote call is credited to its caller's network id; a local call speaks as the server, id
    // 0.
    const int32_t speaker = NetworkCommand_isRemoteEval() ? NetworkCommand_GetRemoteEvalNetworkID() : 0;
    // Players choose only menu messages; the round and objective messages are the server's.
    if (speaker != 0 && (id < 11 || id > 49)) return ScriptValue_None();
    char text[40];
    // The relay always credits 0, so menu messages never carry a name. The buffer of 40 bytes
    // holds the longest two-int form.
    std::snprintf(text, sizeof text, "RadioCom_Say(%d,%d,0)", speaker, id);
    NetworkCommand_RemoteEval(text, speaker, SELECT_TEAM);
    return ScriptValue_None();
}

// Shows the first argument, up to 254 characters, as a plain status message.
ScriptValue SayText(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) < 1) return ScriptValue_None();
    char text[255];
    Script_EvalArgString(args, 0, text, sizeof text);
    StatusScreen_ShowMessage(text, 2);
    return ScriptValue_None();
}

ScriptValue Activate(ScriptContext, ScriptArgs*) {
    DebugConsole_PrintCString("RadioCom_ActivateCB\n");
    RadioCom_SetActiveSlotSelector();
    return ScriptValue_None();
}

// One table feeds both registration in Open and removal in Close, so every registered name is also
// removed.
constexpr ScriptExport kFunctions[] = {
    {"RadioCom_Say", Say, 3},
    {"RadioCom_Broadcast", Broadcast, 1},
    {"RadioCom_SayText", SayText, 1},
    {"RadioCom_Activate", Activate, 1},
};

}  // namespace

void RadioCom_Open() {
    RadioCom_t.eType = QTask_NewQTaskType("RadioCom", sizeof(RadioCom), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(RadioCom_t.eType, QTASK_EVENT_CREATE, RadioCom_CreateHandler);
    // The task does no per-cycle work; its only behaviour is the create handler.
    QTask_LinkQTaskEventHandlerNoContextFn(RadioCom_t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    for (const ScriptExport& f : kFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
}

void RadioCom_Close() {
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
    if (RadioCom_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(RadioCom_t.eType);
    // Reset so RadioCom_New and RadioCom_GetRadio return null after close.
    RadioCom_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType RadioCom_GetQTaskType() { return RadioCom_t.eType; }

RadioCom* RadioCom_New(QTask* parent, void* context) {
    if (RadioCom_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<RadioCom*>(QTask_NewFn(parent, RadioCom_t.eType, context));
}

// The first radio child of the network manager task; null without a manager or before Open.
RadioCom* RadioCom_GetRadio() {
    QTask* manager = NetManager_GetQTask();
    if (!manager || RadioCom_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<RadioCom*>(QTask_GetFirstChildOfType(manager, RadioCom_t.eType));
}

void RadioCom_SetActiveSlotSelector() {
    RadioCom* radio = RadioCom_GetRadio();
    if (!radio) return;
    // The shared menu is flagged active even when no selector task exists to activate.
    radio->ptSlotSelector->isActive = 1;
    if (QTask* selector = SelectorOf(radio)) SlotSelector_SetActiveSlotSelector(selector);
}

int32_t RadioCom_IsMessageCritical(int32_t id) { return (id >= 52 && id <= 55) || (id >= 62 && id <= 65); }

// Logs who sent a radio message to the debug console only; an unknown id or the local player's own
// id gives a different line and returns.
void RadioCom_PlayerLocate(int32_t networkID) {
    const NetworkClient* client = NetManager_GetClientFromNetworkID(networkID);
    if (!client) {
        DebugConsole_PrintCString("RadioCom: Transmitted messages from unknown player\n");
        return;
    }
    if (networkID == NetManager_GetLocalNetworkID()) {
        DebugConsole_PrintCString("RadioCom: Transmitted messages from self\n");
        return;
    }
    char line[128];
    std::snprintf(line, sizeof line, "RadioCom: Transmitted messages from [%d] %.63s\n", networkID, client->zName);
    DebugConsole_PrintCString(line);
}

// Teams are taken as 0 and 1: b tells whether team 1 - team has any client. Messages to the team
// are addressed through its first client with SELECT_TEAM. Messages to the other team use the same
// client with SELECT_OTHER_TEAM, or go to everyone (id -1, SELECT_ALL) when the team is empty.
void RadioCom_AutoTransmit(int32_t team, int32_t event, int32_t speaker, int32_t credited) {
    const NetworkClient* a = FirstClientOfTeam(team);
    const bool b = FirstClientOfTeam(1 - team) != nullptr;
    const int32_t otherID = a ? a->nNetworkID : -1;
    const int32_t otherSelect = a ? SELECT_OTHER_TEAM : SELECT_ALL;
    char text[40];
    switch (event) {
        // Event 0 goes to the team only, as message 51, and only when the team has a client.
        case 0:
            if (a) {
                std::snprintf(text, sizeof text, "RadioCom_Say(%d,%d,0)", speaker, 51);
                NetworkCommand_RemoteEval(text, a->nNetworkID, SELECT_TEAM);
            }
            break;
        // Objective: team 0 hears 54 and the other side 65; team 1 hears 64 and the other side 55.
        case 1:
            if (a) {
                std::snprintf(text, sizeof text, "RadioCom_Say(%d,%d,%d)", speaker, team == 0 ? 54 : 64, credited);
                NetworkCommand_RemoteEval(text, a->nNetworkID, SELECT_TEAM);
            }
            if (b) {
                std::snprintf(text, sizeof text, "RadioCom_Say(%d,%d,%d)", speaker, team == 0 ? 65 : 55, credited);
                NetworkCommand_RemoteEval(text, otherID, otherSelect);
            }
            break;
        // Round won: team 0 hears 52 and the other side 63; team 1 hears 62 and the other side 53.
        // The losing side's message carries no credit.
        case 2:
            if (a) {
                std::snprintf(text, sizeof text, "RadioCom_Say(%d,%d,%d)", speaker, team == 0 ? 52 : 62, credited);
                NetworkCommand_RemoteEval(text, a->nNetworkID, SELECT_TEAM);
            }
            if (b) {
                std::snprintf(text, sizeof text, "RadioCom_Say(%d,%d,0)", speaker, team == 0 ? 63 : 53);
                NetworkCommand_RemoteEval(text, otherID, otherSelect);
            }
            break;
        default: LDebug_Error("Automatic radio event unknown");
    }
}

// Category and slot are unused; the id is evaluated on the server (network id 0, SELECT_ONE),
// which validates and relays it.
void RadioCom_ItemPicked(int32_t, int32_t, int32_t id) {
    char text[40];
    std::snprintf(text, sizeof text, "RadioCom_Broadcast(%d)", id);
    NetworkCommand_RemoteEval(text, 0, SELECT_ONE);
}

// Every menu message is selectable.
int32_t RadioCom_isItemEnabled(int32_t) { return 1; }

void RadioCom_ItemText(int32_t id, char* out, int32_t size) {
    if (!out || size <= 0) return;
    // Output is capped at 61 bytes including the terminator (60 characters), however large size
    // is.
    const size_t n = size_t(size < 61 ? size : 61);
    if (id < 11 || id > 49) {
        std::snprintf(out, n, "?Out of range");
        return;
    }
    Localized(out, n, "radio/TEXT_%d_%d", id);
}

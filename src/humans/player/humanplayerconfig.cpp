/*
 * Registers the two task types of the player tuning and turns loaded tuning into the player's
 * runtime values. HumanPlayerConfig_Open creates the container type, whose only parameter is a
 * push button, and the item type, whose list holds ten real values, two tables of 17 damage
 * multipliers and two script strings. Open must run before HumanPlayerConfig_LoadSettings, which
 * does nothing while the type is undefined. Whenever an item's parameters are updated, its
 * non-empty script lines are parsed and HumanPlayer_UpdateParameters converts km/h, metres and
 * seconds into per-tick units and ticks. HumanPlayerConfig_Close deletes the lists and types and
 * resets the module.
 */
#include "humans/player/humanplayerconfig.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "foundation/memory.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/parameterlist.h"
#include "humans/player/humanplayer.h"
#include "script/script.h"

// Set only by HumanPlayerConfig_LoadSettings once the container exists, and set back to null by
// HumanPlayerConfig_Close.
QTask* HumanPlayerConfig_ptHumanPlayerConfigQTask = nullptr;

namespace {

// The size handed to ParameterList_New for the item list, which then receives 46 entries: ten
// reals, 2 × 17 multipliers and two strings.
constexpr int32_t kItemFields = 50;

// Module state shared by Open, Close, the get-list handlers and LoadSettings; its defaults mean
// "not opened", which Close and LoadSettings test for.
struct HumanPlayerConfigModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskType eItemQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptItemParameterList = nullptr;
};

HumanPlayerConfigModule HumanPlayerConfig_t;

// The cast holds because tQTask is the first member of HumanPlayerConfigItem, so an item task's
// address is also its record's address.
HumanPlayerConfigItem* AsItem(QTask* task) { return reinterpret_cast<HumanPlayerConfigItem*>(task); }

// Indexed like avDamageMultiplier, avDamageMultiplierMultiplayer and the player's damage-part
// rows, so entry i names row i in all of them.
const char* const kParts[HUMANPLAYERCONFIG_DAMAGE_PARTS] = {
    "Right foot",      "Right lower leg", "Right upper leg", "Right hand",     "Right lower arm", "Right upper arm",
    "Left foot",       "Left lower leg",  "Left upper leg",  "Left hand",      "Left lower arm",  "Left upper arm",
    "Upperbody",       "Chest",           "Back",            "Groin",          "Head",
};
// "<part> damage multiplier SINGLEPLAYER" and "... MULTIPLAYER".
char g_azMultiplierLabel[2][HUMANPLAYERCONFIG_DAMAGE_PARTS][64];

// km/h to units per tick: v x 1000 m / 3600 s / 30 ticks x 4096 units.
float SpeedPerTick(float kmh) { return float(double(kmh) * 1000.0 * 4096.0 / 108000.0); }

// Leaves the push button unpressed when a container is created.
void* HumanPlayerConfig_CreateHandler(QTask* task, void* /*context*/) {
    reinterpret_cast<HumanPlayerConfig*>(task)->isSaveAllSettings = 0;
    return nullptr;
}
void* HumanPlayerConfig_DeleteHandler(QTask* /*task*/) { return nullptr; }
// Answers the get-list event by writing the shared container list into the ParameterList* the
// caller points to; every container gets the same list.
void* HumanPlayerConfig_GetParameterListHandler(QTask* /*task*/, void* context) {
    *static_cast<ParameterList**>(context) = HumanPlayerConfig_t.ptParameterList;
    return nullptr;
}
void* HumanPlayerConfig_UpdateInternalDataHandler(QTask* /*task*/, void* /*context*/) { return nullptr; }

// Clears the script pointers so that delete and update find no text before any is loaded, and
// gives the throwing velocity its 15 km/h default.
void* HumanPlayerConfigItem_CreateHandler(QTask* task, void* /*context*/) {
    HumanPlayerConfigItem* item = AsItem(task);
    item->zDefineWeaponCycleScript = nullptr;
    item->zDefineAmmoLimitScript = nullptr;
    item->vThrowingBaseVelocity = 15.0f;
    return nullptr;
}
// Items do their work on the update event; running one does nothing.
void* HumanPlayerConfigItem_RunHandler(QTask* /*task*/) { return nullptr; }
// Frees both owned script strings and nulls them, so a string is released only once even if
// deletion reaches the item again.
void* HumanPlayerConfigItem_DeleteHandler(QTask* task) {
    HumanPlayerConfigItem* item = AsItem(task);
    for (char** text : {&item->zDefineWeaponCycleScript, &item->zDefineAmmoLimitScript}) {
        if (*text) Mem_DeAlloc(*text);
        *text = nullptr;
    }
    return nullptr;
}
void* HumanPlayerConfigItem_GetParameterListHandler(QTask* /*task*/, void* context) {
    *static_cast<ParameterList**>(context) = HumanPlayerConfig_t.ptItemParameterList;
    return nullptr;
}
// Each non-empty script line goes through Script_ParseLineInt32 first, its result unused, and only
// then are the item's values copied into the player; a null or empty line is skipped.
void* HumanPlayerConfigItem_UpdateInternalDataHandler(QTask* task, void* /*context*/) {
    HumanPlayerConfigItem* item = AsItem(task);
    if (item->zDefineWeaponCycleScript && item->zDefineWeaponCycleScript[0])
        Script_ParseLineInt32(item->zDefineWeaponCycleScript);
    if (item->zDefineAmmoLimitScript && item->zDefineAmmoLimitScript[0])
        Script_ParseLineInt32(item->zDefineAmmoLimitScript);
    HumanPlayer_UpdateParameters(task);
    return nullptr;
}

void BuildParameterLists() {
    HumanPlayerConfigModule& m = HumanPlayerConfig_t;
    // The container list has one entry: the push button stored at isSaveAllSettings.
    m.ptParameterList = ParameterList_AddParameter(ParameterList_New(1), offsetof(HumanPlayerConfig, isSaveAllSettings),
                                                   Level_GetParameterTypePushButton(), "Save all settings", 7, nullptr);
    const int32_t real32 = Level_GetParameterTypeReal32();
    struct Field {
        size_t nOffset;
        const char* zLabel;
    };
    // Entries are in list order, which is not record order: the throwing velocity is the fifth
    // entry here.
    const Field head[] = {
        {offsetof(HumanPlayerConfigItem, vMovementSpeedScale), "Movement speed scale"},
        {offsetof(HumanPlayerConfigItem, vForwardJumpSpeed), "Forward jump speed (km/h)"},
        {offsetof(HumanPlayerConfigItem, vUpwardJumpSpeed), "Upward jump speed (km/h)"},
        {offsetof(HumanPlayerConfigItem, vInAirControlSpeed), "In air control speed (km/h)"},
        {offsetof(HumanPlayerConfigItem, vThrowingBaseVelocity), "Throwing base velocity (km/h)"},
        {offsetof(HumanPlayerConfigItem, vPeekLengthSideways), "Peek length right/left (m)"},
        {offsetof(HumanPlayerConfigItem, vPeekLengthUp), "Peek length up from crouch (m)"},
        {offsetof(HumanPlayerConfigItem, vPeekTime), "Time to reach peek length (s)"},
        {offsetof(HumanPlayerConfigItem, vMaxDamageScale), "Max damage scale"},
        {offsetof(HumanPlayerConfigItem, vElectricFenceDamageScale), "Electric fence damage scale"},
    };
    ParameterList* l = ParameterList_New(kItemFields);
    // The returned list is the one kept, so l is reassigned after every add; offsets are passed as
    // int32.
    for (const Field& f : head) l = ParameterList_AddParameter(l, int32_t(f.nOffset), real32, f.zLabel, 7, nullptr);
    // Start offsets of the two tables; entry i sits 4 × i bytes further on, so "Head" (i = 16) is
    // at start + 64.
    const size_t tables[2] = {offsetof(HumanPlayerConfigItem, avDamageMultiplier),
                              offsetof(HumanPlayerConfigItem, avDamageMultiplierMultiplayer)};
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t i = 0; i < HUMANPLAYERCONFIG_DAMAGE_PARTS; ++i) {
            // Labels are written into static storage that outlives this function, e.g. "Chest
            // damage multiplier MULTIPLAYER"; the longest, at 46 characters, fits the 64-byte
            // buffer.
            char* label = g_azMultiplierLabel[t][i];
            std::snprintf(label, sizeof g_azMultiplierLabel[t][i], "%s damage multiplier %s", kParts[i],
                          t == 0 ? "SINGLEPLAYER" : "MULTIPLAYER");
            l = ParameterList_AddParameter(l, int32_t(tables[t] + sizeof(float) * size_t(i)), real32, label, 7,
                                           nullptr);
        }
    // The two script strings come last; the final add's result becomes the item list.
    l = ParameterList_AddParameter(l, offsetof(HumanPlayerConfigItem, zDefineWeaponCycleScript),
                                   Level_GetParameterTypeVarString(), "Define weapon cycle script", 7, nullptr);
    m.ptItemParameterList = ParameterList_AddParameter(l, offsetof(HumanPlayerConfigItem, zDefineAmmoLimitScript),
                                                       Level_GetParameterTypeVarString(), "Define ammo limit script",
                                                       7, nullptr);
}

}  // namespace

// Registers both types with their handlers and marks them saved, the item type through the
// NoChildren variant, before building the lists that the get-list handlers hand out.
void HumanPlayerConfig_Open() {
    HumanPlayerConfigModule& m = HumanPlayerConfig_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    m.eQTaskType = QTask_NewQTaskType("HumanPlayerConfig", sizeof(HumanPlayerConfig), base, 0);
    QTask_LinkQTaskEventHandlerFn(m.eQTaskType, QTASK_EVENT_CREATE, HumanPlayerConfig_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eQTaskType, QTASK_EVENT_DELETE, HumanPlayerConfig_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eQTaskType, getList, HumanPlayerConfig_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eQTaskType, update, HumanPlayerConfig_UpdateInternalDataHandler);
    Level_SetQTaskTypeSaved(m.eQTaskType);
    m.eItemQTaskType = QTask_NewQTaskType("HumanPlayerConfigItem", sizeof(HumanPlayerConfigItem), base, 0);
    QTask_LinkQTaskEventHandlerFn(m.eItemQTaskType, QTASK_EVENT_CREATE, HumanPlayerConfigItem_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eItemQTaskType, QTASK_EVENT_RUN, HumanPlayerConfigItem_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eItemQTaskType, QTASK_EVENT_DELETE, HumanPlayerConfigItem_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eItemQTaskType, getList, HumanPlayerConfigItem_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eItemQTaskType, update, HumanPlayerConfigItem_UpdateInternalDataHandler);
    Level_SetQTaskTypeSavedNoChildren(m.eItemQTaskType);
    BuildParameterLists();
}

// Lists go first, then the item type before the container type; resetting the module makes both
// GetQTaskType functions return undefined and lets a later Open start fresh.
void HumanPlayerConfig_Close() {
    HumanPlayerConfigModule& m = HumanPlayerConfig_t;
    for (ParameterList* l : {m.ptParameterList, m.ptItemParameterList})
        if (l) ParameterList_Delete(l);
    for (QTaskType t : {m.eItemQTaskType, m.eQTaskType})
        if (t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t);
    m = HumanPlayerConfigModule{};
    HumanPlayerConfig_ptHumanPlayerConfigQTask = nullptr;
}

QTaskType HumanPlayerConfig_GetQTaskType() { return HumanPlayerConfig_t.eQTaskType; }
QTaskType HumanPlayerConfigItem_GetQTaskType() { return HumanPlayerConfig_t.eItemQTaskType; }

// Nothing happens before HumanPlayerConfig_Open or when the task cannot be created; the global
// pointer is set before the file is loaded into the task.
void HumanPlayerConfig_LoadSettings(QTask* parent) {
    if (HumanPlayerConfig_t.eQTaskType == QTASK_TYPE_UNDEFINED) return;
    QTask* task = QTask_NewFn(parent, HumanPlayerConfig_t.eQTaskType, nullptr);
    if (!task) return;
    HumanPlayerConfig_ptHumanPlayerConfigQTask = task;
    Level_LoadQTask(task, HUMANPLAYERCONFIG_SETTINGS_PATH, 0);
}

// Example: a forward jump of 10 km/h becomes 10 × 1000 × 4096 / 108000 ≈ 379.26 units per tick,
// and a sideways peek of 0.5 m becomes 2048 units.
void HumanPlayer_UpdateParameters(QTask* task) {
    const HumanPlayerConfigItem* item = AsItem(task);
    HumanPlayerGeneral& g = HumanPlayer_tGeneral;
    g.vMovementSpeedScale = item->vMovementSpeedScale;
    g.vForwardJumpSpeed = SpeedPerTick(item->vForwardJumpSpeed);
    g.vUpwardJumpSpeed = SpeedPerTick(item->vUpwardJumpSpeed);
    g.vInAirControlSpeed = SpeedPerTick(item->vInAirControlSpeed);
    // Copied unconverted, so the throwing velocity stays in km/h.
    g.vThrowingBaseVelocity = item->vThrowingBaseVelocity;
    g.vPeekLengthSideways = item->vPeekLengthSideways * 4096.0f;
    g.vPeekLengthUp = item->vPeekLengthUp * 4096.0f;
    // Truncated: 0.5 s gives 15 ticks, 0.49 s gives 14 (from 14.7).
    g.nPeekTime = Level_TruncateToInt32(double(item->vPeekTime) * 30.0);
    g.vMaxDamageScale = item->vMaxDamageScale;
    g.vElectricFenceDamageScale = item->vElectricFenceDamageScale;
    // Both tables are copied row by row, into the single-player and the multiplayer damage-part
    // rows.
    for (int32_t i = 0; i < HUMANPLAYERCONFIG_DAMAGE_PARTS; ++i) {
        HumanPlayer_atDamagePartData[i].vMultiplier = item->avDamageMultiplier[i];
        HumanPlayer_atDamagePartDataMultiplayer[i].vMultiplier = item->avDamageMultiplierMultiplayer[i];
    }
}

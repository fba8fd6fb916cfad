/*
 * Runs each placed switch as a level task. The editor's parameter list fills in its pose, models,
 * sound and sprite, and UpdateInternalData turns these into a shown model, a default sound and an
 * icon index. A press enters through the activation offer (EvaluateActivate), passes the server's
 * CheckPress and is recorded by Switch_Pressed. The next RunHandler turns it into one toggle, a
 * sound and a model change, keeping last-run copies of each flag so Switch_SetModel can tell what
 * changed. Switch_Open must run before any switch is created, because the type, handlers and
 * parameter lists live in the module record that Switch_Close clears again.
 */
#include "objects/switch.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/activation.h"
#include "objects/placedmodel.h"
#include "objects/bullethole.h"
#include "presentation/lighting/lightmapinfo.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

// Number of entries scanned in the activate icon table when UpdateInternalData matches zSprite, so
// nSprite ends up in 0..20 or at -1.
constexpr int32_t kIcons = 21;
// Index of the default icon whose name CreateHandler copies into zSprite.
constexpr int32_t kPressIcon = 4;  // "STATUSSCREEN:action_pressbutton.spr"
// Row-major 3x3 identity plus a trailing zero member; new switches get it as both the parameter
// orientation and the model orientation.
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
// Sentinel sound name. CreateHandler stores it, and UpdateInternalData replaces it only while it
// is still present, so a sound chosen in the editor is kept.
constexpr char kUndefinedSound[] = "$!undefined!$";
// Editor labels in SwitchModel order, so label i describes azModel[i].
constexpr const char* kModelLabels[SWITCH_MODELS] = {"On model", "On pressed model", "Off model",
                                                     "Off pressed model", "Destroyed model"};
// Script names for the byte flags. Entry i must name the field that Field8 returns for i, and
// kSymbols must equal the length of both arrays.
constexpr const char* kSymbols8[] = {"isActive",        "isOn",        "isLastOn",       "isPressed",
                                     "isLastPressed",   "isDestroyed", "isLastDestroyed"};
constexpr int32_t kSymbols = 7;

// State shared by every switch: the registered task type and the two parameter lists, built once
// in Switch_Open.
struct SwitchModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
SwitchModule Switch_t;

// Maps a symbol index to its flag byte in kSymbols8 order; i must be below kSymbols.
uint8_t* Field8(Switch* s, int32_t i) {
    uint8_t* fields[] = {&s->isActive,      &s->isOn,        &s->isLastOn,       &s->isPressed,
                         &s->isLastPressed, &s->isDestroyed, &s->isLastDestroyed};
    return fields[i];
}

World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }

// Zero-fills the whole field and then copies at most SWITCH_NAME_SIZE - 1 bytes, so the result is
// always terminated and NameIs sees no stale bytes.
void SetText(char* out, const char* text) {
    std::memset(out, 0, SWITCH_NAME_SIZE);
    std::strncpy(out, text, SWITCH_NAME_SIZE - 1);
}

// Compares at most SWITCH_NAME_SIZE bytes, so names that fill the field with no terminator still
// compare.
bool NameIs(const char* name, const char* text) { return std::strncmp(name, text, SWITCH_NAME_SIZE) == 0; }

// Takes model i of the switch with its lightmap references.
void UseModel(QTask* task, int32_t i) {
    Switch* s = Switch_Get(task);
    // One extra zeroed byte, because a model name may fill all SWITCH_NAME_SIZE bytes with no
    // terminator and the lookup needs a terminated string.
    char name[SWITCH_NAME_SIZE + 1] = {};
    std::memcpy(name, s->azModel[i], SWITCH_NAME_SIZE);
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(name));
    // Copies the five lightmap slots of model i into the rigid base, so the shown model uses the
    // lightmaps enumerated for that index.
    for (int32_t level = 0; level < 5; ++level) s->tRigid.apLightmap[level] = s->aapLightmap[i][level];
}

// The on or off model, whatever it showed.
void UseRestingModel(QTask* task) {
    const Switch* s = Switch_Get(task);
    // Passing !isOn as lastOn makes the on states always differ, so Switch_SetModel never takes
    // its nothing-changed exit. With pressed and destroyed at 0 the result is SWITCH_MODEL_ON or
    // SWITCH_MODEL_OFF.
    Switch_SetModel(task, s->isOn, !s->isOn, 0, 0, 0, 0);
}

// False for null, before Switch_Open and after Switch_Close, while eType is undefined; derived
// types also count as switches.
bool IsSwitch(const QTask* task) {
    return task && Switch_t.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, Switch_t.eType);
}

// The server's check of a player's press: an active, intact switch whose
// activate point the sender's living body can reach.
bool CheckPress(const ObjectActivationClaim* claim) {
    // An unknown level id or a non-switch task fails the claim.
    QTask* task = Level_GetQTaskFromLevelQTaskID(claim->nLevelID);
    if (!IsSwitch(task)) return false;
    const Switch* s = Switch_Get(task);
    if (!s->isActive || s->isDestroyed) return false;
    Real64x3 point;
    // Vertex 0 is the activate point, the same point EvaluateActivate offers.
    GameFunctions_GetMagicVertex(&point, task, 0);
    return ObjectActivation_CheckReach(claim, &point);
}

// Each entry binds a field offset to a parameter type and a label. The model entries step
// SWITCH_NAME_SIZE bytes through azModel, so entry i edits model i in SwitchModel order.
ParameterList* NewParameterList() {
    const int32_t name = Level_GetParameterTypeString16();
    const int32_t flag = Level_GetParameterTypebool8();
    // Capacity 12 matches the entries added: five fixed ones, five models, then Destructable and
    // the sprite.
    ParameterList* l = ParameterList_New(12);
    l = ParameterList_AddParameter(l, offsetof(Switch, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(Switch, mOrientation), Level_GetParameterTypeReal32x9(), "Orientation",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Switch, tActive), Level_GetParameterTypeVarString(), "Active", 7,
                                   nullptr);
    // Initial on writes isOn directly; UpdateInternalData then copies it to isInitialOn and
    // isLastOn.
    l = ParameterList_AddParameter(l, offsetof(Switch, isOn), flag, "Initial on", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Switch, zSound), name, "Sound", 7, nullptr);
    for (int32_t i = 0; i < SWITCH_MODELS; ++i)
        l = ParameterList_AddParameter(l, static_cast<int32_t>(offsetof(Switch, azModel) + SWITCH_NAME_SIZE * i), name,
                                       kModelLabels[i], 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Switch, isDestructable), flag, "Destructable", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Switch, zSprite), Level_GetParameterTypeDropDownCombo(),
                                      "Click to select sprite", 7, nullptr);
}

// Run-time state that is saved and restored: six on, destroyed and pressed flags, the press tick
// and isActive. That is eight entries, matching the capacity; isInitialOn is not among them.
ParameterList* NewSerializeList() {
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_New(8);
    const struct {
        size_t nOffset;
        const char* zLabel;
    } flags[] = {{offsetof(Switch, isOn), "isOn"},
                 {offsetof(Switch, isLastOn), "isLastOn"},
                 {offsetof(Switch, isDestroyed), "isDestroyed"},
                 {offsetof(Switch, isLastDestroyed), "isLastDestroyed"},
                 {offsetof(Switch, isPressed), "isPressed"},
                 {offsetof(Switch, isLastPressed), "isLastPressed"}};
    for (const auto& f : flags)
        l = ParameterList_AddParameter(l, static_cast<int32_t>(f.nOffset), flag, f.zLabel, 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Switch, nLastPressedTick), Level_GetParameterTypeint32(),
                                   "nLastPressedTick", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Switch, isActive), flag, "isActive", 7, nullptr);
}

}  // namespace

// Gives every field a known default before the editor or loader fills in parameters: all flags
// off, active and destructible, no models, the sentinel sound and no lightmaps.
void* Switch_CreateHandler(QTask* task, void*) {
    PlacedModel_InitActivatable(task);
    Switch* s = Switch_Get(task);
    s->vPosition = Real64x3{0.0, 0.0, 0.0};
    // The parameter and the live model orientation both start as identity, so they agree before
    // UpdateInternalData copies one onto the other.
    s->mOrientation = ModelObj_Get(task)->mOrientation = kIdentity;
    for (auto& name : s->azModel) std::memset(name, 0, SWITCH_NAME_SIZE);
    SetText(s->zSound, kUndefinedSound);
    for (auto& levels : s->aapLightmap)
        for (void*& lightmap : levels) lightmap = nullptr;
    s->isOn = s->isLastOn = s->isDestroyed = s->isLastDestroyed = s->isPressed = s->isLastPressed = 0;
    s->isInitialOn = 0;
    s->nLastPressedTick = 0;
    s->isSymbolsRegistered = 0;
    s->isDestructable = s->isActive = 1;
    s->nClientID = 0;
    Level_InitLevelExpression(&s->tActive);
    ModelObj_AttachToParent(task, nullptr);
    // zSprite gets its own Mem_Alloc copy of the icon name, terminator included, and DeleteHandler
    // frees it.
    const char* icon = StatusScreen_GetActivateIconPointerArray()[kPressIcon];
    const size_t n = std::strlen(icon);
    s->zSprite = static_cast<char*>(Mem_Alloc(n + 1));
    std::memcpy(s->zSprite, icon, n + 1);
    // Stays -1 until UpdateInternalData matches zSprite against the icon table.
    s->nSprite = -1;
    return nullptr;
}

// Child tasks run first. When an Active expression is defined it overwrites isActive on every run,
// so a value written to isActive elsewhere lasts only until the next run.
void* Switch_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    Switch* s = Switch_Get(task);
    if (Level_LevelExpressionDefined(&s->tActive))
        s->isActive = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&s->tActive, task)));
    // Hits land between runs: the model compares with the state the last run
    // saw, or a broken switch would never show its destroyed model.
    const uint8_t wasDestroyed = s->isLastDestroyed;
    s->isLastDestroyed = s->isDestroyed;
    s->isLastOn = s->isOn;
    // Press window: a press at tick 10 keeps isPressed through tick 13 and clears it at tick 14,
    // since 14 > 10 + 3.
    if (ObjectActivation_LevelTick() > s->nLastPressedTick + SWITCH_PRESS_TICKS) s->isPressed = 0;
    // Only the first run of a press toggles, because isLastPressed is still 0 then. A repeated
    // Switch_Pressed inside the window only moves the tick and keeps the pressed model up longer.
    if (s->isPressed && !s->isLastPressed) {
        s->isOn = s->isOn ? 0 : 1;
        // The copy adds a terminator in case the sound name fills all of zSound.
        char name[SWITCH_NAME_SIZE + 1] = {};
        std::memcpy(name, s->zSound, SWITCH_NAME_SIZE);
        // The toggle stands even when no sound task is made; the position is set only on a created
        // sound.
        if (QTask* sound = SoundSys_NewSoundFn(task, name))
            SoundSys_SetSoundPosition(sound, &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition);
    }
    // isLastOn holds the value from before the toggle, so a toggle always changes the model.
    Switch_SetModel(task, s->isOn, s->isLastOn, s->isPressed, s->isLastPressed, s->isDestroyed, wasDestroyed);
    // Updated after the model so the next run sees this run's press state as its last.
    s->isLastPressed = s->isPressed;
    return nullptr;
}

// Undoes the switch's registrations in turn. It leaves the activate list, drops script symbols
// only for tasks with a level id, releases the expression, the model and the world and sector
// entries, and then frees the owned sprite name.
void* Switch_DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Switch* s = Switch_Get(task);
    Level_DeinitLevelExpression(&s->tActive);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    if (s->zSprite) Mem_DeAlloc(s->zSprite);
    // Nulled after freeing, in keeping with the rule that zSprite is null when there is none.
    s->zSprite = nullptr;
    return nullptr;
}

// The context must point to a ParameterList pointer, which receives the shared editor list; the
// serialize handler below follows the same contract.
void* Switch_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Switch_t.ptParameterList;
    return nullptr;
}

void* Switch_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Switch_t.ptSerializeList;
    return nullptr;
}

// Runs once parameters are set. It fixes the level start state, resolves the sound and icon, shows
// the resting model and places the switch in the world.
void* Switch_UpdateInternalDataHandler(QTask* task, void*) {
    Switch* s = Switch_Get(task);
    // With isLastOn equal to isOn the first run sees no toggle; isInitialOn becomes the reference
    // for Switch_DiffersFromLevel.
    s->isLastOn = s->isOn;
    s->isInitialOn = s->isOn;
    // Only a sound still at the sentinel is replaced: an on model named like either listed name
    // gets "switch_1", and any other, an empty name included, gets "button_1".
    if (NameIs(s->zSound, kUndefinedSound)) {
        const char* on = s->azModel[SWITCH_MODEL_ON];
        SetText(s->zSound, NameIs(on, "360_14_1") || NameIs(on, "360_15_1") ? "switch_1" : "button_1");
    }
    // Reset first, so an unmatched or null zSprite leaves -1 and no action item is drawn.
    s->nSprite = -1;
    const char* const* icons = StatusScreen_GetActivateIconPointerArray();
    for (int32_t i = 0; s->zSprite && i < kIcons; ++i)
        if (std::strcmp(s->zSprite, icons[i]) == 0) {
            s->nSprite = i;
            break;
        }
    UseRestingModel(task);
    // With a world, the task is moved in it by position and activatable radius and into its
    // sector; without one only the model position is set.
    if (World* world = WorldOf(task)) {
        World_MoveDynCubeObjRadius(world, task, &s->vPosition, PlacedModel_ActivatableRadius(task));
        SectorObject_MoveInteriorDynCubeObj(world, task, &s->vPosition);
    } else {
        ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition = s->vPosition;
    }
    ModelObj_Get(task)->mOrientation = s->mOrientation;
    // Compiled here, after parameters are final, so RunHandler evaluates the current Active text.
    Level_CompileLevelExpression(&s->tActive, task);
    RigidDynCubeObj_UpdateAttachments(task);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// Destroyed or inactive switches are not offered. Otherwise the switch is offered only when the
// view position is in front of the activate point by the model orientation, and the request is
// then resolved with that point.
void* Switch_EvaluateActivateHandler(QTask* task, void* context) {
    const Switch* s = Switch_Get(task);
    if (s->isDestroyed || !s->isActive) return nullptr;
    auto* request = static_cast<ActivateEvaluation*>(context);
    Real64x3 point;
    GameFunctions_GetMagicVertex(&point, task, 0);
    if (!ObjectActivation_IsInFront(&point, &ModelObj_Get(task)->mOrientation, &request->vViewPosition))
        return nullptr;
    GameFunctions_ResolveEvaluateActivate(request, task, &point);
    return nullptr;
}

// GAMEFUNCTIONS_ACTIVATE_SWITCH is the same key under which Switch_Open registers CheckPress.
void* Switch_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_SWITCH;
    return nullptr;
}

// The press is reported through Switch_Pressed.
void* Switch_ActivateHandler(QTask*, void*) { return nullptr; }

// Only sets isDestroyed. The next run shows the destroyed model, and CheckPress and
// EvaluateActivate refuse the switch from then on. A switch that is not destructible ignores hits.
void* Switch_WeaponHitHandler(QTask* task, void*) {
    Switch* s = Switch_Get(task);
    if (s->isDestructable) s->isDestroyed = 1;
    return nullptr;
}

void* Switch_RegisterScriptSymbolsHandler(QTask* task) {
    Switch* s = Switch_Get(task);
    // The flag makes a second register event do nothing until RemoveScriptSymbols clears it.
    if (s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 1;
    // Each flag is bound by address, so scripts read and write the live fields.
    for (int32_t i = 0; i < kSymbols; ++i)
        Level_RegisterLevelScriptVariable(task, kSymbols8[i], LEVEL_VARIABLE_INT8, Field8(s, i));
    Level_RegisterLevelScriptVariable(task, "nClientID", LEVEL_VARIABLE_INT32, &s->nClientID);
    return nullptr;
}

void* Switch_RemoveScriptSymbolsHandler(QTask* task) {
    Switch* s = Switch_Get(task);
    // Removes the same names and addresses, and only while they are registered.
    if (!s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < kSymbols; ++i) Level_RemoveLevelScriptVariable(task, kSymbols8[i], Field8(s, i));
    Level_RemoveLevelScriptVariable(task, "nClientID", &s->nClientID);
    return nullptr;
}

// A carried switch keeps its pose parameters where it now stands.
void* Switch_UpdateAttachmentHandler(QTask* task) {
    // The base handler runs first, so the model pose is current before it is copied back into the
    // parameters.
    QTask_TriggerBaseHandlerNoContext(task, Switch_t.eType, Attach_GetUpdateAttachmentEvent());
    Switch* s = Switch_Get(task);
    const ModelObj* o = ModelObj_Get(task);
    s->mOrientation = o->mOrientation;
    s->vPosition = o->tDynCubeObj.tQObj.vPosition;
    return nullptr;
}

// Adds one lightmap model per distinct model name, and models sharing a name share the first one's
// slots. Example: with on and on-pressed both named A, index 0 is enumerated and index 1 copies
// index 0's five slots.
void* Switch_EnumerateLightmapVirModelsHandler(QTask* task, void* context) {
    auto* caller = static_cast<LightmapEnumeration*>(context);
    // A switch with a lightmap task of its own is enumerated by that task only.
    const QTask* own = QTask_GetFirstChildOfType(task, LightmapInfo_GetQTaskType());
    if (own && own != caller->ptLightmapTask) return nullptr;
    Switch* s = Switch_Get(task);
    // With a level id, entries are labelled on a local copy by object id, letter i + 1 and sub 0.
    // Without one the caller's record is used, and its nSub grows by one for each distinct model.
    LightmapEnumeration copy = *caller;
    const int32_t id = Level_GetLevelQTaskIDFromQTask(task);
    for (int32_t i = 0; i < SWITCH_MODELS; ++i) {
        int32_t same = -1;
        for (int32_t j = 0; j < i && same < 0; ++j)
            if (NameIs(s->azModel[i], s->azModel[j])) same = j;
        if (same >= 0) {
            // The earlier model was enumerated in an earlier pass, so its slots are already
            // filled.
            for (int32_t level = 0; level < 5; ++level) s->aapLightmap[i][level] = s->aapLightmap[same][level];
            continue;
        }
        // Loads model i so the enumeration sees its LOD model.
        UseModel(task, i);
        LightmapEnumeration* e = caller;
        if (id >= 0) {
            copy.nObject = id;
            copy.nSub = 0;
            copy.nLetter = i + 1;
            e = &copy;
        }
        LightmapInfo_AddLightmapVirModelToEnumeration(task, ModelObj_Get(task)->ptLODVirModel, s->aapLightmap[i], e);
        ++e->nSub;
    }
    // Loading each model changed what is shown, so the resting model is restored at the end.
    UseRestingModel(task);
    return nullptr;
}

void* Switch_DrawActionItemHandler(QTask* task, void* context) {
    // -1 means zSprite matched no icon, and nothing is drawn.
    const int32_t icon = Switch_Get(task)->nSprite;
    if (icon >= 0)
        ActionMenuScreen_DrawActionItem(ActionMenuScreen_GetQTask(), StatusScreen_GetActivateIcon(icon),
                                        context);
    return nullptr;
}

// The restored states show at once.
void* Switch_DeSerializeHandler(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, Switch_t.eType, Serialize_GetDeSerializeQTaskEvent(), context);
    const Switch* s = Switch_Get(task);
    // After the base restore, lastOn = !isOn forces Switch_SetModel past its no-change exit; the
    // last pressed and destroyed values are passed as 0.
    Switch_SetModel(task, s->isOn, !s->isOn, s->isPressed, 0, s->isDestroyed, 0);
    return nullptr;
}

// Picks the model by priority: destroyed beats everything, then on or off, each with its pressed
// variant. Example: on=1, pressed=1, destroyed=0 gives SWITCH_MODEL_ON_PRESSED, while destroyed=1
// gives SWITCH_MODEL_DESTROYED whatever the rest.
void Switch_SetModel(QTask* object, int32_t on, int32_t lastOn, int32_t pressed, int32_t lastPressed,
                     int32_t destroyed, int32_t lastDestroyed) {
    if (!IsSwitch(object)) return;
    // The ! on each side compares truth values, so 2 and 1 count as equal.
    if (!on == !lastOn && !pressed == !lastPressed && !destroyed == !lastDestroyed) return;
    int32_t i = SWITCH_MODEL_OFF;
    if (destroyed)
        i = SWITCH_MODEL_DESTROYED;
    else if (on)
        i = pressed ? SWITCH_MODEL_ON_PRESSED : SWITCH_MODEL_ON;
    else if (pressed)
        i = SWITCH_MODEL_OFF_PRESSED;
    UseModel(object, i);
}

// Only records the press; the toggle, sound and model follow in the next RunHandler. isActive and
// isDestroyed are checked in CheckPress, not here.
void Switch_Pressed(QTask* object, int32_t clientID) {
    if (!IsSwitch(object)) return;
    Switch* s = Switch_Get(object);
    s->isPressed = 1;
    s->nLastPressedTick = ObjectActivation_LevelTick();
    s->nClientID = clientID;
}

// Non-switches, null included, read as 0.
int32_t Switch_IsOn(QTask* object) { return IsSwitch(object) ? Switch_Get(object)->isOn : 0; }
int32_t Switch_GetLastPressedTick(QTask* object) {
    return IsSwitch(object) ? Switch_Get(object)->nLastPressedTick : 0;
}
bool Switch_DiffersFromLevel(QTask* object) {
    // Compares the truth values of the current and starting on states; false for non-switches.
    return IsSwitch(object) && !Switch_Get(object)->isOn != !Switch_Get(object)->isInitialOn;
}

QTaskType Switch_GetQTaskType() { return Switch_t.eType; }
ParameterList* Switch_GetParameterList() { return Switch_t.ptParameterList; }
ParameterList* Switch_GetSerializeParameterList() { return Switch_t.ptSerializeList; }

// Both parameter lists are built before the type is registered under the sector interior object
// type. Handlers are then linked, the type is marked saved and CheckPress is registered for switch
// activations.
void Switch_Open() {
    SwitchModule& m = Switch_t;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    const QTaskType t = m.eType =
        QTask_NewQTaskType("Switch", sizeof(Switch), SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Switch_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Switch_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Switch_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Switch_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Switch_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Switch_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Switch_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Switch_ActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), Switch_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Switch_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           Switch_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), Switch_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, LightmapInfo_GetEnumerateLightmapVirModelsEvent(),
                                  Switch_EnumerateLightmapVirModelsHandler);
    QTask_LinkQTaskEventHandlerFn(t, ActionMenuScreen_GetDrawActionItemQTaskEvent(), Switch_DrawActionItemHandler);
    // Switches take no bullet holes.
    if (BulletHole_GetCreateBulletHoleTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, BulletHole_GetCreateBulletHoleTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), Switch_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), Switch_DeSerializeHandler);
    Level_SetQTaskTypeSaved(t);
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_SWITCH, CheckPress);
}

// Reverse of Switch_Open. Resetting the module makes IsSwitch false, so the public functions
// ignore tasks afterwards.
void Switch_Close() {
    SwitchModule& m = Switch_t;
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_SWITCH, nullptr);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SwitchModule{};
}

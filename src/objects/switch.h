// Switches: buttons and levers that players and soldiers press. Each press
// toggles "isOn" once, shows a pressed model for a moment and plays the
// switch's sound; a hit breaks a destructible switch, which then shows its
// destroyed model and is offered no more. Level expressions read its flags.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

struct ParameterList;

constexpr int32_t SWITCH_NAME_SIZE = 16;
constexpr int32_t SWITCH_MODELS = 5;
constexpr int32_t SWITCH_PRESS_TICKS = 3;  // the pressed model shows until the tick is past this

enum SwitchModel : int32_t {
    SWITCH_MODEL_ON = 0,
    SWITCH_MODEL_ON_PRESSED = 1,
    SWITCH_MODEL_OFF = 2,
    SWITCH_MODEL_OFF_PRESSED = 3,
    SWITCH_MODEL_DESTROYED = 4,
};

struct Switch {
    RigidDynCubeObj tRigid;  // the interior-object base adds no fields
    Real64x3 vPosition;  // "Position"
    Real32x9 mOrientation;  // "Orientation"
    char azModel[SWITCH_MODELS][SWITCH_NAME_SIZE];  // in SwitchModel order
    char zSound[SWITCH_NAME_SIZE];  // "Sound"
    void* aapLightmap[SWITCH_MODELS][5];  // per model, one per level
    uint8_t isOn;  // "Initial on" in the level
    uint8_t isLastOn;
    uint8_t isDestroyed;
    uint8_t isLastDestroyed;
    uint8_t isPressed;
    uint8_t isLastPressed;
    int32_t nLastPressedTick;
    int32_t isSymbolsRegistered;
    LevelExpression tActive;  // "Active"; empty: always
    uint8_t isDestructable;  // "Destructable"
    uint8_t isActive;
    char* zSprite;  // "Click to select sprite" (Mem_Alloc), null when none
    int32_t nSprite;  // the action icon it names, -1 none
    int32_t nClientID;  // of the last press, 0 in single player
    uint8_t isInitialOn;  // isOn as the level gave it: a joiner is told of a switch that differs
};

inline Switch* Switch_Get(QTask* task) { return reinterpret_cast<Switch*>(task); }

void Switch_Open();
void Switch_Close();
QTaskType Switch_GetQTaskType();
ParameterList* Switch_GetParameterList();
ParameterList* Switch_GetSerializeParameterList();

// A press by the client with that network id (0 in single player): it takes
// effect on the switch's next run.
void Switch_Pressed(QTask* object, int32_t clientID);
int32_t Switch_IsOn(QTask* object);
int32_t Switch_GetLastPressedTick(QTask* object);
// Takes the model the states call for; nothing changes when every state
// equals its last.
void Switch_SetModel(QTask* object, int32_t on, int32_t lastOn, int32_t pressed, int32_t lastPressed,
                     int32_t destroyed, int32_t lastDestroyed);
// Whether the switch has been toggled away from its level state.
bool Switch_DiffersFromLevel(QTask* object);

void* Switch_CreateHandler(QTask* task, void* context);
void* Switch_RunHandler(QTask* task);
void* Switch_DeleteHandler(QTask* task);
void* Switch_GetParameterListHandler(QTask* task, void* context);
void* Switch_UpdateInternalDataHandler(QTask* task, void* context);
void* Switch_EvaluateActivateHandler(QTask* task, void* context);
void* Switch_GetActivateHandler(QTask* task, void* context);
void* Switch_ActivateHandler(QTask* task, void* context);
void* Switch_WeaponHitHandler(QTask* task, void* context);
void* Switch_RegisterScriptSymbolsHandler(QTask* task);
void* Switch_RemoveScriptSymbolsHandler(QTask* task);
void* Switch_UpdateAttachmentHandler(QTask* task);
// Context: a LightmapEnumeration.
void* Switch_EnumerateLightmapVirModelsHandler(QTask* task, void* context);
void* Switch_DrawActionItemHandler(QTask* task, void* context);
void* Switch_GetSerializeParameterListHandler(QTask* task, void* context);
void* Switch_DeSerializeHandler(QTask* task, void* context);

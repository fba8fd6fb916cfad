// Alarm lights: a warning beacon that, while its expression holds, shows its
// on model, sounds its siren and spins a reflector at its attach point. Any
// bullet, or any explosion that does it damage, destroys it for good with a
// small explosion of its own.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"
#include "models/rigidmagicobj.h"

struct ParameterList;

constexpr int32_t ALARMLIGHT_NAME_SIZE = 16;
constexpr int32_t ALARMLIGHT_SOUND_SIZE = 32;
constexpr int32_t ALARMLIGHT_PARAMETERS = 8;
// The reflector's turn per tick (6°): once round every 60 ticks.
constexpr float ALARMLIGHT_REFLECTOR_STEP = 0.10471976f;
// The glow's draw flags and world size.
constexpr uint32_t ALARMLIGHT_GLOW_FLAGS = 17039368u;
constexpr float ALARMLIGHT_GLOW_SIZE = 6144.0f;

struct AlarmLight {
    RigidDynCubeObj tRigid;  // the interior-object base adds no fields
    Real64x3 vPosition;  // "Position"
    Real32x9 mOrientation;  // "Orientation"
    char zOnModel[ALARMLIGHT_NAME_SIZE];
    char zOffModel[ALARMLIGHT_NAME_SIZE];
    char zDestroyedModel[ALARMLIGHT_NAME_SIZE];
    char zOnSound[ALARMLIGHT_SOUND_SIZE];
    char zExplodeSound[ALARMLIGHT_SOUND_SIZE];
    uint8_t isOn;
    uint8_t isDestroyed;
    uint8_t isSymbolsRegistered;
    LevelExpression tOn;  // "On expression"
    QReference* ptSiren;  // weak
};

struct AlarmLightReflector {
    RigidMagicObj tMagicObj;  // the owner is the light
    float fAngle;  // radians
};

inline AlarmLight* AlarmLight_Get(QTask* task) { return reinterpret_cast<AlarmLight*>(task); }
inline AlarmLightReflector* AlarmLightReflector_Get(QTask* task) {
    return reinterpret_cast<AlarmLightReflector*>(task);
}

void AlarmLight_Open();
void AlarmLight_Close();
QTaskType AlarmLight_GetQTaskType();
QTaskType AlarmLight_GetReflectorQTaskType();
ParameterList* AlarmLight_GetParameterList();

// Destroys the light with its explosion; nothing the second time.
void AlarmLight_Explode(QTask* light);
// The reflector's glow at its magic vertex n, seen from the active camera.
void AlarmLight_ReflectorRegisterLight(QTask* reflector, int32_t n);

void* AlarmLight_CreateHandler(QTask* task, void* context);
void* AlarmLight_RunHandler(QTask* task);
void* AlarmLight_DeleteHandler(QTask* task);
void* AlarmLight_UpdateInternalDataHandler(QTask* task, void* context);
void* AlarmLight_WeaponHitHandler(QTask* task, void* context);
void* AlarmLight_ExplosionHitHandler(QTask* task, void* context);
void* AlarmLight_RegisterScriptSymbolsHandler(QTask* task);
void* AlarmLight_RemoveScriptSymbolsHandler(QTask* task);
void* AlarmLight_UpdateAttachmentHandler(QTask* task);

void* AlarmLightReflector_CreateHandler(QTask* task, void* context);
void* AlarmLightReflector_RunHandler(QTask* task);
void* AlarmLightReflector_DeleteHandler(QTask* task);
void* AlarmLightReflector_EnterHandler(QTask* task, void* context);

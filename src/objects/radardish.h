// Radar dishes: the turning part of a radar installation, an attach object
// spinning about its vertical axis with a motor sound whose channel follows
// the speed. Any bullet stops it: it runs down at its acceleration.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigidmagicobj.h"

struct SoundChannelList;

constexpr int32_t RADARDISH_SOUND_SIZE = 32;
constexpr int32_t RADARDISH_PARAMETER_SIZE = 40;

// The type's configuration block.
struct RadarDishParameters {
    char zSound[RADARDISH_SOUND_SIZE];
    float fMaxSpeed;  // degrees per second
    float fAcceleration;  // degrees per second per second
};
static_assert(sizeof(RadarDishParameters) == RADARDISH_PARAMETER_SIZE);

struct RadarDish {
    RigidMagicObj tMagicObj;
    const RadarDishParameters* ptParameters;
    float fTargetSpeed;  // degrees per second
    float fSpeed;
    float fAngle;  // degrees, 0 to 360
    Real32x9 mBaseOrientation;  // at angle 0
    QReference* ptSound;  // weak
    SoundChannelList* ptChannels;  // one channel: speed / maximum
};

inline RadarDish* RadarDish_Get(QTask* task) { return reinterpret_cast<RadarDish*>(task); }

void RadarDish_Open();
void RadarDish_Close();
QTaskType RadarDish_GetQTaskType();

void* RadarDish_CreateHandler(QTask* task, void* context);
void* RadarDish_RunHandler(QTask* task);
void* RadarDish_DeleteHandler(QTask* task);
void* RadarDish_UpdateInternalDataHandler(QTask* task, void* context);
void* RadarDish_ParseMagicObjParametersHandler(QTask* task, void* context);
void* RadarDish_GetMagicObjParameterSizeHandler(QTask* task, void* context);
void* RadarDish_WeaponHitHandler(QTask* task, void* context);
void* RadarDish_UpdateSoundParameterListHandler(QTask* task, void* context);

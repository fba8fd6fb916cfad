// Placeable turrets: a level object whose model carries an AI-operated
// mounted gun; it watches with its own detector while its on expression holds.
#pragma once
#include <cstdint>

#include "ai/aidetection.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"
#include "weapons/aistationarygun.h"

struct ParameterList;
struct QReference;
struct QTaskList;
struct WeaponHandler;

constexpr int32_t AISTATIONARYGUNHOLDER_MAX_HOLDERS = 16;

struct AIStationaryGunHolder {
    RigidDynCubeObj tRigid;
    AIDetectionView tEye;
    AIDetection tDetection;
    Real64x3 vPosition;  // "Position"
    Real32x9 mOrientation;  // "Orientation"
    char zHolderModel[32];
    float fViewConeAlpha;  // degrees
    float fViewConeGamma;
    float fViewConeLength;  // metres
    LevelExpression tOn;
    LevelExpression tTeam;
    int32_t eTeam;
    uint8_t isOn;
    AIStationaryGunParams tGun;  // as the level gives it: degrees
    QReference* ptGun;  // weak
};

inline AIStationaryGunHolder* AIStationaryGunHolder_Get(QTask* task) {
    return reinterpret_cast<AIStationaryGunHolder*>(task);
}

void AIStationaryGunHolder_Open();
void AIStationaryGunHolder_Close();
QTaskType AIStationaryGunHolder_GetQTaskType();
ParameterList* AIStationaryGunHolder_GetParameterList();
// The map computer's list; nothing enters a holder into it.
QTaskList* AIStationaryGunHolder_GetQTaskList();
// The holder's gun: the first AI gun among its magic objects, or none.
QTask* AIStationaryGunHolder_GetGun(QTask* holder);
// The weapon handler of the holder's mounted gun, or none.
WeaponHandler* AIStationaryGunHolder_GetWeaponHandler(QTask* holder);

void* AIStationaryGunHolder_CreateHandler(QTask* holder, void* record);
void* AIStationaryGunHolder_RunHandler(QTask* holder);
void* AIStationaryGunHolder_DeleteHandler(QTask* holder);
void* AIStationaryGunHolder_UpdateInternalDataHandler(QTask* holder, void* context);
// The map computer's draw question (a ComputerObjectInfo): the holder's place,
// turn and size; the drawing itself is inert on a dedicated server.
void* AIStationaryGunHolder_DrawComputerObjectHandler(QTask* holder, void* context);

// Rudders: plane control surfaces that carry a kind and a maximum angle;
// nothing on the server deflects them, so they only run their children.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct ParameterEnumList;

enum RudderType : int32_t {
    RUDDER_AILERON = 0,
    RUDDER_TAILERON_LEFT = 1,
    RUDDER_TAILERON_RIGHT = 2,
    RUDDER_GAMMA = 3,
};

struct RudderParameters {
    int32_t eType;
    float fMaxAngle;  // degrees
};

struct Rudder {
    RigidMagicObj tMagicObj;
    RudderParameters* ptParameters;
};

inline Rudder* Rudder_Get(QTask* task) { return reinterpret_cast<Rudder*>(task); }

void Rudder_Open();
void Rudder_Close();
QTaskType Rudder_GetQTaskType();
// The four kind names, as the tag item "RUDDER - Rudder type" offers them.
ParameterEnumList* Rudder_GetRudderTypeEnumList();

// Handlers.
void* Rudder_CreateHandler(QTask* rudder, void* context);
void* Rudder_RunHandler(QTask* rudder);
void* Rudder_DeleteHandler(QTask* rudder);
void* Rudder_ParseMagicObjParametersHandler(QTask* rudder, void* context);
void* Rudder_GetMagicObjParameterSizeHandler(QTask* rudder, void* context);
void* Rudder_UpdateTagItemsHandler(QTask* rudder, void* context);

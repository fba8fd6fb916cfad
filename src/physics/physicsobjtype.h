// Physics object types: the script-defined tuning of each kind of simulated
// body, keyed by model name. Read from "LOCAL:physicsobj" when the flow is
// created and deleted with it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "script/symbol.h"

constexpr int32_t PHYSICSOBJTYPE_MAX_TYPES = 100;
constexpr int32_t PHYSICSOBJTYPE_MAX_POINTS = 16;
constexpr int32_t PHYSICSOBJTYPE_NAME_SIZE = 32;
constexpr int32_t PHYSICSOBJTYPE_TEXT_SIZE = 256;
constexpr int32_t PHYSICSOBJTYPE_MODEL_SIZE = 16;
// Arguments before the point definitions, and each point's.
constexpr int32_t PHYSICSOBJTYPE_HEAD_ARGS = 10;
constexpr int32_t PHYSICSOBJTYPE_POINT_ARGS = 6;

struct PhysicsObjTypePoint {
    int32_t nMagicVertex;
    int32_t nValueA;
    int32_t nValueB;
    float fRestitution;
    float fFrictionX;
    float fFriction;
};

struct PhysicsObjType {
    uint16_t nTaskType;
    int32_t nValue;
    float fMass;  // kilograms
    Real32x3 vSize;  // metres; a 0 takes the size from the model
    char zName[PHYSICSOBJTYPE_NAME_SIZE];
    char zText[PHYSICSOBJTYPE_TEXT_SIZE];
    char zModel[PHYSICSOBJTYPE_MODEL_SIZE];
    int32_t nPoints;
    PhysicsObjTypePoint atPoint[PHYSICSOBJTYPE_MAX_POINTS];
    float fIdleSpeed;  // units per tick
    float fIdleSpin;  // squared radians per tick
    void* pExtension;  // the task type's own block, or null
};

// Context of "ParsePhysicsObjType": the handler reads from nNextArg on and
// advances it.
struct PhysicsObjTypeParseRequest {
    void* pExtension;
    ScriptArgs* ptArgs;
    int32_t nNextArg;
};

extern PhysicsObjType PhysicsObjType_atPhysicsObjType[PHYSICSOBJTYPE_MAX_TYPES];
extern int32_t PhysicsObjType_nType;

void PhysicsObjType_Open();
void PhysicsObjType_Close();

QTaskEvent PhysicsObjType_GetParsePhysicsObjTypeEvent();
QTaskEvent PhysicsObjType_GetGetPhysicsObjTypeSizeEvent();
QTaskEvent PhysicsObjType_GetPhysicsObjTypeDeleteEvent();

// "DefinePhysicsObjType"(task type, value, mass, size x, y, z, name, text,
// model, point count, points..., idle speed, idle spin, the type's own values).
ScriptValue PhysicsObjType_DefinePhysicsObjTypeCB(ScriptContext context, ScriptArgs* args);
void PhysicsObjType_ParseConfigDirectory(const char* directory);
void PhysicsObjType_ParseConfigFile(const char* path);
// Sends "PhysicsObjTypeDelete" for every entry, then empties the table.
void PhysicsObjType_Delete();

PhysicsObjType* PhysicsObjType_FindType(const char* model);
int32_t PhysicsObjType_GetNumberOfTypes();
PhysicsObjType* PhysicsObjType_GetType(int32_t index);
// Metres; a side of 0 makes all three come from the model's magic vertices,
// once, into the entry.
const Real32x3* PhysicsObjType_GetSize(PhysicsObjType* type);

// Magic-object types: what an attach point of a model becomes, by name.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t MAGICOBJ_MAX_TYPES = 1024;
constexpr int32_t MAGICOBJ_NAME_SIZE = 16;
// First type-specific argument of "DefineMagicObj".
constexpr int32_t MAGICOBJ_FIRST_PARAMETER_ARG = 3;

struct MagicObjType {
    char zName[MAGICOBJ_NAME_SIZE];   // empty: a free entry
    char zModel[MAGICOBJ_NAME_SIZE];  // the level-of-detail slot's name
    uint16_t nQTaskType;
    void* pParameters;  // the type's own parameter block, or null
};

struct ScriptArgs;

// What "GetParseMagicObjParameters" receives at type level.
struct MagicObjParseRequest {
    void* pParameters;
    ScriptArgs* ptArgs;
    int32_t nFirstArg;
};

struct World;

// What "SetMagicObjParameters" gives a new attach object.
struct MagicObjSetParametersRequest {
    const char* zModelName;
    World* ptWorld;
    QTask* ptOwner;
    void* pParameters;  // the type's block, or null
};

extern MagicObjType MagicObj_atMagicObjType[MAGICOBJ_MAX_TYPES];
extern int32_t MagicObj_nMagicObjType;

void MagicObj_Open();
void MagicObj_Close();

MagicObjType* MagicObj_GetMagicObjType(const char* name);
MagicObjType* MagicObj_AllocMagicObjType();
void MagicObj_RemoveMagicObjType(MagicObjType* entry);

QTaskEvent MagicObj_GetParseMagicObjParametersEvent();
QTaskEvent MagicObj_GetGetMagicObjParameterSizeEvent();
QTaskEvent MagicObj_GetMagicObjEnterEvent();
QTaskEvent MagicObj_GetSetMagicObjParametersEvent();

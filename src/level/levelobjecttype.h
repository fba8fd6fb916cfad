// The registration every level-object type shares: one descriptor per type,
// walked by one function, instead of each module repeating the same links and
// the same list handlers.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ParameterList;

enum LevelObjectSaving : uint8_t {
    LEVELOBJECT_NOT_SAVED,
    LEVELOBJECT_SAVED,              // saved with its children
    LEVELOBJECT_SAVED_NO_CHILDREN,  // saved, its children are not
};

// One level-object type: its record and the handlers its module links at open.
// A null handler or list is not linked.
struct LevelObjectType {
    const char* zName;
    uint32_t nSize;
    QTaskType (*GetParent)();  // read at open: the parent's module opened first
    LevelObjectSaving eSaving;
    QTaskEventFn Create;
    QTaskEventNoContextFn Run;
    QTaskEventNoContextFn Delete;
    QTaskEventFn UpdateInternalData;
    QTaskEventNoContextFn RegisterSymbols;
    QTaskEventNoContextFn RemoveSymbols;
    ParameterList* const* pptParameterList;  // answered to "GetParameterList"
    ParameterList* const* pptSerializeList;  // answered to the serializer's list event
};

// Creates the type and links the descriptor's handlers, with getList and
// getSerializeList answering the two list events; a type's further links
// follow in its own module. Returns the new type.
QTaskType LevelObject_NewType(const LevelObjectType& type, QTaskEventFn getList, QTaskEventFn getSerializeList);

// Undoes a level-object module's open: the script name (when registered and
// given), the parameter list and the type, each left empty.
void LevelObject_DeleteType(QTaskType* type, ParameterList** list, const char* scriptName);

template <const LevelObjectType& type>
void* LevelObject_GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = *type.pptParameterList;
    return nullptr;
}

template <const LevelObjectType& type>
void* LevelObject_GetSerializeList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = *type.pptSerializeList;
    return nullptr;
}

// LevelObject_NewType with list handlers that answer the descriptor's lists.
template <const LevelObjectType& type>
QTaskType LevelObject_NewType() {
    return LevelObject_NewType(type, type.pptParameterList ? LevelObject_GetList<type> : nullptr,
                               type.pptSerializeList ? LevelObject_GetSerializeList<type> : nullptr);
}

// Tag items: named, typed values hung under any task as child tasks of their
// own, saved with their owner in task files. Readers ask for a value by name
// and create the tag item with a default the first time; a changed value is
// announced to the owner with "UpdateTagItem".
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ParameterEnumList;

constexpr int32_t TAGITEM_NAME_SIZE = 256;
constexpr int32_t TAGITEM_STRING16_SIZE = 16;
constexpr int32_t TAGITEM_STRING256_SIZE = 256;

struct TagItem {
    QTask tQTask;
    char zName[TAGITEM_NAME_SIZE];
    int32_t nValueType;  // parameter-type id of the value
};
struct TagItemInt32 {
    TagItem tTagItem;
    int32_t nValue;
};
struct TagItemReal32 {
    TagItem tTagItem;
    float fValue;
};
struct TagItemString16 {
    TagItem tTagItem;
    char zValue[TAGITEM_STRING16_SIZE];
};
struct TagItemString256 {
    TagItem tTagItem;
    char zValue[TAGITEM_STRING256_SIZE];
};
struct TagItemBool8 {
    TagItem tTagItem;
    uint8_t isValue;
};

// Creating: a new last child of the owner; names are cut to 255 characters,
// String16 texts to 15.
QTask* TagItem_NewInt32(QTask* owner, const char* name, int32_t value);
QTask* TagItem_NewInt32MinMax(QTask* owner, const char* name, int32_t value);
QTask* TagItem_NewInt32EnumList(QTask* owner, const char* name, int32_t value);
QTask* TagItem_NewReal32(QTask* owner, const char* name, float value);
QTask* TagItem_NewReal32MinMax(QTask* owner, const char* name, float value);
QTask* TagItem_NewReal32EnumList(QTask* owner, const char* name, float value);
QTask* TagItem_NewString16(QTask* owner, const char* name, const char* text);
QTask* TagItem_NewString256(QTask* owner, const char* name, const char* text);
QTask* TagItem_NewBool8(QTask* owner, const char* name, int32_t flag);
QTask* TagItem_NewPushButton(QTask* owner, const char* name);

// Finding among the owner's direct children, letter case counting. The value
// field is read as the asked kind whatever the tag item's kind is; range and
// enum-list arguments do not change the result.
QTask* TagItem_Find(QTask* owner, const char* name);
int32_t TagItem_FindInt32Value(QTask* owner, const char* name, int32_t isCreate, int32_t value, int32_t isMinMax,
                               int32_t minimum, int32_t maximum);
float TagItem_FindReal32Value(QTask* owner, const char* name, int32_t isCreate, float value, int32_t isMinMax,
                              float minimum, float maximum);
const char* TagItem_FindString16Value(QTask* owner, const char* name, int32_t isCreate, const char* text);
const char* TagItem_FindString256Value(QTask* owner, const char* name, int32_t isCreate, const char* text);
int32_t TagItem_FindInt32EnumListValue(QTask* owner, const char* name, int32_t isCreate, int32_t value,
                                       ParameterEnumList* enumList);
float TagItem_FindReal32EnumListValue(QTask* owner, const char* name, int32_t isCreate, float value,
                                      ParameterEnumList* enumList);
int32_t TagItem_FindBool8Value(QTask* owner, const char* name, int32_t isCreate, int32_t flag);
int32_t TagItem_FindPushButtonValue(QTask* owner, const char* name, int32_t isCreate);
QTask* TagItem_FindFirst(QTask* owner);
// The task itself when it is a tag item, else the next sibling that is one.
QTask* TagItem_FindNext(QTask* task);
void TagItem_DeleteAll(QTask* owner);
void TagItem_Init(TagItem* tagItem, int32_t valueType);

QTaskEvent TagItem_GetUpdateTagItemQTaskEvent();
QTaskType TagItem_GetQTaskType();

void TagItem_Open();
void TagItem_Close();

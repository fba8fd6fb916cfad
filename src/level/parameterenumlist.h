// Enumerated parameter types: integer, real and text fields whose values are
// written to task files as the name of a script constant, chosen among the
// names a list of patterns allows.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/wildcard.h"
#include "level/parameterlist.h"

// A value that may stand for a field's value, handed out by an enumerator.
struct ParameterEnumCandidate {
    int32_t nType;  // parameter type of *pValue (Int32 or Real32)
    const char* zName;
    const void* pValue;
};

struct ParameterEnumList;
using ParameterEnumCallbackFn = void (*)(const ParameterEnumCandidate* candidate, void* data);
using ParameterEnumEnumeratorFn = void (*)(ParameterEnumList* list, ParameterEnumCallbackFn callback, void* data);

// One pattern, compiled.
struct ParameterEnumItem {
    Node tNode;
    WildcardNFA tNFA;
    const char* zPattern;  // stored, not copied
};

struct ParameterEnumList {
    List tItems;
    ParameterEnumEnumeratorFn pfEnumerate;
};

void ParameterEnumList_Alloc(ParameterEnumList* list);
void ParameterEnumList_AllocEx(ParameterEnumList* list, ParameterEnumEnumeratorFn enumerator);
void ParameterEnumList_AddItem(ParameterEnumList* list, const char* pattern);
// The first item whose pattern matches the name from its first character on.
ParameterEnumItem* ParameterEnumList_GetItem(ParameterEnumList* list, const char* name);
void ParameterEnumList_DeAlloc(ParameterEnumList* list);
void ParameterEnumList_EnumerateItems(ParameterEnumList* list, ParameterEnumCallbackFn callback, void* data);
// The default enumerator: every integer constant of the script symbol table.
void ParameterEnumList_EnumerateItemsCallback(ParameterEnumList* list, ParameterEnumCallbackFn callback, void* data);
int32_t ParameterEnumList_IsString(int32_t type);

// A value's text by the entry's type into buffer (capacity bytes with the NUL);
// the characters written.
int32_t ParameterEnumList_PrintValue(const ParameterListItem* item, const void* value, char* buffer, int32_t capacity);
int32_t ParameterEnumList_PrintValueInt(const ParameterListItem* item, const void* value, char* buffer,
                                        int32_t capacity);
int32_t ParameterEnumList_PrintValueReal(const ParameterListItem* item, const void* value, char* buffer,
                                         int32_t capacity);
int32_t ParameterEnumList_PrintValueString(const ParameterListItem* item, const void* value, char* buffer,
                                           int32_t capacity);
int32_t ParameterEnumList_EnumListParameterPrintHandler(void* value, void* context);
// The matching callback of the print functions.
void ParameterEnumList_EnumCallback(const ParameterEnumCandidate* candidate, void* data);

int32_t ParameterEnumList_GetParameterTypeEnumListInt32();
int32_t ParameterEnumList_GetParameterTypeEnumListReal32();
int32_t ParameterEnumList_GetParameterTypeEnumListString16();
int32_t ParameterEnumList_GetParameterTypeEnumListString32();
int32_t ParameterEnumList_GetParameterTypeEnumListString256();

void ParameterEnumList_Open();
void ParameterEnumList_Close();

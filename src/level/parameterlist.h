// Parameter lists and the parameter-type registry. A task type describes the
// fields of its record that task files, save games and editors touch with a
// ParameterList; how a value is printed, parsed, copied and measured belongs to
// its parameter type, one slot of a 64-slot registry holding one handler per
// parameter event.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/qtask.h"
#include "script/symbol.h"

constexpr int32_t PARAMETERLIST_MAX_TYPES = 64;
constexpr int32_t PARAMETERLIST_MAX_EVENTS = 16;
// The id a parameter-event getter gives while the module is closed.
constexpr int32_t PARAMETERLIST_EVENT_NULL = 255;

// Flag bit 0 of an entry: the field is written to task files.
constexpr uint8_t PARAMETERLIST_FLAG_SAVED = 1;

// A handler gets the field's value (task address plus the entry's offset) and
// the event's context record.
using ParameterEventFn = int32_t (*)(void* value, void* context);

struct ParameterListItem {
    int32_t nOffset;  // from the start of the task record; 0 names the task itself
    int32_t nType;  // parameter-type id
    void* pContext;  // ParameterRange, ParameterEnumList, nested list, or null
    uint8_t bFlags;
    const char* zLabel;  // stored, not copied
};

// One heap block: the header, then room for nCapacity entries.
struct ParameterList {
    int32_t nCount;
    int32_t nCapacity;
    ParameterListItem* ptItems;
};

struct ParameterType {
    const char* zName;  // stored, not copied
    int32_t nParent;  // -1 for a root type
    ParameterEventFn apfHandler[PARAMETERLIST_MAX_EVENTS];
    int32_t isInUse;
};

// Context of Print. The handler writes the value's text and a NUL into zBuffer,
// never more than nCapacity bytes in all, and returns the characters written.
struct ParameterPrintContext {
    const ParameterListItem* ptItem;
    int32_t isQuoted;  // the quoted, escaped form of texts used in task files
    char* zBuffer;
    int32_t nCapacity;
    int32_t nReserved;
};

// Context of Parse: the handler reads its arguments from nArgument on and
// advances nArgument past them.
struct ParameterParseContext {
    int32_t nArgument;
    ScriptArgs* ptArgs;
    const char* zFile;
    int32_t nLine;
    const ParameterListItem* ptItem;
};

// Context of GetNumberOfArguments: nCount is preset to 1 and overwritten with the
// arguments one value occupies. Its handler never touches the value pointer.
struct ParameterCountContext {
    int32_t nCount;
    int32_t nArgument;
    ScriptArgs* ptArgs;
    const char* zFile;
    int32_t nLine;
    const ParameterListItem* ptItem;
};

// Range of a ranged scalar; stored for editing, never enforced.
struct ParameterRange {
    double fMinimum;
    double fMaximum;
};

// Lists.
ParameterList* ParameterList_New(int32_t capacity);
void ParameterList_Delete(ParameterList* list);
ParameterList* ParameterList_AddParameter(ParameterList* list, int32_t offset, int32_t type, const char* label,
                                          uint8_t flags, void* context);
ParameterList* ParameterList_AddParameterMinMax(ParameterList* list, int32_t offset, int32_t type,
                                                const char* label, uint8_t flags, double minimum, double maximum);
// n entries for an array field: element i at offset + stride * i, labelled
// label for i = 0, else label followed by i ("%s%d").
ParameterList* ParameterList_AddParameterArray(ParameterList* list, int32_t offset, int32_t type, const char* label,
                                               uint8_t flags, void* context, int32_t stride, int32_t n);
ParameterList* ParameterList_AddParameterArrayMinMax(ParameterList* list, int32_t offset, int32_t type,
                                                     const char* label, uint8_t flags, double minimum,
                                                     double maximum, int32_t stride, int32_t n);
ParameterList* ParameterList_Derive(const ParameterList* list, int32_t extra);
ParameterList* ParameterList_DeriveFromQTaskType(QTaskType type, int32_t extra);
ParameterListItem* ParameterList_GetParameterListItem(ParameterList* list, const char* label);

// Registry.
int32_t ParameterList_NewParameterType(const char* name, int32_t parent);
void ParameterList_DeleteParameterType(int32_t type);
ParameterType* ParameterList_GetParameterType(int32_t type);
int32_t ParameterList_GetParentParameterType(int32_t type);
int32_t ParameterList_GetParameterTypeByName(const char* name);
int32_t ParameterList_IsParameterTypeDerived(int32_t type, int32_t base);
int32_t ParameterList_IsParameterTypeFamily(int32_t a, int32_t b);
void ParameterList_LinkParameterEventHandler(int32_t type, int32_t event, ParameterEventFn handler);
int32_t ParameterList_NewParameterEvent();
void ParameterList_DeleteParameterEvent(int32_t event);
// Calls the type's handler; a type without one does nothing and gives 0.
int32_t ParameterList_TriggerParameterEvent(void* value, int32_t type, int32_t event, void* context);
int32_t ParameterList_ParameterEventHandlerExists(int32_t type, int32_t event);
// Fatal when the call has fewer than n arguments from nArgument on.
int32_t ParameterList_ValidateParameters(ParameterParseContext* context, int32_t n);

int32_t ParameterList_GetPrintParameterEvent();
int32_t ParameterList_GetParseParameterEvent();
int32_t ParameterList_GetCopyParameterEvent();
int32_t ParameterList_GetPasteParameterEvent();
int32_t ParameterList_GetGetSizeParameterEvent();
int32_t ParameterList_GetNumberOfArgumentsParameterEvent();
QTaskEvent ParameterList_GetGetParameterListQTaskEvent();
QTaskEvent ParameterList_GetUpdateInternalDataQTaskEvent();

ParameterRange* ParameterList_Int32ZeroOrMoreContext();
ParameterRange* ParameterList_Real32ZeroToOneContext();
ParameterRange* ParameterList_Real32ZeroToTwoContext();
ParameterRange* ParameterList_Real32ZeroToOneHundredContext();

// The address of a field: the task record plus the entry's offset.
inline void* ParameterList_GetValue(void* task, const ParameterListItem* item) {
    return static_cast<char*>(task) + item->nOffset;
}

void ParameterList_Open();
void ParameterList_Close();

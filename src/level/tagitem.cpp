/*
 * Keeps named, typed values as child tasks of an owner task, using one base task type "TagItem"
 * and six kinds derived from it. Each kind has a parameter list that extends the shared "Name"
 * list by one value field placed right after the TagItem header. TagItem_Open must run before any
 * tag is created or found, because NewTag and the get-list handlers hand out the kind types and
 * lists it fills; TagItem_Close undoes it in reverse. Lookups walk the owner's direct children and
 * create a missing tag with the caller's default. Changes reach the owner through "UpdateTagItem",
 * which is held back while loading and sent once afterwards.
 */
#include "level/tagitem.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/parameterlist.h"

namespace {

// Indexes the per-kind tables below and the kinds table in TagItem_Open. KIND_COUNT sizes them, so
// a new kind needs an entry in each of them and a case in ValueTypeOf.
enum TagKind { KIND_INT32, KIND_REAL32, KIND_STRING16, KIND_STRING256, KIND_BOOL8, KIND_PUSHBUTTON, KIND_COUNT };

// Everything TagItem_Open registers, kept so TagItem_Close can delete it. Outside the Open/Close
// span every entry is undefined or null.
struct TagItemModule {
    QTaskEvent eUpdateTagItem = QTASK_EVENT_NULL;
    QTaskType eTagItem = QTASK_TYPE_UNDEFINED;
    // Task type of each kind, derived from eTagItem.
    QTaskType aeKind[KIND_COUNT] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                                    QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};
    // Parameter list of each kind: the shared name list plus that kind's value field.
    ParameterList* aptList[KIND_COUNT] = {};
};
TagItemModule TagItem_t;

}  // namespace

// Holds only the name field. Each kind's list is derived from it in TagItem_Open, so it is deleted
// after them.
ParameterList* TagItem_ptParameterList = nullptr;

namespace {

// The cast holds because TagItem begins with its QTask.
TagItem* AsTag(QTask* task) { return reinterpret_cast<TagItem*>(task); }
// The value field that follows the tag item's header, whatever its kind.
void* ValueOf(QTask* task) { return reinterpret_cast<char*>(task) + sizeof(TagItem); }

// Answers false while the base type is undefined, before TagItem_Open or after TagItem_Close, so
// finding and deleting then see no tags.
bool IsTagItem(const QTask* task) {
    return TagItem_t.eTagItem != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, TagItem_t.eTagItem);
}

// The kind's create handler clears the value. The name is then copied with at most 255 characters,
// so it always fits the 256-byte field with its terminator, and a null name becomes empty. The
// note set on the task points at the tag's own name buffer.
QTask* NewTag(QTask* owner, TagKind kind, const char* name) {
    QTask* task = QTask_NewFn(owner, TagItem_t.aeKind[kind], nullptr);
    std::snprintf(AsTag(task)->zName, TAGITEM_NAME_SIZE, "%.255s", name ? name : "");
    Level_SetQTaskNote(task, AsTag(task)->zName);
    return task;
}

// Copies at most size-1 characters and always terminates; a null text gives an empty string. For a
// String16, a 20-character text keeps its first 15.
void CopyText(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text ? text : ""); }

// A tag without a parent notifies nobody. The tag itself is the event's context.
void NotifyOwner(QTask* task) {
    if (task->ptParent) QTask_TriggerQTaskEvent(task->ptParent, TagItem_t.eUpdateTagItem, task);
}

// The context points at an int32 loading flag. A null pointer or zero means an edit, which is
// announced at once. While loading nothing is sent, and TagUpdateAfterLoad announces the tag
// instead, so the owner hears about each loaded tag once, after the load.
void* TagUpdateInternalData(QTask* task, void* context) {
    const auto* isLoading = static_cast<const int32_t*>(context);
    if (!isLoading || !*isLoading) NotifyOwner(task);
    return nullptr;
}
void* TagUpdateAfterLoad(QTask* task) {
    NotifyOwner(task);
    return nullptr;
}

// Any value not listed, the push button included, falls to the push-button type.
int32_t ValueTypeOf(TagKind kind) {
    switch (kind) {
    case KIND_INT32: return Level_GetParameterTypeint32();
    case KIND_REAL32: return Level_GetParameterTypeReal32();
    case KIND_STRING16: return Level_GetParameterTypeString16();
    case KIND_STRING256: return Level_GetParameterTypeString256();
    case KIND_BOOL8: return Level_GetParameterTypebool8();
    default: return Level_GetParameterTypePushButton();
    }
}

// Records the value type and an empty name, then zeroes the value field by the kind's size. That
// is 4 bytes for int32 and real32, the whole buffer for strings, and 1 byte for bool8 and for the
// push button, whose type has the size of TagItemBool8.
template <TagKind K>
void* KindCreate(QTask* task, void*) {
    TagItem_Init(AsTag(task), ValueTypeOf(K));
    constexpr size_t size[KIND_COUNT] = {4, 4, TAGITEM_STRING16_SIZE, TAGITEM_STRING256_SIZE, 1, 1};
    std::memset(ValueOf(task), 0, size[K]);
    return nullptr;
}
// The context must point at a ParameterList pointer; the kind's list is written through it.
template <TagKind K>
void* KindGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = TagItem_t.aptList[K];
    return nullptr;
}

// Returns any tag of that name, whatever its kind. A new tag is made only when none exists and
// both isCreate and owner are set. Only then is created set, so callers write their default into
// new tags alone.
QTask* FindOrCreate(QTask* owner, const char* name, int32_t isCreate, TagKind kind, bool* created) {
    *created = false;
    if (QTask* found = TagItem_Find(owner, name)) return found;
    if (!isCreate || !owner) return nullptr;
    *created = true;
    return NewTag(owner, kind, name);
}

}  // namespace

QTaskEvent TagItem_GetUpdateTagItemQTaskEvent() { return TagItem_t.eUpdateTagItem; }
QTaskType TagItem_GetQTaskType() { return TagItem_t.eTagItem; }

// Leaves the value field alone; KindCreate zeroes it after this call.
void TagItem_Init(TagItem* tagItem, int32_t valueType) {
    tagItem->nValueType = valueType;
    tagItem->zName[0] = 0;
}

QTask* TagItem_NewInt32(QTask* owner, const char* name, int32_t value) {
    QTask* task = NewTag(owner, KIND_INT32, name);
    reinterpret_cast<TagItemInt32*>(task)->nValue = value;
    return task;
}
// Builds the same plain int32 tag, and no range is kept.
QTask* TagItem_NewInt32MinMax(QTask* owner, const char* name, int32_t value) {
    return TagItem_NewInt32(owner, name, value);
}
QTask* TagItem_NewInt32EnumList(QTask* owner, const char* name, int32_t value) {
    return TagItem_NewInt32(owner, name, value);
}
QTask* TagItem_NewReal32(QTask* owner, const char* name, float value) {
    QTask* task = NewTag(owner, KIND_REAL32, name);
    reinterpret_cast<TagItemReal32*>(task)->fValue = value;
    return task;
}
// Builds the same plain real32 tag, and no range or list is kept.
QTask* TagItem_NewReal32MinMax(QTask* owner, const char* name, float value) {
    return TagItem_NewReal32(owner, name, value);
}
QTask* TagItem_NewReal32EnumList(QTask* owner, const char* name, float value) {
    return TagItem_NewReal32(owner, name, value);
}
QTask* TagItem_NewString16(QTask* owner, const char* name, const char* text) {
    QTask* task = NewTag(owner, KIND_STRING16, name);
    CopyText(reinterpret_cast<TagItemString16*>(task)->zValue, TAGITEM_STRING16_SIZE, text);
    return task;
}
QTask* TagItem_NewString256(QTask* owner, const char* name, const char* text) {
    QTask* task = NewTag(owner, KIND_STRING256, name);
    CopyText(reinterpret_cast<TagItemString256*>(task)->zValue, TAGITEM_STRING256_SIZE, text);
    return task;
}
QTask* TagItem_NewBool8(QTask* owner, const char* name, int32_t flag) {
    QTask* task = NewTag(owner, KIND_BOOL8, name);
    reinterpret_cast<TagItemBool8*>(task)->isValue = static_cast<uint8_t>(flag);
    return task;
}
// Its only value byte is the one zeroed by the kind's create handler.
QTask* TagItem_NewPushButton(QTask* owner, const char* name) { return NewTag(owner, KIND_PUSHBUTTON, name); }

// Names are compared exactly with strcmp. The first match wins, so of two tags with the same name
// the earlier child is returned. A null owner or name gives null.
QTask* TagItem_Find(QTask* owner, const char* name) {
    if (!owner || !name) return nullptr;
    for (QTask* c = QTask_GetFirstChild(owner); c; c = QTask_GetNextSibling(c))
        if (IsTagItem(c) && std::strcmp(AsTag(c)->zName, name) == 0) return c;
    return nullptr;
}

// For example, a missing "Speed" with isCreate 1 and value 5 creates the tag and returns 5. A
// later call with value 9 finds that tag and still returns 5. A missing tag with isCreate 0
// returns 0 and creates nothing.
int32_t TagItem_FindInt32Value(QTask* owner, const char* name, int32_t isCreate, int32_t value, int32_t, int32_t,
                               int32_t) {
    bool created = false;
    QTask* task = FindOrCreate(owner, name, isCreate, KIND_INT32, &created);
    if (!task) return 0;
    int32_t* field = &reinterpret_cast<TagItemInt32*>(task)->nValue;
    if (created) *field = value;
    return *field;
}

float TagItem_FindReal32Value(QTask* owner, const char* name, int32_t isCreate, float value, int32_t, float, float) {
    bool created = false;
    QTask* task = FindOrCreate(owner, name, isCreate, KIND_REAL32, &created);
    if (!task) return 0.0f;
    float* field = &reinterpret_cast<TagItemReal32*>(task)->fValue;
    if (created) *field = value;
    return *field;
}

// The returned pointer is the tag's own buffer and stays valid while the tag lives. When no tag is
// found or made, an empty literal is returned.
const char* TagItem_FindString16Value(QTask* owner, const char* name, int32_t isCreate, const char* text) {
    bool created = false;
    QTask* task = FindOrCreate(owner, name, isCreate, KIND_STRING16, &created);
    if (!task) return "";
    char* field = reinterpret_cast<TagItemString16*>(task)->zValue;
    if (created) CopyText(field, TAGITEM_STRING16_SIZE, text);
    return field;
}

const char* TagItem_FindString256Value(QTask* owner, const char* name, int32_t isCreate, const char* text) {
    bool created = false;
    QTask* task = FindOrCreate(owner, name, isCreate, KIND_STRING256, &created);
    if (!task) return "";
    char* field = reinterpret_cast<TagItemString256*>(task)->zValue;
    if (created) CopyText(field, TAGITEM_STRING256_SIZE, text);
    return field;
}

int32_t TagItem_FindInt32EnumListValue(QTask* owner, const char* name, int32_t isCreate, int32_t value,
                                       ParameterEnumList*) {
    return TagItem_FindInt32Value(owner, name, isCreate, value, 0, 0, 0);
}

float TagItem_FindReal32EnumListValue(QTask* owner, const char* name, int32_t isCreate, float value,
                                      ParameterEnumList*) {
    return TagItem_FindReal32Value(owner, name, isCreate, value, 0, 0.0f, 0.0f);
}

// The flag is narrowed to one byte on creation, so 256 is stored and returned as 0, while 2 stays
// 2.
int32_t TagItem_FindBool8Value(QTask* owner, const char* name, int32_t isCreate, int32_t flag) {
    bool created = false;
    QTask* task = FindOrCreate(owner, name, isCreate, KIND_BOOL8, &created);
    if (!task) return 0;
    uint8_t* field = &reinterpret_cast<TagItemBool8*>(task)->isValue;
    if (created) *field = static_cast<uint8_t>(flag);
    return *field;
}

// Only makes sure the tag exists; the result is always 0.
int32_t TagItem_FindPushButtonValue(QTask* owner, const char* name, int32_t isCreate) {
    bool created = false;
    FindOrCreate(owner, name, isCreate, KIND_PUSHBUTTON, &created);
    return 0;
}

// A null task yields null.
QTask* TagItem_FindNext(QTask* task) {
    for (QTask* t = task; t; t = QTask_GetNextSibling(t))
        if (IsTagItem(t)) return t;
    return nullptr;
}

QTask* TagItem_FindFirst(QTask* owner) { return owner ? TagItem_FindNext(QTask_GetFirstChild(owner)) : nullptr; }

// The next sibling is read before the delete, because a deleted child can no longer lead to its
// siblings. Children that are not tags stay.
void TagItem_DeleteAll(QTask* owner) {
    if (!owner) return;
    QTask* c = QTask_GetFirstChild(owner);
    while (c) {
        QTask* next = QTask_GetNextSibling(c);
        if (IsTagItem(c)) QTask_Delete(c);
        c = next;
    }
}

// The event is attached to the base QTask type, and the base tag type comes before the loop
// because each kind type is derived from eTagItem. The base type gets null create, run and delete
// handlers plus the two internal-data handlers.
void TagItem_Open() {
    TagItemModule& t = TagItem_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eUpdateTagItem = QTask_NewQTaskEventFn(base, "UpdateTagItem");
    t.eTagItem = QTask_NewQTaskType("TagItem", sizeof(TagItem), base, 0);
    QTask_LinkQTaskEventHandlerFn(t.eTagItem, QTASK_EVENT_CREATE, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eTagItem, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eTagItem, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t.eTagItem, ParameterList_GetUpdateInternalDataQTaskEvent(), TagUpdateInternalData);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eTagItem, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           TagUpdateAfterLoad);
    // Tag items are written out with their owner.
    Level_SetQTaskTypeSaved(t.eTagItem);

    // The shared list has one entry: the name field at its offset in TagItem.
    TagItem_ptParameterList = ParameterList_New(1);
    TagItem_ptParameterList = ParameterList_AddParameter(TagItem_ptParameterList, offsetof(TagItem, zName),
                                                         Level_GetParameterTypeString256(), "Name", 7, nullptr);

    // Per-kind descriptor: type name, task size, label of the value field, and the create and
    // get-list handlers.
    struct KindInfo {
        const char* zType;
        uint32_t nSize;
        const char* zLabel;
        QTaskEventFn pfCreate;
        QTaskEventFn pfGetList;
    };
    const KindInfo kinds[KIND_COUNT] = {
        {"TagItemInt32", sizeof(TagItemInt32), "Value", KindCreate<KIND_INT32>, KindGetList<KIND_INT32>},
        {"TagItemReal32", sizeof(TagItemReal32), "Value", KindCreate<KIND_REAL32>, KindGetList<KIND_REAL32>},
        {"TagItemString16", sizeof(TagItemString16), "Value", KindCreate<KIND_STRING16>,
         KindGetList<KIND_STRING16>},
        {"TagItemString256", sizeof(TagItemString256), "Value", KindCreate<KIND_STRING256>,
         KindGetList<KIND_STRING256>},
        {"TagItemBool8", sizeof(TagItemBool8), "Value", KindCreate<KIND_BOOL8>, KindGetList<KIND_BOOL8>},
        {"TagItemPushButton", sizeof(TagItemBool8), "Do it!", KindCreate<KIND_PUSHBUTTON>,
         KindGetList<KIND_PUSHBUTTON>},
    };
    for (int32_t k = 0; k < KIND_COUNT; ++k) {
        const KindInfo& info = kinds[k];
        // Each kind type is derived from eTagItem, so IsTagItem accepts all six.
        const QTaskType type = t.aeKind[k] = QTask_NewQTaskType(info.zType, info.nSize, t.eTagItem, 0);
        QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, info.pfCreate);
        QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), info.pfGetList);
        // Only the int32 and real32 kinds link their own null delete handler here.
        if (k == KIND_INT32 || k == KIND_REAL32)
            QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
        // The value field sits at offset sizeof(TagItem), the same place ValueOf and the typed
        // structs read.
        ParameterList* list = ParameterList_Derive(TagItem_ptParameterList, 1);
        t.aptList[k] = ParameterList_AddParameter(list, static_cast<int32_t>(sizeof(TagItem)),
                                                  ValueTypeOf(static_cast<TagKind>(k)), info.zLabel, 7, nullptr);
    }
}

// Runs in reverse of Open. Kind lists and kind types go before the name list and base type they
// derive from, and the event goes last. Every field is reset, so IsTagItem answers false
// afterwards.
void TagItem_Close() {
    TagItemModule& t = TagItem_t;
    for (int32_t k = KIND_COUNT - 1; k >= 0; --k) {
        ParameterList_Delete(t.aptList[k]);
        t.aptList[k] = nullptr;
        QTask_DeleteQTaskType(t.aeKind[k]);
        t.aeKind[k] = QTASK_TYPE_UNDEFINED;
    }
    ParameterList_Delete(TagItem_ptParameterList);
    TagItem_ptParameterList = nullptr;
    QTask_DeleteQTaskType(t.eTagItem);
    t.eTagItem = QTASK_TYPE_UNDEFINED;
    QTask_DeleteQTaskEvent(t.eUpdateTagItem);
    t.eUpdateTagItem = QTASK_EVENT_NULL;
}

/*
 * Adds five enum parameter types, each derived from an int32, real32 or fixed-string base, and
 * prints their values through one print handler. An enum list holds wildcard patterns compiled to
 * NFAs. To print an integer or real value, its enumerator offers candidates (by default every
 * integer script constant). The name of the first candidate whose value equals the field's and
 * whose name matches a pattern is printed; otherwise the number itself is printed. Text values
 * print as their own text, quoted through Level_PrintString when the print asks for quotes.
 * ParameterEnumList_Open must run before the type getters return real ids.
 */
#include "level/parameterenumlist.h"

#include <cstring>
#include <utility>

#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "script/symbol.h"

namespace {

struct EnumTypes {
    // Each id stays -1 before Open and after Close.
    int32_t eInt32 = -1, eReal32 = -1, eString16 = -1, eString32 = -1, eString256 = -1;
};
EnumTypes ParameterEnumList_tTypes;

// What a print is looking for, and the first candidate that matched.
struct EnumMatch {
    ParameterEnumList* ptList;
    int32_t eKind;  // 0 integer, 1 real, 2 text
    int32_t nValue;
    float fValue;
    const char* zText;
    // Points at the matched candidate's name, which is read right after the enumeration returns.
    const char* zFound;
};

void SymbolToCandidate(const char* name, Symbol* symbol, void* user) {
    // Only integer constants become candidates, and each is reported with the int32 type.
    if (!symbol || symbol->eKind != SYMBOL_CONSTANT || symbol->eValueType != SYMBOL_TYPE_INTEGER) return;
    auto* pass = static_cast<std::pair<ParameterEnumCallbackFn, void*>*>(user);
    // The copy lives only during the callback, so the candidate's value pointer must not be kept.
    const int32_t value = static_cast<int32_t>(symbol->nContext);
    const ParameterEnumCandidate candidate{Level_GetParameterTypeint32(), name, &value};
    pass->first(&candidate, pass->second);
}

}  // namespace

// Matches a candidate against the wanted value; after the first match every
// later candidate is ignored.
void ParameterEnumList_EnumCallback(const ParameterEnumCandidate* c, void* data) {
    auto* m = static_cast<EnumMatch*>(data);
    if (m->zFound || !c->zName || !c->pValue) return;
    const bool isReal = ParameterList_IsParameterTypeDerived(c->nType, Level_GetParameterTypeReal32());
    bool equal = false;
    // Reals and integers are compared across types. For an integer search, a real candidate is
    // truncated toward zero, so 2.7 matches 2. For a real search, an integer candidate is widened
    // to float and must be exactly equal.
    if (m->eKind == 0) {
        const int32_t v = isReal ? static_cast<int32_t>(*static_cast<const float*>(c->pValue))
                                 : *static_cast<const int32_t*>(c->pValue);
        equal = v == m->nValue;
    } else if (m->eKind == 1) {
        const float v = isReal ? *static_cast<const float*>(c->pValue)
                               : static_cast<float>(*static_cast<const int32_t*>(c->pValue));
        equal = v == m->fValue;
    } else {
        equal = m->zText && std::strcmp(c->zName, m->zText) == 0;
    }
    // An equal value is not enough: the name must also match one of the list's patterns.
    if (equal && ParameterEnumList_GetItem(m->ptList, c->zName)) m->zFound = c->zName;
}

void ParameterEnumList_Alloc(ParameterEnumList* list) {
    // The default enumerator offers the script's integer constants.
    ParameterEnumList_AllocEx(list, ParameterEnumList_EnumerateItemsCallback);
}

void ParameterEnumList_AllocEx(ParameterEnumList* list, ParameterEnumEnumeratorFn enumerator) {
    List_Init(&list->tItems);
    list->pfEnumerate = enumerator;
}

void ParameterEnumList_AddItem(ParameterEnumList* list, const char* pattern) {
    auto* item = static_cast<ParameterEnumItem*>(Mem_Alloc(sizeof(ParameterEnumItem)));
    Wildcard_CreateNFA(item->tNFA.atNode, item->tNFA.atClass, pattern);
    // The pattern is kept by pointer, so its text must outlive the item; the NFA is built once
    // here for every later lookup.
    item->zPattern = pattern;
    List_AddTail(&list->tItems, &item->tNode);
}

ParameterEnumItem* ParameterEnumList_GetItem(ParameterEnumList* list, const char* name) {
    if (!list || !name) return nullptr;
    for (Node* n = List_First(&list->tItems); n; n = Node_Next(n)) {
        auto* item = reinterpret_cast<ParameterEnumItem*>(n);
        int32_t end = -1;
        // The first item in insertion order whose pattern matches wins.
        if (Wildcard_MatchNFA(&end, nullptr, name, item->tNFA.atNode, item->tNFA.atClass, 0)) return item;
    }
    return nullptr;
}

// Only the items are freed; the pattern strings are not owned.
void ParameterEnumList_DeAlloc(ParameterEnumList* list) {
    while (Node* n = List_RemHead(&list->tItems)) Mem_DeAlloc(n);
}

void ParameterEnumList_EnumerateItems(ParameterEnumList* list, ParameterEnumCallbackFn callback, void* data) {
    // A null list or enumerator offers no candidates, so the value falls back to its number.
    if (list && list->pfEnumerate) list->pfEnumerate(list, callback, data);
}

void ParameterEnumList_EnumerateItemsCallback(ParameterEnumList*, ParameterEnumCallbackFn callback, void* data) {
    std::pair<ParameterEnumCallbackFn, void*> pass{callback, data};
    // The list itself is ignored: every script symbol is visited, and the list's patterns are
    // applied later by the match callback.
    Script_EnumerateSymbols(SymbolToCandidate, &pass);
}

int32_t ParameterEnumList_IsString(int32_t type) {
    for (int32_t base : {Level_GetParameterTypeString16(), Level_GetParameterTypeString32(),
                         Level_GetParameterTypeString256(), Level_GetParameterTypeVarString()})
        if (ParameterList_IsParameterTypeDerived(type, base)) return 1;
    return 0;
}

int32_t ParameterEnumList_PrintValueInt(const ParameterListItem* item, const void* value, char* buffer,
                                        int32_t capacity) {
    // The item's context is taken as its enum list.
    EnumMatch m{static_cast<ParameterEnumList*>(item->pContext), 0, *static_cast<const int32_t*>(value), 0.0f,
                nullptr, nullptr};
    ParameterEnumList_EnumerateItems(m.ptList, ParameterEnumList_EnumCallback, &m);
    if (m.zFound) return String_sprintf(buffer, static_cast<size_t>(capacity), "%s", m.zFound);
    // With no matching name, a value of 7 prints as "7".
    return String_sprintf(buffer, static_cast<size_t>(capacity), "%d", m.nValue);
}

int32_t ParameterEnumList_PrintValueReal(const ParameterListItem* item, const void* value, char* buffer,
                                         int32_t capacity) {
    EnumMatch m{static_cast<ParameterEnumList*>(item->pContext), 1, 0, *static_cast<const float*>(value), nullptr,
                nullptr};
    ParameterEnumList_EnumerateItems(m.ptList, ParameterEnumList_EnumCallback, &m);
    if (m.zFound) return String_sprintf(buffer, static_cast<size_t>(capacity), "%s", m.zFound);
    // %f prints six decimals, so 1.5 without a name prints as "1.500000".
    return String_sprintf(buffer, static_cast<size_t>(capacity), "%f", static_cast<double>(m.fValue));
}

// The field's own text: fixed fields are read no further than their size.
static const char* FieldText(const ParameterListItem* item, const void* value, size_t* length) {
    if (ParameterList_IsParameterTypeDerived(item->nType, Level_GetParameterTypeVarString())) {
        // A variable string holds a pointer to its text; a null pointer reads as empty.
        const char* text = *static_cast<char* const*>(value);
        *length = text ? std::strlen(text) : 0;
        return text ? text : "";
    }
    size_t size = 256;
    if (ParameterList_IsParameterTypeDerived(item->nType, Level_GetParameterTypeString16())) size = 16;
    else if (ParameterList_IsParameterTypeDerived(item->nType, Level_GetParameterTypeString32())) size = 32;
    // The length is capped at the field size less one, so an unterminated String32 field of 40
    // bytes yields length 31.
    const char* text = static_cast<const char*>(value);
    *length = strnlen(text, size - 1);
    return text;
}

int32_t ParameterEnumList_PrintValueString(const ParameterListItem* item, const void* value, char* buffer,
                                           int32_t capacity) {
    // A matching constant would print the same text: the field's text is written either way.
    size_t length = 0;
    const char* text = FieldText(item, value, &length);
    // The precision prints exactly length characters, whether or not the text is terminated there.
    return String_sprintf(buffer, static_cast<size_t>(capacity), "%.*s", static_cast<int>(length), text);
}

int32_t ParameterEnumList_PrintValue(const ParameterListItem* item, const void* value, char* buffer,
                                     int32_t capacity) {
    if (!buffer || capacity <= 0) return 0;
    // An unsupported type leaves an empty buffer and returns 0.
    buffer[0] = 0;
    // Enum types are derived from these bases, so these checks route them by base.
    if (ParameterList_IsParameterTypeDerived(item->nType, Level_GetParameterTypeint32()))
        return ParameterEnumList_PrintValueInt(item, value, buffer, capacity);
    if (ParameterList_IsParameterTypeDerived(item->nType, Level_GetParameterTypeReal32()))
        return ParameterEnumList_PrintValueReal(item, value, buffer, capacity);
    if (ParameterEnumList_IsString(item->nType))
        return ParameterEnumList_PrintValueString(item, value, buffer, capacity);
    return 0;
}

int32_t ParameterEnumList_EnumListParameterPrintHandler(void* value, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    if (!p->zBuffer || p->nCapacity <= 0) return 0;
    // Only text is quoted; numbers and names print bare.
    if (p->isQuoted && ParameterEnumList_IsString(p->ptItem->nType)) {
        // Quoted with the escapes of every other text, so that any text reads back.
        size_t length = 0;
        const char* text = FieldText(p->ptItem, value, &length);
        // Room for 256 characters, the largest fixed field, plus a terminator.
        char field[257];
        const size_t n = length < sizeof field - 1 ? length : sizeof field - 1;
        std::memcpy(field, text, n);
        field[n] = 0;
        // Variable text is already terminated and is passed without the copy, whatever its length.
        if (ParameterList_IsParameterTypeDerived(p->ptItem->nType, Level_GetParameterTypeVarString()))
            return Level_PrintString(text, p);
        return Level_PrintString(field, p);
    }
    return ParameterEnumList_PrintValue(p->ptItem, value, p->zBuffer, p->nCapacity);
}

int32_t ParameterEnumList_GetParameterTypeEnumListInt32() { return ParameterEnumList_tTypes.eInt32; }
int32_t ParameterEnumList_GetParameterTypeEnumListReal32() { return ParameterEnumList_tTypes.eReal32; }
int32_t ParameterEnumList_GetParameterTypeEnumListString16() { return ParameterEnumList_tTypes.eString16; }
int32_t ParameterEnumList_GetParameterTypeEnumListString32() { return ParameterEnumList_tTypes.eString32; }
int32_t ParameterEnumList_GetParameterTypeEnumListString256() { return ParameterEnumList_tTypes.eString256; }

void ParameterEnumList_Open() {
    EnumTypes& t = ParameterEnumList_tTypes;
    t.eInt32 = ParameterList_NewParameterType("EnumInt32", Level_GetParameterTypeint32());
    t.eReal32 = ParameterList_NewParameterType("EnumReal32", Level_GetParameterTypeReal32());
    t.eString16 = ParameterList_NewParameterType("EnumString16", Level_GetParameterTypeString16());
    t.eString32 = ParameterList_NewParameterType("EnumString32", Level_GetParameterTypeString32());
    t.eString256 = ParameterList_NewParameterType("EnumString256", Level_GetParameterTypeString256());
    // One print handler serves all five types and dispatches on the item's type.
    for (int32_t type : {t.eInt32, t.eReal32, t.eString16, t.eString32, t.eString256})
        ParameterList_LinkParameterEventHandler(type, ParameterList_GetPrintParameterEvent(),
                                                ParameterEnumList_EnumListParameterPrintHandler);
}

void ParameterEnumList_Close() {
    EnumTypes& t = ParameterEnumList_tTypes;
    for (int32_t* id : {&t.eInt32, &t.eReal32, &t.eString16, &t.eString32, &t.eString256}) {
        // Each id is reset so the getters report no type after Close.
        ParameterList_DeleteParameterType(*id);
        *id = -1;
    }
}

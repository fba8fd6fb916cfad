/*
 * Gives save fields that embed a record the print, parse and argument-count handlers of the
 * parameter-list system. Each handler passes the record to the nested item list stored in the
 * entry's context. The nested values sit inline among the enclosing list's values, with no count
 * before them.
 */
#include "level/serializestruct.h"

#include "level/serialize.h"

namespace {

int32_t SerializeStruct_eType = -1;

const ParameterList* ListOf(const ParameterListItem* item) {
    return item ? static_cast<const ParameterList*>(item->pContext) : nullptr;
}

int32_t Print(void* value, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    // The first nested value gets no leading ", ", just as a single value of any other type would
    // have none.
    return Serialize_PrintValues(value, ListOf(p->ptItem), p->zBuffer, p->nCapacity, 0);
}

int32_t Parse(void* value, void* context) {
    auto* p = static_cast<ParameterParseContext*>(context);
    // A reader that starts at this field's argument lets the nested list advance it. The cursor is
    // then copied back, so the enclosing list continues after the last nested value.
    SerializeLineReader reader{p->ptArgs, p->nArgument};
    Serialize_ParseParameterList(value, &reader, ListOf(p->ptItem));
    p->nArgument = reader.nCursor;
    return 1;
}

int32_t CountArguments(void*, void* context) {
    auto* c = static_cast<ParameterCountContext*>(context);
    c->nCount = Serialize_CountValues(ListOf(c->ptItem), c->ptArgs, c->nArgument);
    return c->nCount;
}

}  // namespace

int32_t SerializeStruct_GetParameterType() { return SerializeStruct_eType; }

ParameterList* SerializeStruct_AddParameter(ParameterList* list, int32_t offset, const char* label, uint8_t flags,
                                            ParameterList* recordList) {
    return ParameterList_AddParameter(list, offset, SerializeStruct_eType, label, flags, recordList);
}

void SerializeStruct_Open() {
    SerializeStruct_eType = ParameterList_NewParameterType("SerializeStruct", -1);
    ParameterList_LinkParameterEventHandler(SerializeStruct_eType, ParameterList_GetPrintParameterEvent(), Print);
    ParameterList_LinkParameterEventHandler(SerializeStruct_eType, ParameterList_GetParseParameterEvent(), Parse);
    ParameterList_LinkParameterEventHandler(SerializeStruct_eType,
                                            ParameterList_GetNumberOfArgumentsParameterEvent(), CountArguments);
}

void SerializeStruct_Close() {
    ParameterList_DeleteParameterType(SerializeStruct_eType);
    SerializeStruct_eType = -1;
}

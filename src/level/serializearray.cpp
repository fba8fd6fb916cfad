/*
 * Gives save fields of raw bytes the print, parse and argument-count handlers of the
 * parameter-list system. The field's byte size travels in its list entry's context pointer, set by
 * SerializeArray_AddParameter. Each value is written as a group count and a leftover byte count,
 * then each group of four bytes as one big-endian word, then each leftover byte. Parse and
 * CountArguments both go through Count, so they refuse a value whose counts do not match the
 * field's size in the same way.
 */
#include "level/serializearray.h"

#include <cstring>

#include "foundation/lstring.h"

namespace {

int32_t SerializeArray_eType = -1;

// The entry's context holds the field's byte size as an integer, not as a pointer. A null entry
// counts as 0 bytes.
int32_t SizeOf(const ParameterListItem* item) {
    return item ? static_cast<int32_t>(reinterpret_cast<intptr_t>(item->pContext)) : 0;
}

// The group and byte counts at `at` match the field: the arguments the value
// occupies, else -1.
int32_t Count(ScriptArgs* args, int32_t at, int32_t size) {
    const int32_t n = Script_GetNumArguments(args);
    // Both counts must lie inside the arguments before either is read.
    if (at < 0 || at > n - 2) return -1;
    const int32_t groups = Script_EvalArgInt(args, at);
    const int32_t bytes = Script_EvalArgInt(args, at + 1);
    // Example: a 10-byte field must say 2, 2, and its value then occupies 2 + 2 + 2 = 6 arguments.
    if (groups != size / 4 || bytes != size % 4) return -1;
    if (groups + bytes > n - at - 2) return -1;
    return 2 + groups + bytes;
}

int32_t Print(void* value, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    if (!p->zBuffer || p->nCapacity <= 0) return -1;
    const auto* bytes = static_cast<const uint8_t*>(value);
    const int32_t size = SizeOf(p->ptItem);
    const int32_t groups = size / 4;
    const int32_t rest = size % 4;
    int32_t used = String_sprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "%d, %d", groups, rest);
    for (int32_t g = 0; g < groups && used < p->nCapacity - 1; ++g) {
        // Bytes 12 34 56 78 in memory print as 0x12345678 on any host, because the word is built
        // from single bytes and not read whole.
        const uint32_t word = uint32_t(bytes[4 * g]) << 24 | uint32_t(bytes[4 * g + 1]) << 16 |
                              uint32_t(bytes[4 * g + 2]) << 8 | uint32_t(bytes[4 * g + 3]);
        used += String_sprintf(p->zBuffer + used, static_cast<size_t>(p->nCapacity - used), ", 0x%08x", word);
    }
    for (int32_t b = 0; b < rest && used < p->nCapacity - 1; ++b)
        used += String_sprintf(p->zBuffer + used, static_cast<size_t>(p->nCapacity - used), ", 0x%02X",
                               bytes[4 * groups + b]);
    return used;
}

int32_t Parse(void* value, void* context) {
    auto* p = static_cast<ParameterParseContext*>(context);
    const int32_t size = SizeOf(p->ptItem);
    const int32_t n = Count(p->ptArgs, p->nArgument, size);
    if (n < 0) {
        // Counts that do not match the field change nothing.
        ParameterList_ValidateParameters(p, 2);
        p->nArgument += 2;
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(value);
    const int32_t groups = size / 4;
    for (int32_t g = 0; g < groups; ++g) {
        // Each word is split back in the same most-significant-first order that Print used, so a
        // saved value comes back byte for byte.
        const auto word = static_cast<uint32_t>(Script_EvalArgInt(p->ptArgs, p->nArgument + 2 + g));
        bytes[4 * g] = uint8_t(word >> 24);
        bytes[4 * g + 1] = uint8_t(word >> 16);
        bytes[4 * g + 2] = uint8_t(word >> 8);
        bytes[4 * g + 3] = uint8_t(word);
    }
    for (int32_t b = 0; b < size % 4; ++b)
        bytes[4 * groups + b] = uint8_t(Script_EvalArgInt(p->ptArgs, p->nArgument + 2 + groups + b));
    p->nArgument += n;
    return 1;
}

int32_t CountArguments(void*, void* context) {
    auto* c = static_cast<ParameterCountContext*>(context);
    c->nCount = Count(c->ptArgs, c->nArgument, SizeOf(c->ptItem));
    return c->nCount;
}

}  // namespace

int32_t SerializeArray_GetParameterType() { return SerializeArray_eType; }

ParameterList* SerializeArray_AddParameter(ParameterList* list, int32_t offset, const char* label, uint8_t flags,
                                           int32_t elementSize, int32_t count) {
    const intptr_t size = static_cast<intptr_t>(elementSize) * count;
    // The size rides in the context pointer, and Print, Parse and Count read it back through
    // SizeOf.
    return ParameterList_AddParameter(list, offset, SerializeArray_eType, label, flags,
                                      reinterpret_cast<void*>(size));
}

void SerializeArray_Open() {
    SerializeArray_eType = ParameterList_NewParameterType("SerializeArray", -1);
    ParameterList_LinkParameterEventHandler(SerializeArray_eType, ParameterList_GetPrintParameterEvent(), Print);
    ParameterList_LinkParameterEventHandler(SerializeArray_eType, ParameterList_GetParseParameterEvent(), Parse);
    ParameterList_LinkParameterEventHandler(SerializeArray_eType, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            CountArguments);
}

void SerializeArray_Close() {
    ParameterList_DeleteParameterType(SerializeArray_eType);
    SerializeArray_eType = -1;
}

// Save type "SerializeArray": raw bytes of a field, their count in the entry.
#pragma once
#include <cstdint>

#include "level/parameterlist.h"

int32_t SerializeArray_GetParameterType();
// A field of count elements of elementSize bytes.
ParameterList* SerializeArray_AddParameter(ParameterList* list, int32_t offset, const char* label, uint8_t flags,
                                           int32_t elementSize, int32_t count);

void SerializeArray_Open();
void SerializeArray_Close();

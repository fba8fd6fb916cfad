// Save type "SerializeStruct": an embedded record saved by its own list.
#pragma once
#include <cstdint>

#include "level/parameterlist.h"

int32_t SerializeStruct_GetParameterType();
ParameterList* SerializeStruct_AddParameter(ParameterList* list, int32_t offset, const char* label, uint8_t flags,
                                            ParameterList* recordList);

void SerializeStruct_Open();
void SerializeStruct_Close();

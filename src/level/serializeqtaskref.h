// Save type "SerializeQTaskRef": a weak task reference, saved as the task's
// path or -1.
#pragma once
#include <cstdint>

int32_t SerializeQTaskRef_GetParameterType();

void SerializeQTaskRef_Open();
void SerializeQTaskRef_Close();

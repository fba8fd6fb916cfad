// Texts shared by the two query responders.
#pragma once
#include <cstdint>

// Copies at most size - 1 bytes of a field that may lack its end.
void Query_CopyField(char* out, int32_t outSize, const char* field, int32_t fieldSize);

// Texts shared by the two query responders.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies at most size - 1 bytes of a field that may lack its end.
void Query_CopyField(char* out, int32_t outSize, const char* field, int32_t fieldSize);

// The line as it may be logged or kept: after a call of rcon, rconpass,
// svpassword or a password setter (a whole word, in any case) its arguments
// read "*****" (" *****", or "(*****)" in the call form). Cut to size - 1.
void Query_MaskSecrets(const char* line, char* out, size_t size);

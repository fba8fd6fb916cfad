// Texts shared by the two query responders.
#pragma once
#include <cstdint>

#include "multiplayer/client.h"

// A player's name as query replies show it: "?BAD NAME" for a name that fills
// its field without an end; otherwise every backslash, which would break the
// key/value framing of the replies, becomes "." in the record itself.
const char* Query_ClientName(NetworkClient* client);
// Copies at most size - 1 bytes of a field that may lack its end.
void Query_CopyField(char* out, int32_t outSize, const char* field, int32_t fieldSize);
// The running map's name, or "?No map name".
const char* Query_MapName(int32_t missionID);

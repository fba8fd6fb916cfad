#include "multiplayer/query/queryutil.h"

#include <cstring>

#include "game/mission.h"

const char* Query_ClientName(NetworkClient* client) {
    char* name = client->zName;
    if (strnlen(name, sizeof client->zName) >= sizeof client->zName) return "?BAD NAME";
    for (char* c = name; *c; ++c)
        if (*c == '\\') *c = '.';
    return name;
}

void Query_CopyField(char* out, int32_t outSize, const char* field, int32_t fieldSize) {
    if (outSize <= 0) return;
    size_t length = strnlen(field, static_cast<size_t>(fieldSize));
    if (length > static_cast<size_t>(outSize - 1)) length = static_cast<size_t>(outSize - 1);
    std::memcpy(out, field, length);
    out[length] = 0;
}

const char* Query_MapName(int32_t missionID) {
    const Mission* mission = Mission_GetMissionFromID(missionID);
    return mission ? mission->zName : "?No map name";
}

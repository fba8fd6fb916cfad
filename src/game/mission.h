// Mission catalogue.
#pragma once
#include <cstdint>

void Mission_Open();
void Mission_Close();

// A mission of the catalogue; its name is the map name browsers see.
struct Mission {
    int32_t nID;
    char zName[32];
};
// The mission with that id, or null.
Mission* Mission_GetMissionFromID(int32_t id);

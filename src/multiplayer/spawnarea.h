// Spawn areas.
#pragma once

void SpawnArea_Open();
void SpawnArea_Close();

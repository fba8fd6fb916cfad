// Spawn points.
#pragma once

void SpawnPoint_Open();
void SpawnPoint_Close();

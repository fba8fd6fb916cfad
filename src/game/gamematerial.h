// Surface materials.
#pragma once

void GameMaterial_Open();
void GameMaterial_Close();

// Level flow object.
#pragma once

void LevelFlow_Open();
void LevelFlow_Close();

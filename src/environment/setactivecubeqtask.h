// Cube modifier.
#pragma once

void SetActiveCubeQTask_Open();
void SetActiveCubeQTask_Close();

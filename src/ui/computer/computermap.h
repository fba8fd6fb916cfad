// Computer map camera.
#pragma once

void ComputerMap_Open();
void ComputerMap_Close();

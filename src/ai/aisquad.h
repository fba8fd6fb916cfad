// AI squad.
#pragma once

void AISquad_Open();
void AISquad_Close();

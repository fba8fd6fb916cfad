// Network mission and objectives (objective rounds).
#pragma once

void NetMission_Open();
void NetMission_Close();

// Network commands and remote evaluation (LIST records).
#pragma once

void NetworkCommand_Open();
void NetworkCommand_Close();

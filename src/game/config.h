// Player profiles and the options file.
#pragma once

void Config_Open();
void Config_Close();

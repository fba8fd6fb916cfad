// World-terrain loader.
#pragma once

void OLELoader_Open();
void OLELoader_Close();

// Level origin marker.
#pragma once

void Origo_Open();
void Origo_Close();

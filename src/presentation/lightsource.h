// Light sources and dynamic lights.
#pragma once

void Lightsource_Open();
void Lightsource_Close();

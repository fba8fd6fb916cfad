// Plane parts.
#pragma once

void Afterburner_Open();
void Afterburner_Close();

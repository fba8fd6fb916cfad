// Fire-type plug-in base.
#pragma once

void FireMode_Open();
void FireMode_Close();
